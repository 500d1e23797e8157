// render_helpers.cpp: libxmp rendering and the few measurements the composer's tests make.
#include "tests/tools/render_helpers.h"

#include <cmath>
#include <complex>
#include <fstream>
#include <iterator>
#include <numbers>
#include <utility>

namespace compose_test {

// Seconds become a frame cap at 44100 Hz; for example, 1.3 s gives 57330 frames.
Render render_module(const std::vector<std::uint8_t>& file, double max_seconds) {
    const auto frames = static_cast<std::size_t>(max_seconds * render_rate);
    return test_support::render_module(file, render_rate, {.max_frames = frames});
}

// Reads the whole file as bytes; a file that cannot be opened reads as empty.
std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<double> mono_slice(const Render& render, std::size_t first, std::size_t count) {
    std::vector<double> mono;
    // The loop stops at the end of the render, so the result may be shorter than count. Left plus
    // right divided by 65536 is their mean over 32768, so full scale maps to 1.
    for (std::size_t i = first; i < first + count && 2 * i + 1 < render.stereo.size(); ++i)
        mono.push_back((render.stereo[2 * i] + render.stereo[2 * i + 1]) / 65536.0);
    return mono;
}

double rms_dbfs(const std::vector<double>& mono) {
    double sum = 0.0;
    for (double x : mono) sum += x * x;
    // This is the mean square in decibels. The 1e-20 keeps silence at -200 dB instead of minus
    // infinity, and a full-scale sine reads about -3 dB.
    return 10.0 * std::log10(sum / static_cast<double>(mono.size()) + 1e-20);
}

// Computes one DFT bin at any frequency: a Hann-windowed sum against a phasor that turns
// 2π·hz/44100 per frame.
double magnitude_at(const std::vector<double>& mono, double hz) {
    const double n = static_cast<double>(mono.size());
    const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi * hz / render_rate);
    std::complex<double> turn = 1.0, sum = 0.0;
    for (std::size_t i = 0; i < mono.size(); ++i) {
        const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / n);
        sum += window * mono[i] * turn;
        turn *= step;
        if (i % 4096 == 0) turn /= std::abs(turn);  // keep the rotation on the unit circle
    }
    return std::abs(sum);
}

// Scans coarsely in 2-cent steps, then in 0.1-cent steps within 2 cents of the coarse winner. A
// one-octave range costs about 600 + 41 evaluations, each over the whole slice.
double spectral_peak_hz(const std::vector<double>& mono, double low_hz, double high_hz) {
    double best_hz = low_hz, best = -1.0;
    const double coarse = std::exp2(2.0 / 1200.0);  // 2 cents
    for (double hz = low_hz; hz <= high_hz; hz *= coarse) {
        const double m = magnitude_at(mono, hz);
        if (m > best) best = m, best_hz = hz;
    }
    const double centre = best_hz;
    for (double cents = -2.0; cents <= 2.0; cents += 0.1) {
        const double hz = centre * std::exp2(cents / 1200.0);
        const double m = magnitude_at(mono, hz);
        if (m > best) best = m, best_hz = hz;
    }
    return best_hz;
}

namespace {

// In-place radix-2 FFT; the size must be a power of two.
void fft(std::vector<std::complex<double>>& x) {
    // Reorders the input by bit reversal first, then applies butterflies of doubling length.
    const std::size_t n = x.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(length));
        for (std::size_t start = 0; start < n; start += length) {
            std::complex<double> turn = 1.0;
            for (std::size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> a = x[start + k], b = x[start + k + length / 2] * turn;
                x[start + k] = a + b;
                x[start + k + length / 2] = a - b;
                turn *= step;
            }
        }
    }
}

}  // namespace

std::vector<double> octave_levels_db(const std::vector<double>& mono, double lowest_hz, int octaves) {
    constexpr std::size_t size = 8192;
    std::vector<double> power(static_cast<std::size_t>(octaves), 0.0);
    std::vector<std::complex<double>> frame(size);
    // Frames do not overlap, and a tail shorter than 8192 is dropped, so a slice under 8192 frames
    // leaves every band at -300 dB.
    for (std::size_t start = 0; start + size <= mono.size(); start += size) {
        for (std::size_t i = 0; i < size; ++i) {
            const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / size);
            frame[i] = window * mono[start + i];
        }
        fft(frame);
        // Bins are about 5.38 Hz apart, and bin 0 is skipped. For example, with lowest_hz 20, a
        // 100 Hz bin gives log2(5) ≈ 2.32, so it lands in band 2 (80 to 160 Hz), while bins below
        // 20 Hz fall out.
        for (std::size_t bin = 1; bin < size / 2; ++bin) {
            const double hz = static_cast<double>(bin) * render_rate / size;
            const int band = static_cast<int>(std::floor(std::log2(hz / lowest_hz)));
            if (band >= 0 && band < octaves) power[static_cast<std::size_t>(band)] += std::norm(frame[bin]);
        }
    }
    std::vector<double> db;
    // The 1e-30 keeps an empty band finite instead of taking the log of zero.
    for (double p : power) db.push_back(10.0 * std::log10(p + 1e-30));
    return db;
}

}  // namespace compose_test
