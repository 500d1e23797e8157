// tests/support/module_render.h: a module as libxmp mixes it on its own, with
// its defaults (as the player uses them), as fast as it mixes: the sound a
// test or a benchmark holds the program's output against, and where each
// tick of the song begins in it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace test_support {

// One tick as libxmp played it: where the song was, and where its sound
// begins in the rendered stream.
struct module_tick {
    int position;
    int row;
    std::size_t first_frame;  // stereo frame index into the rendered stream
};

struct module_render {
    std::vector<std::int16_t> stereo;  // interleaved left, right
    std::vector<module_tick> ticks;
    int load_result = 0;  // libxmp's: 0 when the module loaded and its player started
};

// How far to render: until at least max_frames stereo frames (whole ticks),
// and, with until_loop, no further than where play first comes back to the
// song's loop point. Otherwise to the song's end as libxmp sees it.
struct render_limit {
    std::size_t max_frames = std::numeric_limits<std::size_t>::max();
    bool until_loop = true;
};

// The module in the file at path, or the module held in memory.
module_render render_module(const std::string& path, int rate_hz, render_limit limit = {});
module_render render_module(const std::vector<std::uint8_t>& file, int rate_hz, render_limit limit = {});

}  // namespace test_support
