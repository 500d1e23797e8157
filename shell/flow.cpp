// shell/flow.cpp: start-up, the prompt, show start, the main loop and every
// way out, each in its fixed order.
#include "shell/flow.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "assets/datafile_check.h"
#include "platform/conio.h"
#include "shell/frame_clock.h"
#include "shell/startup.h"
#include "show/timeline.h"

int refresh_rate = 0;
DATAFILE* assets = nullptr;
player_module* song = nullptr;
int play_handle = 0;

namespace {

constexpr int key_esc = 27;
constexpr int fallback_refresh_rate = 70000;  // 70 Hz, in milli-hertz

void print_closing_line()
{
    std::printf("- miksi teit sen ? , a ZRM production, 1999 -\n");
}

// The program's own data travel appended to the program file. Without them the
// show would read objects that are not there, so stop here, before the prompt.
[[noreturn]] void report_missing_datafile()
{
    allegro_exit();
    player_close();
    platform::textmode(platform::C80);
    std::printf("Unable to load the demo's data: the datafile appended to the "
                "program file is missing or damaged.\n");
    std::exit(1);
}

// Everything the show holds, released in the show's order: datafile,
// graphics library, then music and player, then text mode.
void release_show()
{
    unload_datafile(assets);
    allegro_exit();
    player_stop_module(play_handle);
    player_free_module(song);
    player_remove_timer_callbacks();
    player_close();
    platform::textmode(platform::C80);
}

// Without the 320x200 mode there is no screen to draw on: release everything
// as end_show does and say why.
[[noreturn]] void report_no_graphics_mode()
{
    const std::string reason = allegro_error;
    release_show();
    std::printf("Unable to set the 320x200 graphics mode: %s\n",
                reason.empty() ? "no reason given" : reason.c_str());
    std::exit(1);
}

}  // namespace

bool measure_refresh_rate()
{
    refresh_rate = player_refresh_rate();
    if (refresh_rate != 0)
        return true;
    refresh_rate = fallback_refresh_rate;
    return false;
}

void start_up()
{
    platform::console_startup();
    std::setbuf(stdout, nullptr);
    player_startup();
    platform::textmode(platform::C80);

    if (!measure_refresh_rate())
        std::printf("Unable to synchronize the refreshrate !\nCan't get away from this.\n");

    std::puts("\n--[ Doridaduzadi by tumpe-rolli & voru kelpa of ZRM, 1999\n");
    std::puts("--[ Initializing MIDAS 'n' Stuff...");
    player_init();
    platform::start_allegro();

    std::puts("--[ Loading data...");
    // Allegro's loader crashes on a datafile cut short; the check reads the
    // block's structure first and gives nothing for a damaged one.
    assets = catalogue::load_whole_datafile("#");
    if (assets == nullptr)
        report_missing_datafile();
    song = player_load_module(module_file_name);
    if (song == nullptr)
        report_player_error();

    std::puts("--[ All done - hit anykey (or press ESC) !");
}

bool prompt_says_quit()
{
    return platform::getch() == key_esc;
}

void quit_at_prompt()
{
    unload_datafile(assets);
    allegro_exit();
    player_free_module(song);
    player_close();
    platform::textmode(platform::C80);
    print_closing_line();
    std::exit(0);
}

void start_show()
{
    player_set_timer_callbacks(refresh_rate, 1, on_pre_retrace, nullptr, nullptr);
    play_handle = player_play_module(song, 1);
    if (play_handle == 0)
        report_player_error();
    if (set_gfx_mode(GFX_VGA, 320, 200, 0, 0) != 0)
        report_no_graphics_mode();
}

void run_main_loop()
{
    for (;;) {
        if (platform::kbhit())
            end_show();
        poll_play_status();
        wait_next_tick();
        run_timeline(cur_position, cur_row);
    }
}

void end_show()
{
    release_show();
    print_closing_line();
    std::exit(0);
}

void report_player_error()
{
    platform::textmode(platform::C80);
    std::printf("MIDAS error: %s\n", player_error_message(player_last_error()));
    player_close();
    std::exit(1);
}
