// xm_file.cpp: writes a Song as an XM 1.04 file (header, packed patterns, instruments).
#include "tools/compose/xm_file.h"

#include <algorithm>
#include <stdexcept>

namespace compose {
namespace {

// The header-size field counts from offset 60, where it starts: 4 bytes for itself, eight 16-bit
// fields (16 bytes) and the 256-byte order table, so 4 + 16 + 256 = 276. The bytes before it are
// 17 + 20 + 1 + 20 + 2 = 60.
constexpr std::uint32_t module_header_size = 276;  // from offset 60 to the end of the orders
constexpr std::uint32_t pattern_header_size = 9;
// 4 size + 22 name + 1 type + 2 count + 4 sample-header size + 96 keymap + 2 × 48 envelope points
// + 2 point counts + 6 indices + 2 flags + 4 vibrato + 2 fadeout + 22 reserved = 263;
// put_instrument checks this sum after writing.
constexpr std::uint32_t instrument_header_size = 263;  // with keymap, envelopes and reserved bytes
// 3 × 4 lengths + 6 single bytes + 22 name = 40.
constexpr std::uint32_t sample_header_size = 40;
// Each point takes 4 bytes, so every envelope fills 48 bytes whether it uses its points or not.
constexpr int max_envelope_points = 12;

// Keeps only the low byte; the wider writers below call this to emit little-endian values.
void put_u8(std::vector<std::uint8_t>& out, unsigned value) { out.push_back(static_cast<std::uint8_t>(value & 0xFF)); }

// Low byte first, so 0x0104 becomes the bytes 04 01.
void put_u16(std::vector<std::uint8_t>& out, unsigned value) {
    put_u8(out, value);
    put_u8(out, value >> 8);
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put_u16(out, value & 0xFFFF);
    put_u16(out, value >> 16);
}

// Fixed-width text field, padded with spaces as FastTracker did.
void put_text(std::vector<std::uint8_t>& out, const std::string& text, std::size_t width) {
    // Shorter text is padded to `width` and longer text is cut at `width`, so the field length
    // never varies.
    for (std::size_t i = 0; i < width; ++i) put_u8(out, i < text.size() ? text[i] : ' ');
}

void put_zeros(std::vector<std::uint8_t>& out, std::size_t count) { out.insert(out.end(), count, 0); }

// A failure throws std::invalid_argument; encode_xm builds into a local vector, so a throw returns
// no partial file.
void check(bool condition, const char* what) {
    if (!condition) throw std::invalid_argument(what);
}

// All song-level limits are checked before any byte is written; channels must also be even.
void put_module_header(std::vector<std::uint8_t>& out, const Song& song) {
    check(!song.orders.empty() && song.orders.size() <= 256, "song length must be 1..256");
    check(song.restart >= 0 && song.restart < static_cast<int>(song.orders.size()), "restart outside the song");
    check(song.channels >= 2 && song.channels <= 32 && song.channels % 2 == 0, "channels must be even, 2..32");
    check(song.speed >= 1 && song.speed <= 31, "speed must be 1..31");
    check(song.bpm >= 32 && song.bpm <= 255, "bpm must be 32..255");
    check(song.patterns.size() <= 256, "at most 256 patterns");
    check(!song.instruments.empty() && song.instruments.size() <= 128, "instruments must be 1..128");
    for (std::uint8_t order : song.orders) check(order < song.patterns.size(), "order names a missing pattern");

    // This text, the name, 0x1A, the tracker name and the version take the 60 bytes that come
    // before the size field.
    put_text(out, "Extended Module: ", 17);
    put_text(out, song.name, 20);
    put_u8(out, 0x1A);
    put_text(out, song.tracker, 20);
    put_u16(out, 0x0104);
    put_u32(out, module_header_size);
    put_u16(out, static_cast<unsigned>(song.orders.size()));
    put_u16(out, static_cast<unsigned>(song.restart));
    put_u16(out, static_cast<unsigned>(song.channels));
    put_u16(out, static_cast<unsigned>(song.patterns.size()));
    put_u16(out, static_cast<unsigned>(song.instruments.size()));
    put_u16(out, 1);  // linear frequency table
    put_u16(out, static_cast<unsigned>(song.speed));
    put_u16(out, static_cast<unsigned>(song.bpm));
    // Entries past the song length are written as 0 to fill the fixed 256-byte table.
    for (int i = 0; i < 256; ++i) put_u8(out, i < static_cast<int>(song.orders.size()) ? song.orders[i] : 0);
}

// Every cell in the packed form: a flag byte, then only the fields that are not 0.
void put_packed_cell(std::vector<std::uint8_t>& out, const Cell& cell) {
    // Note 0 means no note, and nothing above key_off is accepted.
    check(cell.note <= key_off, "note out of range");
    check(!(cell.note == key_off && cell.instrument != 0), "key off must not carry an instrument");
    // Bit 0x80 marks the cell as packed. An empty cell shrinks to the single byte 0x80; a cell
    // with only a note and an instrument gets flags 0x83 and then those two bytes. Fields left out
    // read back as 0.
    std::uint8_t flags = 0x80;
    if (cell.note) flags |= 0x01;
    if (cell.instrument) flags |= 0x02;
    if (cell.volume) flags |= 0x04;
    if (cell.effect) flags |= 0x08;
    if (cell.param) flags |= 0x10;
    put_u8(out, flags);
    if (cell.note) put_u8(out, cell.note);
    if (cell.instrument) put_u8(out, cell.instrument);
    if (cell.volume) put_u8(out, cell.volume);
    if (cell.effect) put_u8(out, cell.effect);
    if (cell.param) put_u8(out, cell.param);
}

// Cells are packed into a separate buffer first because the pattern header must hold the packed
// byte count, a 16-bit field, before the data.
void put_pattern(std::vector<std::uint8_t>& out, const Pattern& pattern, const Song& song) {
    check(pattern.rows >= 1 && pattern.rows <= 256, "pattern rows must be 1..256");
    check(pattern.channels == song.channels, "pattern channel count differs from the song's");
    check(pattern.cells.size() == static_cast<std::size_t>(pattern.rows * pattern.channels),
          "pattern cell count differs from rows x channels");
    std::vector<std::uint8_t> packed;
    for (const Cell& cell : pattern.cells) {
        // Instrument numbers start at 1 and 0 means none, so the highest valid number equals the
        // instrument count.
        check(cell.instrument <= song.instruments.size(), "cell names a missing instrument");
        put_packed_cell(packed, cell);
    }
    check(packed.size() <= 0xFFFF, "pattern data over 64 KiB");
    put_u32(out, pattern_header_size);
    put_u8(out, 0);  // packing type
    put_u16(out, static_cast<unsigned>(pattern.rows));
    put_u16(out, static_cast<unsigned>(packed.size()));
    out.insert(out.end(), packed.begin(), packed.end());
}

// Unused slots are written as zero points.
void put_envelope_points(std::vector<std::uint8_t>& out, const Envelope& envelope) {
    for (int i = 0; i < max_envelope_points; ++i) {
        if (i < static_cast<int>(envelope.points.size())) {
            put_u16(out, envelope.points[i].tick);
            put_u16(out, envelope.points[i].value);
        } else {
            put_u32(out, 0);
        }
    }
}

// A negative sustain, loop_start or loop_end means the feature is off; only a non-negative index
// has to name an existing point. For an empty envelope, all three must therefore be negative.
void check_envelope(const Envelope& envelope) {
    check(envelope.points.size() <= max_envelope_points, "at most 12 envelope points");
    const int count = static_cast<int>(envelope.points.size());
    check(envelope.sustain < count, "sustain point missing");
    check(envelope.loop_start < count && envelope.loop_end < count && envelope.loop_start <= envelope.loop_end,
          "envelope loop points missing or reversed");
    check((envelope.loop_start < 0) == (envelope.loop_end < 0), "an envelope loop needs both ends");
    for (std::size_t i = 0; i < envelope.points.size(); ++i) {
        check(envelope.points[i].value <= 64, "envelope value must be 0..64");
        // Ticks must be strictly increasing, for example 0, 16, 36, 60.
        check(i == 0 ? envelope.points[i].tick == 0 : envelope.points[i].tick > envelope.points[i - 1].tick,
              "envelope ticks must start at 0 and rise");
    }
}

// Bit 1 turns the envelope on, bit 2 adds sustain and bit 4 adds the loop. An envelope with a
// sustain point and no loop gets 3; an empty one gets 0 and is off.
unsigned envelope_flags(const Envelope& envelope) {
    if (envelope.points.empty()) return 0;
    return 1u | (envelope.sustain >= 0 ? 2u : 0u) | (envelope.loop_start >= 0 ? 4u : 0u);
}

// An index that is turned off is written as 0. The flags from envelope_flags tell the player to
// ignore it.
unsigned point_index(int index) { return index < 0 ? 0 : static_cast<unsigned>(index); }

void put_instrument(std::vector<std::uint8_t>& out, const Instrument& instrument) {
    const Sample& sample = instrument.sample;
    const Envelope& volume = instrument.volume_envelope;
    const Envelope& panning = instrument.panning_envelope;
    check(!sample.frames.empty(), "an instrument needs sample data");
    check(sample.loop_start + sample.loop_length <= sample.frames.size(), "loop runs past the sample");
    check(sample.volume <= 64, "sample volume must be 0..64");
    check_envelope(volume);
    check_envelope(panning);

    // The start offset is kept so the written length can be compared with instrument_header_size.
    const std::size_t start = out.size();
    put_u32(out, instrument_header_size);
    put_text(out, instrument.name, 22);
    put_u8(out, 0);   // type
    put_u16(out, 1);  // one sample
    put_u32(out, sample_header_size);
    // A keymap of all zeros sends every one of the 96 notes to sample 0, the only sample.
    put_zeros(out, 96);  // every note plays sample 0
    put_envelope_points(out, volume);
    put_envelope_points(out, panning);
    put_u8(out, static_cast<unsigned>(volume.points.size()));
    put_u8(out, static_cast<unsigned>(panning.points.size()));
    put_u8(out, point_index(volume.sustain));
    put_u8(out, point_index(volume.loop_start));
    put_u8(out, point_index(volume.loop_end));
    put_u8(out, point_index(panning.sustain));
    put_u8(out, point_index(panning.loop_start));
    put_u8(out, point_index(panning.loop_end));
    put_u8(out, envelope_flags(volume));
    put_u8(out, envelope_flags(panning));
    put_u8(out, instrument.vibrato_type);
    put_u8(out, instrument.vibrato_sweep);
    put_u8(out, instrument.vibrato_depth);
    put_u8(out, instrument.vibrato_rate);
    put_u16(out, instrument.fadeout);
    put_zeros(out, 22);
    check(out.size() - start == instrument_header_size, "instrument header size mismatch");

    // A loop_length of 0 means no loop. All three lengths are doubled because 16-bit frames take 2
    // bytes each.
    const bool looped = sample.loop_length > 0;
    put_u32(out, static_cast<std::uint32_t>(sample.frames.size() * 2));  // 16-bit: lengths in bytes
    put_u32(out, looped ? sample.loop_start * 2 : 0);
    put_u32(out, sample.loop_length * 2);
    put_u8(out, sample.volume);
    // The signed finetune and relative note are written as their two's-complement bytes.
    put_u8(out, static_cast<std::uint8_t>(sample.finetune));
    put_u8(out, 0x10 | (looped ? 1 : 0));  // 16-bit, forward loop
    put_u8(out, sample.panning);
    put_u8(out, static_cast<std::uint8_t>(sample.relative_note));
    put_u8(out, 0);  // reserved (0xAD would mean ADPCM)
    put_text(out, sample.name, 22);

    // Each frame is stored as its difference from the previous frame, wrapping at 16 bits: frames
    // 100, 90 give 100, then 0xFFF6 (−10).
    std::int16_t previous = 0;  // delta coding, modulo 2^16
    for (std::int16_t frame : sample.frames) {
        put_u16(out, static_cast<std::uint16_t>(frame - previous));
        previous = frame;
    }
}

}  // namespace

// Cells are stored row by row, each row with one default-constructed cell per channel.
Pattern make_pattern(int channels, int rows) {
    Pattern pattern;
    pattern.rows = rows;
    pattern.channels = channels;
    pattern.cells.resize(static_cast<std::size_t>(rows * channels));
    return pattern;
}

// Out-of-range coordinates throw instead of indexing. Row 2, channel 3 in an 8-channel pattern is
// cell 2 × 8 + 3 = 19.
Cell& cell_at(Pattern& pattern, int row, int channel) {
    check(row >= 0 && row < pattern.rows && channel >= 0 && channel < pattern.channels, "cell outside the pattern");
    return pattern.cells[static_cast<std::size_t>(row * pattern.channels + channel)];
}

const Cell& cell_at(const Pattern& pattern, int row, int channel) {
    // The non-const overload only reads the pattern and hands back a reference, so casting const
    // away here changes nothing.
    return cell_at(const_cast<Pattern&>(pattern), row, channel);
}

// The file is written as the header, then each pattern in turn, then each instrument, because the
// header's counts fix how the player reads what follows.
std::vector<std::uint8_t> encode_xm(const Song& song) {
    std::vector<std::uint8_t> out;
    put_module_header(out, song);
    check(out.size() == 60 + module_header_size, "module header size mismatch");
    for (const Pattern& pattern : song.patterns) put_pattern(out, pattern, song);
    for (const Instrument& instrument : song.instruments) put_instrument(out, instrument);
    return out;
}

}  // namespace compose
