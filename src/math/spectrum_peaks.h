#pragma once
// Resonance peaks of a measured magnitude spectrum: local maxima that stand out
// of the surrounding floor, their frequency refined between bins.

#include <cstddef>
#include <span>
#include <vector>

struct SpectrumAxis {
    double firstHz = 4.0;  // frequency of value 0
    double stepHz = 4.0;   // between neighbouring values
    double Hz(double index) const { return firstHz + stepHz * index; }
};

struct SpectrumPeak {
    std::size_t bin = 0;
    double hz = 0.0;       // refined between bins
    double height = 0.0;   // the measured value at the peak bin
    double floor = 0.0;    // the surrounding floor at the peak
    double widthHz = 0.0;  // where the peak has fallen halfway (in dB) to the floor
    double SnrDb() const;
};

struct PeakSearch {
    double minSnrDb = 6.0;         // the gate above the floor
    double minProminenceDb = 3.0;  // above the dips that part it from its neighbours
    std::size_t window = 16;       // bins each side the dips are looked for in
    std::size_t maxPeaks = 5;
    // The lowest bin is the rigid-body end of a mechanical spectrum, which falls
    // away from it without being a resonance; the top edge can hold a peak cut
    // by the band.
    bool lowEdgeMayPeak = false;
};

// The floor the peaks stand out of: a smooth trend of the whole spectrum with
// its resonances left out.
std::vector<double> SpectrumFloor(std::span<const double> values, const SpectrumAxis& axis);

// At most `search.maxPeaks` peaks, highest first. Values at or below zero count
// as the smallest positive value (a magnitude cannot be negative).
std::vector<SpectrumPeak> FindSpectrumPeaks(std::span<const double> values,
                                            const SpectrumAxis& axis,
                                            const PeakSearch& search = {});

// The drive's notch filter as a second-order notch: `depth` (0..1) is the gain
// left at the centre; the width is the filter's own (damping 0.3).
inline constexpr double kNotchWidthDamping = 0.3;
double NotchGain(double centreHz, double depth, double hz);
