// music/player.cpp: the player's operations on libxmp and the platform's sound
// output and retrace timer. Called from the main thread only; the audio thread
// runs the mixer, and everything it shares is touched with the output locked.
#include "music/player.h"

#include <atomic>
#include <cerrno>
#include <new>
#include <vector>

#include "music/mixer.h"
#include "music/player_errors.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/picture_handover.h"
#include "platform/retrace.h"

namespace {

using namespace music;

constexpr int wanted_rate_hz = 48000;
// 21 ms at 48 kHz: small enough to keep the picture on the sound. SDL rounds
// device buffers to powers of two.
constexpr int wanted_buffer_frames = 1024;

int last_error = error_none;
bool output_open = false;
platform::audio_output output{};
std::vector<player_module*> loaded;  // every module loaded and not yet freed

// Read on the platform thread by the retrace timer.
std::atomic<player_callback> pre_retrace{nullptr};
std::atomic<player_callback> at_retrace{nullptr};
std::atomic<player_callback> in_retrace{nullptr};
bool timer_running = false;

int fail(int code) {
    last_error = code;
    return 0;
}

void run_timer_callbacks() {
    if (player_callback f = pre_retrace.load()) f();
    if (player_callback f = at_retrace.load()) f();
    if (player_callback f = in_retrace.load()) f();
}

void stop_timer() {
    if (timer_running) platform::retrace_stop();
    timer_running = false;
    pre_retrace.store(nullptr);
    at_retrace.store(nullptr);
    in_retrace.store(nullptr);
}

bool is_loaded(const player_module* module) {
    for (const player_module* m : loaded)
        if (m == module) return true;
    return false;
}

int load_error_code(int xmp_result) {
    switch (xmp_result) {
        case -XMP_ERROR_FORMAT: return error_not_a_module;
        case -XMP_ERROR_LOAD: return error_module_damaged;
        case -XMP_ERROR_SYSTEM:
            switch (xmp_syserrno()) {
                case ENOENT:
                case ENOTDIR: return error_file_missing;
                case ENOMEM: return error_out_of_memory;
                case EIO:
                case 0: return error_file_read;
                default: return error_file_open;
            }
        default: return error_module_damaged;
    }
}

play_slot* playing_slot(int handle) {
    if (handle < 1 || handle > max_handles) return nullptr;
    play_slot& slot = slots[handle - 1];
    return slot.module != nullptr ? &slot : nullptr;
}

// How long the music takes to fade out when stopped, and the longest wait
// for the output to mix that fade (a sound card's whole buffer).
constexpr int fade_ms = 5;
constexpr platform::microseconds fade_wait_limit = 100'000;

// A device someone hears gets the fade; silence and simulated time stop at
// once.
void fade_out(play_slot& slot) {
    if (output.silent) return;
    platform::audio_lock();
    mixer_start_fade(slot, output.rate_hz * fade_ms / 1000);
    platform::audio_unlock();
    const platform::microseconds give_up = platform::clock_now() + fade_wait_limit;
    for (;;) {
        platform::audio_lock();
        const bool faded = mixer_faded(slot);
        platform::audio_unlock();
        if (faded || platform::clock_now() > give_up) return;
        platform::clock_sleep_until(platform::clock_now() + 1000);
    }
}

// An output that mixes well ahead of the speaker fades what it has queued
// and drops the rest, so the fade is heard next rather than behind the
// queue; it plays on into silence, or plays the fade out when closed.
// Everything mixed ahead goes, so any other module playing would lose that
// much of its music too (and report rows from it until the fade is heard);
// the program only ever plays one.
void stop_slot(play_slot& slot) {
    player_module* module = slot.module;
    std::int64_t ramp_end = -1;
    platform::audio_lock();
    if (!output.silent) ramp_end = platform::audio_fade_and_drop(output.rate_hz * fade_ms / 1000);
    if (ramp_end >= 0) {
        mixer_drop_from(ramp_end);
        slot.module = nullptr;
    }
    platform::audio_unlock();
    if (ramp_end < 0) {
        fade_out(slot);
        platform::audio_lock();
        slot.module = nullptr;
        platform::audio_unlock();
    }
    xmp_end_player(module->context);
    module->handle = 0;
}

void release_module(player_module* module) {
    xmp_release_module(module->context);
    xmp_free_context(module->context);
    delete module;
}

}  // namespace

int player_startup() {
    last_error = error_none;
    return 1;
}

// The emulated VGA's retrace rate; 0 with no display at all.
int player_refresh_rate() { return platform::display_refresh_mhz(); }

int player_init() {
    if (output_open) return 1;
    mixer_prepare(wanted_buffer_frames);
    platform::audio_open(wanted_rate_hz, wanted_buffer_frames, mixer_pull, nullptr, &output);  // silence at least
    output_open = true;
    return 1;
}

int player_mix_rate() { return output_open ? output.rate_hz : 0; }

int player_set_timer_callbacks(int rate_mhz, int display_sync, player_callback pre, player_callback at,
                               player_callback in) {
    if (rate_mhz <= 0) return fail(error_bad_timer_rate);
    stop_timer();
    pre_retrace.store(pre);
    at_retrace.store(at);
    in_retrace.store(in);
    // The timer always follows the (emulated) VGA's retrace: display_sync holds by itself.
    static_cast<void>(display_sync);
    platform::retrace_start(rate_mhz, run_timer_callbacks);
    timer_running = true;
    return 1;
}

player_module* player_load_module(const char* file_name) {
    if (file_name == nullptr) {
        last_error = error_bad_argument;
        return nullptr;
    }
    xmp_context context = xmp_create_context();
    if (context == nullptr) {
        last_error = error_out_of_memory;
        return nullptr;
    }
    const int result = xmp_load_module(context, file_name);
    if (result != 0) {
        last_error = load_error_code(result);
        xmp_free_context(context);
        return nullptr;
    }
    xmp_module_info info;
    xmp_get_module_info(context, &info);
    auto* module = new (std::nothrow) player_module{context, 0, info.mod->xxo[0]};
    if (module == nullptr) {
        xmp_release_module(context);
        xmp_free_context(context);
        last_error = error_out_of_memory;
        return nullptr;
    }
    loaded.push_back(module);
    return module;
}

int player_play_module(player_module* module, int loop) {
    if (!output_open) return fail(error_not_initialized);
    if (module == nullptr || !is_loaded(module)) return fail(error_bad_module);
    if (module->handle != 0) return fail(error_already_playing);
    int handle = 0;
    for (int i = 0; i < max_handles && handle == 0; ++i)
        if (slots[i].module == nullptr) handle = i + 1;
    if (handle == 0) return fail(error_no_free_handle);
    if (xmp_start_player(module->context, output.rate_hz, 0) != 0) return fail(error_mixer_start);

    play_slot& slot = slots[handle - 1];
    platform::audio_lock();
    slot.looping = loop != 0;
    slot.finished = false;
    slot.pending = nullptr;
    slot.pending_frames = 0;
    slot.ticks_mixed = 0;
    slot.fade_frames_left = -1;
    slot.module = module;  // from the next pull on, the mixer plays it
    platform::audio_unlock();
    module->handle = handle;
    return handle;
}

int player_get_status(int handle, PlayStatus* status) {
    if (status == nullptr) return fail(error_bad_argument);
    play_slot* slot = playing_slot(handle);
    if (slot == nullptr) return fail(error_bad_handle);

    // Nothing heard yet: play starts at position 0, row 0.
    mixed_tick heard{0, 0, slot->module->first_pattern, 0, 0};
    // The picture drawn in answer reaches the monitor this much later: report
    // what will be heard then (never beyond what has been mixed).
    const std::int64_t ahead = platform::picture_lookahead_us() * output.rate_hz / 1'000'000;
    platform::audio_lock();
    mixer_tick_at(*slot, platform::audio_frame_heard() + ahead, &heard);  // may pull first
    platform::audio_unlock();

    *status = {heard.position, heard.pattern, heard.row, -1, heard.loop_count};
    return 1;
}

int player_stop_module(int handle) {
    play_slot* slot = playing_slot(handle);
    if (slot == nullptr) return fail(error_bad_handle);
    stop_slot(*slot);
    return 1;
}

int player_free_module(player_module* module) {
    if (module == nullptr) return 1;
    if (!is_loaded(module)) return fail(error_bad_module);
    if (module->handle != 0) stop_slot(slots[module->handle - 1]);
    std::erase(loaded, module);
    release_module(module);
    return 1;
}

int player_remove_timer_callbacks() {
    stop_timer();
    return 1;
}

int player_close() {
    stop_timer();
    for (play_slot& slot : slots)
        if (slot.module != nullptr) stop_slot(slot);
    if (output_open) platform::audio_close();
    output_open = false;
    mixer_release();
    // Whatever was loaded goes with the player.
    for (player_module* module : loaded) release_module(module);
    loaded.clear();
    return 1;
}

int player_last_error() { return last_error; }

const char* player_error_message(int code) {
    switch (code) {
        case error_none: return "OK";
        case error_out_of_memory: return "Not enough memory";
        case error_file_missing: return "File does not exist";
        case error_file_open: return "Unable to open file";
        case error_file_read: return "Error reading file";
        case error_not_a_module: return "Invalid module file";
        case error_module_damaged: return "Corrupted module file";
        case error_no_sound_output: return "Unable to open sound output";
        case error_not_initialized: return "Player not initialized";
        case error_bad_module: return "Invalid module";
        case error_bad_handle: return "Invalid play handle";
        case error_no_free_handle: return "No free play handle";
        case error_already_playing: return "Module is already playing";
        case error_bad_timer_rate: return "Invalid timer rate";
        case error_mixer_start: return "Unable to start playing";
        case error_bad_argument: return "Invalid argument";
        default: return "Unknown error";
    }
}
