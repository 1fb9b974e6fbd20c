// tests/shell/dsp/SignalTools.h: analytic test signals and their measurement: sines and a
// least-squares fit of amplitude and phase at a known frequency.
#pragma once
#include <cmath>
#include <numbers>
#include <vector>

namespace dsptest {

inline std::vector<float> Sine(int n, double f, double fs, double amplitude = 0.5, double phase = 0.0) {
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * f * i / fs + phase));
    return v;
}

/// SineFit: y[first .. last) ~ a cos(w i) + b sin(w i) + c; the fitted amplitude and the
/// residual power relative to the fitted sine.
struct SineFit {
    double amplitude = 0.0;
    double snrDb = 0.0;
};

template <typename T>
SineFit FitSine(const std::vector<T>& y, size_t first, size_t last, double f, double fs) {
    const double w = 2 * std::numbers::pi * f / fs;
    // Normal equations of the three unknowns.
    double m[3][3] = {}, r[3] = {};
    for (size_t i = first; i < last; ++i) {
        const double basis[3] = {std::cos(w * static_cast<double>(i)), std::sin(w * static_cast<double>(i)), 1.0};
        for (int j = 0; j < 3; ++j) {
            r[j] += basis[j] * static_cast<double>(y[i]);
            for (int k = 0; k < 3; ++k) m[j][k] += basis[j] * basis[k];
        }
    }
    // Gaussian elimination with partial pivoting.
    int p[3] = {0, 1, 2};
    for (int col = 0; col < 3; ++col) {
        int best = col;
        for (int row = col + 1; row < 3; ++row)
            if (std::fabs(m[p[row]][col]) > std::fabs(m[p[best]][col])) best = row;
        std::swap(p[col], p[best]);
        for (int row = col + 1; row < 3; ++row) {
            const double q = m[p[row]][col] / m[p[col]][col];
            for (int k = col; k < 3; ++k) m[p[row]][k] -= q * m[p[col]][k];
            r[p[row]] -= q * r[p[col]];
        }
    }
    double x[3];
    for (int col = 2; col >= 0; --col) {
        double s = r[p[col]];
        for (int k = col + 1; k < 3; ++k) s -= m[p[col]][k] * x[k];
        x[col] = s / m[p[col]][col];
    }
    double signal = 0.0, noise = 0.0;
    for (size_t i = first; i < last; ++i) {
        const double fit = x[0] * std::cos(w * static_cast<double>(i)) + x[1] * std::sin(w * static_cast<double>(i)) + x[2];
        signal += fit * fit;
        noise += (static_cast<double>(y[i]) - fit) * (static_cast<double>(y[i]) - fit);
    }
    SineFit result;
    result.amplitude = std::hypot(x[0], x[1]);
    result.snrDb = 10 * std::log10(signal / std::max(noise, 1e-300));
    return result;
}

/// RmsDb: the level of y[first .. last) in dB relative to a full-scale sine amplitude.
template <typename T>
double AmplitudeDb(const std::vector<T>& y, size_t first, size_t last) {
    double s = 0.0;
    for (size_t i = first; i < last; ++i) s += static_cast<double>(y[i]) * static_cast<double>(y[i]);
    return 10 * std::log10(std::max(2 * s / static_cast<double>(last - first), 1e-300));
}

}  // namespace dsptest
