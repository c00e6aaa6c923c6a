/*
 * Fits a smooth piecewise cubic through points of strictly rising x and evaluates it. Build checks
 * and copies the points, then Solve finds the slope at each knot from a tridiagonal system and
 * leaves it in `m_`. Interpolate blends the two knot values and slopes around x, and refuses until
 * a Build has succeeded.
 */
#include "math/cubic_spline.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr std::size_t kMinPoints = 5;
constexpr double kMinPivot = 1e-6;

}  // namespace

bool CCubicSplineInterpolation::Build(const std::list<FunSamplePt>& points) {
    const std::vector<FunSamplePt> copy(points.begin(), points.end());
    return Build(std::span<const FunSamplePt>(copy));
}

// Drops the earlier curve first, so a refused Build leaves nothing to interpolate. The points are
// copied and need not outlive the call.
bool CCubicSplineInterpolation::Build(std::span<const FunSamplePt> points) {
    Clear();
    if (points.size() < kMinPoints) {
        return false;
    }
    // Zero-width or backward intervals would divide by zero in the solve and
    // poison every later value, so they are refused before anything is held.
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) {
            return false;
        }
        // Written as a negated `>` so that equal x values are refused along with falling ones.
        if (i > 0 && !(points[i].x > points[i - 1].x)) {
            return false;
        }
    }
    n_ = static_cast<int>(points.size()) - 1;
    const std::size_t count = points.size();
    x_.resize(count);
    y_.resize(count);
    h_.assign(count, 0.0);
    mu_.assign(count, 0.0);
    lambda_.assign(count, 0.0);
    diag_.assign(count, 2.0);
    m_.assign(count, 0.0);
    for (std::size_t i = 0; i < count; ++i) {
        x_[i] = points[i].x;
        y_[i] = points[i].y;
    }
    valid_ = Solve();
    return valid_;
}

bool CCubicSplineInterpolation::Solve() {
    const auto n = static_cast<std::size_t>(n_);
    for (std::size_t i = 1; i <= n; ++i) {
        h_[i - 1] = x_[i] - x_[i - 1];
    }
    for (std::size_t i = 1; i < n; ++i) {
        // Weights the two neighbouring chord slopes, the nearer interval counting more: widths 1
        // and 3 give mu 0.25, and slopes 2 and 4 give 3 * (0.75 * 2 + 0.25 * 4) = 7.5.
        mu_[i] = h_[i - 1] / (h_[i - 1] + h_[i]);
        m_[i] = 3.0 * ((1.0 - mu_[i]) * (y_[i] - y_[i - 1]) / h_[i - 1] +
                       mu_[i] * (y_[i + 1] - y_[i]) / h_[i]);
    }
    // Natural ends: zero second derivative at the first and the last knot.
    mu_[0] = 1.0;
    mu_[n] = 0.0;
    m_[0] = 3.0 * (y_[1] - y_[0]) / h_[0];
    m_[n] = 3.0 * (y_[n] - y_[n - 1]) / h_[n - 1];
    for (std::size_t j = 0; j <= n; ++j) {
        diag_[j] = 2.0;
        lambda_[j] = 1.0 - mu_[j];
    }
    // Forward elimination, overwriting `mu_` and `m_` in place. Evenly spaced knots give pivots 2,
    // 1.75, 1.857 and so on, far from the limit.
    for (std::size_t j = 1; j <= n; ++j) {
        if (std::fabs(diag_[j - 1]) <= kMinPivot) {
            return false;
        }
        mu_[j - 1] /= diag_[j - 1];
        m_[j - 1] /= diag_[j - 1];
        diag_[j] -= lambda_[j] * mu_[j - 1];
        m_[j] -= lambda_[j] * m_[j - 1];
    }
    m_[n] /= diag_[n];
    // Back substitution from knot n - 1 down to 0; testing before decrementing lets the unsigned
    // index stop at zero.
    for (std::size_t j = n; j-- > 0;) {
        m_[j] -= mu_[j] * m_[j + 1];
    }
    return true;
}

// Outside the knots the first or last cubic is simply extended. On false, `y` is left untouched.
bool CCubicSplineInterpolation::Interpolate(double x, double& y) const {
    if (!valid_) {
        return false;
    }
    const auto n = static_cast<std::size_t>(n_);
    std::size_t k = 0;
    if (x < x_[0]) {
        k = 0;
    } else if (x > x_[n]) {
        k = n - 1;
    } else {
        // A value exactly on an interior knot belongs to the interval ending there.
        const auto first = x_.begin() + 1;
        // Searches the interior knots only. With knots 0 to 4, x = 2 gives k = 1, and x = 3.5
        // finds none and gives k = 3, the last interval.
        const auto hit = std::lower_bound(first, x_.begin() + static_cast<std::ptrdiff_t>(n), x);
        k = static_cast<std::size_t>(hit - first);
    }
    const double t0 = x - x_[k];
    const double t1 = x_[k + 1] - x;
    const double hk = h_[k];
    // Cubic Hermite form: at t0 = 0 it yields y_[k], and midway the mean of both values plus hk /
    // 8 times the difference of the slopes.
    y = ((3.0 * t0 * t0 - 2.0 * t0 * t0 * t0 / hk) * y_[k + 1] +
         (3.0 * t1 * t1 - 2.0 * t1 * t1 * t1 / hk) * y_[k] + t0 * t1 * t1 * m_[k] -
         t0 * t0 * t1 * m_[k + 1]) /
        (hk * hk);
    return true;
}

void CCubicSplineInterpolation::Clear() {
    valid_ = false;
    n_ = 0;
    for (auto* v : {&x_, &y_, &h_, &mu_, &lambda_, &diag_, &m_}) {
        v->clear();
        v->shrink_to_fit();
    }
}
