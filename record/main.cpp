// record/main.cpp: doridaduzadi-record, the show as a video file. It plays the
// show as the demo does, from the key press to the last cue, on the simulated
// clock, and gives every retrace's picture and every frame of sound to the file.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <allegro.h>

#include "platform/clock.h"
#include "platform/conio.h"
#include "platform/retrace.h"
#include "platform/watch.h"
#include "record/encode.h"
#include "record/progress.h"
#include "shell/frame_clock.h"
#include "shell/resources.h"
#include "show/timeline.h"

namespace {

constexpr const char* usage =
    "Usage: doridaduzadi-record [--share] OUTPUT\n"
    "Plays the whole show on a simulated clock, faster than real time, and writes\n"
    "its pictures and its sound to OUTPUT.\n"
    "\n"
    "  (default)  Matroska with lossless FFV1 video at 320x200, one frame per VGA\n"
    "             retrace, and FLAC sound: the archival form\n"
    "  --share    MP4 with H.264 video at 1280x960, 60 frames a second, and AAC\n"
    "             sound: for video sites\n"
    "  --help     shows this text\n"
    "\n"
    "Needs vaeaerae.xm in the current directory, as the demo does.\n";

struct options {
    bool share = false;
    std::string output;
};

// The recorder, or a copy of it that only plays the show through to tell how
// long it lasts (for the progress line).
enum class role { recorder, length_probe };
int length_fd = -1;  // recorder: where the probe's answer comes; probe: where it goes
std::int32_t marked_position = 0;

[[noreturn]] void fail(const std::string& message) {
    record::progress_end(false);
    std::fprintf(stderr, "doridaduzadi-record: %s\n", message.c_str());
    record::file_abandon();
    std::_Exit(1);
}

[[noreturn]] void usage_error(const std::string& message) {
    std::fprintf(stderr, "doridaduzadi-record: %s\n%s", message.c_str(), usage);
    std::exit(1);
}

options read_arguments(int argc, char** argv) {
    options o;
    bool only_names = false;  // after "--"
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (!only_names && a == "--help") {
            std::fputs(usage, stdout);
            std::exit(0);
        } else if (!only_names && a == "--share") {
            o.share = true;
        } else if (!only_names && a == "--") {
            only_names = true;
        } else if (!only_names && a.size() > 1 && a[0] == '-') {
            usage_error("unknown option " + a);
        } else if (o.output.empty()) {
            o.output = a;
        } else {
            usage_error("one output file only: " + o.output + " and " + a);
        }
    }
    if (o.output.empty()) usage_error("no output file given");
    return o;
}

void on_signal(int sig) {
    record::file_abandon();
    signal(sig, SIG_DFL);
    raise(sig);
}

// Every signal whose default ends the process takes the unfinished file
// with it (where the file has a name at all until it is whole).
void catch_ending_signals() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                    SIGXFSZ, SIGPWR}) {
        struct sigaction old {};
        sigaction(sig, nullptr, &old);
        if (old.sa_handler == SIG_IGN) continue;  // nohup's SIGHUP stays ignored
        signal(sig, on_signal);
    }
}

// Frames due before `until_us` (or at it, with `through`) show the picture set last.
void write_frames_to(std::int64_t until_us, bool through) {
    std::string error;
    while (record::file_next_frame_at_us() < until_us || (through && record::file_next_frame_at_us() == until_us))
        if (!record::file_write_frame(error)) fail(error);
}

void hear_the_probe() {
    std::int64_t length_us = 0;
    if (length_fd >= 0 && read(length_fd, &length_us, sizeof length_us) == sizeof length_us) {
        record::progress_know_length(length_us);
        close(length_fd);
        length_fd = -1;
    }
}

// Each retrace: the frames before it keep the picture before it; from it on,
// the picture the window would now show.
void picture_seen(const std::uint8_t* pixels, const std::uint8_t (*palette)[3]) {
    const std::int64_t now = platform::clock_now();
    write_frames_to(now, false);
    record::file_set_picture(pixels, palette);
    if (cur_position != marked_position) {
        marked_position = cur_position;
        record::file_mark(now, "position " + std::to_string(cur_position));
    }
    hear_the_probe();
    record::progress_update(now, cur_position, cur_row);
}

void sound_heard(const std::int16_t* frames, int count) {
    std::string error;
    if (!record::file_write_sound(frames, count, error)) fail(error);
}

// The demo's start-up without its console: the player, the graphics library,
// the datafile appended to this program, the module.
void start_up_quietly() {
    platform::clock_use_simulated();
    player_startup();
    measure_refresh_rate();
    if (!start_player_and_graphics())
        fail(std::string("no sound output: ") + player_error_message(player_last_error()));
    const load_result loaded = load_show(own_datafile_name, module_file_name);
    switch (loaded.failure) {
        case load_failure::none: return;
        case load_failure::datafile: fail("the datafile appended to the program file is missing or damaged");
        case load_failure::module_not_a_file:
            fail(std::string("cannot load the module ") + module_file_name + ": it is " + loaded.module_kind +
                 ", not a module file");
        case load_failure::module:
            fail(std::string("cannot load the module ") + module_file_name + ": " +
                 player_error_message(player_last_error()));
    }
}

// The show's start as the demo's. The probe that cannot start has nothing to tell.
void start_show_quietly(role me) {
    const start_failure failed = begin_show();
    if (failed == start_failure::none) return;
    if (me == role::length_probe) std::_Exit(1);
    const std::string why = failed == start_failure::music ? player_error_message(player_last_error())
                                                           : std::string("no 320x200 graphics mode: ") + allegro_error;
    fail("the show could not start: " + why);
}

// The demo's main loop on the simulated clock, to the show's last cue: the
// tick wait sleeps to the next retrace (no other thread moves time), and no
// key is looked for.
void play_show() {
    do {
        poll_play_status();
        platform::wait_retrace();
    } while (run_timeline(cur_position, cur_row));
}

// The probe's answer, and its end: it leaves without the recorder's exit
// handlers, whose files are the recorder's.
[[noreturn]] void tell_length(std::int64_t length_us) {
    if (write(length_fd, &length_us, sizeof length_us) < 0) std::_Exit(1);
    std::_Exit(0);
}

// The frames up to the show's end keep its last picture; then the file is
// whole and takes its name.
void finish_recording(std::int64_t end_us) {
    write_frames_to(end_us, true);
    std::string error;
    if (!record::file_finish(end_us, error)) fail(error);
    record::progress_end(true);
}

// The same show played in a child process, with nothing recorded, tells in
// about a second how long the show is. Forked before any thread starts. Gives
// which of the two this process is.
role start_length_probe() {
    int ends[2];
    if (pipe(ends) != 0) return role::recorder;
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        length_fd = ends[1];
        return role::length_probe;
    }
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        return role::recorder;
    }
    length_fd = ends[0];
    fcntl(length_fd, F_SETFL, O_NONBLOCK);
    return role::recorder;
}

}  // namespace

int main(int argc, char** argv) {
    platform::open_standard_descriptors();
    const options o = read_arguments(argc, argv);
    std::string error;
    catch_ending_signals();
    const auto kind = o.share ? record::form::share : record::form::archive;
    if (!record::file_create(o.output, kind, error)) fail(error);
    // The show's console lines (and its clearing of the terminal) are the
    // demo's, not the recorder's.
    const int nothing = open("/dev/null", O_WRONLY);
    if (nothing >= 0) dup2(nothing, STDOUT_FILENO);

    record::progress_start();
    start_up_quietly();
    const role me = record::progress_shown() ? start_length_probe() : role::recorder;
    if (me == role::recorder) {
        if (!record::file_start(kind, refresh_rate, player_mix_rate(), error)) fail(error);
        record::file_mark(0, "position 0");
        platform::watch_pictures(picture_seen);
        platform::watch_sound(sound_heard);
    }

    start_show_quietly(me);
    play_show();
    // The demo's release at its end; the file is finished at the time it ends.
    release_held();
    const std::int64_t end_us = platform::clock_now();
    if (me == role::length_probe) tell_length(end_us);
    finish_recording(end_us);
    return 0;
}
