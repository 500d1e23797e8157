// record/main.cpp: doridaduzadi-record, the show as a video file. It plays the
// show as the demo does, from the key press to the last cue, on the simulated
// clock, and gives every retrace's picture and every frame of sound to the file.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "assets/datafile_check.h"
#include "platform/allegro_vga.h"
#include "platform/clock.h"
#include "platform/conio.h"
#include "platform/retrace.h"
#include "platform/watch.h"
#include "record/encode.h"
#include "record/progress.h"
#include "shell/flow.h"
#include "shell/frame_clock.h"
#include "shell/startup.h"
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
role me = role::recorder;
bool show_started = false;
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
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                    SIGXCPU, SIGXFSZ, SIGPWR}) {
        struct sigaction old{};
        sigaction(sig, nullptr, &old);
        if (old.sa_handler == SIG_IGN) continue;  // nohup's SIGHUP stays ignored
        signal(sig, on_signal);
    }
}

// Frames due before `until_us` (or at it, with `through`) show the picture set last.
void write_frames_to(std::int64_t until_us, bool through) {
    std::string error;
    while (record::file_next_frame_at_us() < until_us ||
           (through && record::file_next_frame_at_us() == until_us))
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

// The show's last cue ends the program through end_show, as in the demo; the
// file is finished on the way out.
void at_exit() {
    const std::int64_t now = platform::clock_now();
    if (me == role::length_probe) {
        if (show_started && write(length_fd, &now, sizeof now) < 0) std::_Exit(1);
        std::_Exit(0);
    }
    if (!show_started) fail(std::string("the show could not start: ") + player_error_message(player_last_error()));
    write_frames_to(now, true);
    std::string error;
    if (!record::file_finish(now, error)) fail(error);
    record::progress_end(true);
}

// The demo's start-up without its console: the player, the graphics library,
// the datafile appended to this program, the module.
void start_up_quietly() {
    platform::clock_use_simulated();
    player_startup();
    measure_refresh_rate();
    if (!player_init()) fail(std::string("no sound output: ") + player_error_message(player_last_error()));
    platform::start_allegro();
    assets = catalogue::load_show_datafile("#");
    if (!assets) fail("the datafile appended to the program file is missing or damaged");
    if (const char* kind = module_file_odd_kind())
        fail(std::string("cannot load the module ") + module_file_name + ": it is " + kind + ", not a module file");
    song = player_load_module(module_file_name);
    if (!song)
        fail(std::string("cannot load the module ") + module_file_name + ": " +
             player_error_message(player_last_error()));
}

// The same show played in a child process, with nothing recorded, tells in
// about a second how long the show is. Forked before any thread starts.
void start_length_probe() {
    int ends[2];
    if (pipe(ends) != 0) return;
    const pid_t pid = fork();
    if (pid == 0) {
        me = role::length_probe;
        close(ends[0]);
        length_fd = ends[1];
        return;
    }
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        return;
    }
    length_fd = ends[0];
    fcntl(length_fd, F_SETFL, O_NONBLOCK);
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
    std::atexit(at_exit);

    record::progress_start();
    start_up_quietly();
    if (record::progress_shown()) start_length_probe();
    if (me == role::recorder) {
        if (!record::file_start(kind, refresh_rate, player_mix_rate(), error)) fail(error);
        record::file_mark(0, "position 0");
        platform::watch_pictures(picture_seen);
        platform::watch_sound(sound_heard);
    }

    start_show();
    show_started = true;
    // The demo's main loop on the simulated clock: the tick wait sleeps to the
    // next retrace (no other thread moves time), and no key is looked for.
    for (;;) {
        poll_play_status();
        platform::wait_retrace();
        run_timeline(cur_position, cur_row);
    }
}
