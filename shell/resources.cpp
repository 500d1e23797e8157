// shell/resources.cpp: the loader, the show's start and the one release
// sequence, each in its fixed order.
#include "shell/resources.h"

#include <allegro.h>
#include <sys/stat.h>

#include "assets/assets.h"
#include "assets/datafile_check.h"
#include "platform/allegro_vga.h"
#include "shell/frame_clock.h"

int refresh_rate = 0;
player_module* song = nullptr;

namespace {

constexpr int fallback_refresh_rate = 70000;  // 70 Hz, in milli-hertz

// What the release has to undo beyond the globals, which say it themselves.
bool graphics_started = false;
bool timer_running = false;

// When the module's name is there but is no regular file (a FIFO, a
// directory, a device), what it is; otherwise nullptr. The loader would wait
// forever on a FIFO; a missing file is the player's to report.
const char* odd_file_kind(const char* name) {
    struct stat info {};
    if (stat(name, &info) != 0 || S_ISREG(info.st_mode)) return nullptr;
    if (S_ISDIR(info.st_mode)) return "a directory";
    if (S_ISFIFO(info.st_mode)) return "a FIFO (named pipe)";
    if (S_ISSOCK(info.st_mode)) return "a socket";
    return "a device";
}

}  // namespace

bool measure_refresh_rate() {
    refresh_rate = player_refresh_rate();
    if (refresh_rate != 0) return true;
    refresh_rate = fallback_refresh_rate;
    return false;
}

bool start_player_and_graphics() {
    const bool sound = player_init() != 0;
    platform::start_allegro();
    graphics_started = true;
    return sound;
}

load_result load_show(const char* datafile_name, const char* module_name) {
    assets = catalogue::load_show_datafile(datafile_name);
    if (assets == nullptr) return {load_failure::datafile};
    if (const char* kind = odd_file_kind(module_name)) return {load_failure::module_not_a_file, kind};
    song = player_load_module(module_name);
    if (song == nullptr) return {load_failure::module};
    return {};
}

start_failure begin_show() {
    player_set_timer_callbacks(refresh_rate, 1, on_pre_retrace, nullptr, nullptr);
    timer_running = true;
    play_handle = player_play_module(song, 1);
    if (play_handle == 0) return start_failure::music;
    if (set_gfx_mode(GFX_VGA, 320, 200, 0, 0) != 0) return start_failure::graphics_mode;
    return start_failure::none;
}

void release_held() {
    if (assets != nullptr) {
        unload_datafile(assets);  // the display keeps its last picture
        assets = nullptr;
    }
    if (graphics_started) {
        allegro_exit();  // leaves the graphics mode
        graphics_started = false;
    }
    if (play_handle != 0) {
        player_stop_module(play_handle);  // the music stops here, not earlier
        play_handle = 0;
    }
    if (song != nullptr) {
        player_free_module(song);
        song = nullptr;
    }
    if (timer_running) {
        player_remove_timer_callbacks();
        timer_running = false;
    }
    player_close();
}
