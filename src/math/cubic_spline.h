#pragma once
// Natural cubic spline through a cam table: knot slopes from a tridiagonal solve,
// evaluated in cubic Hermite form. Pure double arithmetic.

#include <list>
#include <span>
#include <vector>

struct FunSamplePt {
    double x = 0.0;
    double y = 0.0;
};

class CCubicSplineInterpolation {
public:
    // Fewer than 5 points, abscissae that do not increase strictly, non-finite
    // coordinates or a vanishing pivot: returns false and leaves the spline invalid.
    bool Build(std::span<const FunSamplePt> points);
    bool Build(const std::list<FunSamplePt>& points);

    // Writes the curve's value at x; outside the knots the end cubics are extended.
    // False (y untouched) while the spline is not valid.
    bool Interpolate(double x, double& y) const;

    void Clear();

    bool valid() const { return valid_; }
    int intervals() const { return n_; }
    // Slope dy/dx at knot i after a successful Build.
    double slope(int i) const { return m_[static_cast<std::size_t>(i)]; }

private:
    bool Solve();

    bool valid_ = false;
    int n_ = 0;
    std::vector<double> x_, y_, h_, mu_, lambda_, diag_, m_;
};
