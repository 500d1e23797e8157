// platform/desktop/sdl/present_report.cpp: Wayland's presentation feedback
// for the window's surface. The protocol's objects live on an event queue of
// our own on SDL's connection (wayland_queue.h).
#include "platform/desktop/sdl/present_report.h"

#include <SDL_syswm.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/desktop/sdl/present_report_x.h"
#include "platform/desktop/sdl/wayland_queue.h"
#include "presentation-time-client-protocol.h"

// The request that makes a feedback has the same name as its type.
using feedback_proxy = struct wp_presentation_feedback;

namespace platform {
namespace {

struct wayland_report {
    wl_display* display = nullptr;
    wl_surface* surface = nullptr;
    wl_event_queue* queue = nullptr;
    wl_registry* registry = nullptr;
    wp_presentation* presentation = nullptr;
    clockid_t clock = CLOCK_MONOTONIC;  // the compositor's presentation clock
    presented_frames frames;
    std::vector<feedback_proxy*> asked;  // not yet answered
    present_latency* latency = nullptr;  // where collected reports go, while collecting
    int collected = 0;
    std::uint32_t flags_seen = 0;  // the reports' flags, together: vsync, hardware clock, ...
    // Each picture's hand-over and when it (or the newer frame that took its
    // place) was presented, kept for the note only.
    struct noted_way {
        microseconds handed, presented;
        bool replaced;
    };
    bool noting = false;
    std::vector<noted_way> noted;
};

wayland_report r;

std::int64_t now_ns(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// The answered feedback goes, and with it its id.
std::uint64_t answered(feedback_proxy* feedback) {
    const auto id =
        std::uint64_t(reinterpret_cast<std::uintptr_t>(wl_proxy_get_user_data(reinterpret_cast<wl_proxy*>(feedback))));
    r.asked.erase(std::remove(r.asked.begin(), r.asked.end(), feedback), r.asked.end());
    wp_presentation_feedback_destroy(feedback);
    return id;
}

// A present the display says reached the screen at `at` (our clock).
void take_report(std::uint64_t id, microseconds at) {
    const bool first = r.frames.reports == 0;
    microseconds ways[presented_frames::kept];
    const int n = frames_presented(r.frames, id, at, ways);
    if (n == 0 || !r.latency) return;
    for (int i = 0; r.noting && i < n && r.noted.size() < 100'000; ++i)
        r.noted.push_back({at - ways[i], at, i < n - 1});
    if (first) latency_forget(*r.latency);  // the present-return times measured something else
    for (int i = 0; i < n; ++i) latency_add(*r.latency, ways[i]);
    ++r.collected;
}

void on_presented(void*, feedback_proxy* feedback, std::uint32_t sec_hi, std::uint32_t sec_lo, std::uint32_t nsec,
                  std::uint32_t refresh_ns, std::uint32_t, std::uint32_t, std::uint32_t flags) {
    const std::uint64_t id = answered(feedback);
    r.flags_seen |= flags;
    const std::int64_t sec = (std::int64_t(sec_hi) << 32) | sec_lo;
    r.frames.refresh = refresh_ns / 1000;
    take_report(id, display_time_on_clock(sec * 1'000'000'000 + nsec, now_ns(r.clock), clock_now()));
}

void on_discarded(void*, feedback_proxy* feedback) { frames_discarded(r.frames, answered(feedback)); }

void on_sync_output(void*, feedback_proxy*, wl_output*) {}

const wp_presentation_feedback_listener feedback_listener = {on_sync_output, on_presented, on_discarded};

void on_clock(void*, wp_presentation*, std::uint32_t clock) { r.clock = clockid_t(clock); }

const wp_presentation_listener presentation_listener = {on_clock};

void on_global(void*, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    if (r.presentation || std::strcmp(interface, wp_presentation_interface.name) != 0) return;
    r.presentation = static_cast<wp_presentation*>(wl_registry_bind(registry, name, &wp_presentation_interface, 1));
    wp_presentation_add_listener(r.presentation, &presentation_listener, nullptr);
}

void on_global_remove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener registry_listener = {on_global, on_global_remove};

}  // namespace

bool present_report_open(SDL_Window* window) {
    present_report_close();
    const char* note = std::getenv("DZD_PRESENT_NOTE");
    r.noting = note && *note;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return false;
    if (info.subsystem == SDL_SYSWM_X11) return x_report_open(window);
    if (info.subsystem != SDL_SYSWM_WAYLAND) return false;
    r.display = info.info.wl.display;
    r.surface = info.info.wl.surface;
    r.queue = wl_display_create_queue(r.display);
    r.registry = queue_registry(r.display, r.queue);
    wl_registry_add_listener(r.registry, &registry_listener, nullptr);
    wl_display_roundtrip_queue(r.display, r.queue);  // the globals
    if (!r.presentation) {
        present_report_close();
        return false;
    }
    wl_display_roundtrip_queue(r.display, r.queue);  // its clock
    return true;
}

void present_report_close() {
    x_report_close();
    if (!r.display) {
        r = wayland_report{};
        return;
    }
    // Feedback still waiting goes before its queue; the library drops the
    // compositor's late answers to it.
    for (feedback_proxy* feedback : r.asked) wp_presentation_feedback_destroy(feedback);
    if (r.presentation) wp_presentation_destroy(r.presentation);
    if (r.registry) wl_registry_destroy(r.registry);
    wl_display_flush(r.display);
    if (r.queue) wl_event_queue_destroy(r.queue);
    r.asked.clear();
    r = wayland_report{};
}

void present_report_ask(microseconds handed_at) {
    if (x_report_in_use()) {
        x_report_ask(frames_ask(r.frames, handed_at), now_ns(CLOCK_MONOTONIC) / 1000);
        return;
    }
    // A compositor that answers nothing (a hidden window's frames may wait)
    // is asked no more until it does.
    if (!r.presentation || r.asked.size() >= presented_frames::kept) return;
    feedback_proxy* feedback = wp_presentation_feedback(r.presentation, r.surface);
    const std::uint64_t id = frames_ask(r.frames, handed_at);
    wp_presentation_feedback_add_listener(feedback, &feedback_listener, reinterpret_cast<void*>(std::uintptr_t(id)));
    r.asked.push_back(feedback);
}

int present_report_collect(present_latency& latency) {
    if (!r.presentation && !x_report_in_use()) return 0;
    r.latency = &latency;
    r.collected = 0;
    if (r.presentation) queue_dispatch(r.display, r.queue, 0);
    x_presented done[presented_frames::kept];
    const int n = x_report_take(done, presented_frames::kept);
    for (int i = 0; i < n; ++i)
        take_report(done[i].id, display_time_on_clock(done[i].ust_us * 1000, now_ns(CLOCK_MONOTONIC), clock_now()));
    r.latency = nullptr;
    return r.collected;
}

void present_report_note(const present_latency& latency) {
    const char* path = std::getenv("DZD_PRESENT_NOTE");
    if (!path || !*path) return;
    std::FILE* f = std::fopen(path, "a");
    if (!f) return;
    std::fprintf(f, "the window's way to the screen: %s; %d reports; median of the last %d pictures %.1f ms",
                 present_measure_name(present_report_measure()), r.frames.reports, latency.count,
                 latency_median(latency, 0) / 1000.0);
    if (r.presentation && r.frames.reports > 0)
        std::fprintf(f, "; the compositor's refresh %.2f ms, flags 0x%x", r.frames.refresh / 1000.0, r.flags_seen);
    std::fprintf(f, "\n");
    // Each report on CLOCK_MONOTONIC, for a benchmark to set beside what it saw.
    const microseconds to_monotonic = now_ns(CLOCK_MONOTONIC) / 1000 - clock_now();
    for (const wayland_report::noted_way& n : r.noted)
        std::fprintf(f, "%s: handed %lld presented %lld\n", n.replaced ? "replaced" : "report",
                     static_cast<long long>(n.handed + to_monotonic),
                     static_cast<long long>(n.presented + to_monotonic));
    std::fclose(f);
}

present_measure present_report_measure() {
    return (r.presentation || x_report_in_use()) && r.frames.reports > 0 ? present_measure::display_report
                                                                         : present_measure::present_return;
}

}  // namespace platform
