// compose_xm_file_test.cpp: what the XM writer puts in a file is what libxmp reads
// back, and songs that would make a broken file are refused.
#include <xmp.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "tools/compose/xm_file.h"

namespace {

using compose::Song;

// Builds a song for the round-trip test to read back. It has two pattern sizes, a restart inside
// the order list, a looped and an unlooped sample, and both sustained and looping envelopes.
Song small_song() {
    Song song;
    song.name = "small";
    song.tracker = "doridaduzadi compose";
    song.channels = 4;
    song.speed = 5;
    song.bpm = 140;
    song.restart = 1;
    compose::Instrument tone;
    tone.name = "tone";
    tone.sample.name = "tone";
    // The frames include both 16-bit extremes, so the delta coding must wrap. Going from 32767 to
    // -32768 is a step of -65535, which is stored as 1.
    tone.sample.frames = {0, 1000, -1000, 32767, -32768, 5, 300, -300};
    // Loop start 2 plus length 6 ends exactly at the eighth and last frame. A length of 7 would
    // pass the end, and the refusal cases below reject it.
    tone.sample.loop_start = 2;
    tone.sample.loop_length = 6;
    tone.sample.relative_note = -7;
    tone.sample.finetune = -33;
    tone.sample.volume = 40;
    // The volume envelope sustains at point 2 and has no loop. The panning envelope that follows
    // has no sustain (-1) and loops from point 1 to point 3.
    tone.volume_envelope = compose::Envelope{{{0, 0}, {10, 64}, {30, 32}}, 2};
    tone.panning_envelope = compose::Envelope{{{0, 32}, {20, 8}, {40, 56}, {60, 32}}, -1, 1, 3};
    tone.fadeout = 0x300;
    // hit copies tone, then drops its loop and both envelopes, so the file also carries an
    // instrument with those flags off.
    compose::Instrument hit = tone;
    hit.name = "hit";
    hit.sample.loop_length = 0;
    hit.volume_envelope = {};
    hit.panning_envelope = {};
    song.instruments = {tone, hit};
    song.patterns = {compose::make_pattern(4), compose::make_pattern(4, 32)};
    song.orders = {0, 1, 0};
    compose::Cell& c = compose::cell_at(song.patterns[1], 31, 3);
    c = compose::Cell{49, 2, 0x30, 0x0F, 0x07};  // C-4, instrument 2, volume 32, speed 7
    // This key off has no instrument; the refusal cases show that giving it one is rejected.
    compose::cell_at(song.patterns[0], 5, 1).note = compose::key_off;
    return song;
}

struct Loaded {
    // mod stays null unless loading succeeded; it points into the context and stays valid until
    // unload.
    xmp_context context = nullptr;
    int result = -1;
    const xmp_module* mod = nullptr;
};

Loaded load(const std::vector<std::uint8_t>& bytes) {
    Loaded loaded;
    loaded.context = xmp_create_context();
    loaded.result = xmp_load_module_from_memory(loaded.context, const_cast<std::uint8_t*>(bytes.data()),
                                                static_cast<long>(bytes.size()));
    if (loaded.result == 0) {
        xmp_module_info info{};
        xmp_get_module_info(loaded.context, &info);
        loaded.mod = info.mod;
    }
    return loaded;
}

void unload(Loaded& loaded) {
    // Only a loaded module is released; the context is freed in either case.
    if (loaded.result == 0) xmp_release_module(loaded.context);
    xmp_free_context(loaded.context);
}

const xmp_event& event_at(const xmp_module& mod, int pattern, int row, int channel) {
    // A libxmp pattern lists one track index per channel, and that track holds the channel's
    // events by row.
    return mod.xxt[mod.xxp[pattern]->index[channel]]->event[row];
}

TEST(XmFile, LibxmpReadsBackTheSongAsWritten) {
    const std::vector<std::uint8_t> bytes = compose::encode_xm(small_song());
    Loaded loaded = load(bytes);
    ASSERT_EQ(loaded.result, 0);
    const xmp_module& mod = *loaded.mod;
    EXPECT_STREQ(mod.name, "small");
    EXPECT_EQ(mod.chn, 4);
    // len counts orders, here 3, and restart 1 falls inside them.
    EXPECT_EQ(mod.len, 3);
    EXPECT_EQ(mod.rst, 1);
    EXPECT_EQ(mod.spd, 5);
    EXPECT_EQ(mod.bpm, 140);
    EXPECT_EQ(mod.ins, 2);
    EXPECT_EQ(mod.xxo[1], 1);
    EXPECT_EQ(mod.xxp[1]->rows, 32);

    // The last cell of the last pattern survives the packing, and so does a key off.
    const xmp_event& last = event_at(mod, 1, 31, 3);
    EXPECT_EQ(last.note, 49 + 12);  // libxmp counts notes from C-(-1)
    EXPECT_EQ(last.ins, 2);
    EXPECT_EQ(last.vol, 32 + 1);  // libxmp keeps volume + 1, 0 meaning none
    EXPECT_EQ(last.fxt, 0x0F);
    EXPECT_EQ(last.fxp, 0x07);
    EXPECT_EQ(event_at(mod, 0, 5, 1).note, XMP_KEY_OFF);
    // The row after the key off stays empty, so packing does not carry the event onward.
    EXPECT_EQ(event_at(mod, 0, 6, 1).note, 0);

    // Sample data, loop and tuning: 16-bit, delta coded, lengths in frames here.
    const xmp_instrument& tone = mod.xxi[0];
    EXPECT_EQ(tone.sub[0].xpo, -7);
    EXPECT_EQ(tone.sub[0].fin, -33);
    EXPECT_EQ(tone.sub[0].vol, 40);
    EXPECT_EQ(tone.rls, 0x300 * 2);  // libxmp keeps the fadeout doubled
    EXPECT_EQ(tone.aei.npt, 3);
    EXPECT_EQ(tone.aei.sus, 2);
    // The sustain flag is set because point 2 was marked as sustain; there is no loop flag, since
    // the volume envelope has none.
    EXPECT_EQ(tone.aei.flg, XMP_ENVELOPE_ON | XMP_ENVELOPE_SUS);
    // The panning envelope loops between its second and last points and has no sustain.
    EXPECT_EQ(tone.pei.npt, 4);
    EXPECT_EQ(tone.pei.flg, XMP_ENVELOPE_ON | XMP_ENVELOPE_LOOP);
    EXPECT_EQ(tone.pei.lps, 1);
    EXPECT_EQ(tone.pei.lpe, 3);
    EXPECT_EQ(tone.pei.data[2], 20);  // tick, value pairs
    EXPECT_EQ(tone.pei.data[3], 8);
    EXPECT_EQ(mod.xxi[1].pei.flg & XMP_ENVELOPE_ON, 0);
    const xmp_sample& sample = mod.xxs[tone.sub[0].sid];
    ASSERT_EQ(sample.len, 8);
    EXPECT_EQ(sample.lps, 2);
    // lpe is loop_start + loop_length, here 2 + 6 = 8, one past the last looped frame.
    EXPECT_EQ(sample.lpe, 8);
    EXPECT_TRUE(sample.flg & XMP_SAMPLE_LOOP);
    const auto* data = reinterpret_cast<const std::int16_t*>(sample.data);
    const std::vector<std::int16_t> decoded(data, data + 8);
    // libxmp holds the decoded 16-bit frames, so equality shows the delta coding reverses exactly.
    EXPECT_EQ(decoded, small_song().instruments[0].sample.frames);
    EXPECT_FALSE(mod.xxs[mod.xxi[1].sub[0].sid].flg & XMP_SAMPLE_LOOP);
    unload(loaded);
}

TEST(XmFile, HeaderFieldsSitWhereReadersSeekThem) {
    const std::vector<std::uint8_t> bytes = compose::encode_xm(small_song());
    const auto u16 = [&](std::size_t at) { return bytes[at] | bytes[at + 1] << 8; };
    const auto u32 = [&](std::size_t at) { return static_cast<std::uint32_t>(u16(at) | u16(at + 2) << 16); };
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 17), "Extended Module: ");
    // The 20-byte module name occupies bytes 17 to 36, so the 0x1A marker sits at byte 37.
    EXPECT_EQ(bytes[37], 0x1A);
    EXPECT_EQ(u16(58), 0x0104);
    // The header size counts from byte 60, so the header ends at 60 + 276 = 336.
    EXPECT_EQ(u32(60), 276u);
    EXPECT_EQ(u16(74), 1);  // linear frequency table
    // Pattern 0 starts right after the order table; each pattern's sizes chain to the next.
    std::size_t at = 336;
    for (int rows : {64, 32}) {
        // Each pattern header holds its own length 9, a packing byte at +4, the row count at +5
        // and the packed data size at +7. The next pattern begins after those 9 bytes plus the
        // data.
        EXPECT_EQ(u32(at), 9u);
        EXPECT_EQ(u16(at + 5), rows);
        at += 9 + u16(at + 7);
    }
    EXPECT_EQ(u32(at), 263u);  // the first instrument header follows the last pattern
    // Offset 29 of the instrument header gives its sample header size, 40.
    EXPECT_EQ(u32(at + 29), 40u);
}

struct BrokenCase {
    const char* what;
    std::function<void(Song&)> damage;
};

void PrintTo(const BrokenCase& c, std::ostream* out) { *out << c.what; }

class XmFileRefuses : public testing::TestWithParam<BrokenCase> {};

// Each case damages a fresh copy of small_song, and encode_xm must throw rather than return bytes.
TEST_P(XmFileRefuses, SongsThatWouldWriteABrokenFile) {
    Song song = small_song();
    GetParam().damage(song);
    EXPECT_THROW(compose::encode_xm(song), std::invalid_argument);
}

// Restart 3 equals the order count, one past the last order. Order 2 names a missing pattern, and
// instrument 3 exceeds the two defined.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmFileRefuses,
    testing::Values(
        BrokenCase{"restart_past_end", [](Song& s) { s.restart = 3; }},
        BrokenCase{"odd_channels", [](Song& s) { s.channels = 3; }},
        BrokenCase{"bpm_too_low", [](Song& s) { s.bpm = 31; }},
        BrokenCase{"speed_too_high", [](Song& s) { s.speed = 32; }},
        BrokenCase{"order_without_pattern", [](Song& s) { s.orders.push_back(2); }},
        BrokenCase{"no_orders", [](Song& s) { s.orders.clear(); }},
        BrokenCase{"cell_names_missing_instrument",
                   [](Song& s) { compose::cell_at(s.patterns[0], 0, 0).instrument = 3; }},
        BrokenCase{"key_off_with_instrument", [](Song& s) { compose::cell_at(s.patterns[0], 5, 1).instrument = 1; }},
        BrokenCase{"loop_past_sample", [](Song& s) { s.instruments[0].sample.loop_length = 7; }},
        BrokenCase{"envelope_not_from_zero", [](Song& s) { s.instruments[0].volume_envelope.points[0].tick = 1; }},
        BrokenCase{"thirteen_envelope_points",
                   [](Song& s) {
                       // Ticks keep rising by one, so the only fault is the count of 13 points.
                       auto& points = s.instruments[0].volume_envelope.points;
                       while (points.size() < 13)
                           points.push_back({static_cast<std::uint16_t>(points.back().tick + 1), 10});
                   }},
        BrokenCase{"envelope_loop_without_end", [](Song& s) { s.instruments[0].panning_envelope.loop_end = -1; }},
        BrokenCase{"envelope_loop_reversed",
                   [](Song& s) {
                       // Looping from point 3 back to point 1 puts the start after the end.
                       s.instruments[0].panning_envelope.loop_start = 3;
                       s.instruments[0].panning_envelope.loop_end = 1;
                   }},
        BrokenCase{"panning_envelope_value_over_64",
                   [](Song& s) { s.instruments[0].panning_envelope.points[1].value = 65; }},
        BrokenCase{"empty_sample", [](Song& s) { s.instruments[1].sample.frames.clear(); }},
        BrokenCase{"pattern_short_of_cells", [](Song& s) { s.patterns[1].cells.pop_back(); }}),
    [](const testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.what); });

}  // namespace
