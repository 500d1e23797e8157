// tests/music/module_fuzz_test.cpp: damaged modules of every common tracker
// format through the player's load and play. Each is either refused with one
// of the player's error texts or played for a while; nothing may crash,
// hang or touch memory it does not own (the sanitizer builds run this too).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "music/player.h"
#include "music/player_errors.h"
#include "platform/clock.h"
#include "tests/music/xm_fixture.h"
#include "tests/support/work_dir.h"

namespace {

using namespace music;
using bytes_t = std::vector<std::uint8_t>;

void put16le(bytes_t& b, std::size_t at, unsigned v) {
    b[at] = v & 0xff;
    b[at + 1] = (v >> 8) & 0xff;
}

void put32le(bytes_t& b, std::size_t at, std::uint32_t v) {
    put16le(b, at, v & 0xffff);
    put16le(b, at + 2, v >> 16);
}

void put_text(bytes_t& b, std::size_t at, const char* text) { std::memcpy(&b[at], text, std::strlen(text)); }

// A looped 8-bit square wave of n frames, signed or (S3M) unsigned.
bytes_t square(std::size_t n, bool is_unsigned) {
    bytes_t s(n);
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<std::uint8_t>((i / 8) % 2 ? 0x40 : 0xc0) ^ (is_unsigned ? 0x80 : 0);
    return s;
}

bytes_t xm_seed() {
    xm_fixture::song s;
    s.patterns = {xm_fixture::empty_pattern(8, 2)};
    s.patterns[0].at(0, 0) = {49, 1, 0, 0, 0};
    s.patterns[0].at(4, 1) = {53, 1, 0, 0x0f, 3};
    s.orders = {0, 0};
    s.instruments = {xm_fixture::square_instrument()};
    return xm_fixture::bytes(s);
}

// ProTracker "M.K.": 31 sample slots, 4 channels, one 64-row pattern.
bytes_t mod_seed() {
    constexpr std::size_t header = 1084;
    bytes_t b(header + 1024, 0);
    put_text(b, 0, "damaged song");
    put_text(b, 20, "square");
    b[42] = 0;  // length in words, big-endian: 32 words
    b[43] = 32;
    b[45] = 64;  // volume
    b[48] = 0;   // loop: the whole sample
    b[49] = 32;
    b[950] = 2;    // song length
    b[951] = 127;  // restart
    put_text(b, 1080, "M.K.");
    for (int row = 0; row < 64; row += 4) {
        const std::size_t cell = header + static_cast<std::size_t>(row) * 16;
        const unsigned period = 428;  // C-2
        b[cell] = (period >> 8) & 0x0f;
        b[cell + 1] = period & 0xff;
        b[cell + 2] = 0x10;  // sample 1, no effect
    }
    const bytes_t sample = square(64, false);
    b.insert(b.end(), sample.begin(), sample.end());
    return b;
}

// Scream Tracker 3: one sample, one packed pattern, two orders.
bytes_t s3m_seed() {
    constexpr std::size_t orders_at = 0x60, order_count = 2;
    constexpr std::size_t pointers_at = orders_at + order_count;  // one sample, one pattern
    constexpr std::size_t sample_header_at = 0x70, pattern_at = 0xc0, sample_data_at = 0x200;
    bytes_t b(sample_data_at, 0);
    put_text(b, 0, "damaged song");
    b[0x1c] = 0x1a;
    b[0x1d] = 16;  // a module
    put16le(b, 0x20, order_count);
    put16le(b, 0x22, 1);  // samples
    put16le(b, 0x24, 1);  // patterns
    put16le(b, 0x28, 0x1320);
    put16le(b, 0x2a, 2);  // unsigned samples
    put_text(b, 0x2c, "SCRM");
    b[0x30] = 64;    // global volume
    b[0x31] = 6;     // speed
    b[0x32] = 125;   // tempo
    b[0x33] = 0xb0;  // stereo, master volume
    for (int ch = 0; ch < 32; ++ch)
        b[0x40 + static_cast<std::size_t>(ch)] = ch < 4 ? static_cast<std::uint8_t>(ch) : 255;
    b[orders_at] = 0;
    b[orders_at + 1] = 255;  // end of song
    put16le(b, pointers_at, sample_header_at / 16);
    put16le(b, pointers_at + 2, pattern_at / 16);

    b[sample_header_at] = 1;  // a sample
    b[sample_header_at + 0x0d] = 0;
    put16le(b, sample_header_at + 0x0e, sample_data_at / 16);
    put32le(b, sample_header_at + 0x10, 64);  // length
    put32le(b, sample_header_at + 0x14, 0);   // loop
    put32le(b, sample_header_at + 0x18, 64);
    b[sample_header_at + 0x1c] = 64;  // volume
    b[sample_header_at + 0x1f] = 1;   // looped
    put32le(b, sample_header_at + 0x20, 8363);
    put_text(b, sample_header_at + 0x4c, "SCRS");

    bytes_t rows;
    for (int row = 0; row < 64; ++row) {
        if (row % 8 == 0) {
            rows.insert(rows.end(), {0x20, 0x40, 1});  // channel 0: C-4, sample 1
        }
        rows.push_back(0);  // end of row
    }
    put16le(b, pattern_at, static_cast<unsigned>(rows.size() + 2));
    std::copy(rows.begin(), rows.end(), b.begin() + pattern_at + 2);
    const bytes_t sample = square(64, true);
    b.insert(b.end(), sample.begin(), sample.end());
    return b;
}

// Impulse Tracker: samples only (no instruments), one pattern, two orders.
bytes_t it_seed() {
    constexpr std::size_t orders_at = 0xc0, order_count = 2;
    constexpr std::size_t sample_pointer_at = orders_at + order_count, pattern_pointer_at = sample_pointer_at + 4;
    constexpr std::size_t sample_header_at = 0xd0, pattern_at = 0x120;
    bytes_t b(pattern_at, 0);
    put_text(b, 0, "IMPM");
    put_text(b, 4, "damaged song");
    put16le(b, 0x20, order_count);
    put16le(b, 0x22, 0);  // instruments
    put16le(b, 0x24, 1);  // samples
    put16le(b, 0x26, 1);  // patterns
    put16le(b, 0x28, 0x0214);
    put16le(b, 0x2a, 0x0200);
    put16le(b, 0x2c, 0x0009);  // stereo, linear slides
    b[0x30] = 128;             // global volume
    b[0x31] = 48;              // mixing volume
    b[0x32] = 6;               // speed
    b[0x33] = 125;             // tempo
    b[0x34] = 128;             // separation
    for (std::size_t ch = 0; ch < 64; ++ch) {
        b[0x40 + ch] = 32;  // centre
        b[0x80 + ch] = 64;
    }
    b[orders_at] = 0;
    b[orders_at + 1] = 255;  // end of song
    put32le(b, sample_pointer_at, sample_header_at);
    put32le(b, pattern_pointer_at, pattern_at);

    bytes_t rows;
    for (int row = 0; row < 32; ++row) {
        if (row % 8 == 0) rows.insert(rows.end(), {0x81, 0x03, 60, 1});  // channel 1: C-5, sample 1
        rows.push_back(0);
    }
    bytes_t pattern(8, 0);
    put16le(pattern, 0, static_cast<unsigned>(rows.size()));
    put16le(pattern, 2, 32);
    pattern.insert(pattern.end(), rows.begin(), rows.end());
    b.insert(b.end(), pattern.begin(), pattern.end());

    const std::size_t sample_data_at = b.size();
    put_text(b, sample_header_at, "IMPS");
    b[sample_header_at + 0x11] = 64;           // global volume
    b[sample_header_at + 0x12] = 0x01 | 0x10;  // present, looped
    b[sample_header_at + 0x13] = 64;           // volume
    b[sample_header_at + 0x2e] = 1;            // signed
    put32le(b, sample_header_at + 0x30, 64);   // length
    put32le(b, sample_header_at + 0x34, 0);
    put32le(b, sample_header_at + 0x38, 64);
    put32le(b, sample_header_at + 0x3c, 8363);
    put32le(b, sample_header_at + 0x48, static_cast<std::uint32_t>(sample_data_at));
    const bytes_t sample = square(64, false);
    b.insert(b.end(), sample.begin(), sample.end());
    return b;
}

// A fixed pseudo-random sequence, the same on every run.
struct mutation_source {
    std::uint32_t state = 0x2545f491;
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    std::size_t below(std::size_t n) { return n ? next() % n : 0; }
};

// The k-th damaged copy of seed: cut short, bytes flipped or set to the
// values that break lengths and counts, in the part where the headers are.
bytes_t damaged(const bytes_t& seed, int k, mutation_source& r) {
    bytes_t b = seed;
    const std::size_t head = std::min<std::size_t>(b.size(), 0x200);
    const int changes = 1 + static_cast<int>(r.below(4));
    for (int i = 0; i < changes; ++i) {
        const std::size_t at = r.below(head);
        static constexpr std::uint8_t values[] = {0x00, 0xff, 0x7f, 0x80, 0x01, 0x40};
        switch (r.below(3)) {
            case 0: b[at] ^= 0xff; break;
            case 1: b[at] ^= static_cast<std::uint8_t>(1u << r.below(8)); break;
            default: b[at] = values[r.below(sizeof values)]; break;
        }
    }
    if (k % 3 == 0) b.resize(r.below(b.size()));
    return b;
}

struct format_seed {
    const char* name;
    bytes_t (*make)();
};

constexpr int damaged_per_format = 250;

class DamagedModules : public ::testing::Test {
protected:
    void SetUp() override {
        platform::clock_use_simulated();
        player_startup();
        ASSERT_EQ(player_init(), 1);
    }
    void TearDown() override { player_close(); }

    // Loads the file and, when it is taken, plays it for a quarter of a
    // second and reads where it is. Returns whether it was refused.
    bool refused_or_played(const std::string& path) {
        player_module* module = player_load_module(path.c_str());
        if (module == nullptr) {
            expect_a_refusal(player_last_error());
            return true;
        }
        const int handle = player_play_module(module, 1);
        if (handle == 0) {
            EXPECT_EQ(player_last_error(), error_mixer_start);
        } else {
            platform::clock_advance(250'000);
            PlayStatus status{};
            EXPECT_EQ(player_get_status(handle, &status), 1);
            // Within what any of the formats can hold: no garbage read back.
            EXPECT_GE(status.position, 0);
            EXPECT_LT(status.position, 256);
            EXPECT_GE(status.row, 0);
            EXPECT_LT(status.row, 256);
            EXPECT_EQ(player_stop_module(handle), 1);
        }
        EXPECT_EQ(player_free_module(module), 1);
        return handle == 0;
    }

    static void expect_a_refusal(int code) {
        const int load_refusals[] = {error_not_a_module, error_module_damaged, error_file_read, error_out_of_memory};
        EXPECT_NE(std::find(std::begin(load_refusals), std::end(load_refusals), code), std::end(load_refusals))
            << "refused with code " << code;
        EXPECT_STRNE(player_error_message(code), "Unknown error");
    }

    test_support::work_dir dir;
};

TEST_F(DamagedModules, EachSeedPlaysWhole) {
    for (const format_seed& f : {format_seed{"XM", xm_seed}, format_seed{"MOD", mod_seed}, format_seed{"S3M", s3m_seed},
                                 format_seed{"IT", it_seed}}) {
        SCOPED_TRACE(f.name);
        const std::string path = dir.file(std::string("seed.") + f.name);
        xm_fixture::write_file(path, f.make());
        player_module* module = player_load_module(path.c_str());
        ASSERT_NE(module, nullptr) << player_error_message(player_last_error());
        const int handle = player_play_module(module, 1);
        ASSERT_GE(handle, 1);
        platform::clock_advance(1'000'000);  // past the first rows
        PlayStatus status{};
        ASSERT_EQ(player_get_status(handle, &status), 1);
        EXPECT_TRUE(status.position > 0 || status.row > 0) << "play did not move";
        EXPECT_EQ(player_free_module(module), 1);
    }
}

TEST_F(DamagedModules, AreRefusedWithAnErrorTextOrPlayed) {
    for (const format_seed& f : {format_seed{"XM", xm_seed}, format_seed{"MOD", mod_seed}, format_seed{"S3M", s3m_seed},
                                 format_seed{"IT", it_seed}}) {
        SCOPED_TRACE(f.name);
        const bytes_t seed = f.make();
        mutation_source r;
        int refused = 0;
        for (int k = 0; k < damaged_per_format; ++k) {
            SCOPED_TRACE("damaged copy " + std::to_string(k));
            const std::string path = dir.file("damaged");
            xm_fixture::write_file(path, damaged(seed, k, r));
            refused += refused_or_played(path);
        }
        // The damage reaches the loader's checks: a share is refused and a
        // share still plays (flipped bytes in names, samples and pans).
        EXPECT_GT(refused, 0);
        EXPECT_LT(refused, damaged_per_format);
    }
}

}  // namespace
