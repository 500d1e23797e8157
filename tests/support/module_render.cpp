// tests/support/module_render.cpp: the libxmp render loop.
#include "tests/support/module_render.h"

#include <xmp.h>

namespace test_support {
namespace {

// Plays a loaded module from the start as far as limit allows.
void play(xmp_context context, int rate_hz, render_limit limit, module_render& render) {
    // A failure to start the player is stored in load_result too, so a nonzero value means either
    // loading or starting failed.
    render.load_result = xmp_start_player(context, rate_hz, 0);
    if (render.load_result != 0) return;
    xmp_frame_info info{};
    // Frames are counted in stereo pairs. The limit is checked before each tick, so the render
    // stops at the first tick boundary at or past max_frames.
    while (render.stereo.size() / 2 < limit.max_frames && xmp_play_frame(context) == 0) {
        xmp_get_frame_info(context, &info);
        // Breaks before this tick is recorded, so the sound after the loop point is left out.
        if (limit.until_loop && info.loop_count > 0) break;
        // first_frame is taken before this tick's samples are appended, so it indexes where they
        // begin.
        render.ticks.push_back(module_tick{info.pos, info.row, render.stereo.size() / 2});
        const auto* samples = static_cast<const std::int16_t*>(info.buffer);
        // buffer_size is in bytes, so halving it gives the count of int16 samples.
        render.stereo.insert(render.stereo.end(), samples, samples + info.buffer_size / 2);
    }
    xmp_end_player(context);
}

}  // namespace

module_render render_module(const std::string& path, int rate_hz, render_limit limit) {
    module_render render;
    xmp_context context = xmp_create_context();
    // xmp_load_module takes a non-const char pointer.
    render.load_result = xmp_load_module(context, const_cast<char*>(path.c_str()));
    if (render.load_result == 0) {
        play(context, rate_hz, limit, render);
        // The module is released only after a successful load.
        xmp_release_module(context);
    }
    xmp_free_context(context);
    return render;
}

module_render render_module(const std::vector<std::uint8_t>& file, int rate_hz, render_limit limit) {
    module_render render;
    xmp_context context = xmp_create_context();
    render.load_result =
        xmp_load_module_from_memory(context, const_cast<std::uint8_t*>(file.data()), static_cast<long>(file.size()));
    if (render.load_result == 0) {
        play(context, rate_hz, limit, render);
        xmp_release_module(context);
    }
    xmp_free_context(context);
    return render;
}

}  // namespace test_support
