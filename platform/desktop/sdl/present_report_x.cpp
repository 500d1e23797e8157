// platform/desktop/sdl/present_report_x.cpp: the X Present extension's word
// on the window's frames, under XWayland. There an X window's frame reaches
// the screen only at the compositor's next repaint after XWayland has passed
// it on, and XWayland counts the window's media stream (its MSC) by those
// repaints: while the window's last content waits for the compositor's frame
// callback, the count moves on when that comes (else on a 17 ms timer of
// XWayland's own). New content waits for the same callback before XWayland
// commits it, so it shows at the repaint after: the count after the one that
// completes a PresentNotifyMSC asked with the present. Xorg and Xvfb count a
// clock of their own that says nothing of when our pictures show (put into
// the window, they are seen at once), so there the present's return stays the
// measure.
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

// The serial of a count asked for no present: the next count's time, for
// the presents held until it comes. Presents' ids start from 1.
constexpr std::uint32_t next_count_serial = 0;

struct x_report {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;
    std::uint32_t events = 0;  // our selection of the window's Present events
    xcb_special_event_t* special = nullptr;
    counted_presents counted;  // answered presents, waiting for the next count
    bool next_count_asked = false;
};

x_report x;

// The next count after now: divisor 1, remainder 0, from any count on.
void ask_next_count(std::uint32_t serial) {
    xcb_present_notify_msc_request_t request{};
    request.window = x.window;
    request.serial = serial;
    request.target_msc = 0;
    request.divisor = 1;
    request.remainder = 0;
    send_present_request(x.connection, XCB_PRESENT_NOTIFY_MSC, &request, sizeof request);
    xcb_flush(x.connection);
}

// XWayland names its outputs XWAYLAND0, XWAYLAND1, ... (it has no extension
// of its own to ask for in this version).
bool server_is_xwayland(xcb_connection_t* c, xcb_window_t root) {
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
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    if (!present || !present->present || !server_is_xwayland(c, root)) return false;
    x.connection = c;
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

void x_report_ask(std::uint64_t id) {
    if (x.connection) ask_next_count(std::uint32_t(id));
}

int x_report_take(x_presented* out, int most) {
    if (!x.connection) return 0;
    int n = 0;
    while (n < most) {
        xcb_generic_event_t* e = xcb_poll_for_special_event(x.connection, x.special);
        if (!e) break;
        const auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(e);
        if (ge->event_type == XCB_PRESENT_COMPLETE_NOTIFY) {
            const auto* done = reinterpret_cast<xcb_present_complete_notify_event_t*>(e);
            if (done->kind == XCB_PRESENT_COMPLETE_KIND_NOTIFY_MSC) {
                const std::int64_t msc = std::int64_t(done->msc);
                std::uint32_t shown[counted_presents::kept];
                const int k = counts_came(x.counted, msc, shown, std::min(most - n, counted_presents::kept));
                for (int i = 0; i < k; ++i) out[n++] = {shown[i], std::int64_t(done->ust)};
                if (done->serial == next_count_serial)
                    x.next_count_asked = false;
                else
                    counts_hold(x.counted, done->serial, msc);
            }
        }
        std::free(e);
    }
    // The next count comes whether or not another present follows.
    if (x.counted.held_count > 0 && !x.next_count_asked) {
        ask_next_count(next_count_serial);
        x.next_count_asked = true;
    }
    return n;
}

}  // namespace platform
