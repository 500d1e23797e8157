// tests/record/read_back.cpp: libavformat/libavcodec decoding for the tests.
#include "tests/record/read_back.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>

namespace read_back {
namespace {

// Owns an opened format context; format is left null when opening or probing the stream info
// fails, and callers test it before using anything else.
struct input {
    AVFormatContext* format = nullptr;
    explicit input(const std::string& path) {
        if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
            format = nullptr;
        else if (avformat_find_stream_info(format, nullptr) < 0)
            avformat_close_input(&format);
    }
    ~input() { avformat_close_input(&format); }
};

// Owns a codec context and frees it on destruction, so decode may return early after a failed open
// without releasing it by hand.
struct decoder {
    AVCodecContext* codec = nullptr;
    ~decoder() { avcodec_free_context(&codec); }
    // True only when the context is allocated, takes the stream's parameters and opens; any
    // failing step gives false.
    bool open(const AVStream* s) {
        const AVCodec* c = avcodec_find_decoder(s->codecpar->codec_id);
        codec = avcodec_alloc_context3(c);
        return codec && avcodec_parameters_to_context(codec, s->codecpar) >= 0 && avcodec_open2(codec, c, nullptr) >= 0;
    }
};

// Appends at most two channels per sample, interleaved: a mono frame gives one value per sample
// and extra channels are dropped. Packed S16 reads plane 0 at i * channels + ch; planar float
// reads plane ch, so 1.0 scales to 32768 and clamps to 32767. Other formats append nothing.
void take_sound(const AVFrame* f, std::vector<std::int16_t>& out) {
    const int n = f->nb_samples;
    const int channels = f->ch_layout.nb_channels;
    for (int i = 0; i < n; ++i) {
        for (int ch = 0; ch < 2 && ch < channels; ++ch) {
            switch (f->format) {
                case AV_SAMPLE_FMT_S16:
                    out.push_back(reinterpret_cast<const std::int16_t*>(f->data[0])[i * channels + ch]);
                    break;
                case AV_SAMPLE_FMT_FLTP: {
                    const float v = reinterpret_cast<const float*>(f->data[ch])[i] * 32768.0f;
                    out.push_back(std::int16_t(std::clamp(std::lrint(v), -32768l, 32767l)));
                    break;
                }
                default: break;
            }
        }
    }
}

}  // namespace

// Gives one entry per container stream, in order; a stream that is neither video nor audio keeps
// only its codec name.
file describe(const std::string& path) {
    file f;
    input in(path);
    if (!in.format) return f;
    f.opened = true;
    // The duration is in AV_TIME_BASE units, so a value of 163500000 gives 163.5 s.
    f.duration_s = in.format->duration / double(AV_TIME_BASE);
    for (unsigned i = 0; i < in.format->nb_streams; ++i) {
        const AVStream* s = in.format->streams[i];
        const AVCodecParameters* p = s->codecpar;
        stream out;
        out.codec = avcodec_get_name(p->codec_id);
        if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
            // An unknown format has no name and is stored as an empty string.
            const char* name = av_get_pix_fmt_name(AVPixelFormat(p->format));
            out.format = name ? name : "";
            out.width = p->width;
            out.height = p->height;
            out.frame_rate = av_q2d(s->avg_frame_rate);
            out.frames = s->nb_frames;
        } else if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
            const char* name = av_get_sample_fmt_name(AVSampleFormat(p->format));
            out.format = name ? name : "";
            out.sample_rate = p->sample_rate;
            out.channels = p->ch_layout.nb_channels;
        }
        f.streams.push_back(out);
    }
    return f;
}

// Video is required; audio is looked for and opened only when sound is given, and a missing or
// unopenable stream makes the call fail.
bool decode(const std::string& path, const picture_seen& on_picture, std::vector<std::int16_t>* sound) {
    input in(path);
    if (!in.format) return false;
    const int video_index = av_find_best_stream(in.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int sound_index = av_find_best_stream(in.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    decoder video, audio;
    if (video_index < 0 || !video.open(in.format->streams[video_index])) return false;
    if (sound && (sound_index < 0 || !audio.open(in.format->streams[sound_index]))) return false;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Counts video frames across all packets and the final flush, so callback indices run from 0
    // without gaps.
    int pictures = 0;
    // The timestamp times this base gives seconds: timestamp 140 with base 1/70 is 2.0 s.
    const AVRational video_base = in.format->streams[video_index]->time_base;
    // Takes every frame the decoder has ready and unreferences each one, so the next receive can
    // reuse the same frame.
    auto drain = [&](decoder& d, bool is_video) {
        while (avcodec_receive_frame(d.codec, frame) >= 0) {
            if (is_video) {
                if (on_picture)
                    on_picture(pictures, frame->best_effort_timestamp * av_q2d(video_base), frame->data[0],
                               frame->linesize[0]);
                ++pictures;
            } else {
                take_sound(frame, *sound);
            }
            av_frame_unref(frame);
        }
    };
    // A packet from another stream, or an audio packet when no sound is wanted, is only
    // unreferenced; a rejected send skips draining for that packet.
    while (av_read_frame(in.format, packet) >= 0) {
        if (packet->stream_index == video_index && avcodec_send_packet(video.codec, packet) >= 0)
            drain(video, true);
        else if (sound && packet->stream_index == sound_index && avcodec_send_packet(audio.codec, packet) >= 0)
            drain(audio, false);
        av_packet_unref(packet);
    }
    // A null packet makes the decoder hand out the frames it still holds.
    avcodec_send_packet(video.codec, nullptr);
    drain(video, true);
    if (sound) {
        avcodec_send_packet(audio.codec, nullptr);
        drain(audio, false);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    return true;
}

}  // namespace read_back
