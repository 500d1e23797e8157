// tests/assets/damage_test.cpp: damaged datafiles load as NULL, never as a crash; a bounded
// run of random mutations goes through the check and Allegro's loader without harm.
#include <allegro.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "assets/catalogue.h"
#include "assets/datafile_check.h"
#include "tests/assets/file_bytes.h"
#include "tests/assets/allegro_here.h"
#include "tools/datafile/grabber_format.h"
#include "tools/font/fontti.h"

namespace {

namespace fs = std::filesystem;
using datafile::bytes;

void write_file(const fs::path& path, const bytes& b) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

void put32(bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

int object_count(const DATAFILE* d) {
    int n = 0;
    while (d[n].type != DAT_END) ++n;
    return n;
}

// The real datafile body (without the file's "slh." magic).
const bytes& real_body() {
    static const bytes body = [] {
        bytes file = read_file(DZD_DATAFILE);
        return bytes(file.begin() + 4, file.end());
    }();
    return body;
}

// A small datafile of every kind the show carries, for fast mutation runs.
bytes small_body() {
    std::vector<datafile::glyph> glyphs;
    for (int code = 32; code <= 255; ++code) glyphs.push_back({2, 3, bytes{0, 1, 1, 0, 1, 0}});
    std::array<unsigned char, 768> rgb{};
    for (int i = 0; i < 768; ++i) rgb[i] = static_cast<unsigned char>(i % 64);
    const std::vector<datafile::object> objects = {
        {"BMP ", {{"NAME", "B"}}, datafile::bitmap_data(5, 4, bytes(20, 3))},
        {"FONT", {{"NAME", "F"}}, datafile::proportional_font_data(glyphs)},
        {"PAL ", {{"NAME", "P"}}, datafile::palette_data(rgb)},
        {"info", {{"NAME", "GrabberInfo"}, {"HNAM", "data.h"}}, bytes(32, 0)},
    };
    return datafile::datafile_body(objects);
}

class DamagedDatafile : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(start_allegro_here()); }
    void SetUp() override {
        dir = fs::temp_directory_path() / ("dzd-damage-" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        set_program_file("/proc/self/exe");
        fs::remove_all(dir);
    }

    // Loads "#" from a program file that is a few bytes of program and then block.
    DATAFILE* load_appended(const bytes& block) {
        bytes program(64, 0x90);
        program.insert(program.end(), block.begin(), block.end());
        write_file(dir / "program", program);
        set_program_file((dir / "program").string());
        return catalogue::load_whole_datafile("#");
    }
    DATAFILE* load_show(const bytes& block) {
        bytes program(64, 0x90);
        program.insert(program.end(), block.begin(), block.end());
        write_file(dir / "program", program);
        set_program_file((dir / "program").string());
        return catalogue::load_show_datafile("#");
    }
    DATAFILE* load_plain(const bytes& file) {
        write_file(dir / "plain.dat", file);
        return catalogue::load_whole_datafile((dir / "plain.dat").string().c_str());
    }

    fs::path dir;
};

// Frames body as exedat does, with lengths that may lie.
bytes frame(const bytes& body, std::uint32_t unpacked, std::uint32_t stored, std::uint32_t total) {
    bytes b(8);
    put32(b, 0, unpacked);
    put32(b, 4, stored);
    b.insert(b.end(), body.begin(), body.end());
    const bytes trailer = {'s', 'l', 'h', '+', 0, 0, 0, 0};
    b.insert(b.end(), trailer.begin(), trailer.end());
    put32(b, b.size() - 4, total);
    return b;
}

bytes frame(const bytes& body) {
    const auto n = static_cast<std::uint32_t>(body.size());
    return frame(body, n, n, n + 16);
}

bytes cut(const bytes& body, std::size_t size) { return bytes(body.begin(), body.begin() + size); }

TEST_F(DamagedDatafile, IntactBlockLoadsWhole) {
    DATAFILE* d = load_appended(frame(real_body()));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(object_count(d), 27);
    unload_datafile(d);
}

TEST_F(DamagedDatafile, DamagedBlocksLoadAsNull) {
    const bytes& body = real_body();
    const auto n = static_cast<std::uint32_t>(body.size());
    const bytes whole = frame(body);
    std::mt19937 rng(7);
    bytes noise(5000);
    for (auto& c : noise) c = static_cast<unsigned char>(rng());
    bytes magic_then_noise = noise;
    std::memcpy(magic_then_noise.data(), "ALL.\0\0\0\x1b", 8);
    bytes picture_too_big = body;  // CIMG1's height field, one row more than its data
    put32(picture_too_big, 8 + 12 + 5 + 12 + 2, (320u << 16) | 201u);

    const std::pair<const char*, bytes> cases[] = {
        {"trailer cut off", cut(whole, whole.size() - 8)},
        {"trailer cut in half", cut(whole, whole.size() - 4)},
        {"block length one too long", frame(body, n, n, n + 17)},
        {"block length one too short", frame(body, n, n, n + 15)},
        {"block length beyond the file", frame(body, n, n, 0x7fffffff)},
        {"block length zero", frame(body, n, n, 0)},
        {"stored length short of the data", frame(body, n, n - 1000, n + 16)},
        {"stored length negative (packed)", frame(body, n, static_cast<std::uint32_t>(-1000), n + 16)},
        {"object count cut", frame(cut(body, 6))},
        {"cut in the first property", frame(cut(body, 20))},
        {"cut in the first picture", frame(cut(body, 1000))},
        {"cut in the middle", frame(cut(body, n / 2))},
        {"cut before the info object", frame(cut(body, n - 152))},
        {"cut in the last byte", frame(cut(body, n - 1))},
        {"picture size beyond its data", frame(picture_too_big)},
        {"random bytes", frame(noise)},
        {"magic and count, then random bytes", frame(magic_then_noise)},
        {"no block at all", noise},
    };
    for (const auto& [what, block] : cases) {
        DATAFILE* d = load_appended(block);
        EXPECT_EQ(d, nullptr) << what;
        unload_datafile(d);
    }
}

TEST_F(DamagedDatafile, DamagedPlainFilesLoadAsNull) {
    bytes whole = {'s', 'l', 'h', '.'};
    whole.insert(whole.end(), real_body().begin(), real_body().end());
    DATAFILE* d = load_plain(whole);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(object_count(d), 27);
    unload_datafile(d);

    bytes no_magic(whole.begin() + 4, whole.end());
    bytes wrong_count = whole;
    put32(wrong_count, 8, 28);
    const std::pair<const char*, bytes> cases[] = {
        {"empty file", {}},
        {"no file magic", no_magic},
        {"cut in the font", cut(whole, 200000)},
        {"one object more counted than stored", wrong_count},
    };
    for (const auto& [what, file] : cases) {
        DATAFILE* loaded = load_plain(file);
        EXPECT_EQ(loaded, nullptr) << what;
        unload_datafile(loaded);
    }
    EXPECT_EQ(catalogue::load_whole_datafile((dir / "missing.dat").string().c_str()), nullptr);
}

std::uint32_t get32(const bytes& b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// One change to try: a byte of the framed block and what to flip in it.
struct flip {
    std::size_t at;
    unsigned char mask;
};

// Where the real datafile's structure lies, in its framed block: the block's
// header and trailer, the datafile's magic and count, and for every object
// its kind and sizes and the size fields at the head of its data (a
// picture's depth and size) get every one of their bits flipped in turn; the
// properties and each glyph's size in the font get their bytes flipped
// whole. Everything else is pixels and colours.
std::vector<flip> structure_flips(const bytes& body) {
    constexpr std::size_t head = 8;  // the block's header comes first
    std::vector<flip> flips;
    auto bits = [&](std::size_t from, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            for (int b = 0; b < 8; ++b) flips.push_back({from + i, static_cast<unsigned char>(1u << b)});
    };
    auto bytes_of = [&](std::size_t from, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) flips.push_back({from + i, 0xff});
    };
    bits(0, head + 8);
    std::size_t c = 8;
    for (std::uint32_t objects = 0; objects < get32(body, 4);) {
        const std::uint32_t type = get32(body, c);
        if (type == DAT_PROPERTY) {
            const std::size_t size = get32(body, c + 8);
            bytes_of(head + c, 12 + size);
            c += 12 + size;
            continue;
        }
        const std::size_t size = get32(body, c + 4);
        bits(head + c, 12);
        const std::size_t data = c + 12;
        if (type == DAT_BITMAP) bits(head + data, 6);
        if (type == DAT_FONT) {
            bits(head + data, 2);
            for (std::size_t g = data + 2; g < data + size;) {
                bytes_of(head + g, 4);
                g += 4 + std::size_t(get32(body, g) >> 16) * (get32(body, g) & 0xffff);
            }
        }
        c = data + size;
        ++objects;
    }
    bits(head + body.size(), 8);  // the trailer
    return flips;
}

// What the show does with its objects, on memory bitmaps: every picture put
// on a 320x200 screen, every palette read, every character of the captions
// drawn in FONTTI.
void use_like_the_show(const DATAFILE* d) {
    BITMAP* screen_copy = create_bitmap_ex(8, 320, 200);
    ASSERT_NE(screen_copy, nullptr);
    for (int i : {CIMG1, CIMG2, CIMG3, IIMG1, IIMG2, IIMG3, IIMG4, IMG1, IMG2, IMG3, IMG4, IMG5, IMG6})
        blit(catalogue::picture(d, i), screen_copy, 0, 0, 0, 0, 320, 200);
    int sum = 0;
    for (int i : {CPAL1, CPAL2, CPAL3, FIRE, IPAL1, IPAL2, IPAL3, IPAL4, PAL1, PAL3, PAL4, PAL5})
        for (int c = 0; c < 256; ++c) sum += catalogue::palette(d, i)[c].r;
    std::string every;
    for (int c = 32; c < 256; ++c) every += char(c);
    textout_centre_ex(screen_copy, catalogue::font(d, FONTTI), every.c_str(), 160, 100, 255, 0);
    EXPECT_GE(sum, 0);
    destroy_bitmap(screen_copy);
}

// A flipped byte anywhere in the structure (and in a sample of the pixels and
// colours): the show's datafile check refuses it, or what it lets through is
// the catalogue the show reads, whole.
TEST_F(DamagedDatafile, EveryFlippedStructureByteIsRefusedOrHarmless) {
    const bytes& body = real_body();
    const bytes whole = frame(body);
    std::vector<flip> flips = structure_flips(body);
    ASSERT_GT(flips.size(), 3000u);
    for (std::size_t at = 8; at < whole.size() - 8; at += 4099) flips.push_back({at, 0xff});  // a sample of the rest
    int refused = 0;
    bytes flipped = whole;
    for (const auto& [at, mask] : flips) {
        flipped[at] ^= mask;
        DATAFILE* d = load_show(flipped);
        flipped[at] ^= mask;
        if (d == nullptr) {
            ++refused;
            continue;
        }
        ASSERT_TRUE(catalogue::datafile_fits_show(d)) << "byte " << at << " mask " << int(mask);
        ASSERT_EQ(object_count(d), catalogue::object_count) << "byte " << at << " mask " << int(mask);
        use_like_the_show(d);
        unload_datafile(d);
    }
    // The check is not blind: most changes to the structure matter.
    EXPECT_GT(refused, int(flips.size()) / 2);
}

// Whole datafiles that are not the show's: a lower object count (the rest of
// the objects left over), an object of another kind, a picture of another
// size. Each one loads whole, and none fits the show.
TEST_F(DamagedDatafile, WholeDatafilesOfOtherContentDoNotFitTheShow) {
    const bytes& body = real_body();
    bytes fewer = body;
    put32(fewer, 4, 11);
    std::vector<datafile::glyph> glyphs;
    for (int code = 32; code <= 255; ++code) glyphs.push_back({2, 3, bytes{0, 1, 1, 0, 1, 0}});
    std::vector<datafile::object> objects;
    for (int i = 0; i < catalogue::object_count; ++i)
        objects.push_back({"DATA", {{"NAME", "X" + std::to_string(i)}}, bytes(16, 1)});
    const bytes all_plain_data = datafile::datafile_body(objects);
    objects[FONTTI] = {"FONT", {{"NAME", "FONTTI"}}, datafile::proportional_font_data(glyphs)};
    objects[CIMG1] = {"BMP ", {{"NAME", "CIMG1"}}, datafile::bitmap_data(200, 320, bytes(64000, 3))};
    const bytes picture_on_its_side = datafile::datafile_body(objects);

    DATAFILE* real = load_show(frame(body));
    EXPECT_NE(real, nullptr) << "the real one fits";
    unload_datafile(real);
    const std::pair<const char*, bytes> cases[] = {
        {"eleven objects counted, the rest after them", fewer},
        {"every object plain data", all_plain_data},
        {"a picture 200 wide and 320 high", picture_on_its_side},
    };
    for (const auto& [what, other] : cases) {
        DATAFILE* d = load_show(frame(other));
        EXPECT_EQ(d, nullptr) << what;
        unload_datafile(d);
    }
}

// One random change to a body: bytes overwritten, a cut, or bytes inserted.
bytes mutate(bytes body, std::mt19937& rng) {
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    switch (pick(4)) {
        case 0:  // a few bytes anywhere
            for (std::size_t i = 0, k = 1 + pick(4); i < k; ++i)
                body[pick(body.size())] = static_cast<unsigned char>(rng());
            break;
        case 1:  // a size or id field: a whole big-endian word in the first part
            put32(body, pick(std::min<std::size_t>(body.size(), 200) - 3), static_cast<std::uint32_t>(rng()));
            break;
        case 2: body.resize(pick(body.size())); break;
        default:
            body.insert(body.begin() + static_cast<std::ptrdiff_t>(pick(body.size())), 1 + pick(8),
                        static_cast<unsigned char>(rng()));
            break;
    }
    return body;
}

// Whatever the check lets through, Allegro's own loader must read whole;
// whatever it refuses never reaches the loader. Run under AddressSanitizer,
// this also shows that nothing leaks or reads out of bounds.
TEST_F(DamagedDatafile, MutatedBlocksNeverCrashTheLoader) {
    std::mt19937 rng(1999);
    const bytes small = small_body();
    int accepted = 0, refused = 0;
    for (int round = 0; round < 3000; ++round) {
        const bytes body = mutate(small, rng);
        const bytes block = frame(body);
        const bool whole = catalogue::appended_block_is_whole(block.data(), block.size());
        DATAFILE* d = load_appended(block);
        EXPECT_EQ(d != nullptr, whole) << "round " << round;
        if (d != nullptr) {
            EXPECT_EQ(object_count(d), 4) << "round " << round;
        }
        unload_datafile(d);
        (whole ? accepted : refused)++;
    }
    // both sides of the check were exercised
    EXPECT_GT(accepted, 100);
    EXPECT_GT(refused, 100);

    for (int round = 0; round < 20; ++round) {
        DATAFILE* d = load_appended(frame(mutate(real_body(), rng)));
        unload_datafile(d);
    }
}

}  // namespace
