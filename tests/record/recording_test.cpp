// The recorder end to end. Its files read back with the streams, sizes, rates
// and length asked for; the archival file's pictures are the simulated show's
// screen retrace by retrace and its sound is the module as libxmp mixes it;
// two recordings decode the same. The show is played here on its own, as the
// golden run plays it, to know what the file should hold.
#include <allegro.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/allegro_vga.h"
#include "platform/clock.h"
#include "platform/retrace.h"
#include "shell/flow.h"
#include "shell/frame_clock.h"
#include "show/timeline.h"
#include "tests/record/read_back.h"
#include "tests/support/module_render.h"
#include "tests/support/work_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr int mix_rate_hz = 48000;  // the player's mixing rate
using pair = std::pair<int, int>;
const pair last_cue{22, 36};

// Passes at which the simulated show's screen is noted: cues (the screen just
// before they run) and rows soon after (the screen they made).
const pair noted_at[] = {{1, 0},  {1, 4},  {2, 0},  {2, 4},  {8, 0},  {8, 1},  {10, 8},
                         {12, 4}, {12, 8}, {16, 0}, {16, 8}, {22, 0}, {22, 4}, {22, 36}};

struct note {
    std::int64_t retrace;  // on the clock's grid; for the end record, the time in microseconds
    std::int32_t position, row;
    std::uint8_t pixels[320 * 200];
    std::uint8_t palette[256][3];
};

// The show as the golden run plays it, noting the screen and palette in force
// right after the retrace wait at the chosen passes, and the time of the last cue.
[[noreturn]] void play_and_note(const char* path) {
    platform::clock_use_simulated();
    player_startup();
    measure_refresh_rate();
    start_player_and_graphics();
    if (load_show(DZD_DATAFILE, DZD_MODULE).failure != load_failure::none) std::_Exit(3);
    start_show();
    std::FILE* out = std::fopen(path, "wb");
    static note n;
    for (int pass = 0; pass < 70 * 400; ++pass) {
        poll_play_status();
        platform::wait_retrace();
        const pair now{cur_position, cur_row};
        if (std::find(std::begin(noted_at), std::end(noted_at), now) != std::end(noted_at)) {
            n.retrace = platform::clock_now() * refresh_rate / 1'000'000'000;
            n.position = cur_position;
            n.row = cur_row;
            for (int y = 0; y < 200; ++y) std::memcpy(n.pixels + y * 320, screen->line[y], 320);
            PALETTE p;
            get_palette(p);
            for (int i = 0; i < 256; ++i) n.palette[i][0] = p[i].r, n.palette[i][1] = p[i].g, n.palette[i][2] = p[i].b;
            std::fwrite(&n, sizeof n, 1, out);
        }
        if (now == last_cue) {
            n.retrace = platform::clock_now();
            n.position = -1;
            std::fwrite(&n, sizeof n, 1, out);
            std::fclose(out);
        }
        if (!run_timeline(cur_position, cur_row)) std::exit(end_show());
    }
    std::_Exit(4);
}

struct expected_show {
    int rate_mhz = 0;
    double last_cue_s = 0;
    std::vector<note> notes;
};

expected_show& the_show() {
    static expected_show e;
    return e;
}

// What the file should show for a noted screen: the palette widened as the
// window widens it, in the archive's B, G, R, 0 bytes.
std::vector<std::uint8_t> as_window_shows(const note& n) {
    std::vector<std::uint8_t> out(320 * 200 * 4);
    for (int i = 0; i < 320 * 200; ++i) {
        const std::uint8_t* c = n.palette[n.pixels[i]];
        out[4 * i + 0] = std::uint8_t(c[2] * 255 / 63);
        out[4 * i + 1] = std::uint8_t(c[1] * 255 / 63);
        out[4 * i + 2] = std::uint8_t(c[0] * 255 / 63);
    }
    return out;
}

// The archival file as decoded once for all the tests.
struct decoded_file {
    int pictures = 0;
    double last_at_s = -1;
    std::vector<std::size_t> prints;                 // a hash of each picture
    std::vector<std::pair<int, std::string>> noted;  // pictures at noted retraces, B, G, R bytes
    std::vector<std::int16_t> sound;
};

bool decode_whole(const fs::path& path, decoded_file& d, const std::set<std::int64_t>& keep) {
    return read_back::decode(
        path.string(),
        [&](int index, double at_s, const std::uint8_t* data, int line_bytes) {
            ++d.pictures;
            d.last_at_s = at_s;
            d.prints.push_back(std::hash<std::string_view>{}(
                std::string_view(reinterpret_cast<const char*>(data), std::size_t(line_bytes) * 200)));
            if (!keep.count(index)) return;
            std::string bytes;
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 320; ++x)
                    bytes.append(reinterpret_cast<const char*>(data + y * line_bytes + 4 * x), 3) += '\0';
            d.noted.emplace_back(index, std::move(bytes));
        },
        &d.sound);
}

decoded_file& the_file() {
    static decoded_file d;
    return d;
}

int record(const fs::path& dir, const std::string& arguments) {
    const std::string command = "cd '" + dir.string() + "' && '" DZD_RECORDER "' " + arguments;
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One recording of each form for the whole program, and the show played here.
class Recording : public ::testing::Test {
protected:
    // Not a static owner: the child that plays the show ends through exit(),
    // which would run its destructor there and take the folder away.
    static test_support::work_dir* work;
    static fs::path dir;

    static void SetUpTestSuite() {
        work = new test_support::work_dir("dzd-record");
        dir = work->path;
        fs::copy_file(DZD_MODULE, dir / "vaeaerae.xm");
        const fs::path notes = dir / "notes.bin";
        const pid_t child = fork();
        if (child == 0) play_and_note(notes.c_str());
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        std::FILE* in = std::fopen(notes.c_str(), "rb");
        static note n;
        expected_show& e = the_show();
        while (std::fread(&n, sizeof n, 1, in) == 1) {
            if (n.position < 0)
                e.last_cue_s = n.retrace / 1e6;
            else
                e.notes.push_back(n);
        }
        std::fclose(in);
        // The rate the recorder takes from the player, as the demo does.
        refresh_rate = 0;
        player_startup();
        measure_refresh_rate();
        e.rate_mhz = refresh_rate;
        ASSERT_EQ(record(dir, "show.mkv"), 0);
        std::set<std::int64_t> keep{0};  // the first frame, before any retrace
        for (const note& n : e.notes) keep.insert(n.retrace);
        ASSERT_TRUE(decode_whole(dir / "show.mkv", the_file(), keep));
    }

    static void TearDownTestSuite() {
        delete work;
        work = nullptr;
    }
};

test_support::work_dir* Recording::work = nullptr;
fs::path Recording::dir;

TEST_F(Recording, ArchiveHasLosslessVideoAtTheVgaRateAndTheSoundAtTheMixRate) {
    const read_back::file f = read_back::describe((dir / "show.mkv").string());
    ASSERT_TRUE(f.opened);
    ASSERT_EQ(f.streams.size(), 2u);
    const read_back::stream& v = f.streams[0];
    const read_back::stream& a = f.streams[1];
    EXPECT_EQ(v.codec, "ffv1");
    EXPECT_EQ(v.format, "bgr0");
    EXPECT_EQ(v.width, 320);
    EXPECT_EQ(v.height, 200);
    EXPECT_NEAR(v.frame_rate, the_show().rate_mhz / 1000.0, 0.01);
    EXPECT_EQ(a.codec, "flac");
    EXPECT_EQ(a.format, "s16");
    EXPECT_EQ(a.sample_rate, mix_rate_hz);
    EXPECT_EQ(a.channels, 2);

    const double frame_s = 1000.0 / the_show().rate_mhz;
    const double last_cue_s = the_show().last_cue_s;
    ASSERT_GT(last_cue_s, 160.0);
    // The last frame lasts its retrace; the container counts in milliseconds.
    EXPECT_GE(f.duration_s, last_cue_s);
    EXPECT_LE(f.duration_s, last_cue_s + frame_s + 0.001);
    const decoded_file& d = the_file();
    // One frame per retrace from the start, the last at the last cue.
    EXPECT_EQ(d.pictures, int(std::llround(last_cue_s / frame_s)) + 1);
    EXPECT_NEAR(d.last_at_s, last_cue_s, 0.001);
    EXPECT_NEAR(d.sound.size() / 2.0 / mix_rate_hz, last_cue_s, frame_s);
}

TEST_F(Recording, EachNotedRetraceShowsTheSimulatedScreen) {
    const auto& notes = the_show().notes;
    ASSERT_GT(notes.size(), 20u);
    std::set<std::string> different;
    std::size_t compared = 0;
    for (const auto& [index, got] : the_file().noted) {
        for (const note& n : notes) {
            if (n.retrace != index) continue;
            const std::vector<std::uint8_t> want = as_window_shows(n);
            ++compared;
            different.insert(got);
            // Not EXPECT_EQ on the bytes: a failure names the place, not 256000 bytes.
            const auto at = std::mismatch(want.begin(), want.end(), got.begin(), got.end(),
                                          [](std::uint8_t w, char g) { return w == std::uint8_t(g); });
            EXPECT_TRUE(at.first == want.end()) << "retrace " << index << " at (" << n.position << ", " << n.row
                                                << "): first difference at pixel " << (at.first - want.begin()) / 4;
        }
    }
    EXPECT_EQ(compared, notes.size()) << "a noted retrace is missing from the file";
    EXPECT_GE(different.size(), 5u) << "the noted screens should show several scenes";
}

TEST_F(Recording, TheFirstFrameIsBlackUntilARetraceShowsAPicture) {
    const auto& noted = the_file().noted;
    const auto first = std::find_if(noted.begin(), noted.end(), [](const auto& n) { return n.first == 0; });
    ASSERT_NE(first, noted.end());
    const std::size_t lit = std::count_if(first->second.begin(), first->second.end(), [](char b) { return b != 0; });
    EXPECT_EQ(lit, 0u) << "bytes not black in the first frame";
}

TEST_F(Recording, SoundIsTheModuleAsLibxmpMixesIt) {
    const std::vector<std::int16_t>& sound = the_file().sound;
    ASSERT_GT(sound.size(), std::size_t(mix_rate_hz) * 2 * 160);

    const test_support::render_limit as_long{.max_frames = (sound.size() + 1) / 2, .until_loop = false};
    const test_support::module_render mix = test_support::render_module(DZD_MODULE, mix_rate_hz, as_long);
    ASSERT_EQ(mix.load_result, 0);
    const std::vector<std::int16_t>& mixed = mix.stereo;

    // The music starts within the first millisecond of the show, with silence
    // before it; from there on every sample is the mix's.
    int offset = -1;
    for (int frames = 0; frames <= mix_rate_hz / 1000 && offset < 0; ++frames) {
        const std::size_t skip = std::size_t(frames) * 2;
        const bool silent_before =
            std::all_of(sound.begin(), sound.begin() + skip, [](std::int16_t s) { return s == 0; });
        if (silent_before && std::equal(sound.begin() + skip, sound.end(), mixed.begin())) offset = frames;
    }
    EXPECT_GE(offset, 0) << "the sound is not the module's mix from the show's start";
}

TEST_F(Recording, TwoRecordingsDecodeToTheSamePicturesAndSound) {
    ASSERT_EQ(record(dir, "again.mkv"), 0);
    decoded_file again;
    ASSERT_TRUE(decode_whole(dir / "again.mkv", again, {}));
    ASSERT_GT(the_file().prints.size(), 1000u);
    EXPECT_TRUE(again.prints == the_file().prints);
    EXPECT_TRUE(again.sound == the_file().sound);
}

TEST_F(Recording, ShareFormIsH264At1280x960And60FramesWithAac) {
    ASSERT_EQ(record(dir, "--share show.mp4"), 0);
    const read_back::file f = read_back::describe((dir / "show.mp4").string());
    ASSERT_TRUE(f.opened);
    ASSERT_EQ(f.streams.size(), 2u);
    const read_back::stream& v = f.streams[0];
    const read_back::stream& a = f.streams[1];
    EXPECT_EQ(v.codec, "h264");
    EXPECT_EQ(v.format, "yuv420p");
    EXPECT_EQ(v.width, 1280);
    EXPECT_EQ(v.height, 960);
    EXPECT_NEAR(v.frame_rate, 60.0, 0.001);
    EXPECT_EQ(a.codec, "aac");
    EXPECT_EQ(a.sample_rate, mix_rate_hz);
    EXPECT_EQ(a.channels, 2);
    EXPECT_GE(f.duration_s, the_show().last_cue_s);
    EXPECT_LE(f.duration_s, the_show().last_cue_s + 1.0 / 60 + 0.001);
    // Each frame is due at j / 60 s, up to and including the last cue's time.
    EXPECT_EQ(v.frames, int(std::floor(the_show().last_cue_s * 60 + 1e-9)) + 1);
}

}  // namespace
