#include "math/spectrum_peaks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>

namespace {

double Positive(double v) {
    return v > 0.0 && std::isfinite(v) ? v : std::numeric_limits<double>::min();
}

double Db(double ratio) {
    return 20.0 * std::log10(ratio);
}

// Offset of the true maximum from bin k, in bins, from a parabola through the
// log magnitudes of k-1, k, k+1 (a resonance is close to a parabola in dB).
double RefineOffset(std::span<const double> v, std::size_t k) {
    if (k == 0 || k + 1 >= v.size()) {
        return 0.0;
    }
    const double a = std::log(Positive(v[k - 1]));
    const double b = std::log(Positive(v[k]));
    const double c = std::log(Positive(v[k + 1]));
    const double denominator = a - 2.0 * b + c;
    if (denominator >= 0.0) {
        return 0.0;
    }
    return std::clamp(0.5 * (a - c) / denominator, -0.5, 0.5);
}

// Where the peak falls to halfway (in dB) between its height and the floor.
double WidthHz(std::span<const double> v, std::span<const double> floor, std::size_t k,
               const SpectrumAxis& axis) {
    const double half = std::sqrt(Positive(v[k]) * Positive(floor[k]));
    std::size_t lo = k;
    while (lo > 0 && v[lo - 1] > half) {
        --lo;
    }
    std::size_t hi = k;
    while (hi + 1 < v.size() && v[hi + 1] > half) {
        ++hi;
    }
    return axis.stepHz * static_cast<double>(hi - lo + 1);
}

// How far the peak stands above the higher of the lowest points on its two
// sides, each searched up to a higher value or `window` bins away, so a ripple
// of noise on a resonance's flank is not taken for a resonance of its own.
double ProminenceDb(std::span<const double> v, std::size_t k, std::size_t window) {
    const double top = Positive(v[k]);
    double left = top;
    for (std::size_t i = k; i > 0 && k - i < window; --i) {
        if (Positive(v[i - 1]) > top) {
            break;
        }
        left = std::min(left, Positive(v[i - 1]));
    }
    double right = top;
    for (std::size_t i = k + 1; i < v.size() && i - k <= window; ++i) {
        if (Positive(v[i]) > top) {
            break;
        }
        right = std::min(right, Positive(v[i]));
    }
    // At a band edge only the one side there is counts.
    const double reference = k == 0 ? right : k + 1 == v.size() ? left : std::max(left, right);
    return Db(top / reference);
}

}  // namespace

double SpectrumPeak::SnrDb() const {
    return Db(Positive(height) / Positive(floor));
}

std::vector<double> SpectrumFloor(std::span<const double> values, const SpectrumAxis& axis) {
    // A mechanical spectrum falls off roughly as a power of the frequency, with
    // a knee: a parabola in log-log fits it. Resonances would lift the fit, so
    // the points standing well above it are left out and the fit made again.
    const std::size_t n = values.size();
    std::vector<double> x(n);
    std::vector<double> y(n);
    for (std::size_t k = 0; k < n; ++k) {
        x[k] = std::log(std::max(axis.Hz(static_cast<double>(k)), 1e-9));
        y[k] = std::log(Positive(values[k]));
    }
    std::vector<bool> used(n, true);
    std::array<double, 3> c{0.0, 0.0, 0.0};
    for (int pass = 0; pass < 4; ++pass) {
        // Normal equations of y = c0 + c1 x + c2 x^2 over the used points.
        double m[3][4] = {};
        for (std::size_t k = 0; k < n; ++k) {
            if (!used[k]) {
                continue;
            }
            const double p[3] = {1.0, x[k], x[k] * x[k]};
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j) {
                    m[i][j] += p[i] * p[j];
                }
                m[i][3] += p[i] * y[k];
            }
        }
        // Gauss-Jordan with partial pivoting; a singular system keeps the last fit.
        bool singular = false;
        for (int col = 0; col < 3 && !singular; ++col) {
            int pivot = col;
            for (int r = col + 1; r < 3; ++r) {
                if (std::abs(m[r][col]) > std::abs(m[pivot][col])) {
                    pivot = r;
                }
            }
            if (std::abs(m[pivot][col]) < 1e-12) {
                singular = true;
                break;
            }
            std::swap(m[pivot], m[col]);
            for (int r = 0; r < 3; ++r) {
                if (r != col) {
                    const double f = m[r][col] / m[col][col];
                    for (int j = col; j < 4; ++j) {
                        m[r][j] -= f * m[col][j];
                    }
                }
            }
        }
        if (singular) {
            break;
        }
        for (int i = 0; i < 3; ++i) {
            c[static_cast<std::size_t>(i)] = m[i][3] / m[i][i];
        }
        constexpr double kAbove = 0.35;  // about 3 dB in natural log units
        for (std::size_t k = 0; k < n; ++k) {
            used[k] = y[k] - (c[0] + c[1] * x[k] + c[2] * x[k] * x[k]) < kAbove;
        }
    }
    std::vector<double> floor(n);
    for (std::size_t k = 0; k < n; ++k) {
        floor[k] = std::exp(c[0] + c[1] * x[k] + c[2] * x[k] * x[k]);
    }
    return floor;
}

std::vector<SpectrumPeak> FindSpectrumPeaks(std::span<const double> values,
                                            const SpectrumAxis& axis, const PeakSearch& search) {
    std::vector<SpectrumPeak> peaks;
    const std::size_t n = values.size();
    if (n < 3) {
        return peaks;
    }
    const std::vector<double> floor = SpectrumFloor(values, axis);
    for (std::size_t k = 0; k < n; ++k) {
        const double v = Positive(values[k]);
        // A plateau counts once, at its first bin; the band's ends count when
        // their one neighbour is lower.
        const bool aboveLeft = k == 0 || v > Positive(values[k - 1]);
        const bool notBelowRight = k + 1 == n || v >= Positive(values[k + 1]);
        if (!aboveLeft || !notBelowRight || (k == 0 && !search.lowEdgeMayPeak)) {
            continue;
        }
        SpectrumPeak p;
        p.bin = k;
        p.height = v;
        p.floor = floor[k];
        if (p.SnrDb() < search.minSnrDb ||
            ProminenceDb(values, k, search.window) < search.minProminenceDb) {
            continue;
        }
        p.hz = axis.Hz(static_cast<double>(k) + RefineOffset(values, k));
        p.widthHz = WidthHz(values, floor, k, axis);
        peaks.push_back(p);
    }
    std::sort(peaks.begin(), peaks.end(),
              [](const SpectrumPeak& a, const SpectrumPeak& b) { return a.height > b.height; });
    if (peaks.size() > search.maxPeaks) {
        peaks.resize(search.maxPeaks);
    }
    return peaks;
}

double NotchGain(double centreHz, double depth, double hz) {
    if (centreHz <= 0.0) {
        return 1.0;
    }
    const std::complex<double> s(0.0, hz);
    const double w0 = centreHz;
    const double zetaDepth = kNotchWidthDamping * std::clamp(depth, 0.0, 1.0);
    const std::complex<double> numerator = s * s + 2.0 * zetaDepth * w0 * s + w0 * w0;
    const std::complex<double> denominator = s * s + 2.0 * kNotchWidthDamping * w0 * s + w0 * w0;
    return std::abs(numerator / denominator);
}
