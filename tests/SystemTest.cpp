#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include <unistd.h>

#include "System.h"
#include "TestUtil.h"

namespace {

RunResult Driver(const std::vector<std::string>& args) {
    std::vector<std::string> argv{BinPath("foundation_driver")};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv);
}

TEST(AssertionReport, TwoAndThreeLineForms) {
    struct Case {
        const char* cmd;
        const char* report;
    } cases[] = {
        {"assert", "Assertion \"x > 0\" failed\n  in file Example.cpp line 12\n"},
        {"assert_msg", "Assertion \"(a) == (b)\" failed\n  in file Example.cpp line 34\na differs\n"},
        {"assert_msg_empty", "Assertion \"f\" failed\n  in file Other.h line 5\n\n"},
    };
    for (const auto& c : cases) {
        RunResult r = Driver({c.cmd});
        EXPECT_EQ(r.status, 1) << c.cmd;
        EXPECT_FALSE(r.signaled);
        EXPECT_EQ(r.err, c.report) << c.cmd;
    }
}

TEST(AssertionReport, TrueConditionsReturnSilently) {
    RunResult r = Driver({"assert_true"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST(AssertionReport, CheckMacroNamesTheSourceBaseName) {
    RunResult r = Driver({"check"});
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> lines = Lines(r.err);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Assertion \"args.size() == 99\" failed");
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("  in file foundation_driver\\.cpp line [0-9]+")))
        << lines[1];
}

TEST(ProcessEntry, SplitsTheProgramPath) {
    struct Case {
        std::string path, dir, name;
    } cases[] = {
        {"prog", "", "prog"},
        {"bin/prog", "bin/", "prog"},
        {"/usr/local/bin/prog", "/usr/local/bin/", "prog"},
        {"bin\\prog", "bin\\", "prog"},
        {"a/dir/", "a/", "dir/"},   // the last character never separates
        {"/", "", "/"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        std::string dir = "stale", name = "stale";
        SplitProgramPath(c.path, dir, name);
        EXPECT_EQ(dir, c.dir) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
    }
    RunResult r = Driver({"names"});
    EXPECT_EQ(r.out, "[" + std::string(BIN_DIR) + "/][foundation_driver]\n");
}

TEST(MessageText, HexStringIsEightUpperCaseDigits) {
    EXPECT_EQ(ToHexString(0), "00000000");
    EXPECT_EQ(ToHexString(0xFFFFFFFFu), "FFFFFFFF");
    EXPECT_EQ(ToHexString(0xCAFEBEEFu), "CAFEBEEF");
    EXPECT_EQ(ToHexString(0xA1u), "000000A1");
}

TEST(MessageText, ReverseAndDefaultNumberFormat) {
    std::string s = "abcde";
    Reverse(s);
    EXPECT_EQ(s, "edcba");
    std::string even = "ab", one = "x", none;
    Reverse(even);
    Reverse(one);
    Reverse(none);
    EXPECT_EQ(even, "ba");
    EXPECT_EQ(one, "x");
    EXPECT_EQ(none, "");

    EXPECT_EQ(ToString(0.5), "0.5");
    EXPECT_EQ(ToString(2.5e-7), "2.5e-07");
    EXPECT_EQ(ToString(2e6), "2e+06");
    EXPECT_EQ(ToString(1e7), "1e+07");
    EXPECT_EQ(ToString(0.1), "0.1");
    EXPECT_EQ(ToString(0.125), "0.125");
    EXPECT_EQ(ToString(-708.3964185322641), "-708.396");
    EXPECT_EQ(ToString(123456.0), "123456");
    EXPECT_EQ(ToString(-3), "-3");
    EXPECT_EQ(ToString((size_t)18446744073709551615ull), "18446744073709551615");
}

TEST(RandomNumbers, DrandMatchesTheCLibrarySequence) {
    srand(1);
    EXPECT_DOUBLE_EQ(drand(), 0.8401877169471155);
    EXPECT_DOUBLE_EQ(drand(), 0.7830992237657495);
    EXPECT_DOUBLE_EQ(drand(), 0.9116473576042574);
    // The same values from the formula: r1 * 2^31 + r2, the earlier draw high, scaled by 2^-62.
    srand(7);
    std::vector<double> expected;
    for (int i = 0; i < 50; ++i) {
        unsigned long long r1 = (unsigned long long)rand();
        unsigned long long r2 = (unsigned long long)rand();
        expected.push_back((double)(r1 * 2147483648ull + r2) / 4611686018427387904.0);
    }
    srand(7);
    for (double e : expected) EXPECT_EQ(drand(), e);
}

TEST(RandomNumbers, GrandDrawsPairsAndHasUnitVariance) {
    srand(3);
    double first = grand();
    int after_first = rand();
    srand(3);
    grand();
    grand();  // the stored second value: no draw
    EXPECT_EQ(rand(), after_first);
    (void)first;

    srand(11);
    double sum = 0, sum2 = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        double g = grand();
        sum += g;
        sum2 += g * g;
    }
    double mean = sum / n, var = sum2 / n - mean * mean;
    EXPECT_NEAR(mean, 0.0, 0.03);  // about 4 standard errors
    EXPECT_NEAR(var, 1.0, 0.05);
}

TEST(RandomNumbers, SeedMixesClockAndProcessId) {
    unsigned int p = (unsigned int)getpid();
    long long before = TimerSeconds();
    unsigned int seed = RandomSeed();
    long long after = TimerSeconds();
    bool matches = false;
    for (long long t = before; t <= after; ++t)
        matches |= seed == (unsigned int)t + (p >> 16) + (p << 16);
    EXPECT_TRUE(matches);
}

}  // namespace
