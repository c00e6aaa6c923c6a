// kelvaractl commands that talk to the drive register by register.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/register_map.h"
#include "base/text_util.h"
#include "cli/cli_command.h"
#include "cli/cli_link.h"
#include "cli/link_options.h"
#include "drive/app/change_journal.h"
#include "drive/app/kelvara_app.h"
#include "drive/tuning/notch_suggest.h"
#include "drive/tuning/tuning_values.h"
#include "link/link_requests_ex.h"
#include "link/modbus_link.h"
#include "link/rtu_frame.h"

namespace {

// Lets the user read and write the drive's registers, bits, sample block, spectrum and sampling
// setup from the command line. Each command passes its arguments through Prepare, checks their
// ranges, opens a CliLink and hands link.Run a function that does the exchange on the port. All
// argument checks come before Open, so a usage error never touches the line. Usage errors end with
// status 2, failures of the link or the drive with 1. The failure texts also draw on
// rtu::LastTx(), state that is shared and not passed along.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// The most words one block reply can carry.
constexpr int kBlockCapacity = static_cast<int>(rtu::kMaxBlockByteCount / 2);

// Returns the status as well as printing, so that it can be returned directly or stored in
// Prepared::status.
int Usage(const char* command, const std::string& error) {
    std::fprintf(stderr, "kelvaractl %s: %s\n", command, error.c_str());
    return kExitUsage;
}

// A reply that failed its check carries no code of the drive's: 0 is shown
// and the cause says what happened instead.
int ShownCode(int code) {
    return rtu::LastTx().status == rtu::TxStatus::Ok ? code : 0;
}

// The transaction status is fetched here and not handed in, so no other exchange with the drive
// may come between the failure and this call. It takes the raw code for the cause, while the
// number inside message has gone through ShownCode.
void PrintFailure(const std::u16string& message, int code) {
    std::fprintf(stderr, "%s\n",
                 U16ToUtf8(message + rtu::FailureCauseText(code, rtu::LastTx())).c_str());
}

// The common start of every command: link options, then exactly `positional`
// arguments (after command-specific options were taken by `takeOptions`).
struct Prepared {
    LinkOptions link;
    // Filled only when status is 0. A caller has to test status before it indexes args.
    std::vector<std::string> args;
    int status = 0;  // non-zero: stop with this exit status
};

// takeOptions gets the words left after the link options, removes its own, and returns false with
// a text in error when one of them is wrong.
template <typename TakeOptions>
Prepared Prepare(const char* command, std::vector<std::string> args, std::size_t positional,
                 TakeOptions&& takeOptions) {
    Prepared p;
    std::string error;
    // The order matters: HasUnknownOption has to run last, or an option such as --repeat would be
    // refused before its command could take it.
    if (!ParseLinkOptions(args, p.link, error) || !takeOptions(args, error) ||
        HasUnknownOption(args, error)) {
        p.status = Usage(command, error);
        return p;
    }
    if (args.size() != positional) {
        p.status = Usage(command, "expects " + std::to_string(positional) + " argument" +
                                      (positional == 1 ? "" : "s") + ", got " +
                                      std::to_string(args.size()));
        return p;
    }
    // The line is asked for only after the words have been counted, so a wrong number of arguments
    // is reported first.
    if (p.link.device.empty()) {
        p.status = Usage(command, "give the line with --device PATH or --port COMn");
        return p;
    }
    p.args = std::move(args);
    return p;
}

// For commands without options of their own: the function passed on takes nothing and reports
// success.
Prepared Prepare(const char* command, std::vector<std::string> args, std::size_t positional) {
    return Prepare(command, std::move(args), positional,
                   [](std::vector<std::string>&, std::string&) { return true; });
}

// On failure the message is printed and status is set to 2; on success status is left alone.
// Callers pass p.status, so one "return p.status" serves both Prepare's failures and these.
bool Number(const char* command, const std::string& text, const char* what, long long min,
            long long max, long long& value, int& status) {
    if (ParseInteger(text, min, max, value)) {
        return true;
    }
    status = Usage(command, std::string(what) + " must be an integer from " + std::to_string(min) +
                                " to " + std::to_string(max) + ", not '" + text + "'");
    return false;
}

// A register value as typed: 0..65535, or a negative number as its 16-bit word.
bool Word(const char* command, const std::string& text, long long& value, int& status) {
    if (!Number(command, text, "VALUE", -32768, 65535, value, status)) {
        return false;
    }
    // Masking keeps the low 16 bits, the two's complement form: -1 becomes 65535 and -32768
    // becomes 32768, while 0 to 65535 stay as they are.
    value &= 0xFFFF;
    return true;
}

// Reads the same range repeat times and stops at the first read that fails. Lines printed by
// earlier polls stand, and the status is then 1.
int RunRead(const std::vector<std::string>& rawArgs) {
    const char* cmd = "read";
    long long repeat = 1;
    long long interval = 0;
    Prepared p = Prepare(cmd, rawArgs, 2, [&](std::vector<std::string>& a, std::string& e) {
        return TakeIntOption(a, "--repeat", 1, 1000000000, repeat, e) &&
               TakeIntOption(a, "--interval", 0, 86400000, interval, e);
    });
    long long addr = 0;
    long long count = 0;
    // p.status must be tested first: after a failed Prepare p.args is empty, and the short-circuit
    // keeps it from being indexed.
    if (p.status != 0 || !Number(cmd, p.args[0], "ADDR", 0, 65535, addr, p.status) ||
        !Number(cmd, p.args[1], "COUNT", 1, regmap::kMaxReadRegisters, count, p.status)) {
        return p.status;
    }
    // The last register is ADDR + COUNT - 1: 65530 with a count of 6 ends exactly at 65535 and
    // passes, a count of 7 does not.
    if (addr + count - 1 > 65535) {
        return Usage(cmd, "ADDR + COUNT goes past register 65535");
    }
    CliLink link;
    if (!link.Open(p.link)) {
        return kExitFailure;
    }
    std::vector<std::uint16_t> values(static_cast<std::size_t>(count));
    for (long long poll = 0; poll < repeat; ++poll) {
        // The pause lies between polls, with none before the first or after the last. It is added
        // to the time the read takes, so the polls are further apart than interval.
        if (poll > 0 && interval > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(interval));
        }
        int code = 0;
        // Run hands back what the function returned, and a negative value means failure.
        if (link.Run([&](LinkPort* port) {
                return ReadRegistersEx(port, static_cast<int>(addr), static_cast<int>(count),
                                       values.data(), code);
            }) < 0) {
            // The text ends in a colon because PrintFailure appends the cause to it.
            PrintFailure(
                FormatU16("起始地址%d读取%d个数据失败，失败代码:%d, 代码解析:",
                          static_cast<int>(addr), static_cast<int>(count), ShownCode(code)),
                code);
            return kExitFailure;
        }
        for (long long i = 0; i < count; ++i) {
            std::printf("%lld %u\n", addr + i,
                        static_cast<unsigned>(values[static_cast<std::size_t>(i)]));
        }
        // Without this flush, a program reading through a pipe could get the lines of a poll long
        // after it was made.
        std::fflush(stdout);
    }
    return 0;
}

// Writes one register and journals the attempt with the value the register had before.
int RunWrite(const std::vector<std::string>& rawArgs) {
    const char* cmd = "write";
    Prepared p = Prepare(cmd, rawArgs, 2);
    long long addr = 0;
    long long value = 0;
    if (p.status != 0 || !Number(cmd, p.args[0], "ADDR", 0, 65535, addr, p.status) ||
        !Word(cmd, p.args[1], value, p.status)) {
        return p.status;
    }
    CliLink link;
    if (!link.Open(p.link)) {
        return kExitFailure;
    }
    CKelvaraApp& app = theApp();
    // The journal is started only once the line is open, and before the write, because building
    // the entry below already uses the application object.
    StartCliJournal(p.link, app, "write");
    int code = 0;
    // This function returns true for an accepted write, unlike the reads, where a negative number
    // marks failure. The entry must be built before WriteRegisterEx, since afterwards the old
    // value is gone from the drive. AppendJournal runs whatever the outcome, so a refused write is
    // recorded too, with ok false.
    const bool accepted = link.Run([&](LinkPort* port) {
        // The register as it was, read first: the journal then has both values.
        const JournalEntry entry = JournalEntryFor(
            app, static_cast<int>(addr), static_cast<int>(value), port, OldValueRead::AnyRegister);
        const bool ok =
            WriteRegisterEx(port, static_cast<int>(addr), static_cast<int>(value), code) >= 0;
        AppendJournal(app, entry, ok);
        return ok;
    });
    if (!accepted) {
        PrintFailure(FormatU16("地址%d写入失败，失败代码:%d, 代码解析:", static_cast<int>(addr),
                               ShownCode(code)),
                     code);
        return kExitFailure;
    }
    return 0;
}

// Shared by the coil and discrete input commands, which differ only in their name and in the
// request function passed as read. A count that runs past address 65535 is refused before the line
// is opened.
int RunReadBits(const char* cmd, const std::vector<std::string>& rawArgs,
                int (*read)(LinkPort*, int, int, std::uint8_t*, int&)) {
    Prepared p = Prepare(cmd, rawArgs, 2);
    long long addr = 0;
    long long count = 0;
    if (p.status != 0 || !Number(cmd, p.args[0], "ADDR", 0, 65535, addr, p.status) ||
        !Number(cmd, p.args[1], "COUNT", 1, regmap::kMaxReadBits, count, p.status)) {
        return p.status;
    }
    if (addr + count - 1 > 65535) {
        return Usage(cmd, "ADDR + COUNT goes past address 65535");
    }
    CliLink link;
    if (!link.Open(p.link)) {
        return kExitFailure;
    }
    // One byte is set aside for each bit, so the buffer holds count bytes.
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(count));
    int code = 0;
    if (link.Run([&](LinkPort* port) {
            return read(port, static_cast<int>(addr), static_cast<int>(count), bits.data(), code);
        }) < 0) {
        PrintFailure(FormatU16("起始地址%d读取%d个数据失败，失败代码:%d, 代码解析:",
                               static_cast<int>(addr), static_cast<int>(count), ShownCode(code)),
                     code);
        return kExitFailure;
    }
    for (long long i = 0; i < count; ++i) {
        // Whatever non-zero value a byte has, it is printed as 1.
        std::printf("%lld %d\n", addr + i, bits[static_cast<std::size_t>(i)] != 0 ? 1 : 0);
    }
    return 0;
}

int RunReadCoils(const std::vector<std::string>& args) {
    return RunReadBits("read-coils", args, ReadCoilsEx);
}

int RunReadInputs(const std::vector<std::string>& args) {
    return RunReadBits("read-inputs", args, ReadDiscreteInputsEx);
}

// Prints as many words as the drive sent, which may be fewer than the buffer holds. A block of no
// words prints nothing and still ends with 0.
int RunFetchSamples(const std::vector<std::string>& rawArgs) {
    Prepared p = Prepare("fetch-samples", rawArgs, 0);
    if (p.status != 0) {
        return p.status;
    }
    CliLink link;
    if (!link.Open(p.link)) {
        return kExitFailure;
    }
    std::vector<std::uint16_t> words(kBlockCapacity);
    const int n = link.Run(
        [&](LinkPort* port) { return ReadSampleBlock(port, words.data(), kBlockCapacity); });
    if (n < 0) {
        std::fprintf(stderr, "kelvaractl fetch-samples: the drive gave no valid sample block\n");
        return kExitFailure;
    }
    for (int i = 0; i < n; ++i) {
        std::printf("%u\n", static_cast<unsigned>(words[static_cast<std::size_t>(i)]));
    }
    return 0;
}

// Fetches one spectrum block, insists on its exact length, and prints each decoded value beside
// its frequency.
int RunFetchSpectrum(const std::vector<std::string>& rawArgs) {
    Prepared p = Prepare("fetch-spectrum", rawArgs, 0);
    if (p.status != 0) {
        return p.status;
    }
    CliLink link;
    if (!link.Open(p.link)) {
        return kExitFailure;
    }
    // The drive needs longer to measure than to answer a register read.
    const int timeout = std::max(regmap::kSpectrumTimeoutMs, p.link.responseTimeoutMs);
    std::vector<std::uint16_t> words(kBlockCapacity);
    const int n = link.Run([&](LinkPort* port) {
        // The timeouts are set inside the function because the port is available only there, and
        // before the request they are meant for. The value is the larger of the two candidates, so
        // --timeout can lengthen the wait but not shorten it.
        SetLinkTimeouts(port, timeout, timeout);
        return ReadSpectrumBlock(port, words.data(), kBlockCapacity);
    });
    if (n < 0) {
        std::fprintf(stderr, "kelvaractl fetch-spectrum: the drive gave no valid spectrum block\n");
        return kExitFailure;
    }
    // A block of another length is refused before decoding, so its values cannot be matched with
    // the wrong frequencies.
    if (n != regmap::kSpectrumWords) {
        std::fprintf(stderr, "kelvaractl fetch-spectrum: expected %d words, the drive sent %d\n",
                     regmap::kSpectrumWords, n);
        return kExitFailure;
    }
    const std::optional<std::vector<double>> values = DecodeSpectrum(words.data(), n);
    const std::vector<double> shown = values.value_or(std::vector<double>{});
    // Each value beside its frequency: a bare column of 256 numbers says
    // nothing of where the resonances are.
    for (std::size_t k = 0; k < shown.size(); ++k) {
        // The position in the block, counted from 0, is what the axis turns into Hz.
        std::printf("%.9g\t%.9g\n", kDriveSpectrumAxis.Hz(static_cast<double>(k)), shown[k]);
    }
    return 0;
}

// Converts all eight words before the line is opened, so a mistake in the last one means that
// nothing has been sent.
int RunSampleSetup(const std::vector<std::string>& rawArgs) {
    const char* cmd = "sample-setup";
    Prepared p = Prepare(cmd, rawArgs, 8);
    if (p.status != 0) {
        return p.status;
    }
    std::uint16_t words[8] = {};
    for (std::size_t i = 0; i < 8; ++i) {
        long long v = 0;
        if (!Word(cmd, p.args[i], v, p.status)) {
            return p.status;
        }
        // Word has already reduced v to 0..65535, so the cast loses nothing.
        words[i] = static_cast<std::uint16_t>(v);
    }
    CliLink link;
    if (!link.Open(p.link)) {
        return kExitFailure;
    }
    int code = 0;
    // The eight words go out through a single call, in the order they were typed.
    if (link.Run([&](LinkPort* port) { return WriteSampleSetup(port, words, code); }) < 0) {
        PrintFailure(FormatU16("起始地址%d写入8个数据失败，失败代码:%d, 代码解析:",
                               regmap::kSampleSetup, ShownCode(code)),
                     code);
        return kExitFailure;
    }
    return 0;
}

// The help text of read also lists the options common to all drive commands, so it should stay
// ahead of the others.
const CliCommandRegistration registrations[] = {
    CliCommandRegistration({"read",
                            "  drive commands take: --device PATH | --port COMn "
                            "[--port-map COMn=PATH] [--baud N] [--station N] [--timeout MS]\n"
                            "  read ADDR COUNT [--repeat N] [--interval MS]   read holding "
                            "registers, one 'ADDR VALUE' line each",
                            RunRead}),
    CliCommandRegistration({"write",
                            "  write ADDR VALUE                      write one holding register "
                            "(negative values as their 16-bit word)",
                            RunWrite}),
    CliCommandRegistration({"read-coils",
                            "  read-coils ADDR COUNT                 read coils, one 'ADDR 0|1' "
                            "line each",
                            RunReadCoils}),
    CliCommandRegistration({"read-inputs",
                            "  read-inputs ADDR COUNT                read discrete inputs, one "
                            "'ADDR 0|1' line each",
                            RunReadInputs}),
    CliCommandRegistration({"fetch-samples",
                            "  fetch-samples                         fetch the drive's collected "
                            "samples (one word per line)",
                            RunFetchSamples}),
    CliCommandRegistration({"fetch-spectrum",
                            "  fetch-spectrum                        fetch the measured spectrum "
                            "(256 lines: Hz, value)",
                            RunFetchSpectrum}),
    CliCommandRegistration({"sample-setup",
                            "  sample-setup W0 W1 W2 W3 W4 W5 W6 W7  write the sampling setup "
                            "registers 4096..4103",
                            RunSampleSetup}),
};

}  // namespace
