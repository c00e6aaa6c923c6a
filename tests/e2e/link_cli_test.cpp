// kelvaractl's drive commands as a user runs them, against a scripted peer on
// a pseudo-terminal (exact bytes in, exact lines and messages out).
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "link_cli_run.h"
#include "support/pty_peer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Each test plays both ends of the line: Script runs the drive's side on a second thread, while
// the test's own thread blocks in RunKelvaractl. A test therefore starts the script before the
// program and collects the requests afterwards.
class LinkCli : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(peer.ok()); }

    // The peer answers requests of the given lengths with the given replies,
    // in order; the future gives the requests as received.
    std::future<std::vector<Bytes>> Script(std::vector<std::pair<std::size_t, Bytes>> steps) {
        // The steps are captured by value because the thread goes on after Script returns. A step
        // with an empty reply reads its request and stays silent, which is how a time-out is made.
        return std::async(std::launch::async, [this, steps] {
            std::vector<Bytes> requests;
            for (const auto& [length, reply] : steps) {
                requests.push_back(peer.Read(length, 20s));
                if (!reply.empty()) {
                    peer.Write(reply);
                }
            }
            return requests;
        });
    }

    // Puts the options shared by the tests before the command word. The 2000 ms and station 3
    // given here reappear in the expected error messages, so they must change together.
    std::vector<std::string> Line(std::vector<std::string> args) {
        // A generous time-out: the peer may answer late on a loaded machine.
        args.insert(args.begin(),
                    {"--device", peer.slavePath(), "--station", "3", "--timeout", "2000"});
        return args;
    }

    // Used by the script thread as well as the test. The futures are locals of the test body and,
    // coming from std::async, wait for their thread when destroyed, so the thread has ended before
    // the peer goes away.
    PtyPeer peer;
};

// A read request is 8 bytes: station, function, address, count and CRC, two bytes each for the
// last three. In the replies 0xFFFE must print as 65534 and 0x8000 as 32768, not as negative
// numbers. The address 100 goes out as 0x0064.
TEST_F(LinkCli, ReadPrintsAddressAndUnsignedValue) {
    auto peerSide = Script({{8, WithCrc({0x03, 0x03, 0x04, 0x00, 0x01, 0xFF, 0xFE})},
                            {8, WithCrc({0x03, 0x03, 0x04, 0x00, 0x02, 0x80, 0x00})}});
    // Options on both sides of the command word.
    auto run =
        RunKelvaractl({"--device", peer.slavePath(), "read", "100", "2", "--station", "3",
                       "--repeat", "2", "--interval", "5", "--baud", "19200", "--timeout", "2000"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "100 1\n101 65534\n100 2\n101 32768\n");
    auto requests = peerSide.get();
    EXPECT_EQ(requests[0], WithCrc({0x03, 0x03, 0x00, 0x64, 0x00, 0x02}));
    // --repeat 2 sends the same request twice, and the two rounds of output follow each other with
    // the addresses starting again at 100.
    EXPECT_EQ(requests[1], requests[0]);
}

TEST_F(LinkCli, FailedRequestsPrintTheProgramsMessage) {
    // One failing command: how many request bytes the peer waits for, what it answers, the exact
    // request expected and the whole text expected on stderr.
    struct Case {
        std::vector<std::string> args;
        std::size_t requestLength;
        Bytes reply;
        Bytes request;
        std::string message;
    };
    // An exception reply carries the function with its top bit set, then the code: 0x83 and 2
    // answer function 3. Where the drive gave a code, the program prints one line. Where no valid
    // answer came (silence, a bad CRC, another station), the code is 0 and a second line gives the
    // likely cause. sample-setup sends 25 bytes: 7 of header, 16 for its eight words and 2 of CRC;
    // its address 0x1000 prints as 4096.
    const Case cases[] = {
        {{"read", "100", "2"},
         8,
         WithCrc({0x03, 0x83, 0x02}),
         WithCrc({0x03, 0x03, 0x00, 0x64, 0x00, 0x02}),
         "起始地址100读取2个数据失败，失败代码:2, 代码解析:通讯传输错误，SCI接收寄存器地址错误\n"},
        {{"write", "101", "-2"},
         8,
         WithCrc({0x03, 0x86, 0x09}),
         WithCrc({0x03, 0x06, 0x00, 0x65, 0xFF, 0xFE}),
         "地址101写入失败，失败代码:9, 代码解析:参数值超限\n"},
        {{"write", "101", "7"},
         8,
         {},
         WithCrc({0x03, 0x06, 0x00, 0x65, 0x00, 0x07}),
         "地址101写入失败，失败代码:0, 代码解析:超时无应答\n"
         "kelvaractl write: no reply from station 3 within 2000 ms (check station, baud rate, "
         "wiring, or raise --timeout)\n"},
        {{"write", "101", "7"},
         8,
         {0x03, 0x06, 0x00, 0x65, 0x00, 0x07, 0x00, 0x00},
         WithCrc({0x03, 0x06, 0x00, 0x65, 0x00, 0x07}),
         "地址101写入失败，失败代码:0, 代码解析:应答CRC校验失败（线路干扰或波特率不符）\n"
         "kelvaractl write: a reply came but failed its CRC check (noise on the line, or "
         "another baud rate)\n"},
        {{"write", "101", "7"},
         8,
         WithCrc({0x04, 0x06, 0x00, 0x65, 0x00, 0x07}),
         WithCrc({0x03, 0x06, 0x00, 0x65, 0x00, 0x07}),
         "地址101写入失败，失败代码:0, 代码解析:应答来自站号4，而非站号3\n"
         "kelvaractl write: the reply came from station 4, not from station 3 (two drives "
         "with one station number?)\n"},
        {{"sample-setup", "1", "2", "2048", "2049", "2050", "2051", "15", "0"},
         25,
         {0x03, 0x90, 0x06, 0x6D, 0xC2},
         WithCrc({0x03, 0x10, 0x10, 0x00, 0x00, 0x08, 0x10, 0,    1,    0, 2, 0x08,
                  0x00, 0x08, 0x01, 0x08, 0x02, 0x08, 0x03, 0x00, 0x0F, 0, 0}),
         "起始地址4096写入8个数据失败，失败代码:6, 代码解析:更改只读属性或运行中不能更改\n"},
        {{"read-inputs", "0", "4"},
         8,
         WithCrc({0x03, 0x82, 0x04}),
         WithCrc({0x03, 0x02, 0x00, 0x00, 0x00, 0x04}),
         "起始地址0读取4个数据失败，失败代码:4, 代码解析:无效地址\n"},
    };
    for (const auto& c : cases) {
        // A write reads the register first, for the journal's old value.
        const bool write = c.args[0] == "write";
        // The peer must be scripted for both requests of a write: the first read succeeds with the
        // value 5, so that the failure under test falls on the write itself.
        auto peerSide =
            write
                ? Script({{8, WithCrc({0x03, 0x03, 0x02, 0x00, 0x05})}, {c.requestLength, c.reply}})
                : Script({{c.requestLength, c.reply}});
        auto run = RunKelvaractl(Line(c.args));
        EXPECT_EQ(run.status, 1) << c.args[0];
        EXPECT_EQ(run.err, c.message) << c.args[0];
        EXPECT_EQ(run.out, "") << c.args[0];
        const auto requests = peerSide.get();
        ASSERT_EQ(requests.size(), write ? 2u : 1u) << c.args[0];
        if (write) {
            EXPECT_EQ(requests[0], WithCrc({0x03, 0x03, 0x00, 0x65, 0x00, 0x01}));
        }
        // For a write this is the second request, for the other commands the only one.
        EXPECT_EQ(requests.back(), c.request) << c.args[0];
    }
}

TEST_F(LinkCli, BitsAndWritesThatSucceed) {
    // Coils are packed from the lowest bit up, so 0b0101 gives 1 for coil 8, 0 for coil 9 and 1
    // for coil 10.
    auto peerSide = Script({{8, WithCrc({0x03, 0x01, 0x01, 0b0101})}});
    auto run = RunKelvaractl(Line({"read-coils", "8", "3"}));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "8 1\n9 0\n10 1\n");
    EXPECT_EQ(peerSide.get()[0], WithCrc({0x03, 0x01, 0x00, 0x08, 0x00, 0x03}));

    // The register is read first, for the journal's old value.
    peerSide = Script({{8, WithCrc({0x03, 0x03, 0x02, 0x00, 0x01})},
                       {8, WithCrc({0x03, 0x06, 0xEE, 0xED, 0xFF, 0xFF})}});
    // The largest unsigned value at a high address: 61165 is 0xEEED and 65535 is 0xFFFF, and both
    // must go out without being taken as negative.
    run = RunKelvaractl(Line({"write", "61165", "65535"}));
    EXPECT_EQ(run.status, 0) << run.err;
    const auto requests = peerSide.get();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], WithCrc({0x03, 0x03, 0xEE, 0xED, 0x00, 0x01}));
    EXPECT_EQ(requests[1], WithCrc({0x03, 0x06, 0xEE, 0xED, 0xFF, 0xFF}));
}

TEST_F(LinkCli, BlocksPrintWordsAndDecodedSpectrum) {
    // The two bytes after the function are the data length, here 4 for two words: 0x1234 prints as
    // 4660 and 0xABCD as 43981.
    auto peerSide = Script({{4, WithCrc({0x03, 0x55, 0x00, 0x04, 0x12, 0x34, 0xAB, 0xCD})}});
    auto run = RunKelvaractl(Line({"fetch-samples"}));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "4660\n43981\n");
    // Waits for the first script to end, so that two threads never read from the peer at once.
    peerSide.get();

    // 12345.678 needs more than six digits; -1.5 checks the sign.
    const std::int32_t values[] = {static_cast<std::int32_t>(12345.678 * 65536), -98304, 65536};
    // The length 0x0400 is 1024 bytes, that is 256 values of four bytes, sent highest byte first.
    Bytes reply{0x03, 0x66, 0x04, 0x00};
    for (int k = 0; k < 256; ++k) {
        auto v = static_cast<std::uint32_t>(values[k % 3]);
        for (int shift : {24, 16, 8, 0}) {
            reply.push_back(static_cast<std::uint8_t>(v >> shift));
        }
    }
    peerSide = Script({{10, WithCrc(reply)}});
    run = RunKelvaractl(Line({"fetch-spectrum"}));
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines;
    // Takes only lines that end in a newline; text after the last newline would not be counted.
    for (std::size_t start = 0, end; (end = run.out.find('\n', start)) != std::string::npos;
         start = end + 1) {
        lines.push_back(run.out.substr(start, end - start));
    }
    // Each value beside its frequency.
    ASSERT_EQ(lines.size(), 256U);
    // The frequency column grows by 4 a line, from 4 to 1024. The three values repeat, and 255 is
    // divisible by 3, so the last line shows the first value again.
    EXPECT_EQ(lines[0], "4\t12345.678");
    EXPECT_EQ(lines[1], "8\t-1.5");
    EXPECT_EQ(lines[2], "12\t1");
    EXPECT_EQ(lines[255], "1024\t12345.678");
    peerSide.get();

    // The CRC is right but only four data bytes come instead of 1024, so the length check alone
    // has to refuse it.
    peerSide = Script({{10, WithCrc({0x03, 0x66, 0x00, 0x04, 0, 1, 0, 2})}});
    run = RunKelvaractl(Line({"fetch-spectrum"}));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err, "");
    peerSide.get();
}

TEST(LinkCliArgs, BadArgumentsExitTwoAndSendNothing) {
    PtyPeer peer;
    ASSERT_TRUE(peer.ok());
    const std::string dev = peer.slavePath();
    // Several cases sit just past a limit: 126 registers where a request may ask for 125, 2001
    // coils where it may ask for 2000, two registers starting at 65535, and -32769, one below the
    // smallest 16-bit value. Others leave out the device, name both a device and a port, or give a
    // wrong number of operands.
    const std::vector<std::vector<std::string>> cases = {
        {"read", "0", "1"},
        {"--device", dev, "read", "0"},
        {"--device", dev, "read", "x", "1"},
        {"--device", dev, "read", "0", "126"},
        {"--device", dev, "read", "65535", "2"},
        {"--device", dev, "--baud", "1234", "read", "0", "1"},
        {"--device", dev, "--station", "0", "read", "0", "1"},
        {"--device", dev, "--port", "COM1", "read", "0", "1"},
        {"--port", "COM11", "read", "0", "1"},
        {"--device", dev, "read", "0", "1", "--repeat", "0"},
        {"--device", dev, "read", "0", "1", "--bogus"},
        {"--device", dev, "write", "1", "70000"},
        {"--device", dev, "write", "1", "-32769"},
        {"--device", dev, "sample-setup", "1", "2", "3"},
        {"--device", dev, "fetch-samples", "5"},
        {"--device", dev, "read-coils", "0", "2001"},
        {"--device", dev, "--timeout", "0", "read", "0", "1"},
        {"--device"},
    };
    for (const auto& args : cases) {
        auto run = RunKelvaractl(args);
        EXPECT_EQ(run.status, 2) << testing::PrintToString(args);
        EXPECT_NE(run.err, "") << testing::PrintToString(args);
    }
    // Checked once after all the runs: none of the commands may have put a byte on the line,
    // though most of them name this peer as their device.
    EXPECT_TRUE(peer.Silent(50ms));
}

// The arguments are well formed here, so the failure counts as a failed run (1) and not as wrong
// usage (2).
TEST(LinkCliArgs, UnopenableDeviceSaysWhyAndExitsOne) {
    auto run = RunKelvaractl({"--device", "/dev/kelvara-no-such-port", "read", "0", "1"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot open /dev/kelvara-no-such-port"), std::string::npos) << run.err;

    // A port name goes through the port table, which an option can change.
    run = RunKelvaractl(
        {"--port-map", "COM4=/dev/kelvara-mapped", "--port", "COM4", "read", "0", "1"});
    EXPECT_EQ(run.status, 1);
    // The mapped path in the message shows that COM4 was looked up in the table given on the
    // command line.
    EXPECT_NE(run.err.find("/dev/kelvara-mapped"), std::string::npos) << run.err;
}

}  // namespace
