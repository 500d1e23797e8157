// compose_module_test.cpp: the built soundtrack as libxmp plays it - its shape, the
// show's trigger rows and their timing, the mix and its balance, how it begins and
// ends, the moments of the show it marks, and a reproducible build.
#include <xmp.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "tests/tools/render_helpers.h"
#include "tools/compose/arrangement.h"
#include "tools/compose/notation.h"
#include "tools/compose/xm_file.h"

namespace {

using compose_test::Render;

// Every (position, row) the show's timeline is keyed on, in table order.
const std::pair<int, int> show_triggers[] = {{0, 0},   {1, 0},  {2, 0},  {2, 8},  {3, 0},  {3, 8},  {4, 0},   {4, 8},
                                             {5, 0},   {5, 8},  {6, 0},  {7, 0},  {8, 0},  {8, 8},  {8, 16},  {8, 24},
                                             {8, 32},  {8, 40}, {8, 48}, {8, 56}, {9, 0},  {9, 8},  {9, 16},  {9, 24},
                                             {9, 32},  {9, 40}, {9, 48}, {9, 56}, {10, 0}, {12, 4}, {12, 36}, {13, 4},
                                             {13, 36}, {14, 4}, {15, 4}, {16, 0}, {18, 0}, {20, 0}, {22, 0},  {22, 36}};

const Render& first_pass() {
    // A function-local static: the module is read and rendered on first use only, then shared by
    // every test that reads audio.
    static const Render render = compose_test::render_module(compose_test::read_file(DZD_MODULE_PATH), 400.0);
    return render;
}

// Stereo frame where (position, row) first starts; -1 when it is never reached.
long first_frame_of(const Render& render, int position, int row) {
    // Ticks are scanned in play order, so a (position, row) that is played again after a loop
    // keeps the frame of its first playing.
    for (const compose_test::Tick& tick : render.ticks)
        if (tick.position == position && tick.row == row) return static_cast<long>(tick.first_frame);
    return -1;
}

double seconds(long frames) { return static_cast<double>(frames) / compose_test::render_rate; }

// At speed 6 and 125 BPM a tick lasts 2.5 / 125 = 20 ms, and six ticks make a 120 ms row;
// LoadsWithTheShapeTheShowNeeds checks both values.
constexpr long frames_per_row = compose_test::render_rate * 12 / 100;  // 120 ms

// RMS level, dBFS, of `rows` rows from (position, row); negative `rows` measures before it.
double level_of_rows(const Render& render, int position, int row, int rows) {
    const long at = first_frame_of(render, position, row);
    // With rows = -2, the slice starts two rows before the given row and runs up to it: first = at
    // - 2 * frames_per_row, length 2 * frames_per_row.
    const long first = rows < 0 ? at + rows * frames_per_row : at;
    return compose_test::rms_dbfs(compose_test::mono_slice(render, static_cast<std::size_t>(first),
                                                           static_cast<std::size_t>(std::abs(rows) * frames_per_row)));
}

// The song as the composer makes it, for checks on its notes and effects.
const compose::Song& composed() {
    static const compose::Song song = compose::compose_song();
    return song;
}

const compose::Cell& cell(int position, int row, int channel) {
    const compose::Song& song = composed();
    // The position goes through the order list to a pattern index first; it must be below
    // orders.size(), since nothing checks it.
    return compose::cell_at(song.patterns[song.orders[static_cast<std::size_t>(position)]], row, channel);
}

std::vector<double> position_audio(const Render& render, int position) {
    const long start = first_frame_of(render, position, 0);
    // The last position, 22, has no successor, so its audio runs to the end of the render:
    // stereo.size() / 2 frames, because the samples interleave two channels.
    const long end =
        position + 1 < 23 ? first_frame_of(render, position + 1, 0) : static_cast<long>(render.stereo.size() / 2);
    return compose_test::mono_slice(render, static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

TEST(ComposedModule, LoadsWithTheShapeTheShowNeeds) {
    const std::vector<std::uint8_t> file = compose_test::read_file(DZD_MODULE_PATH);
    xmp_context context = xmp_create_context();
    ASSERT_EQ(
        xmp_load_module_from_memory(context, const_cast<std::uint8_t*>(file.data()), static_cast<long>(file.size())),
        0);
    xmp_module_info info{};
    xmp_get_module_info(context, &info);
    // info.mod belongs to the loaded context, so mod is read only before xmp_release_module below.
    const xmp_module& mod = *info.mod;
    EXPECT_EQ(mod.len, 23);
    EXPECT_EQ(mod.rst, 0);
    EXPECT_EQ(mod.chn, compose::channel_count);
    EXPECT_EQ(mod.ins, compose::instrument_count);
    EXPECT_EQ(mod.spd, 6);
    EXPECT_EQ(mod.bpm, 125);
    EXPECT_NE(std::string(mod.type).find("doridaduzadi compose"), std::string::npos) << mod.type;
    EXPECT_NE(std::string(mod.type).find("XM 1.04"), std::string::npos) << mod.type;
    for (int position = 0; position < mod.len; ++position) {
        // This is an ASSERT, so a bad order entry stops the test before xxp is indexed with it.
        ASSERT_LT(mod.xxo[position], mod.pat);
        EXPECT_EQ(mod.xxp[mod.xxo[position]]->rows, 64) << "position " << position;
    }
    for (int i = 0; i < mod.ins; ++i) {
        EXPECT_EQ(mod.xxi[i].nsm, 1) << mod.xxi[i].name;
        // The instrument's first subinstrument names its sample through sid, and that sample must
        // be 16-bit.
        EXPECT_TRUE(mod.xxs[mod.xxi[i].sub[0].sid].flg & XMP_SAMPLE_16BIT) << mod.xxi[i].name;
    }
    xmp_release_module(context);
    xmp_free_context(context);
}

TEST(ComposedModule, ReachesEveryTriggerRowInOrderAndEndsOnTime) {
    const Render& render = first_pass();
    ASSERT_EQ(render.load_result, 0);
    long previous = -1;
    // Frames must rise strictly in table order, so each trigger is reached after the one listed
    // before it, not merely reached.
    for (const auto& [position, row] : show_triggers) {
        const long frame = first_frame_of(render, position, row);
        ASSERT_GE(frame, 0) << "(" << position << ", " << row << ") is never played";
        EXPECT_GT(frame, previous) << "(" << position << ", " << row << ") comes too early";
        previous = frame;
    }
    // The show runs from (0, 0) to the closing trigger at (22, 36).
    const double show_length = seconds(first_frame_of(render, 22, 36) - first_frame_of(render, 0, 0));
    EXPECT_GE(show_length, 160.0);
    EXPECT_LE(show_length, 200.0);
    // The song plays through to its last row before it loops: no jump or break cuts it short.
    EXPECT_EQ(render.ticks.back().position, 22);
    EXPECT_EQ(render.ticks.back().row, 63);
    // A row lasts 120 ms: the captions at rows 0 and 8 are 0.96 s apart.
    EXPECT_NEAR(seconds(first_frame_of(render, 2, 8) - first_frame_of(render, 2, 0)), 0.96, 0.001);
}

TEST(ComposedModule, MixNeverClipsAndHasNoOffset) {
    const Render& render = first_pass();
    ASSERT_FALSE(render.stereo.empty());
    int peak = 0;
    double sum[2] = {0.0, 0.0};
    for (std::size_t i = 0; i < render.stereo.size(); ++i) {
        peak = std::max(peak, std::abs(static_cast<int>(render.stereo[i])));
        sum[i % 2] += render.stereo[i];
    }
    // For example, a peak of 29000 gives 20·log10(29000 / 32768) ≈ -1.06 dBFS, which just passes.
    const double peak_dbfs = 20.0 * std::log10(peak / 32768.0);
    EXPECT_LT(peak_dbfs, -1.0);
    const double frames = static_cast<double>(render.stereo.size() / 2);
    // A mean under 0.002 of full scale is a DC offset under about 65 sample counts on either
    // channel.
    for (double side : sum) EXPECT_LT(std::abs(side / frames / 32768.0), 0.002) << "mean as a fraction of full scale";
}

TEST(ComposedModule, NoSecondFallsSilentBeforeTheClosingCard) {
    const Render& render = first_pass();
    const long end = first_frame_of(render, 22, 0);
    ASSERT_GT(end, 0);
    double quietest = 0.0;
    long quietest_at = 0;
    // One-second windows advance by half a second, so neighbours overlap by half; only windows
    // that end by (22, 0) are measured.
    for (long start = 0; start + compose_test::render_rate <= end; start += compose_test::render_rate / 2) {
        const double level = compose_test::rms_dbfs(
            compose_test::mono_slice(render, static_cast<std::size_t>(start), compose_test::render_rate));
        if (level < quietest) quietest = level, quietest_at = start;
    }
    EXPECT_GT(quietest, -45.0) << "quietest second starts at " << seconds(quietest_at) << " s";
}

TEST(ComposedModule, LoudSectionsAreLoudAndThePoemIsQuieter) {
    const Render& render = first_pass();
    std::map<int, double> level;
    for (int position = 0; position < 23; ++position)
        level[position] = compose_test::rms_dbfs(position_audio(render, position));
    for (int loud : {2, 3, 4, 5, 8, 9, 16, 17}) {
        // Each loud position must sit between -20 and -12 dBFS RMS.
        EXPECT_GE(level[loud], -20.0) << "position " << loud;
        EXPECT_LE(level[loud], -12.0) << "position " << loud;
    }
    for (int quiet : {12, 13, 14, 15})
        EXPECT_LT(level[quiet], std::min(level[8], level[9]) - 5.0) << "position " << quiet;
    EXPECT_LT(std::max(level[0], level[1]), std::min(level[8], level[9]) - 3.0) << "the opening should be sparse";
}

TEST(ComposedModule, ComposerWritesTheSameBytesEveryTime) {
    // Named after this process, so that test runs from two build trees never share a file.
    const std::string stem = testing::TempDir() + "compose_" + std::to_string(getpid());
    const std::string first = stem + "_first.xm";
    const std::string second = stem + "_second.xm";
    // COMPOSE_PROGRAM is run twice through the shell, each time with an output path, and must exit
    // with status 0 each time.
    ASSERT_EQ(std::system((std::string(COMPOSE_PROGRAM) + " " + first).c_str()), 0);
    ASSERT_EQ(std::system((std::string(COMPOSE_PROGRAM) + " " + second).c_str()), 0);
    const std::vector<std::uint8_t> a = compose_test::read_file(first);
    const std::vector<std::uint8_t> b = compose_test::read_file(second);
    // An XM file's fixed header takes 336 bytes, so the output must hold more than its header.
    ASSERT_GT(a.size(), 336u);
    EXPECT_TRUE(a == b);
    // The file that the other tests render must be this very output.
    EXPECT_TRUE(a == compose_test::read_file(DZD_MODULE_PATH)) << "the built module is not the composer's output";
    // Composing again in the same process (chord voicings start afresh) gives the same song.
    EXPECT_TRUE(a == compose::encode_xm(compose::compose_song()));
    // If an ASSERT above fails, the test returns early and these files stay behind.
    std::remove(first.c_str());
    std::remove(second.c_str());
}

TEST(ComposedModule, NoVolumeIsSetOnAChannelThatHoldsNoNote) {
    // A volume alone changes a note that sounds; after a key-off (or before
    // any note) it is lost, and the voice the composer meant stays silent.
    const compose::Song& song = composed();
    for (int channel = 0; channel < compose::channel_count; ++channel) {
        // sounding carries across positions in play order, so a note struck in one position still
        // sounds in the next until a key-off.
        bool sounding = false;
        for (std::size_t position = 0; position < song.orders.size(); ++position) {
            for (int row = 0; row < compose::rows_per_pattern; ++row) {
                const compose::Cell& c = cell(static_cast<int>(position), row, channel);
                if (c.note == compose::key_off) {
                    sounding = false;
                } else if (c.note != 0) {
                    sounding = true;
                } else if (c.volume >= 0x10 && c.volume <= 0x50) {
                    EXPECT_TRUE(sounding)
                        << "a volume on silent channel " << channel << " at (" << position << ", " << row << ")";
                }
            }
        }
    }
}

TEST(ComposedModule, OpeningBassHoldsItsNotes) {
    // Under the two text cards the bass holds or walks; it never strikes on consecutive rows.
    int notes = 0, previous_row = -10;
    for (int row = 0; row < 2 * compose::rows_per_pattern; ++row) {
        // Rows 0..127 span positions 0 and 1: row / rows_per_pattern picks the position and row %
        // rows_per_pattern the row within it.
        const compose::Cell& c =
            cell(row / compose::rows_per_pattern, row % compose::rows_per_pattern, compose::ch_bass);
        if (c.note == 0 || c.note == compose::key_off) continue;
        ++notes;
        // A gap of more than one row means the bass never strikes on two consecutive rows;
        // key-offs and empty cells do not count as strikes.
        EXPECT_GT(row - previous_row, 1) << "bass struck again at row " << row;
        previous_row = row;
    }
    EXPECT_LE(notes, 12);
}

TEST(ComposedModule, EndingResolvesToAMinorAndDiesAwayBeforeTheShowEnds) {
    const Render& render = first_pass();
    EXPECT_GT(level_of_rows(render, 22, 0, 4), -25.0) << "the last chord should be heard";
    EXPECT_LT(level_of_rows(render, 22, 35, 1), -50.0) << "still sounding when the show ends";

    // The chord the song lands on: A, C and E carry more energy than any other pitch class.
    const std::vector<double> landing = compose_test::mono_slice(
        render, static_cast<std::size_t>(first_frame_of(render, 22, 0)), static_cast<std::size_t>(8 * frames_per_row));
    double energy[12] = {};
    for (int pitch_class = 0; pitch_class < 12; ++pitch_class)
        for (int octave = 2; octave <= 6; ++octave) {
            // Pitch class 9 in octave 4 gives 440 Hz (A); class 0 in octave 4 gives 440·2^(-9/12)
            // ≈ 261.6 Hz (C); octaves 2 to 6 are summed.
            const double hz = 440.0 * std::exp2((pitch_class - 9) / 12.0 + (octave - 4));
            // Energy is the squared magnitude at each pitch, added up over the five octaves.
            energy[pitch_class] += std::pow(compose_test::magnitude_at(landing, hz), 2);
        }
    // Each of A (9), C (0) and E (4) must carry more energy than every one of the nine other pitch
    // classes.
    for (int chord_tone : {9, 0, 4}) {
        for (int other = 0; other < 12; ++other) {
            if (other == 9 || other == 0 || other == 4) continue;
            EXPECT_GT(energy[chord_tone], energy[other]) << "pitch class " << chord_tone << " against " << other;
        }
    }
}

TEST(ComposedModule, EveryOctaveFrom80HzTo10kHzIsWithin12dBOfTheLoudest) {
    const Render& render = first_pass();
    const std::vector<double> show =
        compose_test::mono_slice(render, 0, static_cast<std::size_t>(first_frame_of(render, 22, 36)));
    // Band b starts at 80·2^b Hz, so the seven bands start at 80, 160, ... 5120 Hz, and the top
    // band ends at 10240 Hz.
    const std::vector<double> levels = compose_test::octave_levels_db(show, 80.0, 7);  // 80 Hz .. 10.24 kHz
    const double loudest = *std::max_element(levels.begin(), levels.end());
    for (std::size_t band = 0; band < levels.size(); ++band)
        EXPECT_GT(levels[band], loudest - 12.0) << "octave from " << 80 * (1 << band) << " Hz";
}

TEST(ComposedModule, NoTwoPositionsRepeatTheirBassAndPad) {
    std::set<std::string> seen;
    for (int position = 0; position < compose::song_positions; ++position) {
        std::string tracks;
        for (int channel : {compose::ch_bass, compose::ch_pad1, compose::ch_pad2, compose::ch_pad3})
            for (int row = 0; row < compose::rows_per_pattern; ++row) {
                const compose::Cell& c = cell(position, row, channel);
                // Notes and instruments only: the humanised velocities alone
                // would tell two positions of the same harmony apart.
                tracks += {static_cast<char>(c.note), static_cast<char>(c.instrument)};
            }
        // insert().second is false when an earlier position built the same key.
        EXPECT_TRUE(seen.insert(tracks).second) << "position " << position << " repeats an earlier one";
    }
}

TEST(ComposedModule, CaptionsFlashesAndCardsLandOnAStab) {
    std::vector<std::pair<int, int>> hits = {{2, 0}, {2, 8}, {3, 0}, {3, 8},  {4, 0},   {4, 8},
                                             {5, 0}, {5, 8}, {6, 0}, {10, 0}, {10, 37}, {22, 0}};
    for (int position : {8, 9})
        for (int row = 0; row < compose::rows_per_pattern; row += 8) hits.emplace_back(position, row);
    for (const auto& [position, row] : hits)
        EXPECT_EQ(cell(position, row, compose::ch_stab).instrument, compose::in_stab) << position << ", " << row;
}

// The fire's end and each poem line are heard: the mix, or its bright part (2 kHz and
// up, where the chimes sound), grows by 3 dB from the two rows before to the two after.
TEST(ComposedModule, FireEndAndPoemLinesAreHeard) {
    const Render& render = first_pass();
    // bright_db takes 8192 frames and three octave bands from 2 kHz, turns each band's dB back
    // into power before adding them, and converts the sum to dB; two bands at -20 dB sum to about
    // -17 dB.
    const auto bright_db = [&](long first) {
        const std::vector<double> slice = compose_test::mono_slice(render, static_cast<std::size_t>(first), 8192);
        const std::vector<double> bands = compose_test::octave_levels_db(slice, 2000.0, 3);
        double power = 0.0;
        for (double db : bands) power += std::pow(10.0, db / 10.0);
        return 10.0 * std::log10(power);
    };
    std::vector<std::pair<int, int>> marks = {{10, 37}};
    // The fire's end at (10, 37) is joined by rows 4 and 36 of positions 12 to 15, nine marks in
    // all.
    for (int position = 12; position <= 15; ++position) marks.insert(marks.end(), {{position, 4}, {position, 36}});
    for (const auto& [position, row] : marks) {
        const long at = first_frame_of(render, position, row);
        // rise compares the two rows after the mark with the two rows before it; bright_rise
        // compares the 8192 frames from the mark with the 8192 before it.
        const double rise = level_of_rows(render, position, row, 2) - level_of_rows(render, position, row, -2);
        const double bright_rise = bright_db(at) - bright_db(at - 8192);
        // Either rise of 3 dB passes, since a chime can stand out in the bright bands while the
        // whole mix barely grows.
        EXPECT_TRUE(rise >= 3.0 || bright_rise >= 3.0)
            << "(" << position << ", " << row << "): mix +" << rise << " dB, bright part +" << bright_rise << " dB";
    }
}

TEST(ComposedModule, PerformanceVariesVelocityTimingAndLevel) {
    std::set<int> hat_volumes, snare_volumes;
    int note_delays = 0, volume_slides = 0, vibratos = 0, fills = 0;
    for (int position = 0; position < compose::song_positions; ++position)
        for (int row = 0; row < compose::rows_per_pattern; ++row) {
            for (int channel = 0; channel < compose::channel_count; ++channel) {
                const compose::Cell& c = cell(position, row, channel);
                // Effect 0x0E with a high nibble of D is XM's note delay (EDx); volume-column
                // values 0x60..0x9F are its volume slides, and effect 0x04 is vibrato.
                if (c.effect == 0x0E && (c.param & 0xF0) == 0xD0) ++note_delays;
                if (c.volume >= 0x60 && c.volume < 0xA0) ++volume_slides;
                if (c.effect == 0x04) ++vibratos;
            }
            // Volumes are collected only on rows where a note is struck, so held rows add nothing
            // to the count of distinct levels.
            if (cell(position, row, compose::ch_closed_hat).note)
                hat_volumes.insert(cell(position, row, compose::ch_closed_hat).volume);
            if (cell(position, row, compose::ch_snare).note)
                snare_volumes.insert(cell(position, row, compose::ch_snare).volume);
            // Rows 56..63 are the last eight rows of a position; each tom note there counts as one
            // fill.
            if (row >= 56 && cell(position, row, compose::ch_tom).note) ++fills;
        }
    EXPECT_GE(hat_volumes.size(), 12u);
    EXPECT_GE(snare_volumes.size(), 8u);
    EXPECT_GE(note_delays, 32);
    EXPECT_GE(volume_slides, 32);
    EXPECT_GE(vibratos, 6);
    EXPECT_GE(fills, 12) << "tom notes in the last bar of a position";
}

}  // namespace
