// render_module.cpp: renders a module through libxmp, as fast as it mixes, to a WAV
// file for listening and measuring, and prints when each position starts.
// Stops when play first loops back, or at the position and row given.
#include <xmp.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The same rate drives the player and the WAV header. Each frame is 16-bit stereo, so 4 bytes per
// sample frame.
constexpr int sample_rate = 44100;

// Writes the low byte first, which is the little-endian order RIFF requires.
void put_u16(std::FILE* f, unsigned v) {
    std::fputc(static_cast<int>(v & 0xFF), f);
    std::fputc(static_cast<int>((v >> 8) & 0xFF), f);
}

void put_u32(std::FILE* f, std::uint32_t v) {
    put_u16(f, v & 0xFFFF);
    put_u16(f, v >> 16);
}

// Writes a 44-byte header with PCM format 1, 2 channels, byte rate of rate × 4 and block align 4,
// then the interleaved samples. It returns false if the file cannot be opened or closing it
// reports an error.
bool write_wav(const char* path, const std::vector<std::int16_t>& pcm) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    const std::uint32_t data_bytes = static_cast<std::uint32_t>(pcm.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    put_u32(f, 36 + data_bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put_u32(f, 16);
    put_u16(f, 1);  // PCM
    put_u16(f, 2);  // stereo
    put_u32(f, sample_rate);
    put_u32(f, sample_rate * 4);
    put_u16(f, 4);
    put_u16(f, 16);
    std::fwrite("data", 1, 4, f);
    put_u32(f, data_bytes);
    for (std::int16_t s : pcm) put_u16(f, static_cast<std::uint16_t>(s));
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: %s MODULE.xm OUT.wav [STOP_POSITION STOP_ROW]\n", argv[0]);
        return 2;
    }
    // Without the stop arguments both values are -1, which no position or row ever equals.
    // Non-numeric arguments read as 0.
    const int stop_position = argc == 5 ? std::atoi(argv[3]) : -1;
    const int stop_row = argc == 5 ? std::atoi(argv[4]) : -1;
    xmp_context context = xmp_create_context();
    if (xmp_load_module(context, argv[1]) != 0) {
        std::fprintf(stderr, "render_module: cannot load %s\n", argv[1]);
        return 1;
    }
    xmp_start_player(context, sample_rate, 0);
    std::vector<std::int16_t> pcm;
    xmp_frame_info info{};
    int last_position = -1;
    while (xmp_play_frame(context) == 0) {
        xmp_get_frame_info(context, &info);
        // A loop is detected before the frame is appended, so the file ends just before play
        // returns to the loop point.
        if (info.loop_count > 0) break;
        // The frame that reaches the stop position and row is not appended.
        if (info.pos == stop_position && info.row == stop_row) break;
        if (info.pos != last_position) {
            std::printf("position %2d starts at %7.3f s\n", info.pos,
                        static_cast<double>(pcm.size()) / 2 / sample_rate);
            last_position = info.pos;
        }
        const auto* samples = static_cast<const std::int16_t*>(info.buffer);
        // buffer_size is in bytes, and halving it gives the count of int16 samples.
        pcm.insert(pcm.end(), samples, samples + info.buffer_size / 2);
    }
    std::printf("rendered %.3f s\n", static_cast<double>(pcm.size()) / 2 / sample_rate);
    xmp_end_player(context);
    xmp_release_module(context);
    xmp_free_context(context);
    return write_wav(argv[2], pcm) ? 0 : 1;
}
