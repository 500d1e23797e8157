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

#include "assets/datafile_check.h"
#include "tests/assets/file_bytes.h"
#include "tests/assets/allegro_here.h"
#include "tools/datafile/grabber_format.h"
#include "tools/font/fontti.h"

namespace {

namespace fs = std::filesystem;
using datafile::bytes;

void write_file(const fs::path& path, const bytes& b)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

void put32(bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

int object_count(const DATAFILE* d)
{
    int n = 0;
    while (d[n].type != DAT_END)
        ++n;
    return n;
}

// The real datafile body (without the file's "slh." magic).
const bytes& real_body()
{
    static const bytes body = [] {
        bytes file = read_file(DZD_DATAFILE);
        return bytes(file.begin() + 4, file.end());
    }();
    return body;
}

// A small datafile of every kind the show carries, for fast mutation runs.
bytes small_body()
{
    std::vector<datafile::glyph> glyphs;
    for (int code = 32; code <= 255; ++code)
        glyphs.push_back({2, 3, bytes{0, 1, 1, 0, 1, 0}});
    std::array<unsigned char, 768> rgb{};
    for (int i = 0; i < 768; ++i)
        rgb[i] = static_cast<unsigned char>(i % 64);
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
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("dzd-damage-" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        set_program_file("/proc/self/exe");
        fs::remove_all(dir);
    }

    // Loads "#" from a program file that is a few bytes of program and then block.
    DATAFILE* load_appended(const bytes& block)
    {
        bytes program(64, 0x90);
        program.insert(program.end(), block.begin(), block.end());
        write_file(dir / "program", program);
        set_program_file((dir / "program").string());
        return catalogue::load_whole_datafile("#");
    }
    DATAFILE* load_plain(const bytes& file)
    {
        write_file(dir / "plain.dat", file);
        return catalogue::load_whole_datafile((dir / "plain.dat").string().c_str());
    }

    fs::path dir;
};

// Frames body as exedat does, with lengths that may lie.
bytes frame(const bytes& body, std::uint32_t unpacked, std::uint32_t stored, std::uint32_t total)
{
    bytes b(8);
    put32(b, 0, unpacked);
    put32(b, 4, stored);
    b.insert(b.end(), body.begin(), body.end());
    const bytes trailer = {'s', 'l', 'h', '+', 0, 0, 0, 0};
    b.insert(b.end(), trailer.begin(), trailer.end());
    put32(b, b.size() - 4, total);
    return b;
}

bytes frame(const bytes& body)
{
    const auto n = static_cast<std::uint32_t>(body.size());
    return frame(body, n, n, n + 16);
}

bytes cut(const bytes& body, std::size_t size) { return bytes(body.begin(), body.begin() + size); }

TEST_F(DamagedDatafile, IntactBlockLoadsWhole)
{
    DATAFILE* d = load_appended(frame(real_body()));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(object_count(d), 27);
    unload_datafile(d);
}

TEST_F(DamagedDatafile, DamagedBlocksLoadAsNull)
{
    const bytes& body = real_body();
    const auto n = static_cast<std::uint32_t>(body.size());
    const bytes whole = frame(body);
    std::mt19937 rng(7);
    bytes noise(5000);
    for (auto& c : noise)
        c = static_cast<unsigned char>(rng());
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

TEST_F(DamagedDatafile, DamagedPlainFilesLoadAsNull)
{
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

// One random change to a body: bytes overwritten, a cut, or bytes inserted.
bytes mutate(bytes body, std::mt19937& rng)
{
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    switch (pick(4)) {
    case 0:  // a few bytes anywhere
        for (std::size_t i = 0, k = 1 + pick(4); i < k; ++i)
            body[pick(body.size())] = static_cast<unsigned char>(rng());
        break;
    case 1:  // a size or id field: a whole big-endian word in the first part
        put32(body, pick(std::min<std::size_t>(body.size(), 200) - 3), static_cast<std::uint32_t>(rng()));
        break;
    case 2:
        body.resize(pick(body.size()));
        break;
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
TEST_F(DamagedDatafile, MutatedBlocksNeverCrashTheLoader)
{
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
