/*
 * Checks assertion reports, program path splitting, text formatting and random number helpers
 * against fixed values or values recomputed from rand(). Assertions run through RunInChild, so
 * their exit status and error text can be examined while the test process lives on. The random
 * tests share the C library's global generator, so a sequence is replayed by calling srand with
 * the same seed before both passes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <regex>

#include <unistd.h>

#include "System.h"
#include "TestUtil.h"

namespace {

TEST(AssertionReport, TwoAndThreeLineForms) {
    struct Case {
        const char* what;
        std::function<void()> fail;
        const char* cond;
        const char* file;
        // nullopt means a report without a message, while an empty string is a message that
        // happens to be empty, so the two forms stay distinct.
        std::optional<std::string> msg;
        const char* fileLine;  // the line as the caller gave it
    };
    const std::vector<Case> cases = {
        {"plain", [] { debug_assert(false, "x > 0", "Example.cpp", 12); }, "x > 0", "Example.cpp", std::nullopt,
         "  in file Example.cpp line 12"},
        {"message", [] { debug_assert_msg(false, "(a) == (b)", "a differs", "Example.cpp", 34); }, "(a) == (b)",
         "Example.cpp", "a differs", "  in file Example.cpp line 34"},
        {"empty message", [] { debug_assert_msg(false, "f", "", "Other.h", 5); }, "f", "Other.h", "",
         "  in file Other.h line 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult r = RunInChild(c.fail);
        ExpectReport(r, c.cond, c.file, c.msg);
        // The location is the second line with or without a message.
        EXPECT_EQ(Lines(r.err).at(1), c.fileLine);
    }
}

TEST(AssertionReport, TrueConditionsReturnSilently) {
    RunResult r = RunInChild([] {
        debug_assert(true, "x", "Example.cpp", 1);
        debug_assert_msg(true, "x", "m", "Example.cpp", 2);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST(AssertionReport, CheckMacroNamesTheSourceBaseName) {
    std::vector<int> items(3);
    ExpectReport(RunInChild([&] { CHECK(items.size() == 99); }), "items.size() == 99", "SystemTest.cpp");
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
        // Stale contents show that both outputs are overwritten, even with an empty part.
        std::string dir = "stale", name = "stale";
        SplitProgramPath(c.path, dir, name);
        EXPECT_EQ(dir, c.dir) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
    }
    // The test process itself started through main(), which split its path as given.
    std::string cmdline = ReadBytes("/proc/self/cmdline");
    // Linux separates the arguments in this file by zero bytes, so the text before the first one
    // is argv[0].
    std::string argv0 = cmdline.substr(0, cmdline.find('\0'));
    EXPECT_EQ(cmd_dir + cmd_name, argv0);
    EXPECT_EQ(cmd_name, "unit_tests");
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

    // Six significant digits: 123456 has exponent 5 and stays plain, 2e6 has exponent 6 and turns
    // scientific.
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
    // These literals depend on the C library's own rand() sequence for seed 1.
    srand(1);
    EXPECT_DOUBLE_EQ(drand(), 0.8401877169471155);
    EXPECT_DOUBLE_EQ(drand(), 0.7830992237657495);
    EXPECT_DOUBLE_EQ(drand(), 0.9116473576042574);
    // The same values from the formula: r1 * 2^31 + r2, the earlier draw high, scaled by 2^-62.
    srand(7);
    // Collected in full before reseeding, because drand takes its values from the same generator.
    std::vector<double> expected;
    for (int i = 0; i < 50; ++i) {
        unsigned long long r1 = (unsigned long long)rand();
        unsigned long long r2 = (unsigned long long)rand();
        // The sum is below 2^62 but can need more than a double's 53 bits, so the exact comparison
        // needs drand to round alike.
        expected.push_back((double)(r1 * 2147483648ull + r2) / 4611686018427387904.0);
    }
    srand(7);
    for (double e : expected) EXPECT_EQ(drand(), e);
}

TEST(RandomNumbers, GrandDrawsPairsAndHasUnitVariance) {
    srand(3);
    // Needs grand to hold no stored value on entry, so that this call draws.
    double first = grand();
    int after_first = rand();
    srand(3);
    grand();
    grand();  // the stored second value: no draw
    // srand doesn't touch a value kept by grand, so what counts is that one of the two calls
    // draws, whichever it is.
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
    // The clock may tick during the call, so each second from before to after is tried. Process id
    // 70000 (0x11170) contributes 1 + 0x11700000, the sum wrapping at 32 bits.
    for (long long t = before; t <= after; ++t)
        matches |= seed == (unsigned int)t + (p >> 16) + (p << 16);
    EXPECT_TRUE(matches);
}

}  // namespace
