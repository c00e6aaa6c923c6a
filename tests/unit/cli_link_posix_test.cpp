// kelvaractl's way to the drive: the line is opened, used and closed on the
// link owner's thread only, against the simulated drive on a pseudo-terminal.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>

#include "cli/cli_link.h"
#include "cli/link_options.h"
#include "drive/app/kelvara_app.h"
#include "link/rtu_transaction.h"
#include "support/sim_fixture.h"

namespace {

LinkOptions OptionsFor(const std::string& device) {
    LinkOptions options;
    options.device = device;
    return options;
}

TEST(CliLink, AnOpenThatFailsSaysWhyAsTheCommandsAlwaysDid) {
    struct Case {
        std::string device;
        std::string said;
    };
    const Case cases[] = {
        {"", "kelvaractl: give the line with --device PATH or --port COMn\n"},
        {"/dev/kelvara-no-such-port",
         "kelvaractl: cannot open /dev/kelvara-no-such-port: no such device (is the adapter "
         "plugged in?)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        CliLink link;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(link.Open(OptionsFor(c.device)));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
        // A job after the failed open meets no port.
        EXPECT_TRUE(link.Run([](LinkPort* port) { return port == nullptr; }));
    }
}

TEST(CliLink, TransfersRunOnTheOwnersThreadAndNeverAfterTheStop) {
    SimFixture f;
    ASSERT_TRUE(f.started());
    f.sim().SetHolding(100, 1234);
    CliLink link;
    ASSERT_TRUE(link.Open(OptionsFor(f.path())));
    EXPECT_FALSE(link.Owner().OnLinkThread());
    const auto caller = std::this_thread::get_id();
    bool onOwner = false;
    bool elsewhere = false;
    std::uint16_t word = 0;
    EXPECT_EQ(link.Run([&](LinkPort* port) {
        onOwner = link.Owner().OnLinkThread();
        elsewhere = std::this_thread::get_id() != caller;
        return ReadRegisters(port, 100, 1, &word);
    }),
              1);
    EXPECT_TRUE(onOwner);
    EXPECT_TRUE(elsewhere);
    EXPECT_EQ(word, 1234);

    link.Stop();
    f.sim().ClearRequests();
    bool sawPort = true;
    EXPECT_EQ(link.Run([&](LinkPort* port) {
        sawPort = port != nullptr;
        return ReadRegisters(port, 100, 1, &word);
    }),
              -1);
    EXPECT_FALSE(sawPort);
    EXPECT_TRUE(f.sim().Requests().empty()) << "a job after the stop reached the line";
}

// The parameter and cam commands go through the application's own link, one
// station after another: each open is closed again by the owner, and the
// application's transfers see the port only inside a job.
TEST(CliLink, TheApplicationsLinkOpensAgainAfterEachStop) {
    SimFixture f;
    ASSERT_TRUE(f.started());
    f.sim().SetHolding(100, 77);
    CKelvaraApp app;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        CliLink link(app);
        ASSERT_TRUE(link.Open(OptionsFor(f.path())));
        EXPECT_EQ(app.connected.load(), 1);
        std::uint16_t word = 0;
        EXPECT_TRUE(link.Run([&](LinkPort* port) {
            return port == app.modbusCtx && app.Link().OnLinkThread() &&
                   ReadRegisters(app.modbusCtx, 100, 1, &word) == 1;
        }));
        EXPECT_EQ(word, 77);
        link.Stop();
        EXPECT_EQ(app.connected.load(), 0);
        EXPECT_TRUE(app.Link().Call(nullptr, LinkOwner::Priority::User, [](LinkPort*& port) {
            return port == nullptr;
        })) << "the port outlived the stop";
    }
}

// The command explains its last failed request when it ends; the request was
// made on the link thread, its record has to come back with the job.
TEST(CliLink, TheLastRequestOfAJobIsTheCommandsLastRequest) {
    SimFixture f;
    ASSERT_TRUE(f.started());
    CliLink link;
    ASSERT_TRUE(link.Open(OptionsFor(f.path())));
    std::uint16_t word = 0;
    EXPECT_EQ(link.Run([&](LinkPort* port) {
        SetLinkStation(port, 9);  // nobody answers there
        return ReadRegisters(port, 100, 1, &word);
    }),
              -1);
    EXPECT_EQ(rtu::LastTx().status, rtu::TxStatus::NoReply);
    EXPECT_EQ(rtu::LastTx().station, 9);
    // A job that sends nothing leaves the record as it was.
    link.Run([](LinkPort*) {});
    EXPECT_EQ(rtu::LastTx().status, rtu::TxStatus::NoReply);
    EXPECT_EQ(link.Run([&](LinkPort* port) {
        SetLinkStation(port, 1);
        return ReadRegisters(port, 100, 1, &word);
    }),
              1);
    EXPECT_EQ(rtu::LastTx().status, rtu::TxStatus::Ok);
}

TEST(CliLink, AnExceptionOfAJobReachesTheCommandAndTheLinkGoesOn) {
    SimFixture f;
    ASSERT_TRUE(f.started());
    CliLink link;
    ASSERT_TRUE(link.Open(OptionsFor(f.path())));
    EXPECT_THROW(link.Run([](LinkPort*) -> int { throw std::runtime_error("disk full"); }),
                 std::runtime_error);
    std::uint16_t word = 0;
    EXPECT_EQ(link.Run([&](LinkPort* port) { return ReadRegisters(port, 100, 1, &word); }), 1);
}

}  // namespace
