// The late-reply state a process hands to the next one on the same device:
// written under the name the link gives it, read back by the next process,
// and gone once forgotten.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "link/late_reply_guard.h"

namespace {

using namespace std::chrono_literals;

TEST(LateStateHandover, TheNextProcessTakesOverTheWaitUntilTheDeviceIsForgotten) {
    const std::string device = "/dev/kelvara-handover-test-" +
                               std::to_string(::testing::UnitTest::GetInstance()->random_seed());
    const std::string file = rtu::LateStateFile(device);
    ASSERT_FALSE(file.empty());
    EXPECT_NE(file.find("kelvara-line-"), std::string::npos) << file;
    EXPECT_EQ(file.find("/dev/"), std::string::npos) << "one file in the temporary folder";

    rtu::LateGuard before;
    before.learned = 1002ms;
    before.marker = file;
    rtu::HandOverLateState(before);
    ASSERT_TRUE(std::filesystem::exists(file));

    rtu::LateGuard next;
    rtu::TakeOverLateState(next, device);
    EXPECT_EQ(next.marker, file);
    EXPECT_EQ(next.learned, 1002ms);
    EXPECT_FALSE(next.owed) << "nothing was owed";

    rtu::ForgetLateState(device);
    EXPECT_FALSE(std::filesystem::exists(file));
    rtu::LateGuard fresh;
    rtu::TakeOverLateState(fresh, device);
    EXPECT_EQ(fresh.learned, 0ms);
    rtu::ForgetLateState(device);  // forgetting twice is no fault
}

}  // namespace
