// The value column of the push graph's cursor readout.
#include <gtest/gtest.h>

#include <cmath>

#include "graph/graph_paint_util.h"

namespace {

TEST(GraphReadoutText, WholePartOfEveryChannelTypesRange) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0"},
        {-200.0, "-200"},
        {12.9, "12"},  // "%d" keeps the whole part
        {-12.9, "-12"},
        {2147483647.0, "2147483647"},
        {2147483648.0, "2147483648"},  // UINT32S above 2^31
        {4294967295.0, "4294967295"},  // the largest UINT32S
        {-2147483648.0, "-2147483648"},
        {std::nan(""), "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadoutValueText(c.value), QString::fromLatin1(c.text)) << c.value;
    }
}

}  // namespace
