// shell/flow.cpp: start-up, the prompt, show start, the main loop and every
// way out, each in its fixed order.
#include "shell/flow.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "assets/datafile_check.h"
#include "platform/allegro_vga.h"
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

// Whatever the program holds, released in the show's order (datafile,
// graphics library, music and player); each step is harmless when its part
// was never acquired or started.
void release_all()
{
    unload_datafile(assets);
    allegro_exit();
    player_stop_module(play_handle);
    player_free_module(song);
    player_remove_timer_callbacks();
    player_close();
}

// Standard output that can no longer be written (its reader went away, as
// with | head): nobody sees the rest, so the program ends here, releasing
// what it holds; the terminal's modes come back on the way out.
[[noreturn]] void end_for_lost_output()
{
    release_all();
    std::exit(1);
}

void say(const char* line)
{
    if (std::puts(line) == EOF)
        end_for_lost_output();
}

void print_closing_line()
{
    if (std::printf("- miksi teit sen ? , a ZRM production, 1999 -\n") < 0)
        std::exit(1);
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
    release_all();
    platform::textmode(platform::C80);
}

// The window's display went away (at the prompt, where the window waits
// hidden, or during the show): the same release as for a closed window, then
// one line that says so.
[[noreturn]] void report_lost_display(const std::string& why)
{
    release_show();
    std::printf("The display was lost: %s.\n", why.c_str());
    std::exit(1);
}

void end_if_display_lost()
{
    std::string why;
    if (platform::display_lost(why))
        report_lost_display(why);
}

// A module name that is there but names no plain file: a FIFO would keep the
// loader waiting for a writer, a directory or a device is no module either.
[[noreturn]] void report_module_not_a_file(const char* kind)
{
    platform::textmode(platform::C80);
    std::printf("Unable to load the music: %s is %s, not a module file.\n", module_file_name, kind);
    player_close();
    std::exit(1);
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

    if (!measure_refresh_rate() &&
        std::printf("Unable to synchronize the refreshrate !\nCan't get away from this.\n") < 0)
        end_for_lost_output();

    say("\n--[ Doridaduzadi by tumpe-rolli & voru kelpa of ZRM, 1999\n");
    say("--[ Initializing MIDAS 'n' Stuff...");
    player_init();
    platform::start_allegro();

    say("--[ Loading data...");
    // Allegro's loader crashes on a datafile cut short; the check reads the
    // block's structure first and gives nothing for a damaged one, nor for
    // one whose objects are not the ones the show reads.
    assets = catalogue::load_show_datafile("#");
    if (assets == nullptr)
        report_missing_datafile();
    if (const char* kind = module_file_odd_kind())
        report_module_not_a_file(kind);
    song = player_load_module(module_file_name);
    if (song == nullptr)
        report_player_error();

    say("--[ All done - hit anykey (or press ESC) !");
}

const char* module_file_odd_kind()
{
    struct stat info{};
    if (stat(module_file_name, &info) != 0 || S_ISREG(info.st_mode))
        return nullptr;  // a missing file is the player's to report
    if (S_ISDIR(info.st_mode))
        return "a directory";
    if (S_ISFIFO(info.st_mode))
        return "a FIFO (named pipe)";
    if (S_ISSOCK(info.st_mode))
        return "a socket";
    return "a device";
}

bool prompt_says_quit()
{
    const int key = platform::getch();
    end_if_display_lost();
    return key == key_esc;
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
    if (set_gfx_mode(GFX_VGA, 320, 200, 0, 0) != 0) {
        end_if_display_lost();
        report_no_graphics_mode();
    }
}

void run_main_loop()
{
    for (;;) {
        if (platform::kbhit()) {
            end_if_display_lost();
            end_show();
        }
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
