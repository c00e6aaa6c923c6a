#pragma once
// The samples of one graph line: at most `limit` values, oldest first. Once full,
// each new value overwrites the oldest in place, so a long recording costs O(1)
// per sample instead of shifting 100 000 values.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// Smallest and largest of a run of samples. NaN samples take no part in them;
// they are only noted, since each caller maps NaN in its own way.
struct ValueExtent {
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    bool anyNumber = false;
    bool anyNaN = false;
};

class SampleRing {
public:
    explicit SampleRing(std::size_t limit) : limit_(limit == 0 ? 1 : limit) {}

    void push_back(double v) {
        ++pushed_;
        if (buf_.size() < limit_) {
            buf_.push_back(v);
            return;
        }
        buf_[head_] = v;
        head_ = head_ + 1 == limit_ ? 0 : head_ + 1;
    }

    void clear() {
        buf_.clear();
        head_ = 0;
        pushed_ = 0;
    }

    // Values pushed since construction or the last clear, dropped ones included:
    // the value at index i was pushed as number pushed() - size() + i.
    std::uint64_t pushed() const { return pushed_; }

    std::size_t size() const { return buf_.size(); }
    bool empty() const { return buf_.empty(); }
    std::size_t limit() const { return limit_; }

    // Index 0 is the oldest value held.
    double operator[](std::size_t i) const {
        std::size_t j = head_ + i;
        if (j >= buf_.size()) {
            j -= buf_.size();
        }
        return buf_[j];
    }

    // Extent of the values with indexes [from, to), from < to <= size().
    ValueExtent Extent(std::size_t from, std::size_t to) const {
        ValueExtent e;
        std::size_t a = head_ + from;
        if (a >= buf_.size()) {
            a -= buf_.size();
        }
        std::size_t n = to - from;
        while (n > 0) {
            const std::size_t piece = std::min(n, buf_.size() - a);
            Accumulate(buf_.data() + a, piece, e);
            n -= piece;
            a = 0;
        }
        return e;
    }

private:
    static void Accumulate(const double* v, std::size_t n, ValueExtent& e) {
        double lo = e.min;
        double hi = e.max;
        bool nan = false;
        for (std::size_t k = 0; k < n; ++k) {
            const double x = v[k];
            // Branch-free form so the loop stays vectorisable; a NaN leaves both as they are.
            lo = x < lo ? x : lo;
            hi = x > hi ? x : hi;
            nan |= x != x;
        }
        e.min = lo;
        e.max = hi;
        e.anyNaN = e.anyNaN || nan;
        e.anyNumber = e.anyNumber || lo <= hi;
    }

    std::size_t limit_;
    std::vector<double> buf_;
    std::size_t head_ = 0;
    std::uint64_t pushed_ = 0;
};
