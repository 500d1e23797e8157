// platform/desktop/sdl/present_report_x.cpp: the X Present extension's word
// on the window's frames, under XWayland. There an X window's frame reaches
// the screen only at the compositor's next repaint after XWayland has passed
// it on, and XWayland counts the window's media stream (its MSC) by those
// repaints: while a request for a count waits and the window's last content
// waits for the compositor's frame callback, the count moves on when that
// comes (else on a 17 ms timer of XWayland's own). Before 23.1, new content
// waits for the same callback before XWayland commits it, so it shows at the
// repaint after: the second count after the present. From 23.1 on (Debian
// 13's 24.1 under weston 14) a flash was seen one count before that, at the
// first count after its present, so there that count shows it. Xorg and Xvfb
// count a clock of their own that says nothing of when our pictures show
// (put into the window, they are seen at once), so there the present's
// return stays the measure.
//
// XWayland moves the count only while a request for a later one waits, and
// from 23.1 on it answers a request one count early (its own presents show a
// count after they are made), at once where that count has come. So we ask
// for a count past the latest seen, one further where the answer came early.
#include <SDL_syswm.h>
#include <X11/Xlib-xcb.h>
#include <xcb/present.h>
#include <xcb/xcbext.h>
#include <xcb/randr.h>

#include <sys/uio.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/desktop/sdl/present_report_x.h"
#include "platform/presented_frames.h"

namespace platform {
namespace {

// Present's two requests we make, sent through XCB's own request call: the
// extension's client library (libxcb-present) is not linked for so little,
// as its package gives no version a dependency could ask for. Only its
// header's wire layouts and codes are used.
xcb_extension_t present_extension = {"Present", 0};

void send_present_request(xcb_connection_t* c, std::uint8_t opcode, void* request, std::size_t size) {
    const xcb_protocol_request_t about = {1, &present_extension, opcode, 1};
    iovec parts[3] = {};  // XCB writes the header into the two before ours
    parts[2].iov_base = request;
    parts[2].iov_len = size;
    xcb_send_request(c, 0, parts + 2, &about);
}

void select_complete_events(xcb_connection_t* c, std::uint32_t events, xcb_window_t window, std::uint32_t mask) {
    xcb_present_select_input_request_t request{};
    request.eid = events;
    request.window = window;
    request.event_mask = mask;
    send_present_request(c, XCB_PRESENT_SELECT_INPUT, &request, sizeof request);
}

// The serial of our requests: their answers are counts, whichever asked.
constexpr std::uint32_t count_serial = 1;

struct x_report {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;
    std::uint32_t events = 0;  // our selection of the window's Present events
    xcb_special_event_t* special = nullptr;
    counted_presents counted;  // presents handed over, waiting for their count
    bool asking = false;       // a request for a count waits for its answer
    std::int64_t asked = 0;    // the count it asked for; 0 for the server's next
    int lead = 1;              // how far past the latest count we ask
};

x_report x;

// Asks for the count after the latest seen; before the first, for the
// server's next count after now (or, where it answers one early, its present
// one: either way a count to go on from).
void ask_next_count() {
    xcb_present_notify_msc_request_t request{};
    request.window = x.window;
    request.serial = count_serial;
    if (x.counted.latest < 0) {
        x.asked = 0;
        request.divisor = 1;
    } else {
        x.asked = x.counted.latest + x.lead;
        request.target_msc = std::uint64_t(x.asked);
    }
    send_present_request(x.connection, XCB_PRESENT_NOTIFY_MSC, &request, sizeof request);
    xcb_flush(x.connection);
    x.asking = true;
}

// XWayland 23.1 and later have an extension of their own, named XWAYLAND,
// and name their RandR outputs after the compositor's. Older ones (Debian
// 12's 22.1) have no such extension and name their outputs XWAYLAND0,
// XWAYLAND1, ...
bool server_has_xwayland_extension(xcb_connection_t* c) {
    const char name[] = "XWAYLAND";
    xcb_query_extension_reply_t* reply =
        xcb_query_extension_reply(c, xcb_query_extension(c, sizeof name - 1, name), nullptr);
    const bool present = reply && reply->present;
    std::free(reply);
    return present;
}

bool server_names_outputs_xwayland(xcb_connection_t* c, xcb_window_t root) {
    xcb_randr_get_screen_resources_current_reply_t* resources =
        xcb_randr_get_screen_resources_current_reply(c, xcb_randr_get_screen_resources_current(c, root), nullptr);
    if (!resources) return false;
    bool xwayland = false;
    const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources);
    const int count = xcb_randr_get_screen_resources_current_outputs_length(resources);
    for (int i = 0; i < count && !xwayland; ++i) {
        xcb_randr_get_output_info_reply_t* output = xcb_randr_get_output_info_reply(
            c, xcb_randr_get_output_info(c, outputs[i], resources->config_timestamp), nullptr);
        if (!output) continue;
        const char* name = reinterpret_cast<const char*>(xcb_randr_get_output_info_name(output));
        const int length = xcb_randr_get_output_info_name_length(output);
        xwayland = length >= 8 && std::strncmp(name, "XWAYLAND", 8) == 0;
        std::free(output);
    }
    std::free(resources);
    return xwayland;
}

}  // namespace

bool x_report_open(SDL_Window* window) {
    x_report_close();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    xcb_connection_t* c = XGetXCBConnection(info.info.x11.display);
    const xcb_query_extension_reply_t* present = c ? xcb_get_extension_data(c, &present_extension) : nullptr;
    if (!present || !present->present) return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const bool xwayland_23_1_on = server_has_xwayland_extension(c);
    if (!xwayland_23_1_on && !server_names_outputs_xwayland(c, root)) return false;
    x.connection = c;
    if (xwayland_23_1_on) x.counted.counts_to_show = 1;
    x.window = xcb_window_t(info.info.x11.window);
    x.events = xcb_generate_id(c);
    x.special = xcb_register_for_special_xge(c, &present_extension, x.events, nullptr);
    select_complete_events(c, x.events, x.window, XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY);
    xcb_flush(c);
    return true;
}

void x_report_close() {
    if (!x.connection) return;
    select_complete_events(x.connection, x.events, x.window, XCB_PRESENT_EVENT_MASK_NO_EVENT);
    xcb_flush(x.connection);
    if (x.special) xcb_unregister_for_special_event(x.connection, x.special);
    x = x_report{};
}

bool x_report_in_use() { return x.connection != nullptr; }

void x_report_ask(std::uint64_t id, std::int64_t made_us) {
    if (!x.connection) return;
    counts_hold(x.counted, std::uint32_t(id), made_us);
    if (!x.asking) ask_next_count();
}

int x_report_take(x_presented* out, int most) {
    if (!x.connection) return 0;
    int n = 0;
    for (;;) {
        xcb_generic_event_t* e = xcb_poll_for_special_event(x.connection, x.special);
        if (!e) break;
        const auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(e);
        const auto* done = reinterpret_cast<xcb_present_complete_notify_event_t*>(e);
        if (ge->event_type == XCB_PRESENT_COMPLETE_NOTIFY && done->kind == XCB_PRESENT_COMPLETE_KIND_NOTIFY_MSC) {
            const std::int64_t msc = std::int64_t(done->msc);
            if (x.asked > 0 && msc < x.asked) x.lead = 2;  // answered one count early
            x.asking = false;
            std::uint32_t shown[counted_presents::kept];
            const int room = std::min(most - n, counted_presents::kept);
            const int k = counts_came(x.counted, msc, std::int64_t(done->ust), shown, room);
            for (int i = 0; i < k; ++i) out[n++] = {shown[i], std::int64_t(done->ust)};
        }
        std::free(e);
    }
    // The count moves on only while a request waits for it.
    if (x.counted.held_count > 0 && !x.asking) ask_next_count();
    return n;
}

}  // namespace platform
