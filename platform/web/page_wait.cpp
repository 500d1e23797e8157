// platform/web/page_wait.cpp: the browser's one thread. A page runs nothing
// while the program holds the thread, so every wait of the program (the
// retrace wait, the tick wait, delay, getch) comes here, through the clock:
// the sound is topped up, the newest picture drawn, and the thread handed
// back to the browser until the time comes (ASYNCIFY keeps the program's
// stack meanwhile). While the page is hidden the wait goes on, and the
// page's clock stands still, so the show and its music stop together.
#include <cmath>

#include "platform/web/page.h"

namespace platform {
namespace {

microseconds page_now() { return static_cast<microseconds>(std::floor(dzd_page_now_us())); }

constexpr int hidden_wait_ms = 60'000;  // woken when the page is shown again

void page_yield_until(microseconds t) {
    page_draw();  // first: a picture waits for nothing
    page_feed_sound();
    const microseconds now = page_now();
    const microseconds redraw = page_next_draw(now);
    if (redraw >= 0 && redraw < t) t = redraw;
    const microseconds left = t - now;
    // Rounded up: a wait never ends before its time, so a retrace falls due
    // when the thread is back.
    dzd_page_wait(left > 0 ? static_cast<int>((left + 999) / 1000) : 0);
    while (dzd_page_hidden()) dzd_page_wait(hidden_wait_ms);
}

// A page's program has one thread from its first instruction: the clock
// knows before anything can start a thread.
const bool single_thread = (clock_use_single_thread(page_now, page_yield_until), true);

}  // namespace

}  // namespace platform
