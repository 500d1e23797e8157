// record/encode.cpp: the recording's file on libavformat and libavcodec.
#include "record/encode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}
#include <cstring>
#include <vector>

#include "platform/picture_convert.h"
#include "platform/scale.h"
#include "record/output.h"

namespace record {
namespace {

constexpr int vga_w = 320;
constexpr int vga_h = 200;

// What each form is made of. The code below reads these rather than asking
// which form it writes.
struct form_settings {
    const char* container;  // libavformat's name for it
    bool seekable = false;  // the muxer goes back over what it wrote: only a regular file will do
    const char* header_option[2] = {nullptr, nullptr};  // one of the muxer's options, key and value
    bool chapters = false;                              // Matroska carries them; MP4 would need a third track

    const char* video_encoder;  // libavcodec's name for it
    const char* video_missing;  // the error where this FFmpeg lacks it
    int fps = 0;                // frames a second; 0: the VGA's own rate, one frame per retrace
    int width, height;          // the VGA's 320x200 as it is, or larger with the window's sharp scaling
    AVPixelFormat pixel_format;
    AVRational pixel_aspect;
    int gop;      // frames from one key frame to the next
    int threads;  // fixed, so that the stream is the same on every machine
    int level = FF_LEVEL_UNKNOWN;
    bool bt709 = false;               // limited-range BT.709 YUV, as video sites expect
    const char* video_options[2][2];  // the encoder's own, key and value
    // Each frame stands alone (every frame a key frame, the coder's state
    // fresh in each), so the same picture codes to the same bytes: a picture
    // held over many retraces is coded once and its frame repeated.
    bool repeat_coded = false;

    AVCodecID sound_codec;
    const char* sound_missing;
    AVSampleFormat sample_format;  // interleaved 16-bit as the player mixes, or planar floats
    int sound_bit_rate = 0;        // 0: lossless, no rate to aim at
};

const form_settings archive_settings{
    .container = "matroska",
    .chapters = true,
    .video_encoder = "ffv1",
    .video_missing = "no FFV1 encoder",
    .width = vga_w,
    .height = vga_h,
    .pixel_format = AV_PIX_FMT_BGR0,  // 0xXXRRGGBB words, as the palette widens to
    .pixel_aspect = {5, 6},           // the VGA's pixels are 1.2 times as tall
    .gop = 1,
    .threads = 4,  // one a slice: four, coded in parallel, each with a CRC
    .level = 3,
    .video_options = {{"slices", "4"}, {"slicecrc", "1"}},
    .repeat_coded = true,
    .sound_codec = AV_CODEC_ID_FLAC,
    .sound_missing = "no FLAC encoder",
    .sample_format = AV_SAMPLE_FMT_S16,
};

const form_settings share_settings{
    .container = "mp4",
    .seekable = true,
    .header_option = {"movflags", "+faststart"},
    .video_encoder = "libx264",
    .video_missing = "no H.264 encoder (libx264)",
    .fps = 60,
    .width = 1280,  // 4:3, each VGA pixel a 4x4.8 block
    .height = 960,
    .pixel_format = AV_PIX_FMT_YUV420P,
    .pixel_aspect = {1, 1},
    .gop = 2 * 60,
    .threads = 4,
    .bt709 = true,
    .video_options = {{"preset", "superfast"}, {"crf", "18"}},
    .sound_codec = AV_CODEC_ID_AAC,
    .sound_missing = "no AAC encoder",
    .sample_format = AV_SAMPLE_FMT_FLTP,
    .sound_bit_rate = 192000,
};

struct stream_encoder {
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    std::int64_t next_pts = 0;
};

struct mark {
    std::int64_t at_us;
    std::string title;
};

// Where the file goes, as the user named it (record/output.cpp takes it there).
std::string final_path;

const form_settings& settings_of(form kind) { return kind == form::share ? share_settings : archive_settings; }

const form_settings* settings = &archive_settings;
int frame_rate_num = 0;  // frames a second = num / den
int frame_rate_den = 1;
AVFormatContext* muxer = nullptr;
AVPacket* packet = nullptr;
stream_encoder video, sound;
std::vector<std::int16_t> sound_waiting;  // interleaved, less than one encoder frame
std::vector<mark> marks;

// The picture held for the next frames, and what it was made from.
std::uint8_t held_pixels[vga_w * vga_h];
std::uint8_t held_palette[256][3];
bool held_once = false;
bool held_is_new = false;        // not yet in a frame written
AVPacket* last_coded = nullptr;  // the last picture's frame as coded, where frames repeat
std::uint32_t rgb[256];
platform::scale_plan plan;
std::vector<std::uint32_t> enlarged;  // the picture at the frame's size, 0xAARRGGBB
SwsContext* to_yuv = nullptr;

std::string av_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = "";
    av_strerror(code, text, sizeof text);
    return text;
}

bool failed(std::string& error, const std::string& what, int code) {
    error = what + ": " + av_text(code);
    return false;
}

// Puts one coded packet of e's into the file, in the stream's time.
bool write_packet(stream_encoder& e, std::string& error) {
    av_packet_rescale_ts(packet, e.codec->time_base, e.stream->time_base);
    packet->stream_index = e.stream->index;
    const int wrote = av_interleaved_write_frame(muxer, packet);
    return wrote < 0 ? failed(error, "writing " + final_path, wrote) : true;
}

// Writes every packet the encoder has ready.
bool drain(stream_encoder& e, std::string& error) {
    for (;;) {
        const int got = avcodec_receive_packet(e.codec, packet);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
        if (got < 0) return failed(error, "encoding", got);
        if (&e == &video && settings->repeat_coded) {
            av_packet_unref(last_coded);
            av_packet_ref(last_coded, packet);
        }
        if (!write_packet(e, error)) return false;
    }
}

bool send(stream_encoder& e, AVFrame* frame, std::string& error) {
    const int sent = avcodec_send_frame(e.codec, frame);
    if (sent < 0) return failed(error, "encoding", sent);
    return drain(e, error);
}

// The held picture's frame as coded, once more a frame later.
bool repeat_last_coded(std::string& error) {
    last_coded->pts = last_coded->dts = video.next_pts++;
    const int copied = av_packet_ref(packet, last_coded);
    if (copied < 0) return failed(error, "encoding", copied);
    return write_packet(video, error);
}

bool open_encoder(stream_encoder& e, const AVCodec* codec, AVDictionary** options, std::string& error) {
    if (muxer->oformat->flags & AVFMT_GLOBALHEADER) e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    e.codec->flags |= AV_CODEC_FLAG_BITEXACT;
    int result = avcodec_open2(e.codec, codec, options);
    av_dict_free(options);
    if (result < 0) return failed(error, std::string("starting the ") + codec->name + " encoder", result);
    e.stream = avformat_new_stream(muxer, nullptr);
    if (!e.stream) return failed(error, "adding a stream", AVERROR(ENOMEM));
    e.stream->time_base = e.codec->time_base;
    e.stream->sample_aspect_ratio = e.codec->sample_aspect_ratio;
    e.stream->avg_frame_rate = e.codec->framerate;
    result = avcodec_parameters_from_context(e.stream->codecpar, e.codec);
    if (result < 0) return failed(error, "describing a stream", result);
    e.frame = av_frame_alloc();
    if (!e.frame) return failed(error, "allocating a frame", AVERROR(ENOMEM));
    return true;
}

bool allocate_frame(stream_encoder& e, std::string& error) {
    const int result = av_frame_get_buffer(e.frame, 0);
    return result < 0 ? failed(error, "allocating a frame", result) : true;
}

bool start_video(std::string& error) {
    const form_settings& f = *settings;
    const AVCodec* codec = avcodec_find_encoder_by_name(f.video_encoder);
    if (!codec) return failed(error, f.video_missing, AVERROR_ENCODER_NOT_FOUND);
    video.codec = avcodec_alloc_context3(codec);
    if (!video.codec) return failed(error, "allocating an encoder", AVERROR(ENOMEM));
    AVCodecContext* c = video.codec;
    c->framerate = AVRational{frame_rate_num, frame_rate_den};
    c->time_base = av_inv_q(c->framerate);
    c->sample_aspect_ratio = f.pixel_aspect;
    c->width = f.width;
    c->height = f.height;
    c->pix_fmt = f.pixel_format;
    c->gop_size = f.gop;
    c->level = f.level;
    c->thread_count = f.threads;
    if (f.bt709) {
        c->colorspace = AVCOL_SPC_BT709;
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_BT709;
        c->color_range = AVCOL_RANGE_MPEG;
    }
    AVDictionary* options = nullptr;
    for (const auto& option : f.video_options) av_dict_set(&options, option[0], option[1], 0);
    if (!open_encoder(video, codec, &options, error)) return false;
    video.frame->format = c->pix_fmt;
    video.frame->width = c->width;
    video.frame->height = c->height;
    if (!allocate_frame(video, error)) return false;
    // Until the first retrace shows a picture, the frame is black, not
    // whatever the allocation held.
    const std::ptrdiff_t linesizes[4] = {video.frame->linesize[0], video.frame->linesize[1], video.frame->linesize[2],
                                         video.frame->linesize[3]};
    av_image_fill_black(video.frame->data, linesizes, c->pix_fmt, c->color_range, c->width, c->height);
    if (c->width == vga_w && c->height == vga_h) return true;  // the VGA's pixels as they are
    platform::plan_sharp_bilinear(plan, c->width, c->height);
    enlarged.assign(std::size_t(c->width) * c->height, 0);
    to_yuv = sws_getContext(c->width, c->height, AV_PIX_FMT_BGRA, c->width, c->height, c->pix_fmt,
                            SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (!to_yuv) return failed(error, "preparing the colour conversion", AVERROR(ENOMEM));
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(to_yuv, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    return true;
}

bool start_sound(int rate_hz, std::string& error) {
    const form_settings& f = *settings;
    const AVCodec* codec = avcodec_find_encoder(f.sound_codec);
    if (!codec) return failed(error, f.sound_missing, AVERROR_ENCODER_NOT_FOUND);
    sound.codec = avcodec_alloc_context3(codec);
    if (!sound.codec) return failed(error, "allocating an encoder", AVERROR(ENOMEM));
    AVCodecContext* c = sound.codec;
    c->sample_rate = rate_hz;
    c->time_base = AVRational{1, rate_hz};
    c->sample_fmt = f.sample_format;
    av_channel_layout_default(&c->ch_layout, 2);
    if (f.sound_bit_rate > 0) c->bit_rate = f.sound_bit_rate;
    AVDictionary* options = nullptr;
    if (!open_encoder(sound, codec, &options, error)) return false;
    av_channel_layout_copy(&sound.frame->ch_layout, &c->ch_layout);
    sound.frame->format = c->sample_fmt;
    sound.frame->sample_rate = rate_hz;
    sound.frame->nb_samples = c->frame_size;
    return allocate_frame(sound, error);
}

void add_chapters(std::int64_t end_us) {
    for (std::size_t i = 0; i < marks.size(); ++i) {
        auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (!chapter) return;
        chapter->id = std::int64_t(i) + 1;
        chapter->time_base = AVRational{1, 1000000};
        chapter->start = marks[i].at_us;
        chapter->end = i + 1 < marks.size() ? marks[i + 1].at_us : end_us;
        av_dict_set(&chapter->metadata, "title", marks[i].title.c_str(), 0);
        av_dynarray_add(&muxer->chapters, reinterpret_cast<int*>(&muxer->nb_chapters), chapter);
    }
}

// Encodes `count` frames of sound_waiting from its start into one encoder frame.
bool encode_sound_frame(int count, std::string& error) {
    if (av_frame_make_writable(sound.frame) < 0) return failed(error, "allocating a frame", AVERROR(ENOMEM));
    sound.frame->nb_samples = count;
    const std::int16_t* in = sound_waiting.data();
    if (sound.codec->sample_fmt == AV_SAMPLE_FMT_FLTP) {  // planar floats: AAC
        auto* left = reinterpret_cast<float*>(sound.frame->data[0]);
        auto* right = reinterpret_cast<float*>(sound.frame->data[1]);
        for (int i = 0; i < count; ++i) {
            left[i] = in[2 * i] / 32768.0f;
            right[i] = in[2 * i + 1] / 32768.0f;
        }
    } else {  // interleaved as the player mixes: FLAC
        std::memcpy(sound.frame->data[0], in, std::size_t(count) * 4);
    }
    sound.frame->pts = sound.next_pts;
    sound.next_pts += count;
    sound_waiting.erase(sound_waiting.begin(), sound_waiting.begin() + std::ptrdiff_t(count) * 2);
    return send(sound, sound.frame, error);
}

void release() {
    if (to_yuv) sws_freeContext(to_yuv);
    to_yuv = nullptr;
    for (stream_encoder* e : {&video, &sound}) {
        av_frame_free(&e->frame);
        avcodec_free_context(&e->codec);
        *e = stream_encoder{};
    }
    av_packet_free(&packet);
    av_packet_free(&last_coded);
    if (muxer) {
        if (muxer->pb) avio_closep(&muxer->pb);
        avformat_free_context(muxer);
    }
    muxer = nullptr;
}

}  // namespace

bool file_create(const std::string& path, form kind, std::string& error) {
    final_path = path;
    return output_open(path, settings_of(kind).seekable, error);
}

bool file_start(form kind, int vga_rate_mhz, int sound_rate_hz, std::string& error) {
    av_log_set_level(AV_LOG_ERROR);  // the encoders' statistics are not the user's business
    settings = &settings_of(kind);
    frame_rate_num = settings->fps ? settings->fps : vga_rate_mhz;
    frame_rate_den = settings->fps ? 1 : 1000;
    int result = avformat_alloc_output_context2(&muxer, nullptr, settings->container, output_name());
    if (result < 0) return failed(error, "preparing the file", result);
    muxer->flags |= AVFMT_FLAG_BITEXACT;  // the same bytes from the same show
    av_dict_set(&muxer->metadata, "title", "Doridaduzadi (ZRM, 1999)", 0);
    packet = av_packet_alloc();
    last_coded = av_packet_alloc();
    if (!packet || !last_coded) return failed(error, "allocating a packet", AVERROR(ENOMEM));
    if (!start_video(error) || !start_sound(sound_rate_hz, error)) return false;
    result = avio_open(&muxer->pb, output_name(), AVIO_FLAG_WRITE);
    if (result < 0) return failed(error, "cannot write " + final_path, result);
    AVDictionary* options = nullptr;
    if (settings->header_option[0]) av_dict_set(&options, settings->header_option[0], settings->header_option[1], 0);
    result = avformat_write_header(muxer, &options);
    av_dict_free(&options);
    return result < 0 ? failed(error, "writing " + final_path, result) : true;
}

void file_set_picture(const std::uint8_t* pixels, const std::uint8_t (*palette)[3]) {
    if (held_once && platform::same_picture(held_pixels, held_palette, pixels, palette))
        return;  // most retraces show the picture of the one before
    held_once = true;
    held_is_new = true;
    std::memcpy(held_pixels, pixels, sizeof held_pixels);
    std::memcpy(held_palette, palette, sizeof held_palette);
    platform::widen_palette(held_palette, rgb);
    if (av_frame_make_writable(video.frame) < 0) return;  // then the frame keeps the last picture
    if (!to_yuv) {                                        // the VGA's own size and colours
        platform::picture_to_xrgb(held_pixels, rgb, video.frame->data[0], video.frame->linesize[0]);
        return;
    }
    platform::scale_sharp_bilinear(plan, held_pixels, rgb, enlarged.data(), plan.out_w);
    const std::uint8_t* planes[1] = {reinterpret_cast<const std::uint8_t*>(enlarged.data())};
    const int strides[1] = {plan.out_w * 4};
    sws_scale(to_yuv, planes, strides, 0, plan.out_h, video.frame->data, video.frame->linesize);
}

std::int64_t file_next_frame_at_us() {
    const std::int64_t scaled = video.next_pts * frame_rate_den * 1'000'000;
    return (scaled + frame_rate_num - 1) / frame_rate_num;
}

bool file_write_frame(std::string& error) {
    if (settings->repeat_coded && !held_is_new && last_coded->size > 0 && last_coded->pts == video.next_pts - 1)
        return repeat_last_coded(error);
    held_is_new = false;
    video.frame->pts = video.next_pts++;
    return send(video, video.frame, error);
}

bool file_write_sound(const std::int16_t* frames, int count, std::string& error) {
    sound_waiting.insert(sound_waiting.end(), frames, frames + std::ptrdiff_t(count) * 2);
    const int per_frame = sound.codec->frame_size;
    while (sound_waiting.size() >= std::size_t(per_frame) * 2)
        if (!encode_sound_frame(per_frame, error)) return false;
    return true;
}

void file_mark(std::int64_t at_us, const std::string& title) { marks.push_back({at_us, title}); }

bool file_finish(std::int64_t end_us, std::string& error) {
    const bool ok = (sound_waiting.empty() || encode_sound_frame(int(sound_waiting.size() / 2), error)) &&
                    send(sound, nullptr, error) && send(video, nullptr, error);
    if (!ok) return false;
    if (settings->chapters) add_chapters(end_us);
    int result = av_write_trailer(muxer);
    if (result < 0) return failed(error, "writing " + final_path, result);
    result = avio_closep(&muxer->pb);
    if (result < 0) return failed(error, "writing " + final_path, result);
    release();
    return output_place(error);
}

void file_abandon() { output_abandon(); }

}  // namespace record
