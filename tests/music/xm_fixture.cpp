// tests/music/xm_fixture.cpp: the XM writer (FastTracker 2, version 1.04).
#include "tests/music/xm_fixture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace xm_fixture {
namespace {

void put_u8(std::vector<std::uint8_t>& out, unsigned v) { out.push_back(static_cast<std::uint8_t>(v)); }
void put_u16(std::vector<std::uint8_t>& out, unsigned v) {
    put_u8(out, v & 0xFF);
    put_u8(out, (v >> 8) & 0xFF);
}
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put_u16(out, v & 0xFFFF);
    put_u16(out, v >> 16);
}
void put_text(std::vector<std::uint8_t>& out, const std::string& text, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) put_u8(out, i < text.size() ? static_cast<unsigned char>(text[i]) : ' ');
}

void put_header(std::vector<std::uint8_t>& out, const song& s) {
    put_text(out, "Extended Module: ", 17);
    put_text(out, "player fixture", 20);
    put_u8(out, 0x1A);
    put_text(out, "fixture writer", 20);
    put_u16(out, 0x0104);
    put_u32(out, 276);
    put_u16(out, static_cast<unsigned>(s.orders.size()));
    put_u16(out, static_cast<unsigned>(s.restart));
    put_u16(out, static_cast<unsigned>(s.channels));
    put_u16(out, static_cast<unsigned>(s.patterns.size()));
    put_u16(out, static_cast<unsigned>(s.instruments.size()));
    put_u16(out, 1);  // linear frequency table
    put_u16(out, static_cast<unsigned>(s.speed));
    put_u16(out, static_cast<unsigned>(s.bpm));
    for (std::size_t i = 0; i < 256; ++i) put_u8(out, i < s.orders.size() ? s.orders[i] : 0);
}

// Every cell in the packed form: a flag byte, then the fields that are set.
void put_pattern(std::vector<std::uint8_t>& out, const pattern& p) {
    std::vector<std::uint8_t> data;
    for (const cell& c : p.cells) {
        const std::uint8_t fields[5] = {c.note, c.instrument, c.volume, c.effect, c.param};
        std::uint8_t flags = 0x80;
        for (int i = 0; i < 5; ++i)
            if (fields[i] != 0) flags |= static_cast<std::uint8_t>(1 << i);
        data.push_back(flags);
        for (int i = 0; i < 5; ++i)
            if (fields[i] != 0) data.push_back(fields[i]);
    }
    put_u32(out, 9);
    put_u8(out, 0);
    put_u16(out, static_cast<unsigned>(p.rows));
    put_u16(out, static_cast<unsigned>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

void put_instrument(std::vector<std::uint8_t>& out, const instrument& ins) {
    const std::size_t start = out.size();
    put_u32(out, 263);
    put_text(out, "fixture instrument", 22);
    put_u8(out, 0);
    put_u16(out, 1);   // one sample
    put_u32(out, 40);  // sample header size
    out.resize(start + 263, 0);  // keymap all to sample 0, no envelopes, no vibrato, no fadeout

    const int width = ins.sixteen_bit ? 2 : 1;
    const auto frames = static_cast<std::uint32_t>(ins.sample.size());
    put_u32(out, frames * width);
    put_u32(out, static_cast<std::uint32_t>(ins.loop_start * width));
    put_u32(out, static_cast<std::uint32_t>(ins.loop_length * width));
    put_u8(out, ins.volume);
    put_u8(out, 0);  // finetune
    put_u8(out, (ins.loop_length > 0 ? 1 : 0) | (ins.sixteen_bit ? 0x10 : 0));
    put_u8(out, 128);
    put_u8(out, static_cast<std::uint8_t>(ins.relative_note));
    put_u8(out, 0);
    put_text(out, "fixture sample", 22);

    int previous = 0;  // stored as differences
    for (std::int16_t v : ins.sample) {
        const int delta = v - previous;
        previous = v;
        if (ins.sixteen_bit) put_u16(out, static_cast<unsigned>(delta) & 0xFFFF);
        else put_u8(out, static_cast<unsigned>(delta) & 0xFF);
    }
}

}  // namespace

pattern empty_pattern(int rows, int channels) {
    pattern p;
    p.rows = rows;
    p.channels = channels;
    p.cells.assign(static_cast<std::size_t>(rows * channels), cell{});
    return p;
}

instrument square_instrument() {
    instrument ins;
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
                if ((r + c) % 2 == 0) {
                    cl.note = static_cast<std::uint8_t>(37 + (r * 5 + c * 7 + p * 3) % 36);
                    cl.instrument = static_cast<std::uint8_t>(1 + (c + p) % 4);
                }
                cl.effect = effects[(r + c) % 4][0];
                cl.param = effects[(r + c) % 4][1];
            }
        s.patterns.push_back(pat);
        s.orders.push_back(static_cast<std::uint8_t>(p));
    }
    return s;
}

std::vector<std::uint8_t> bytes(const song& s) {
    std::vector<std::uint8_t> out;
    put_header(out, s);
    for (const pattern& p : s.patterns) put_pattern(out, p);
    for (const instrument& ins : s.instruments) put_instrument(out, ins);
    return out;
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& data) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) throw std::runtime_error("cannot write " + path);
    const bool written = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    if (std::fclose(f) != 0 || !written) throw std::runtime_error("cannot write " + path);
}

temp_dir::temp_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "music-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
    dir_ = pattern;
}

temp_dir::~temp_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

}  // namespace xm_fixture
