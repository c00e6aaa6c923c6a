// kelvaractl spectrum / notch / shaping: the tuning assistant on the command
// line. It measures the drive's spectrum as the spectrum page does, proposes
// notches for its resonances and writes them, and reads the vibration left in
// a recording to propose input shaping.
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/register_map.h"
#include "base/text_util.h"
#include "cli/cli_command.h"
#include "cli/cli_link.h"
#include "cli/link_options.h"
#include "config/read_cfg_file.h"
#include "drive/app/change_journal.h"
#include "drive/app/failure_cause.h"
#include "drive/app/kelvara_app.h"
#include "drive/tuning/notch_suggest.h"
#include "drive/tuning/shaping_suggest.h"
#include "drive/tuning/tuning_values.h"
#include "drive/waveform/scope_recording.h"
#include "drive/waveform/waveform_file.h"
#include "link/modbus_link.h"

namespace {

// The commands here return 2 for a wrong command line or an unusable configuration file and 1 for
// work that was tried and failed, so a script can tell the two apart.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Returns the exit code as well as printing, so a caller can leave with "return Usage(...)".
int Usage(const char* command, const std::string& message) {
    std::fprintf(stderr, "kelvaractl %s: %s\n", command, message.c_str());
    return kExitUsage;
}

// One spectrum request, with the longer time-out the drive needs to measure.
std::optional<std::vector<double>> Measure(CliLink& link, const LinkOptions& options,
                                           const char* command) {
    // The larger of the two wins: a long --timeout is honoured, and a short one cannot cut the
    // measurement off.
    const int timeout = std::max(regmap::kSpectrumTimeoutMs, options.responseTimeoutMs);
    // Leaves 64 words to spare beyond the nominal block. The count really received goes to
    // DecodeSpectrum, which decides whether it makes a spectrum.
    std::vector<std::uint16_t> words(regmap::kSpectrumWords + 64);
    const int n = link.Run([&](LinkPort* port) {
        SetLinkTimeouts(port, timeout, timeout);
        const int got = ReadSpectrumBlock(port, words.data(), static_cast<int>(words.size()));
        // Runs after a failed read too, because the link is used again: RunNotch writes registers
        // and measures a second time over the same CliLink, and the writes should not inherit the
        // long wait.
        SetLinkTimeouts(port, options.responseTimeoutMs, 500);
        return got;
    });
    // A negative count is a failed read and must not reach the decoder as a length. A failed read
    // and an undecodable block end alike, with nullopt and one message.
    auto values = n < 0 ? std::nullopt : DecodeSpectrum(words.data(), n);
    if (!values) {
        std::fprintf(stderr, "kelvaractl %s: the drive gave no valid spectrum block\n", command);
    }
    return values;
}

// The notch limits of --cfg, or of the configuration the program would use;
// without one the defaults, which only allow a proposal, never a write.
std::array<NotchLimits, 2> LoadNotchLimits(const LinkOptions& options, bool& ok,
                                           const char* command) {
    std::array<NotchLimits, 2> limits{};
    ok = true;
    const std::filesystem::path path = ConfigPath(options);
    if (path.empty()) {
        return limits;
    }
    // The notches' limits are parameter rows: a configuration without them
    // is refused here as by every other command, never applied with defaults.
    CReadCfgFile cfg;
    // LoadConfig has already printed the reason when it fails. `ok` is what tells this case from
    // "no configuration found", which returns default limits with `ok` still true.
    if (!LoadConfig(path, kNeedsParameters, command, cfg)) {
        ok = false;
        return limits;
    }
    // Index 0 belongs to notch 1 and index 1 to notch 2, which is why RunNotch looks limits up
    // with p.notch - 1.
    limits = {NotchLimitsFromConfig(cfg, 1), NotchLimitsFromConfig(cfg, 2)};
    return limits;
}

// Registers 155..160 as the drive holds them; nothing when a read failed.
std::optional<std::array<std::uint16_t, 6>> ReadNotchWords(CliLink& link, const char* command) {
    std::array<std::uint16_t, 6> words{};
    const bool ok = link.Run([&](LinkPort* port) {
        // Only the full count of six passes. A short read would leave zeros in `words`, and the
        // plan would take them for settings of the drive.
        return ReadRegisters(port, regmap::kNotchFirst, 6, words.data()) == 6;
    });
    if (!ok) {
        std::fprintf(stderr,
                     "kelvaractl %s: the notch settings (registers %d..%d) cannot be read\n",
                     command, regmap::kNotchFirst, regmap::kNotchLast);
        return std::nullopt;
    }
    return words;
}

// "P1-56" for register 156.
std::string RegisterName(int address) {
    char text[16];
    // The quotient is the group and the remainder the number within it; %02d keeps the leading
    // zero, so number 5 of group 1 reads "P1-05".
    std::snprintf(text, sizeof text, "P%d-%02d", address / regmap::kParamGroupStride,
                  address % regmap::kParamGroupStride);
    return text;
}

// Measures once and then gives either the CSV or the peak list, not both. The command line is
// checked in full before the port is opened.
int RunSpectrum(const std::vector<std::string>& args) {
    const char* cmd = "spectrum";
    std::vector<std::string> words = args;
    LinkOptions options;
    std::string error;
    long long peaks = 5;
    std::string csv;
    // Each call removes the options it knows from `words`, so HasUnknownOption has to come last,
    // when only strangers are left. TakeOption sets no text, so an empty `error` can only mean
    // that --csv came without its value.
    if (!ParseLinkOptions(words, options, error) ||
        !TakeIntOption(words, "--peaks", 1, 5, peaks, error) ||
        TakeOption(words, "--csv", csv) < 0 || HasUnknownOption(words, error)) {
        return Usage(cmd, error.empty() ? "--csv needs a file" : error);
    }
    if (!words.empty()) {
        return Usage(cmd, "unexpected argument " + words.front());
    }
    CliLink link;
    if (!link.Open(options)) {
        return kExitFailure;
    }
    const auto values = Measure(link, options, cmd);
    if (!values) {
        return kExitFailure;
    }
    if (!csv.empty()) {
        std::string text = "hz,value\n";
        // The index k is the spectrum bin, and the axis turns it into hertz. FindSpectrumPeaks
        // below gets the same axis, so both outputs agree on frequencies.
        for (std::size_t k = 0; k < values->size(); ++k) {
            text += FormatPlain(kDriveSpectrumAxis.Hz(static_cast<double>(k))) + "," +
                    FormatPlain((*values)[k]) + "\n";
        }
        if (csv == "-") {
            std::fwrite(text.data(), 1, text.size(), stdout);
            // stdout is buffered, so a full disk may only show when the buffer is flushed; the
            // result of the flush therefore decides the exit code.
            return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
        }
        if (!WriteFileAtomically(csv, text, &error)) {
            std::fprintf(stderr, "kelvaractl %s: %s\n", cmd, error.c_str());
            return kExitFailure;
        }
        return kExitOk;
    }
    PeakSearch search;
    search.maxPeaks = static_cast<std::size_t>(peaks);
    for (const SpectrumPeak& p : FindSpectrumPeaks(*values, kDriveSpectrumAxis, search)) {
        std::printf("%s\t%s\n", FormatPlain(p.hz).c_str(), FormatPlain(p.height).c_str());
    }
    return kExitOk;
}

// Writes one register and reads it back, as the spectrum page's notch write
// does; the page's message for that register, then the drive's exception.
bool WriteChecked(LinkPort* ctx, int address, std::uint16_t value, int row) {
    int code = 0;
    // The entry is built before the write, and each way out below appends it once: false when the
    // write failed, true when it went through, with the read-back value if there is one.
    const JournalEntry entry = JournalEntryFor(theApp(), address, value, ctx);
    if (WriteRegisterEx(ctx, address, value, code) != 1) {
        // The cause is fetched before the journal is touched, so nothing done for the journal
        // comes between the failed write and the question why it failed.
        const FailureCause cause = LastFailureCause(code);
        AppendJournal(theApp(), entry, false);
        std::fprintf(
            stderr, "%s\n",
            U16ToUtf8(FormatU16("%s，失败代码:%d, 代码解析:",
                                U16ToUtf8(kNotchTexts[row].writeFailed).c_str(), cause.code) +
                      cause.text)
                .c_str());
        return false;
    }
    std::uint16_t readBack = 0;
    if (ReadRegistersEx(ctx, address, 1, &readBack, code) != 1) {
        const FailureCause cause = LastFailureCause(code);
        // Journalled as written although the function returns false: the write itself succeeded
        // and only its confirmation is lacking.
        AppendJournal(theApp(), entry, true);
        std::fprintf(
            stderr, "%s\n",
            U16ToUtf8(FormatU16("%s，失败代码:%d, 代码解析:",
                                U16ToUtf8(kNotchTexts[row].readFailed).c_str(), cause.code) +
                      cause.text)
                .c_str());
        return false;
    }
    AppendJournal(theApp(), entry, true, readBack);
    // Both transfers worked, yet the drive holds another value. That counts as a failure, so
    // RunNotch stops before the next register.
    if (readBack != value) {
        std::fprintf(stderr, "kelvaractl notch: register %d holds %u after %u was written\n",
                     address, static_cast<unsigned>(readBack), static_cast<unsigned>(value));
        return false;
    }
    return true;
}

// Reads the notches, measures, and plans from both. "suggest" stops there and prints an estimate;
// "apply" goes on to check the limits, write the changed registers and measure again.
int RunNotch(const std::vector<std::string>& args) {
    const char* cmd = "notch";
    std::vector<std::string> words = args;
    LinkOptions options;
    std::string error;
    // Stays 0 only when --notch is absent, since the option accepts just 1 or 2.
    long long only = 0;
    if (!ParseLinkOptions(words, options, error) ||
        !TakeIntOption(words, "--notch", 1, 2, only, error) || HasUnknownOption(words, error)) {
        return Usage(cmd, error);
    }
    if (words.size() != 1 || (words[0] != "suggest" && words[0] != "apply")) {
        return Usage(cmd, "expected suggest or apply");
    }
    const bool apply = words[0] == "apply";
    bool ok = true;
    // Loaded before the link is opened, so an unusable configuration ends the command without any
    // traffic to the drive.
    const std::array<NotchLimits, 2> limits = LoadNotchLimits(options, ok, cmd);
    if (!ok) {
        return kExitUsage;
    }
    CliLink link;
    if (!link.Open(options)) {
        return kExitFailure;
    }
    // The notches in place shape the measurement, so they are read with it.
    const auto held = ReadNotchWords(link, cmd);
    if (!held) {
        return kExitFailure;
    }
    const auto before = Measure(link, options, cmd);
    if (!before) {
        return kExitFailure;
    }
    const NotchPlan plan = PlanNotches(*before, *held, limits, static_cast<int>(only));
    // Having nothing to suggest is a valid answer, but "apply" without a resonance has not done
    // what was asked, hence the two exit codes.
    if (plan.resonances.empty()) {
        std::fprintf(stderr, "kelvaractl notch: no resonance stands out of the spectrum\n");
        return apply ? kExitFailure : kExitOk;
    }
    // Resonances exist here but need no change, so "apply" succeeds as well: the drive already
    // holds what it would be given.
    if (plan.Empty()) {
        std::fprintf(stderr,
                     "kelvaractl notch: the notches in place cover the resonances; no change "
                     "would lower one by more than %s dB, nothing to write\n",
                     FormatPlain(kNotchMarginDb).c_str());
        return kExitOk;
    }
    // The list shown to the user is the very list written below, in the same order. It goes to
    // stderr so that stdout carries nothing but the tab-separated result lines.
    const std::vector<NotchRegisterChange> changes = plan.Changes();
    for (const NotchRegisterChange& c : changes) {
        std::fprintf(stderr, "%s (register %d): %u -> %u\n", RegisterName(c.address).c_str(),
                     c.address, static_cast<unsigned>(c.from), static_cast<unsigned>(c.to));
    }
    if (!apply) {
        // Nothing has been written yet, so the attenuation is worked out from a predicted
        // spectrum. The columns match those of "apply", where the last one comes from a second
        // measurement.
        const std::vector<double> estimate = SpectrumAfterPlan(*before, plan);
        for (const NotchProposal& p : plan.proposals) {
            std::printf("%d\t%d\t%d\t%s\t%s\n", p.notch, p.frequencyHz, p.depthPercent,
                        FormatPlain(p.peak.hz).c_str(),
                        FormatPlain(AttenuationDb(*before, estimate, p.peak.bin)).c_str());
        }
        return kExitOk;
    }
    // All proposals are checked before the first write, so one notch without configured limits
    // leaves the drive untouched instead of half changed. "suggest" has already returned and may
    // rest on default limits.
    for (const NotchProposal& p : plan.proposals) {
        if (!limits[static_cast<std::size_t>(p.notch - 1)].configured) {
            const int first = p.FirstRegister();
            std::fprintf(stderr,
                         "kelvaractl notch: the configuration has no rows for %s and %s (the "
                         "limits of notch %d's frequency and depth), so the proposal is not "
                         "written; pass --cfg FILE\n",
                         RegisterName(first + 1).c_str(), RegisterName(first + 2).c_str(), p.notch);
            return kExitFailure;
        }
    }
    // Has to precede the writes, because WriteChecked appends its entries through the same
    // theApp().
    StartCliJournal(options, theApp(), "notch apply");
    // All writes share one Run call. The first failure ends the loop; registers written before it
    // keep their new values and have their journal entries.
    const bool written = link.Run([&](LinkPort* port) {
        for (const NotchRegisterChange& c : changes) {
            // The last argument is the row in kNotchTexts, counted from the first notch register:
            // 155 gives row 0 and 160 gives row 5.
            if (!WriteChecked(port, c.address, c.to, c.address - regmap::kNotchFirst)) {
                return false;
            }
        }
        return true;
    });
    if (!written) {
        return kExitFailure;
    }
    // The registers are already changed at this point. A failure here means only that the effect
    // could not be measured, not that the writes were undone.
    const auto after = Measure(link, options, cmd);
    if (!after) {
        return kExitFailure;
    }
    for (const NotchProposal& p : plan.proposals) {
        // Both spectra are compared at the bin where the peak stood before the change, so the
        // figure tells what became of that resonance even if the highest point has moved.
        std::printf("%d\t%d\t%d\t%s\t%s\n", p.notch, p.frequencyHz, p.depthPercent,
                    FormatPlain(p.peak.hz).c_str(),
                    FormatPlain(AttenuationDb(*before, *after, p.peak.bin)).c_str());
    }
    return kExitOk;
}

// Works on a recording alone and opens no link, so it takes --cfg itself instead of calling
// ParseLinkOptions, and link options are refused as unknown.
int RunShaping(const std::vector<std::string>& args) {
    const char* cmd = "shaping";
    std::vector<std::string> words = args;
    std::string error;
    std::string kvw;
    std::string cfgPath;
    std::string from;
    std::string to;
    long long channel = 0;
    // The test "<= 0" makes --kvw mandatory, as 0 means absent and -1 means without a value. The
    // others use "< 0" because they may be left out.
    if (TakeOption(words, "--kvw", kvw) <= 0 || TakeOption(words, "--cfg", cfgPath) < 0 ||
        TakeOption(words, "--from", from) < 0 || TakeOption(words, "--to", to) < 0) {
        return Usage(cmd, "expected suggest --kvw FILE --channel N [--from MS --to MS]");
    }
    // The accepted range starts at 1, so a channel of 0 can only mean that the option was not
    // given; `error` is then empty and the fallback text is shown.
    if (!TakeIntOption(words, "--channel", 1, 4, channel, error) || channel == 0 ||
        HasUnknownOption(words, error)) {
        return Usage(cmd, error.empty() ? "--channel N (1..4) is needed" : error);
    }
    if (words.size() != 1 || words[0] != "suggest") {
        return Usage(cmd, "expected suggest");
    }
    // Infinite bounds stand for the whole recording, so --from and --to can each be given alone.
    double fromMs = -std::numeric_limits<double>::infinity();
    double toMs = std::numeric_limits<double>::infinity();
    // The pairs hold pointers, so the parsed number lands in fromMs or toMs itself. An empty text
    // is skipped and keeps its infinite bound.
    for (auto [text, value] : {std::pair{&from, &fromMs}, std::pair{&to, &toMs}}) {
        if (!text->empty()) {
            char* end = nullptr;
            *value = std::strtod(text->c_str(), &end);
            // The number must use up the whole text: "12ms" stops at the "m" and is refused.
            if (end != text->c_str() + text->size()) {
                return Usage(cmd, "--from and --to take milliseconds");
            }
        }
    }
    CReadCfgFile cfg;
    // Read directly rather than through LoadConfig: here the file is optional, no parameter table
    // is demanded of it, and no default file is searched for.
    if (!cfgPath.empty() && !cfg.ReadConfigFile(cfgPath, nullptr)) {
        std::fprintf(stderr, "kelvaractl shaping: cannot read the configuration %s\n",
                     cfgPath.c_str());
        return kExitUsage;
    }
    WaveformFile file;
    std::u16string readError;
    if (ReadWaveformFile(kvw, 4, file, readError) != WaveformReadResult::Ok) {
        std::fprintf(stderr, "kelvaractl shaping: cannot read %s %s\n", kvw.c_str(),
                     U16ToUtf8(readError).c_str());
        return kExitFailure;
    }
    const ScopeRecording rec = ScopeRecordingFromFile(file, cfgPath.empty() ? nullptr : &cfg);
    const auto c = std::find_if(rec.channels.begin(), rec.channels.end(),
                                [&](const ScopeChannel& ch) { return ch.number == channel; });
    // Written as a negation so that a period that is not a number is refused along with zero and
    // negative ones; the period is needed to turn milliseconds into samples.
    if (c == rec.channels.end() || !(rec.period > 0)) {
        std::fprintf(stderr, "kelvaractl shaping: channel %lld is not shown in %s\n", channel,
                     kvw.c_str());
        return kExitFailure;
    }
    // `end` is one past the last sample, as the iterators below expect.
    const SampleRange range = SamplesBetween(fromMs, toMs, rec.period, c->values.size());
    const std::vector<double> values(c->values.begin() + static_cast<std::ptrdiff_t>(range.first),
                                     c->values.begin() + static_cast<std::ptrdiff_t>(range.end));
    // The recording's period is in milliseconds and the proposal works in seconds: 0.5 ms is
    // passed as 0.0005.
    const ShapingProposal p = ProposeShaping(values, rec.period / 1000.0);
    // A range that still contains the move itself may show no clean decay, so the message points
    // to the options that narrow it.
    if (!p.vibration.found) {
        std::fprintf(stderr,
                     "kelvaractl shaping: no decaying vibration found in that range (choose the "
                     "time after a move stops with --from and --to)\n");
        return kExitFailure;
    }
    // Two labelled lines come first, then one unlabelled line of four columns for each choice; a
    // script has to tell them apart by position.
    std::printf("frequency\t%s\ndamping\t%s\n", FormatPlain(p.frequencyHz).c_str(),
                FormatPlain(p.vibration.damping).c_str());
    // Printed in the order ProposeShaping ranked them. The delay goes back from seconds to
    // milliseconds, so 0.012 prints as 12.
    for (const ShapingChoice& s : p.ranked) {
        std::printf("%d\t%s\t%s\t%s\n", s.oscillations, FormatPlain(s.ratio).c_str(),
                    FormatPlain(s.residual).c_str(), FormatPlain(s.delaySeconds * 1000.0).c_str());
    }
    return kExitOk;
}

// Constructing this object hands over the command's name, help text and function. The help is
// plain text, so a change to the options RunSpectrum parses has to be repeated here.
const CliCommandRegistration kSpectrum({
    "spectrum",
    "  spectrum [--peaks N] [--csv FILE] [link options]\n"
    "         measures the drive's spectrum once: its resonance peaks, one \"hz height\"\n"
    "         line each, highest first; or every value as CSV \"hz,value\"",
    &RunSpectrum,
});

// The columns described here are those of both printf calls in RunNotch, which must stay alike for
// "suggest" and "apply".
const CliCommandRegistration kNotch({
    "notch",
    "  notch suggest | apply [--notch 1|2] [--cfg FILE] [link options]\n"
    "         starts from the notches the drive holds: keeps a notch on its resonance,\n"
    "         proposes a switched-off one for a resonance none covers (within the\n"
    "         configuration's limits), or writes the changed registers and measures\n"
    "         again; \"register old -> new\" on stderr, one line per changed notch:\n"
    "         \"notch hz depth% peak_hz attenuation_db\"; nothing when nothing would help",
    &RunNotch,
});

const CliCommandRegistration kShaping({
    "shaping",
    "  shaping suggest --kvw FILE --channel N [--from MS --to MS] [--cfg FILE]\n"
    "         reads the vibration left after a move in a recording: frequency and damping,\n"
    "         then the oscillation counts ranked: \"count ratio residual delay_ms\"",
    &RunShaping,
});

}  // namespace
