// music/mixer.h: what the player's operations share with the audio pull: the
// play slots, each with the ticks it has mixed, placed by the output's own
// count of frames.
#pragma once
#include <xmp.h>

#include <cstdint>

#include "music/player.h"

// A loaded module: its own libxmp context, so that loading or freeing one
// never touches the context the audio thread is mixing.
struct player_module {
    xmp_context context;
    int handle;                  // 1..16 while it plays, 0 otherwise
    std::int32_t first_pattern;  // the pattern at position 0
};

namespace music {

constexpr int max_handles = 16;
constexpr int heard_ring_size = 256;  // far more ticks than the device holds ahead

// Where one mixed tick starts in the output, and what it plays.
struct mixed_tick {
    std::int64_t start_frame;  // the output's frame (see platform/audio.h)
    std::int32_t position;
    std::int32_t pattern;
    std::int32_t row;
    std::int32_t loop_count;
};

struct play_slot {
    player_module* module;  // nullptr: the handle is free
    bool looping;
    bool finished;                // played once through without looping
    const std::int16_t* pending;  // the rest of the last tick, not handed out yet
    int pending_frames;
    std::uint32_t ticks_mixed;
    int fade_frames_left;  // -1: playing on; from fade_frames down to 0, then silent
    int fade_frames;
    mixed_tick ring[heard_ring_size];
};

// Shared with the audio thread: read and change only with the output locked.
extern play_slot slots[max_handles];

// Sizes the scratch buffer for pulls of up to buffer_frames frames. Main
// thread, before the output opens.
void mixer_prepare(int buffer_frames);
void mixer_release();

// The audio pull: mixes every playing slot into `count` frames of the output
// from its frame `first_frame` on, and notes where each of their ticks starts.
void mixer_pull(void* user, std::int64_t first_frame, std::int16_t* frames, int count);

// Starts the slot's fade to silence over `frames` frames. Output locked.
void mixer_start_fade(play_slot& slot, int frames);
// Whether the slot's fade has been mixed to its end. Output locked.
bool mixer_faded(const play_slot& slot);

// The output dropped what was mixed from `frame` on and pulls from there
// again: the ticks noted in the dropped part are forgotten. Output locked.
void mixer_drop_from(std::int64_t frame);

// The last tick of the slot that starts at or before `frame`; false when the
// slot has mixed nothing up to there. Output locked.
bool mixer_tick_at(const play_slot& slot, std::int64_t frame, mixed_tick* tick);

}  // namespace music
