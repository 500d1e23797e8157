// record/encode.h: the recording's file. Pictures and sound are encoded and
// interleaved by FFmpeg's libraries into a file that takes its name only when
// the recording is whole (record/output.h says what happens to what is there).
#pragma once
#include <cstdint>
#include <string>

namespace record {

enum class form {
    archive,  // Matroska: lossless FFV1 at the VGA's size, one frame per retrace; FLAC
    share,    // MP4: H.264 (yuv420p) 1280x960 at 60 frames a second; AAC
};

// Opens the way to path for a recording of that form. False, with the
// reason, when path cannot or may not be written.
bool file_create(const std::string& path, form kind, std::string& error);

// Prepares the encoders and writes the file's header. The archive's frame
// rate is the VGA's, rate_mhz / 1000 frames a second.
bool file_start(form kind, int vga_rate_mhz, int sound_rate_hz, std::string& error);

// The picture that the following frames show: 320x200 palette indices under
// a 6-bit palette, as the window would show it.
void file_set_picture(const std::uint8_t* pixels, const std::uint8_t (*palette)[3]);

// When the next frame is due, in microseconds from the show's start (rounded
// up, as the clock's retraces are).
std::int64_t file_next_frame_at_us();

// Writes the next frame with the picture last set.
bool file_write_frame(std::string& error);

// Interleaved stereo frames at the sound's rate, in order from the start.
bool file_write_sound(const std::int16_t* frames, int count, std::string& error);

// A named point in the recording (a Matroska chapter), in order.
void file_mark(std::int64_t at_us, const std::string& title);

// Drains the encoders, writes the trailer and puts the file in place.
bool file_finish(std::int64_t end_us, std::string& error);

// Removes what an unfinished recording left under a temporary name; safe
// from a signal handler, and harmless once finished or before anything was
// created.
void file_abandon();

}  // namespace record
