// platform/web/console_web.cpp: the DOS console in a page: the text screen is
// the page's (standard output is written to it), and keys come from the page
// (pressed, or a tap) as DOS key codes. No terminal, no signals: the page
// ends the program only by leaving it.
#include <cstdio>
#include <cstdlib>

#include "platform/conio.h"
#include "platform/console_mirror.h"
#include "platform/internal.h"
#include "platform/picture_handover.h"
#include "platform/web/page.h"

namespace platform {
namespace {

// How long getch sleeps between looks at the keys. The clock's sleep goes
// on to its end whatever wakes the page, so it is short: a key is seen
// within this, and the looks cost the page next to nothing.
constexpr microseconds key_look_us = 10'000;

}  // namespace

void open_standard_descriptors() {}

// The page's clock and its wait are set up before main (page_wait.cpp);
// standard output goes onto the text screen through the page.
void console_startup() {}

void textmode(int mode) {
    if (mode != C80) return;
    std::fflush(stdout);
    console_screen_clear();
    dzd_page_text_clear();
}

int getch() {
    for (;;) {
        const int key = dzd_page_take_key();
        if (key >= 0) return key;
        clock_sleep_until(clock_now() + key_look_us);
    }
}

bool kbhit() {
    hand_over_picture();
    return dzd_page_key_waiting() != 0;
}

bool display_lost(std::string&) { return false; }

void leave_at_once(const std::string& line, int status) {
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    std::exit(status);
}

void end_after_lost_display(const std::string& line) { leave_at_once(line + "\n", 1); }

}  // namespace platform
