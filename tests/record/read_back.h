// tests/record/read_back.h: a recording read back with libavformat and
// libavcodec, as a viewer's player would: its streams, and every decoded
// picture and sample.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace read_back {

struct stream {
    std::string codec;   // "ffv1", "h264", "flac", "aac"
    std::string format;  // pixel or sample format: "bgr0", "yuv420p", "s16" ...
    int width = 0, height = 0;
    double frame_rate = 0;  // the stream's average frame rate
    long long frames = 0;   // as the container counts them; 0 when it does not
    int sample_rate = 0, channels = 0;
};

struct file {
    bool opened = false;
    std::vector<stream> streams;
    double duration_s = 0;  // the container's
};

file describe(const std::string& path);

// Decodes the video stream; called with each picture in order: its index from
// 0, its time in seconds, and its rows (packed as the stream's format; only
// the first plane).
using picture_seen = std::function<void(int index, double at_s, const std::uint8_t* data, int line_bytes)>;
// Decodes the sound as interleaved signed 16-bit stereo (floats are scaled).
// Returns false when the file cannot be decoded.
bool decode(const std::string& path, const picture_seen& on_picture, std::vector<std::int16_t>* sound);

}  // namespace read_back
