// The numeric command-line words of the programs, read as stream extraction reads them.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <string>

#include "System.h"

namespace {

TEST(ReadArgument, IntegersFromTheStartOfTheWordOrTheWholeWord) {
    struct Case {
        const char* word;
        bool prefixOk, wholeOk;
        int value;  // what the extraction leaves, also after a failure (an empty word: the value before)
    } cases[] = {
        {"12", true, true, 12},        {" -3", true, true, -3},      {"7 ", true, true, 7},
        {"12abc", true, false, 12},    {"2.5", true, false, 2},      {"x1", false, false, 0},
        {"", false, false, -1},        {"-", false, false, 0},       {"99999999999", false, false, INT_MAX},
        {"-99999999999", false, false, INT_MIN},
    };
    for (const Case& c : cases) {
        int prefix = -1, whole = -1;
        EXPECT_EQ(ReadArgument(c.word, prefix), c.prefixOk) << c.word;
        EXPECT_EQ(ReadArgument(c.word, whole, true), c.wholeOk) << c.word;
        EXPECT_EQ(prefix, c.value) << c.word;
        EXPECT_EQ(whole, c.value) << c.word;
    }
}

TEST(ReadArgument, DoublesAndFlags) {
    double d = -1;
    EXPECT_FALSE(ReadArgument("abc", d));
    EXPECT_EQ(d, 0.0);  // text that is not a number leaves 0
    EXPECT_TRUE(ReadArgument("0.5abc", d));
    EXPECT_EQ(d, 0.5);
    EXPECT_FALSE(ReadArgument("0.5abc", d, true));
    EXPECT_FALSE(ReadArgument("nan", d));
    EXPECT_FALSE(ReadArgument("1e999", d));
    EXPECT_EQ(d, DBL_MAX);  // out of range: the largest value, and a failure
    bool b = true;
    EXPECT_TRUE(ReadArgument("0", b));
    EXPECT_FALSE(b);
    EXPECT_TRUE(ReadArgument("1", b));
    EXPECT_TRUE(b);
    EXPECT_FALSE(ReadArgument("2", b));
    EXPECT_FALSE(ReadArgument("yes", b));
}

TEST(ArgumentMessage, UsageThenNameRequirementAndWord) {
    EXPECT_EQ(ArgumentMessage("Usage: P a b", "b", "an integer", "x y"), "Usage: P a b (b must be an integer, not \"x y\")");
}

}  // namespace
