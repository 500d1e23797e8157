// tests/platform/audio_stream_test.cpp: the stop on a stream output whose
// device can replace what it holds and has not played (a sound server's
// buffer): the fade made over again from a chosen frame, from what was
// handed over, and nothing of the fade queued behind it left to play.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/desktop/audio/audio_stream.h"

namespace {

constexpr int rate_hz = 48000;
constexpr int fade_frames = 240;  // 5 ms

// Frame n carries n (left) and -n (right), up to the sample's range: a
// frame out of place or out of order shows. From frame sound_until on, the
// music has ended: silence.
std::int64_t sound_until = 0;
std::int16_t level_of(std::int64_t frame) { return frame < sound_until ? static_cast<std::int16_t>(frame % 30000) : 0; }

void numbered_frames(void*, std::int64_t first, std::int16_t* out, int count) {
    for (int i = 0; i < count; ++i) {
        out[2 * i] = level_of(first + i);
        out[2 * i + 1] = static_cast<std::int16_t>(-level_of(first + i));
    }
}

// The device: takes what it is given, and at its close does what the test
// asks of the stop.
struct refade_ask {
    std::int64_t from;
    bool to_end;
};
refade_ask ask{};
int refaded = -1;
std::vector<std::int16_t> refade_sound;
int taken_after_refade = -1;
std::int64_t us_to_last_sound = -1;  // with nothing heard yet: to the last sound's end from frame 0

bool open_device(int, int) { return true; }
void close_device() {
    refaded = platform::stream_refade(ask.from, ask.to_end, refade_sound);
    us_to_last_sound = platform::stream_us_to_last_sound();
    std::vector<std::int16_t> rest(2 * rate_hz);
    taken_after_refade = platform::stream_take(rest.data(), rate_hz);
}
const platform::stream_device device = {open_device, close_device};

// Opens the stream, hands `handed` frames to the device in 5 ms pieces, then
// stops with the fade and closes with the test's ask.
void hand_over_and_stop(std::int64_t handed, std::int64_t sound_ends, refade_ask a) {
    sound_until = sound_ends;
    platform::mix = platform::pull_state{};
    platform::mix.pull = numbered_frames;
    platform::audio_output got{};
    ASSERT_TRUE(platform::stream_open(device, rate_hz, &got));
    std::vector<std::int16_t> piece(2 * 240);
    for (std::int64_t n = 0; n < handed; n += 240) ASSERT_EQ(platform::stream_take(piece.data(), 240), 240);
    {
        std::lock_guard lock(platform::output_mutex);
        platform::stream_fade_and_drop(fade_frames);
    }
    ask = a;
    refaded = taken_after_refade = -1;
    refade_sound.clear();
    platform::stream_close();
}

}  // namespace

TEST(StreamStop, TheFadeIsMadeOverAgainFromTheFrameAskedAndNothingQueuedIsLeftBehind) {
    const std::int64_t handed = 2400;        // 50 ms, all of it kept
    const std::int64_t playing = 1'000'000;  // the music goes on past the stop
    struct refade_case {
        const char* what;
        std::int64_t sound_ends;
        refade_ask ask;
        int want_frames;              // 0: refused
        std::int64_t last_sound_end;  // what the stop then waits to be heard
    };
    const refade_case cases[] = {
        {"over the rest of what was handed over", playing, {1000, true}, 1400, 1000 + fade_frames},
        {"a stream that ends where the write ends: the fade and 5 ms of silence",
         playing,
         {1000, false},
         240 + 240,
         1000 + fade_frames},
        {"the fade would reach past what was handed over: the fade queued behind stays",
         playing,
         {2300, true},
         0,
         handed + fade_frames},
        {"an older frame than any kept: the fade queued behind stays", playing, {-1, true}, 0, handed + fade_frames},
        {"silence from there on (the music ended, or never began): nothing to fade", 500, {1000, true}, 0, 500},
    };
    for (const refade_case& c : cases) {
        SCOPED_TRACE(c.what);
        hand_over_and_stop(handed, c.sound_ends, c.ask);
        ASSERT_EQ(refaded, c.want_frames);
        const std::int64_t last_sound_end = c.last_sound_end;
        EXPECT_EQ(us_to_last_sound, last_sound_end * 1'000'000 / rate_hz) << "the stop waits for the wrong sound";
        if (c.want_frames == 0) {
            if (c.sound_ends == playing) {
                EXPECT_EQ(taken_after_refade, fade_frames) << "the fade queued behind the stream is the last sound";
            }
            continue;
        }
        ASSERT_EQ(refade_sound.size(), static_cast<std::size_t>(c.want_frames) * 2);
        EXPECT_EQ(taken_after_refade, 0) << "the fade queued behind would play after the silence";
        // From the frame asked, falling to zero; silence after it.
        for (int i = 0; i < c.want_frames; ++i) {
            const int left = refade_sound[2 * i];
            const int right = refade_sound[2 * i + 1];
            if (i >= fade_frames) {
                ASSERT_EQ(left, 0) << "frame " << i;
                ASSERT_EQ(right, 0) << "frame " << i;
                continue;
            }
            const int want = level_of(c.ask.from + i) * (fade_frames - 1 - i) / fade_frames;
            ASSERT_EQ(left, want) << "frame " << i;
            ASSERT_EQ(right, -want) << "frame " << i;
        }
        EXPECT_EQ(refade_sound[0], level_of(c.ask.from) * (fade_frames - 1) / fade_frames)
            << "the fade starts at the sound it replaces, without a step";
    }
}
