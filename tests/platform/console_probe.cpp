// tests/platform/console_probe.cpp: a small program for the console tests to
// drive through a pseudo-terminal or a pipe. It does what its first argument
// says and reports on standard output:
//   keys N    console_startup, "ready", then N keys read with getch ("key=K")
//   late N    the same, but it "loads" for 300 ms between startup and "ready"
//   kbhit     waits for a key with kbhit, checks it is still there, reads it
//   hit       waits for a key with kbhit and ends without reading it
//   wait      console_startup, "ready", then waits for a signal
//   sdlwait   the same, with SDL's (dummy) audio started after console_startup,
//             as the player does
//   textmode  textmode(C80), then "after"
#include <SDL.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/conio.h"

namespace {

void say(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void read_keys(int n) {
    for (int i = 0; i < n; ++i) std::printf("key=%d\n", platform::getch());
}

}  // namespace

int main(int argc, char** argv) {
    std::setbuf(stdout, nullptr);
    const std::string mode = argc > 1 ? argv[1] : "";
    const int n = argc > 2 ? std::atoi(argv[2]) : 1;
    termios t{};
    if (tcgetattr(STDIN_FILENO, &t) == 0) std::printf("lflag=%lx\n", static_cast<unsigned long>(t.c_lflag));
    if (mode == "textmode") {
        platform::textmode(platform::C80);
        say("after\n");
        return 0;
    }
    platform::console_startup();
    if (mode == "late") {
        say("loading\n");
        platform::delay(300);
    }
    if (mode == "sdlwait") {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        SDL_InitSubSystem(SDL_INIT_AUDIO);
    }
    say("ready\n");
    if (mode == "keys" || mode == "late") read_keys(n);
    if (mode == "kbhit") {
        while (!platform::kbhit()) platform::delay(5);
        say(platform::kbhit() ? "still waiting\n" : "gone\n");
        read_keys(1);
    }
    if (mode == "hit") {
        while (!platform::kbhit()) platform::delay(5);
        say("seen\n");
        return 0;
    }
    if (mode == "wait" || mode == "sdlwait") {
        for (;;) pause();
    }
    say("done\n");
    return 0;
}
