// kelvaractl runs on machines without a display and without Qt installed: it
// must not load a single Qt library, directly or through the core.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "program_paths.h"

namespace {

TEST(CliLibraries, KelvaractlLoadsNoQtLibrary) {
    const std::string command = std::string("ldd '") + KelvaractlPath() + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) {
        out.append(buffer, n);
    }
    ASSERT_NE(out.find("libc.so"), std::string::npos) << "ldd did not list libraries:\n" << out;
    EXPECT_EQ(out.find("libQt"), std::string::npos) << out;
}

}  // namespace
