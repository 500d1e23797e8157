// render_helpers.cpp: libxmp rendering and the few measurements the composer's tests make.
#include "tests/tools/render_helpers.h"

#include <xmp.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <iterator>
#include <numbers>

namespace compose_test {

Render render_module(const std::vector<std::uint8_t>& file, double max_seconds) {
    Render render;
    xmp_context context = xmp_create_context();
    render.load_result =
        xmp_load_module_from_memory(context, const_cast<std::uint8_t*>(file.data()), static_cast<long>(file.size()));
    if (render.load_result != 0) {
        xmp_free_context(context);
        return render;
    }
    xmp_start_player(context, render_rate, 0);
    const auto max_values = static_cast<std::size_t>(max_seconds * render_rate) * 2;
    xmp_frame_info info{};
    while (render.stereo.size() < max_values && xmp_play_frame(context) == 0) {
        xmp_get_frame_info(context, &info);
        if (info.loop_count > 0) break;
        render.ticks.push_back(Tick{info.pos, info.row, render.stereo.size() / 2});
        const auto* samples = static_cast<const std::int16_t*>(info.buffer);
        render.stereo.insert(render.stereo.end(), samples, samples + info.buffer_size / 2);
    }
    xmp_end_player(context);
    xmp_release_module(context);
    xmp_free_context(context);
    return render;
}

std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<double> mono_slice(const Render& render, std::size_t first, std::size_t count) {
    std::vector<double> mono;
    for (std::size_t i = first; i < first + count && 2 * i + 1 < render.stereo.size(); ++i)
        mono.push_back((render.stereo[2 * i] + render.stereo[2 * i + 1]) / 65536.0);
    return mono;
}

double rms_dbfs(const std::vector<double>& mono) {
    double sum = 0.0;
    for (double x : mono) sum += x * x;
    return 10.0 * std::log10(sum / static_cast<double>(mono.size()) + 1e-20);
}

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

}  // namespace compose_test
