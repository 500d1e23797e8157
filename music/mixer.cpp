// music/mixer.cpp: the audio pull. Renders each playing module one tick at a
// time with libxmp, keeping the rest of a tick for the next pull, and records
// where every tick starts so that what is heard can be told later.
#include "music/mixer.h"

#include <algorithm>
#include <vector>

namespace music {

play_slot slots[max_handles];

namespace {

constexpr int samples_per_frame = 2;  // stereo

std::vector<std::int16_t> scratch;  // one slot's share of a pull

void note_tick(play_slot& slot, std::int64_t start_frame, const xmp_frame_info& info) {
    slot.ring[slot.ticks_mixed % heard_ring_size] = {start_frame, info.pos, info.pattern, info.row, info.loop_count};
    ++slot.ticks_mixed;
}

// Renders the next tick into the context's buffer. False when the slot has
// nothing more to play.
bool start_next_tick(play_slot& slot, std::int64_t start_frame) {
    if (slot.finished) return false;
    if (xmp_play_frame(slot.module->context) != 0) {
        slot.finished = true;
        return false;
    }
    xmp_frame_info info;
    xmp_get_frame_info(slot.module->context, &info);
    if (!slot.looping && info.loop_count > 0) {
        slot.finished = true;  // this tick is the repeat: drop it
        return false;
    }
    note_tick(slot, start_frame, info);
    slot.pending = static_cast<const std::int16_t*>(info.buffer);
    slot.pending_frames = info.buffer_size / (samples_per_frame * 2);
    return true;
}

// Fills `count` frames of the slot's music into out, starting at output frame
// `first_frame`; silence once the slot has finished.
void render_slot(play_slot& slot, std::int16_t* out, int count, std::int64_t first_frame) {
    int done = 0;
    while (done < count) {
        if (slot.pending_frames == 0 && !start_next_tick(slot, first_frame + done)) {
            std::fill(out + done * samples_per_frame, out + count * samples_per_frame, 0);
            return;
        }
        const int n = std::min(slot.pending_frames, count - done);
        std::copy_n(slot.pending, n * samples_per_frame, out + done * samples_per_frame);
        slot.pending += n * samples_per_frame;
        slot.pending_frames -= n;
        done += n;
    }
}

// A stop at full level is heard as a click: the slot's own sound ramps down
// to silence first, and stays silent after.
void apply_fade(play_slot& slot, std::int16_t* out, int count) {
    if (slot.fade_frames_left < 0) return;
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < samples_per_frame; ++c) {
            std::int16_t& v = out[i * samples_per_frame + c];
            v = static_cast<std::int16_t>(v * slot.fade_frames_left / slot.fade_frames);
        }
        if (slot.fade_frames_left > 0) --slot.fade_frames_left;
    }
}

void add_saturated(std::int16_t* into, const std::int16_t* from, int samples) {
    for (int i = 0; i < samples; ++i) {
        const int sum = into[i] + from[i];
        into[i] = static_cast<std::int16_t>(std::clamp(sum, -32768, 32767));
    }
}

}  // namespace

void mixer_prepare(int buffer_frames) {
    scratch.assign(static_cast<std::size_t>(buffer_frames) * samples_per_frame, 0);
}

void mixer_release() { scratch = {}; }

void mixer_pull(void*, std::int64_t first_frame, std::int16_t* frames, int total) {
    std::fill(frames, frames + total * samples_per_frame, 0);
    const int chunk_frames = static_cast<int>(scratch.size()) / samples_per_frame;
    if (chunk_frames == 0) return;
    for (int done = 0; done < total;) {
        const int n = std::min(chunk_frames, total - done);
        for (play_slot& slot : slots) {
            if (slot.module == nullptr) continue;
            render_slot(slot, scratch.data(), n, first_frame + done);
            apply_fade(slot, scratch.data(), n);
            add_saturated(frames + done * samples_per_frame, scratch.data(), n * samples_per_frame);
        }
        done += n;
    }
}

void mixer_start_fade(play_slot& slot, int frames) {
    slot.fade_frames = std::max(frames, 1);
    slot.fade_frames_left = slot.fade_frames;
}

bool mixer_faded(const play_slot& slot) { return slot.fade_frames_left == 0; }

void mixer_drop_from(std::int64_t frame) {
    for (play_slot& slot : slots)
        while (slot.ticks_mixed > 0 && slot.ring[(slot.ticks_mixed - 1) % heard_ring_size].start_frame >= frame)
            --slot.ticks_mixed;
}

bool mixer_tick_at(const play_slot& slot, std::int64_t frame, mixed_tick* tick) {
    const std::uint32_t kept = std::min<std::uint32_t>(slot.ticks_mixed, heard_ring_size);
    for (std::uint32_t back = 1; back <= kept; ++back) {
        const mixed_tick& t = slot.ring[(slot.ticks_mixed - back) % heard_ring_size];
        if (t.start_frame <= frame) {
            *tick = t;
            return true;
        }
    }
    return false;
}

}  // namespace music
