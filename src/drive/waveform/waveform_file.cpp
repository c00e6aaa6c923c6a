/*
 * Converts a WaveformFile to and from its byte form and moves those bytes to and from disk. Saving
 * runs from the struct through Writer into one byte vector, which is then handed over for an
 * atomic write; loading checks the file's size, reads it whole and lets Reader walk the bytes. The
 * layout has no field tags, so a value's place in the sequence is its only identity, and the
 * encoder and the decoder must list the same fields in the same order and width. The decoder fills
 * the caller's struct as it goes.
 */
#include "drive/waveform/waveform_file.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/atomic_file.h"
#include "base/input_file.h"
#include "base/text_util.h"

namespace {

// Builds each number from shifts instead of copying memory, so the bytes come out little-endian
// whatever the host's byte order or struct padding. Keeps only a reference to the vector, which
// must outlive the writer.
class Writer {
public:
    explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}
    void I32(std::int32_t v) {
        // The unsigned copy lets negative values be shifted as plain bit patterns. 1000 (0x3E8)
        // goes out as E8 03 00 00.
        const auto u = static_cast<std::uint32_t>(v);
        for (int k = 0; k < 4; ++k) {
            out_.push_back(static_cast<std::uint8_t>(u >> (8 * k)));
        }
    }
    void F64(double v) {
        // The bit pattern is stored, not a converted number, so nothing is rounded on the way to
        // the file and back.
        const auto u = std::bit_cast<std::uint64_t>(v);
        for (int k = 0; k < 8; ++k) {
            out_.push_back(static_cast<std::uint8_t>(u >> (8 * k)));
        }
    }
    void Byte(bool v) { out_.push_back(v ? 1 : 0); }

private:
    std::vector<std::uint8_t>& out_;
};

// Every read checks the bytes left first, so a short file can never be read past.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    // pos_ moves only after a successful check, so it never passes size_ and the subtraction
    // cannot wrap. Testing pos_ + n against size_ instead could overflow for a large n.
    bool Has(std::size_t n) const { return size_ - pos_ >= n; }
    // When too few bytes are left, neither v nor the position changes; F64 and Byte behave the
    // same way.
    bool I32(std::int32_t& v) {
        if (!Has(4)) {
            return false;
        }
        std::uint32_t u = 0;
        for (int k = 0; k < 4; ++k) {
            u |= static_cast<std::uint32_t>(data_[pos_ + k]) << (8 * k);
        }
        pos_ += 4;
        v = static_cast<std::int32_t>(u);
        return true;
    }
    bool F64(double& v) {
        if (!Has(8)) {
            return false;
        }
        std::uint64_t u = 0;
        for (int k = 0; k < 8; ++k) {
            // The byte is widened before the shift: left alone it would be promoted to int, which
            // is too narrow for shifts of 32 and more.
            u |= static_cast<std::uint64_t>(data_[pos_ + k]) << (8 * k);
        }
        pos_ += 8;
        v = std::bit_cast<double>(u);
        return true;
    }
    bool Byte(bool& v) {
        if (!Has(1)) {
            return false;
        }
        v = data_[pos_++] != 0;
        return true;
    }
    std::size_t pos() const { return pos_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

}  // namespace

// samplePeriod must be above 0: it also becomes xStep, and DecodeWaveformFile refuses a step of 0
// or less.
WaveformFile DefaultWaveformFile(int samplePeriod) {
    WaveformFile f;
    f.unitsPerDivision = {20000, 20000, 20000, 20000};
    f.shiftAmount = {20000, 20000, 20000, 20000};
    f.channelColor = {0x0000FF, 0x00FF00, 0xFF0000, 0xFF80FF};
    f.samplePeriod = samplePeriod;
    f.comboSelection = {0, 0, 0, 0};
    f.xStep = samplePeriod;
    f.windowPoints = 1000;
    // The window spans one period per point, so a period of 2 gives 0 to 2000. The cast makes the
    // product a double before it can overflow an int.
    f.homeXMax = f.viewXMax = static_cast<double>(samplePeriod) * f.windowPoints;
    for (int id = 0; id < 4; ++id) {
        WaveformLineRecord line;
        line.lineId = id;
        line.color = f.channelColor[id];
        line.homeMax = line.viewMax = 100000;
        line.homeMin = line.viewMin = -100000;
        f.lines.push_back(line);
    }
    return f;
}

std::vector<std::uint8_t> EncodeWaveformFile(const WaveformFile& f) {
    std::vector<std::uint8_t> out;
    std::size_t points = 0;
    for (const auto& line : f.lines) {
        points += line.points.size();
    }
    // Exact final size, so the vector never regrows while writing: four lines of 1000 points take
    // 137 + 4 x 45 + 32000 = 32317 bytes.
    out.reserve(kWaveformFixedBytes + f.lines.size() * kWaveformLineHeaderBytes + 8 * points);
    Writer w(out);
    for (auto v : f.unitsPerDivision) {
        w.I32(v);
    }
    for (auto v : f.shiftAmount) {
        w.I32(v);
    }
    for (auto v : f.channelColor) {
        w.I32(v);
    }
    w.I32(f.samplePeriod);
    w.I32(f.xPointsPerDivision);
    w.I32(f.scrollStep);
    for (auto v : f.comboSelection) {
        w.I32(v);
    }
    w.I32(f.xStep);
    w.I32(f.windowPoints);
    w.F64(f.homeXMin);
    w.F64(f.homeXMax);
    w.F64(f.viewXMin);
    w.F64(f.viewXMax);
    w.Byte(f.xRulersShown);
    w.I32(f.xRuler1);
    w.I32(f.xRuler2);
    w.I32(f.channelRuler);
    w.I32(f.yRuler1);
    w.I32(f.yRuler2);
    for (const auto& line : f.lines) {
        w.I32(line.lineId);
        w.I32(line.color);
        w.F64(line.homeMax);
        w.F64(line.homeMin);
        w.F64(line.viewMax);
        w.F64(line.viewMin);
        w.Byte(line.visible);
        // The count precedes the points because nothing else tells the decoder where this line
        // ends and the next begins.
        w.I32(static_cast<std::int32_t>(line.points.size()));
        for (double p : line.points) {
            w.F64(p);
        }
    }
    return out;
}

bool DecodeWaveformFile(const std::uint8_t* data, std::size_t size, int lineCount, WaveformFile& f,
                        std::u16string& error) {
    Reader r(data, size);
    // Once a read fails, the short circuit skips all later ones, so a later, smaller field cannot
    // succeed on the leftover bytes; one test after the last field covers them all.
    bool ok = true;
    for (auto& v : f.unitsPerDivision) {
        ok = ok && r.I32(v);
    }
    for (auto& v : f.shiftAmount) {
        ok = ok && r.I32(v);
    }
    for (auto& v : f.channelColor) {
        ok = ok && r.I32(v);
    }
    ok = ok && r.I32(f.samplePeriod) && r.I32(f.xPointsPerDivision) && r.I32(f.scrollStep);
    for (auto& v : f.comboSelection) {
        ok = ok && r.I32(v);
    }
    ok = ok && r.I32(f.xStep) && r.I32(f.windowPoints) && r.F64(f.homeXMin) && r.F64(f.homeXMax) &&
         r.F64(f.viewXMin) && r.F64(f.viewXMax) && r.Byte(f.xRulersShown) && r.I32(f.xRuler1) &&
         r.I32(f.xRuler2) && r.I32(f.channelRuler) && r.I32(f.yRuler1) && r.I32(f.yRuler2);
    if (!ok) {
        error = u"文件不完整：缺少固定部分";
        return false;
    }
    // The graph draws a point every xStep along x: a step of 0 or less, or a
    // window that is no number, is no recording the program wrote.
    if (f.xStep <= 0) {
        error = FormatU16("文件已损坏：点距%d不大于0", static_cast<int>(f.xStep));
        return false;
    }
    for (const double x : {f.homeXMin, f.homeXMax, f.viewXMin, f.viewXMax}) {
        if (!std::isfinite(x)) {
            error = u"文件已损坏：横轴范围不是数值";
            return false;
        }
    }
    // The caller may pass a struct that already holds lines; without this the decoded ones would
    // be added behind them.
    f.lines.clear();
    for (int k = 0; k < lineCount; ++k) {
        WaveformLineRecord line;
        std::int32_t n = 0;
        if (!(r.I32(line.lineId) && r.I32(line.color) && r.F64(line.homeMax) &&
              r.F64(line.homeMin) && r.F64(line.viewMax) && r.F64(line.viewMin) &&
              r.Byte(line.visible) && r.I32(n))) {
            error = FormatU16("文件不完整：第%d条曲线记录缺失", k + 1);
            return false;
        }
        // The count comes from the file, so it is checked against the bytes left before resize: a
        // damaged count cannot cause a huge allocation. The sign is tested first, as a negative
        // number cast to size_t would become enormous. A count of 1000 needs 8000 more bytes.
        if (n < 0 || !r.Has(static_cast<std::size_t>(n) * 8)) {
            error = FormatU16("文件不完整：第%d条曲线的数据点缺失", k + 1);
            return false;
        }
        line.points.resize(static_cast<std::size_t>(n));
        for (double& p : line.points) {
            // The result can be ignored, since the check above covered all n points.
            r.F64(p);
        }
        f.lines.push_back(std::move(line));
    }
    return true;
}

bool WriteWaveformFile(const std::filesystem::path& path, const WaveformFile& file) {
    return WriteFileAtomically(path, EncodeWaveformFile(file));
}

WaveformReadResult ReadWaveformFile(const std::filesystem::path& path, int lineCount,
                                    WaveformFile& out, std::u16string& error) {
    // Only whether there is a problem text matters here; it is not passed on, and `error` stays as
    // the caller left it.
    if (!InputFileProblem(path, kMaxWaveformFileBytes).empty()) {
        return WaveformReadResult::CannotOpen;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return WaveformReadResult::CannotOpen;
    }
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // The limit grows with the line count: for four lines it is 137 + 4 x 800045 = 3200317 bytes.
    // If the size query itself fails, this test is skipped and the read goes ahead.
    if (!ec && size > MaxWaveformFileBytes(lineCount)) {
        error = u"文件过大：超过最长波形记录的长度";
        return WaveformReadResult::Damaged;
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    if (in.bad()) {
        return WaveformReadResult::CannotOpen;
    }
    return DecodeWaveformFile(bytes.data(), bytes.size(), lineCount, out, error)
               ? WaveformReadResult::Ok
               : WaveformReadResult::Damaged;
}
