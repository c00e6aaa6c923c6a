#pragma once
// The samples of one graph line: at most `limit` values, oldest first. Once full,
// each new value overwrites the oldest in place, so a long recording costs O(1)
// per sample instead of shifting 100 000 values.

#include <cstddef>
#include <vector>

class SampleRing {
public:
    explicit SampleRing(std::size_t limit) : limit_(limit == 0 ? 1 : limit) {}

    void push_back(double v) {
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
    }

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

    // The held values as at most two contiguous runs, oldest first, so hot loops
    // can walk them without the wrap test.
    struct Runs {
        const double* first;
        std::size_t firstSize;
        const double* second;
        std::size_t secondSize;
    };
    Runs runs() const {
        const double* base = buf_.data();
        return {base + head_, buf_.size() - head_, base, head_};
    }

private:
    std::size_t limit_;
    std::vector<double> buf_;
    std::size_t head_ = 0;
};
