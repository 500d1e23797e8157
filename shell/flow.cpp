// shell/flow.cpp: start-up with its console lines, the prompt, show start,
// the main loop and every way out. Each way out runs the one release sequence
// as far as start-up got, then says its line.
#include "shell/flow.h"

#include <allegro.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/conio.h"
#include "shell/frame_clock.h"
#include "show/timeline.h"

namespace {

constexpr int key_esc = 27;

// Everything held, released in the show's order, then text mode: the screen
// is cleared for the way out's line.
void release_show() {
    release_held();
    platform::textmode(platform::C80);
}

// Standard output that can no longer be written (its reader went away, as
// with | head): nobody sees the rest, so the program ends here, releasing
// what it holds; the terminal's modes come back on the way out.
[[noreturn]] void end_for_lost_output() {
    release_held();
    std::exit(1);
}

void say(const char* line) {
    if (std::puts(line) == EOF) end_for_lost_output();
}

bool print_closing_line() { return std::printf("- miksi teit sen ? , a ZRM production, 1999 -\n") >= 0; }

// Every failure's way out: the release, text mode, one line that says why,
// status 1.
[[noreturn]] void fail_with(const std::string& line) {
    release_show();
    std::printf("%s\n", line.c_str());
    std::exit(1);
}

// The program's own data travel appended to the program file. Without them the
// show would read objects that are not there, so stop here, before the prompt.
[[noreturn]] void report_missing_datafile() {
    fail_with(
        "Unable to load the demo's data: the datafile appended to the "
        "program file is missing or damaged.");
}

// A module name that is there but names no plain file: a FIFO would keep the
// loader waiting for a writer, a directory or a device is no module either.
[[noreturn]] void report_module_not_a_file(const char* kind) {
    fail_with(std::string("Unable to load the music: ") + module_file_name + " is " + kind + ", not a module file.");
}

// The window's display went away (at the prompt, where the window waits
// hidden, or during the show): the same release as for a closed window, then
// one line that says so, status 1.
void end_if_display_lost() {
    std::string why;
    if (!platform::display_lost(why)) return;
    release_show();
    platform::end_after_lost_display("The display was lost: " + why + ".");
}

// Without the 320x200 mode there is no screen to draw on.
[[noreturn]] void report_no_graphics_mode() {
    const std::string reason = allegro_error;
    fail_with("Unable to set the 320x200 graphics mode: " + (reason.empty() ? "no reason given" : reason));
}

}  // namespace

void start_up() {
    platform::console_startup();
    std::setbuf(stdout, nullptr);
    player_startup();
    platform::textmode(platform::C80);

    if (!measure_refresh_rate() &&
        std::printf("Unable to synchronize the refreshrate !\nCan't get away from this.\n") < 0)
        end_for_lost_output();

    say("\n--[ Doridaduzadi by tumpe-rolli & voru kelpa of ZRM, 1999\n");
    say("--[ Initializing MIDAS 'n' Stuff...");
    start_player_and_graphics();

    say("--[ Loading data...");
    const load_result loaded = load_show(own_datafile_name, module_file_name);
    switch (loaded.failure) {
        case load_failure::none: break;
        case load_failure::datafile: report_missing_datafile();
        case load_failure::module_not_a_file: report_module_not_a_file(loaded.module_kind);
        case load_failure::module: report_player_error();
    }

    say("--[ All done - hit anykey (or press ESC) !");
}

bool prompt_says_quit() {
    const int key = platform::getch();
    end_if_display_lost();
    return key == key_esc;
}

void start_show() {
    switch (begin_show()) {
        case start_failure::none: return;
        case start_failure::music: report_player_error();
        case start_failure::graphics_mode: end_if_display_lost(); report_no_graphics_mode();
    }
}

void run_main_loop() {
    for (;;) {
        if (platform::kbhit()) {
            end_if_display_lost();
            return;
        }
        poll_play_status();
        wait_next_tick();
        if (!run_timeline(cur_position, cur_row)) return;
    }
}

int end_show() {
    release_show();
    return print_closing_line() ? 0 : 1;
}

void report_player_error() {
    // The text first: the release may leave an error of its own behind.
    fail_with(std::string("MIDAS error: ") + player_error_message(player_last_error()));
}
