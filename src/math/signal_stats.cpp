#include "math/signal_stats.h"

#include <kissfft/kissfft.hh>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <vector>

SignalStats ComputeSignalStats(std::span<const double> values) {
    SignalStats s;
    double sum = 0.0;
    double sumSquares = 0.0;
    for (const double v : values) {
        if (std::isnan(v)) {
            continue;
        }
        if (s.count == 0) {
            s.min = s.max = v;
        } else {
            s.min = std::min(s.min, v);
            s.max = std::max(s.max, v);
        }
        sum += v;
        sumSquares += v * v;
        ++s.count;
    }
    if (s.count == 0) {
        return s;
    }
    const double n = static_cast<double>(s.count);
    s.peakToPeak = s.max - s.min;
    s.mean = sum / n;
    s.rms = std::sqrt(sumSquares / n);
    return s;
}

namespace {

// Smallest length >= n with no prime factor above 5: KissFFT has butterflies for
// 2, 3, 4 and 5, and a prime length would fall back to its quadratic DFT.
std::size_t SmoothLength(std::size_t n) {
    for (std::size_t m = n;; ++m) {
        std::size_t r = m;
        for (const std::size_t p : {2u, 3u, 5u}) {
            while (r % p == 0) {
                r /= p;
            }
        }
        if (r == 1) {
            return m;
        }
    }
}

// |sum of w[i] * y[i] * exp(-j 2 pi f i)| with f in cycles per sample. The
// phasor is advanced by a rotation written out in doubles (std::complex's
// operator* guards against infinities at several times the cost) and taken
// afresh now and then so rounding does not build up.
double WindowedMagnitude(const std::vector<double>& wy, double f) {
    const double w = -2.0 * std::numbers::pi * f;
    const double cs = std::cos(w);
    const double sn = std::sin(w);
    double re = 1.0, im = 0.0;
    double accRe = 0.0, accIm = 0.0;
    for (std::size_t i = 0; i < wy.size(); ++i) {
        accRe += wy[i] * re;
        accIm += wy[i] * im;
        const double nextRe = re * cs - im * sn;
        im = re * sn + im * cs;
        re = nextRe;
        if ((i & 1023) == 1023) {
            const double phase = w * static_cast<double>(i + 1);
            re = std::cos(phase);
            im = std::sin(phase);
        }
    }
    return std::hypot(accRe, accIm);
}

}  // namespace

DominantTone FindDominantTone(std::span<const double> values, double samplePeriodSeconds) {
    DominantTone tone;
    std::vector<double> y;
    y.reserve(values.size());
    for (const double v : values) {
        if (!std::isnan(v)) {
            y.push_back(v);
        }
    }
    const std::size_t n = y.size();
    if (n < 4 || !(samplePeriodSeconds > 0.0)) {
        return tone;
    }
    double mean = 0.0;
    for (const double v : y) {
        mean += v;
    }
    mean /= static_cast<double>(n);
    // A Hann window keeps a strong tone's leakage from hiding a weaker one and
    // from bending the amplitude; its coherent gain is divided out below.
    double windowSum = 0.0;
    double largest = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                              static_cast<double>(n));
        largest = std::max(largest, std::abs(y[i] - mean));
        y[i] = w * (y[i] - mean);
        windowSum += w;
    }
    if (largest == 0.0 || windowSum == 0.0) {
        return tone;
    }
    // The peak bin lies within half a bin of the true frequency; the search
    // below looks one bin to either side.
    const std::size_t len = SmoothLength(n);
    std::vector<std::complex<double>> in(len), out(len);
    for (std::size_t i = 0; i < n; ++i) {
        in[i] = y[i];
    }
    // Building a plan evaluates one complex exponential per point; measurements
    // repeat over ranges of the same length, so the last plan is kept.
    thread_local std::unique_ptr<kissfft<double>> plan;
    thread_local std::size_t planLength = 0;
    if (!plan || planLength != len) {
        plan = std::make_unique<kissfft<double>>(len, false);
        planLength = len;
    }
    plan->transform(in.data(), out.data());
    // Below two cycles in the range the window's main lobe still overlaps DC.
    const std::size_t firstBin = std::max<std::size_t>(1, (2 * len + n - 1) / n);
    std::size_t peak = 0;
    double peakMag = 0.0;
    for (std::size_t k = firstBin; k <= len / 2; ++k) {
        const double m = std::abs(out[k]);
        if (m > peakMag) {
            peakMag = m;
            peak = k;
        }
    }
    if (peak == 0) {
        return tone;
    }
    // Golden-section search of the continuous spectrum around the peak bin.
    const double bin = 1.0 / static_cast<double>(len);
    double a = std::max(0.0, (static_cast<double>(peak) - 1.0) * bin);
    double b = std::min(0.5, (static_cast<double>(peak) + 1.0) * bin);
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    double c = b - g * (b - a);
    double d = a + g * (b - a);
    double fc = WindowedMagnitude(y, c);
    double fd = WindowedMagnitude(y, d);
    for (int it = 0; it < 30; ++it) {
        if (fc > fd) {
            b = d;
            d = c;
            fd = fc;
            c = b - g * (b - a);
            fc = WindowedMagnitude(y, c);
        } else {
            a = c;
            c = d;
            fc = fd;
            d = a + g * (b - a);
            fd = WindowedMagnitude(y, d);
        }
    }
    const double f = (a + b) / 2.0;
    tone.found = true;
    tone.hz = f / samplePeriodSeconds;
    tone.amplitude = 2.0 * WindowedMagnitude(y, f) / windowSum;
    return tone;
}
