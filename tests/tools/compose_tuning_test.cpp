// compose_tuning_test.cpp: each pitched instrument, played by libxmp, sounds the note
// written; looped samples join without a jump.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>

#include "tests/tools/render_helpers.h"
#include "tools/compose/notation.h"
#include "tools/compose/synth.h"
#include "tools/compose/xm_file.h"

namespace {

using compose::Instrument;

// A two-channel song that plays `note` on `instrument` at row 0 and holds it.
std::vector<std::uint8_t> one_note_song(const Instrument& instrument, int note) {
    // Two channels are used because the XM writer refuses an odd count. The single instrument is
    // number 1 in the cells, which count instruments from 1.
    compose::Song song;
    song.name = "tuning";
    song.tracker = "doridaduzadi compose";
    song.channels = 2;
    song.instruments = {instrument};
    song.orders = {0};
    song.patterns = {compose::make_pattern(2)};
    compose::put_note(song.patterns[0], 0, 0, note, 1, 48);
    return compose::encode_xm(song);
}

// This is equal temperament from A4 at 440 Hz. For example, E6 is 19 semitones above A4, giving
// 440 × 2^(19/12) ≈ 1318.5 Hz.
double hz_of(int note) { return 440.0 * std::exp2((note - compose::note_number("A4")) / 12.0); }

struct PitchCase {
    const char* name;
    std::function<Instrument()> make;
    const char* note;
    double from_seconds, to_seconds;  // the part of the note measured
};

// Lets gtest print a failing case by its name instead of its bytes.
void PrintTo(const PitchCase& c, std::ostream* out) { *out << c.name; }

class InstrumentPitch : public testing::TestWithParam<PitchCase> {};

TEST_P(InstrumentPitch, SoundsTheWrittenNoteWithinThreeCents) {
    const PitchCase& c = GetParam();
    const int note = compose::note_number(c.note);
    const compose_test::Render render = compose_test::render_module(one_note_song(c.make(), note), c.to_seconds);
    ASSERT_EQ(render.load_result, 0);
    // Seconds become frame indices at the render rate; the bass case measures frames 13230 up to
    // 57330.
    const auto first = static_cast<std::size_t>(c.from_seconds * compose_test::render_rate);
    const auto count = static_cast<std::size_t>((c.to_seconds - c.from_seconds) * compose_test::render_rate);
    const std::vector<double> mono = compose_test::mono_slice(render, first, count);
    // mono_slice stops at the end of the render, so a short size means the song stopped before
    // to_seconds.
    ASSERT_EQ(mono.size(), count);

    const double expected = hz_of(note);
    // The peak is searched half an octave either side of the note, about 311 to 622 Hz for A4.
    // That is wide enough to catch a semitone error but excludes the octave above and below.
    const double measured = compose_test::spectral_peak_hz(mono, expected / std::exp2(0.5), expected * std::exp2(0.5));
    // Cents are 1200 × log2 of the frequency ratio; three cents is a ratio of about 1.0017.
    EXPECT_NEAR(1200.0 * std::log2(measured / expected), 0.0, 3.0) << "measured " << measured << " Hz";
    // Not an octave off with its second harmonic standing in for the note.
    EXPECT_LT(compose_test::magnitude_at(mono, expected / 2.0), 0.1 * compose_test::magnitude_at(mono, measured));
}

// The lambda names each test after its case, so the names must stay unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(PitchedVoices, InstrumentPitch,
                         testing::Values(PitchCase{"bass", compose::make_bass, "A2", 0.3, 1.3},
                                         PitchCase{"bass_low", compose::make_bass, "E1", 0.3, 1.8},
                                         PitchCase{"pad", compose::make_pad, "A4", 1.0, 4.0},
                                         PitchCase{"pad_low", compose::make_pad, "C3", 1.0, 4.0},
                                         PitchCase{"strings", compose::make_strings, "A4", 1.0, 4.0},
                                         PitchCase{"lead", compose::make_lead, "A4", 0.2, 1.2},
                                         PitchCase{"lead_high", compose::make_lead, "E6", 0.2, 1.2},
                                         PitchCase{"bright_lead", compose::make_bright_lead, "A5", 0.2, 1.2},
                                         PitchCase{"chime", compose::make_chime, "E6", 0.02, 0.5},
                                         PitchCase{"pluck", compose::make_pluck, "E5", 0.02, 0.5},
                                         PitchCase{"bell", compose::make_bell, "A5", 0.05, 1.0},
                                         PitchCase{"stab", compose::make_stab, "A2", 0.02, 0.6}),
                         [](const testing::TestParamInfo<PitchCase>& info) { return std::string(info.param.name); });

// At the loop point the waveform may not jump more than it moves from one frame to
// the next anywhere inside the loop: a jump there is a click on every turn.
TEST(LoopedInstruments, LoopsJoinWithoutAJump) {
    for (const Instrument& instrument : {compose::make_bass(), compose::make_pad(), compose::make_strings(),
                                         compose::make_lead(), compose::make_bright_lead(), compose::make_pluck()}) {
        const compose::Sample& s = instrument.sample;
        // A one-frame loop has no inner step to compare the wrap against, so at least two frames
        // are needed.
        ASSERT_GT(s.loop_length, 1u) << instrument.name;
        const std::size_t start = s.loop_start, end = s.loop_start + s.loop_length;
        // Every looped sample must loop up to its last frame, so the wrap runs from frames.back()
        // to frames[loop_start].
        ASSERT_EQ(end, s.frames.size()) << instrument.name;
        int largest_step = 0;
        for (std::size_t i = start + 1; i < end; ++i)
            largest_step = std::max(largest_step, std::abs(s.frames[i] - s.frames[i - 1]));
        const int wrap_step = std::abs(s.frames[start] - s.frames[end - 1]);
        // For example, if no step inside the loop exceeds 900, the last frame and the loop start
        // may differ by at most 900.
        EXPECT_LE(wrap_step, largest_step) << instrument.name;
    }
}

// One-shots start and stop at silence, so a hit never starts or ends with a click.
TEST(OneShotInstruments, StartAndEndNearSilence) {
    for (const Instrument& instrument :
         {compose::make_kick(), compose::make_snare(), compose::make_closed_hat(), compose::make_open_hat(),
          compose::make_crash(), compose::make_riser(1.92), compose::make_reverse_cymbal(0.96), compose::make_shaker(),
          compose::make_clap(), compose::make_tom(), compose::make_bell(), compose::make_chime(),
          compose::make_stab()}) {
        const compose::Sample& s = instrument.sample;
        EXPECT_EQ(s.loop_length, 0u) << instrument.name;
        // A limit of 600 out of 32767 is about 35 dB below full scale.
        EXPECT_LT(std::abs(s.frames.front()), 600) << instrument.name;
        EXPECT_LT(std::abs(s.frames.back()), 600) << instrument.name;
    }
}

TEST(Tuning, RateAtMiddleCRoundTrips) {
    // The rates lie both below and above 8363 Hz, the rate XM plays C-4 at with no relative note
    // or finetune. The derived tuning must therefore cover shifts in both directions.
    for (double rate : {8363.0, 22050.0, 44100.0, 33488.8, 133952.0, 4000.0}) {
        const compose::Tuning tuning = compose::tuning_for_c4_rate(rate);
        EXPECT_GE(tuning.finetune, -64);
        EXPECT_LE(tuning.finetune, 63);
        // The C4 rate rebuilt from the tuning must match the requested rate within half a cent.
        EXPECT_NEAR(1200.0 * std::log2(compose::playback_rate(compose::note_number("C4"), tuning) / rate), 0.0, 0.5)
            << rate;
    }
}

}  // namespace
