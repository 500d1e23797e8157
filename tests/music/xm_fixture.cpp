// tests/music/xm_fixture.cpp: small modules for the player's tests, written
// by the composer's XM encoder.
#include "tests/music/xm_fixture.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "tools/compose/xm_file.h"

namespace xm_fixture {
namespace {

// The fixture's song in the composer's terms: one XM writer for the project.
// 8-bit samples are widened to 16 bits, which sound the same.
compose::Song to_compose(const song& s) {
    compose::Song out;
    out.name = "player fixture";
    out.tracker = "fixture writer";
    out.channels = s.channels;
    out.speed = s.speed;
    out.bpm = s.bpm;
    out.restart = s.restart;
    out.orders = s.orders;
    for (const pattern& p : s.patterns) {
        compose::Pattern cp = compose::make_pattern(p.channels, p.rows);
        // Cells are copied by shared index, so p.cells must hold rows x channels cells in the same
        // row-by-row order as the pattern make_pattern builds.
        for (std::size_t i = 0; i < p.cells.size(); ++i) {
            const cell& c = p.cells[i];
            cp.cells[i] = {c.note, c.instrument, c.volume, c.effect, c.param};
        }
        out.patterns.push_back(std::move(cp));
    }
    for (const instrument& ins : s.instruments) {
        compose::Instrument ci;
        ci.name = "fixture instrument";
        ci.sample.name = "fixture sample";
        for (std::int16_t v : ins.sample)
            ci.sample.frames.push_back(ins.sixteen_bit ? v : static_cast<std::int16_t>(v * 256));
        ci.sample.loop_start = static_cast<std::uint32_t>(ins.loop_start);
        ci.sample.loop_length = static_cast<std::uint32_t>(ins.loop_length);
        ci.sample.volume = ins.volume;
        ci.sample.relative_note = ins.relative_note;
        out.instruments.push_back(std::move(ci));
    }
    return out;
}

}  // namespace

pattern empty_pattern(int rows, int channels) {
    pattern p;
    p.rows = rows;
    p.channels = channels;
    // Every cell starts as note 0 with no instrument or effect; rows times channels is computed in
    // int before widening.
    p.cells.assign(static_cast<std::size_t>(rows * channels), cell{});
    return p;
}

instrument square_instrument() {
    instrument ins;
    // Sixteen frames at 60 and sixteen at -60 make one 32-frame period, which loop_length 32
    // repeats from frame 0.
    for (int i = 0; i < 32; ++i) ins.sample.push_back(i < 16 ? 60 : -60);
    ins.loop_length = 32;
    return ins;
}

song busy_song(int channels, int pattern_count, int rows) {
    song s;
    s.channels = channels;
    s.speed = 6;
    s.bpm = 125;
    for (int k = 0; k < 4; ++k) {  // 16-bit tones with a harmonic, several thousand frames each
        instrument ins;
        ins.sixteen_bit = true;
        // The four tones are 6000, 10000, 14000 and 18000 frames long, with periods of 40, 48, 56
        // and 64 frames. Each loops its second half.
        const int length = 6000 + 4000 * k;
        for (int i = 0; i < length; ++i) {
            const double phase = 2.0 * M_PI * i / (40.0 + 8 * k);
            ins.sample.push_back(static_cast<std::int16_t>(9000 * std::sin(phase) + 3000 * std::sin(3 * phase)));
        }
        ins.loop_start = length / 2;
        ins.loop_length = length / 2;
        s.instruments.push_back(ins);
    }
    const std::uint8_t effects[4][2] = {{4, 0x46}, {10, 0x02}, {0, 0x37}, {8, 0x40}};  // vibrato, slide, arpeggio, pan
    for (int p = 0; p < pattern_count; ++p) {
        pattern pat = empty_pattern(rows, channels);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < channels; ++c) {
                cell& cl = pat.at(r, c);
                // Notes fall on a checkerboard where r + c is even and run from 37 to 72. For
                // example, at r=2, c=0, p=1 the note is 37 + 13 = 50 and the instrument is 2.
                if ((r + c) % 2 == 0) {
                    cl.note = static_cast<std::uint8_t>(37 + (r * 5 + c * 7 + p * 3) % 36);
                    cl.instrument = static_cast<std::uint8_t>(1 + (c + p) % 4);
                }
                // Every cell gets an effect, even one without a note, chosen by (r + c) % 4; row 1
                // of channel 0 gets effect 10 with param 0x02.
                cl.effect = effects[(r + c) % 4][0];
                cl.param = effects[(r + c) % 4][1];
            }
        s.patterns.push_back(pat);
        s.orders.push_back(static_cast<std::uint8_t>(p));
    }
    return s;
}

std::vector<std::uint8_t> bytes(const song& s) { return compose::encode_xm(to_compose(s)); }

void write_file(const std::string& path, const std::vector<std::uint8_t>& data) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) throw std::runtime_error("cannot write " + path);
    // An empty vector's data() may be null, which fwrite must not be given.
    const bool written = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // The file is closed even after a short write, and either failure throws the same message.
    if (std::fclose(f) != 0 || !written) throw std::runtime_error("cannot write " + path);
}

song blips_song() {
    song s;
    s.speed = 2;
    s.bpm = 100;
    // Pattern 0 plays twice, which at 50 ms a row makes 128 rows, or 6.4 s.
    s.orders = {0, 0};
    s.patterns = {empty_pattern(64, 2)};
    for (int r = 0; r < 64; r += 4) {
        // The note cycles every three blips as 49, 54, 59, 49 for r = 0, 4, 8, 12, because r / 4 %
        // 3 * 5 groups as ((r / 4) % 3) * 5.
        s.patterns[0].at(r, 0) = {static_cast<std::uint8_t>(49 + r / 4 % 3 * 5), 1, 0, 0, 0};
        s.patterns[0].at(r + 1, 0) = {97, 0, 0, 0, 0};  // key off: silence at once
    }
    s.instruments = {square_instrument()};
    return s;
}

}  // namespace xm_fixture
