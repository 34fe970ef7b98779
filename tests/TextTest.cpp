#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>

#include "Utility.h"

namespace {

typedef std::vector<std::string> Fields;

TEST(Text, WhitespaceIsBlankTabNewline) { EXPECT_EQ(whitespace, " \t\n"); }

TEST(Text, CaseConversionChangesOnlyAsciiLetters) {
    std::string all;
    for (int c = 0; c < 256; ++c) all += (char)c;
    std::string lower = all, upper = all;
    ToLower(lower);
    ToUpper(upper);
    for (int c = 0; c < 256; ++c) {
        char expected_lower = (c >= 'A' && c <= 'Z') ? (char)(c + 32) : (char)c;
        char expected_upper = (c >= 'a' && c <= 'z') ? (char)(c - 32) : (char)c;
        EXPECT_EQ(lower[c], expected_lower) << c;
        EXPECT_EQ(upper[c], expected_upper) << c;
    }
    EXPECT_EQ(GetLower(all), lower);
    EXPECT_EQ(GetUpper(all), upper);
    EXPECT_EQ(GetUpper("chr1_Xy\xe9"), "CHR1_XY\xe9");
    EXPECT_EQ(GetLower(""), "");
}

TEST(Text, TrimSpaceKeepsInnerWhiteSpace) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"\tx y\n", "x y"},
        {" \t\n\v\f\rab\r\f\v\n\t ", "ab"},
        {"a", "a"},
        {"", ""},
        {" \t\n\v\f\r", ""},
        {"\xa0x\xa0", "\xa0x\xa0"},  // only the six C-locale blanks
    };
    for (const auto& c : cases) EXPECT_EQ(TrimSpace(c.in), c.out) << c.in;
}

TEST(Text, SplitTabFieldsKeepsEmptyFields) {
    struct Case {
        std::string in;
        Fields out;
    } cases[] = {
        {"a\t\tb", {"a", "", "b"}},
        {"", {""}},
        {"a\t", {"a", ""}},
        {"\t", {"", ""}},
        {"one field, with blanks ", {"one field, with blanks "}},
        {"x\ty\tz", {"x", "y", "z"}},
    };
    for (const auto& c : cases) {
        Fields fields{"p", "q", "r", "s", "t"};  // longer lists are shortened, every entry overwritten
        SplitTabFields(c.in, fields);
        EXPECT_EQ(fields, c.out) << c.in;
    }
}

TEST(Text, SplitStrictFieldsCutsAtEverySeparatorByte) {
    struct Case {
        std::string in, seps;
        Fields out;
    } cases[] = {
        {"a,,b", ",", {"a", "", "b"}},
        {"a,b,", ",", {"a", "b", ""}},
        {",a", ",", {"", "a"}},
        {"", ",", {""}},
        {"a,b;c", ",;", {"a", "b", "c"}},
        {"a b", "", {"a b"}},
        {";;", ";", {"", "", ""}},
    };
    for (const auto& c : cases) {
        Fields fields{"stale", "stale", "stale", "stale"};
        SplitStrictFields(c.in, fields, c.seps);
        EXPECT_EQ(fields, c.out) << c.in;
    }
}

TEST(Text, SplitFieldsDropsEmptyRuns) {
    struct Case {
        std::string in, seps;
        Fields out;
    } cases[] = {
        {"  a\tb ", " \t", {"a", "b"}},
        {"", " ", {}},
        {"   ", " ", {}},
        {"a", " ", {"a"}},
        {"a,b;;c,", ",;", {"a", "b", "c"}},
        {"abc", "", {"abc"}},
        {"x  y\n\nz", whitespace, {"x", "y", "z"}},
    };
    for (const auto& c : cases) {
        Fields fields{"stale"};
        SplitFields(c.in, fields, c.seps);
        EXPECT_EQ(fields, c.out) << c.in;
    }
}

TEST(Text, SecondsToTime) {
    struct Case {
        int seconds;
        std::string text;
    } cases[] = {
        {0, "0"},         {59, "59"},        {60, "1:00"},           {125, "2:05"},   {3599, "59:59"},
        {3600, "1:00:00"}, {3725, "1:02:05"}, {86399, "23:59:59"},   {360000, "100:00:00"},
        {7 * 3600 + 9, "7:00:09"},
    };
    for (const auto& c : cases) EXPECT_EQ(SecondsToTime(c.seconds), c.text) << c.seconds;
}

TEST(Text, StringToInt64) {
    struct Case {
        std::string text;
        int start;
        bool ok;
        long long value;
        int end;  // -7 where the call must leave end as it was
    } cases[] = {
        {"-0x1F", 0, true, -31, 5},
        {"0b101", 0, true, 5, 5},
        {"017", 0, true, 15, 3},
        {"019", 0, true, 1, 2},
        {"0", 0, true, 0, 1},
        {"-0", 0, true, 0, 2},
        {"12ab", 0, true, 12, 2},
        {"0X1F", 0, true, 0, 1},  // upper-case X is no prefix
        {"0B1", 0, true, 0, 1},
        {"+", 0, false, 0, -7},
        {"-", 0, false, 0, -7},
        {"0x", 0, false, 0, -7},
        {"-0b", 0, false, 0, -7},
        {"+z", 0, true, 0, 1},
        {"0xg", 0, true, 0, 2},  // no digit read: end after the prefix
        {"0b1012", 0, true, 5, 5},
        {"0xfFaA", 0, true, 0xffaa, 6},
        {"+42 ", 0, true, 42, 3},
        {"ab-12;", 2, true, -12, 5},
        {"x99", 1, true, 99, 3},
        {"", 0, false, 0, -7},
        {"12", 2, false, 0, -7},
        {"12", -1, false, 0, -7},
        {"9223372036854775807", 0, true, LLONG_MAX, 19},
        {"-9223372036854775808", 0, true, LLONG_MIN, 20},
        {"0xFFFFFFFFFFFFFFFF", 0, true, -1, 18},    // wraps without a check
        {"18446744073709551617", 0, true, 1, 20},   // 2^64 + 1
    };
    for (const auto& c : cases) {
        long long value = 12345;
        int end = -7;
        EXPECT_EQ(StringToInt64(c.text, value, end, c.start), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(end, c.end) << c.text;
    }
}

TEST(Text, StringCaseCmp) {
    struct Case {
        std::string a, b;
        int result;
    } cases[] = {
        {"abc", "ABC", 0}, {"ab", "abc", -1}, {"abc", "ab", 1},  {"abd", "ABC", 1}, {"", "", 0},
        {"", "a", -1},     {"a", "", 1},      {"Zeta", "alpha", 1},
        {"[", "a", 1},    // 'a' compares as 'A' (65), below '[' (91)
        {"_", "B", 1},    // 95 against 66
        {"\x80", "a", -1},  // bytes from 0x80 up are negative
        {"a", "\xff", 1},
        {"\xe9", "\xc9", 1},  // left alone, compared as signed bytes: -23 against -55
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringCaseCmp(c.a, c.b), c.result) << c.a << " vs " << c.b;
        EXPECT_EQ(StringCaseCmp(c.b, c.a), -c.result) << c.b << " vs " << c.a;
    }
}

TEST(Text, StringVersionCmpOrdersNumbersByValue) {
    // Ascending in version order, leading zeros as the C library orders them.
    const std::vector<std::string> ascending{"chr1", "chr2", "chr9", "chr10", "chr22", "chrX"};
    for (size_t i = 0; i < ascending.size(); ++i)
        for (size_t j = 0; j < ascending.size(); ++j) {
            int r = StringVersionCmp(ascending[i], ascending[j]);
            int sign = r < 0 ? -1 : r > 0 ? 1 : 0;
            EXPECT_EQ(sign, i < j ? -1 : i > j ? 1 : 0) << ascending[i] << " " << ascending[j];
        }
    const std::vector<std::string> zeros{"000", "00", "01", "010", "09", "0", "1", "9", "10"};
    for (size_t i = 0; i + 1 < zeros.size(); ++i) EXPECT_LT(StringVersionCmp(zeros[i], zeros[i + 1]), 0) << zeros[i];
    // The library's own result, not reduced to -1 or 1.
    EXPECT_EQ(StringVersionCmp("a", "c"), strverscmp("a", "c"));
}

// The stream in its default format is the independent reference: the formatter must give its bytes.
std::string Streamed(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

std::string Formatted(double v) {
    char buf[general_double_chars];
    return std::string(buf, FormatGeneral(buf, v));
}

TEST(Text, FormatGeneralWritesTheStreamsDefaultFormat) {
    struct Case {
        double value;
        const char* text;  // as "%g" prints it, by hand
    };
    const double denormal_min = std::numeric_limits<double>::denorm_min();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<Case> cases = {
        {0.0, "0"},
        {-0.0, "-0"},
        {1.0, "1"},
        {-708.3964185322641, "-708.396"},  // the floor of the log-probabilities
        {1e-5, "1e-05"},                    // the exponent below -4: scientific, two exponent digits
        {1e-4, "0.0001"},
        {0.1, "0.1"},
        {123456, "123456"},
        {1234567, "1.23457e+06"},  // seven digits: scientific
        {999999.5, "1e+06"},
        {9.999995, "10"},          // 9.99999500000000018... in binary: carries into a new digit
        {9.9999949999, "9.99999"},  // just below the boundary: stays
        {1234565, "1.23456e+06"},   // exact ties go to the even sixth digit
        {1234575, "1.23458e+06"},
        {0.00099999949, "0.000999999"},
        {0.00099999951, "0.001"},
        {-0.5, "-0.5"},
        {2.5e-300, "2.5e-300"},
        {1e100, "1e+100"},
        {DBL_MIN, "2.22507e-308"},
        {DBL_MAX, "1.79769e+308"},
        {-DBL_MAX, "-1.79769e+308"},
        {denormal_min, "4.94066e-324"},
        {2.2250738585072009e-308, "2.22507e-308"},  // the largest denormal
        {inf, "inf"},
        {-inf, "-inf"},
        {std::nan(""), "nan"},
        {-std::nan(""), "-nan"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Formatted(c.value), c.text) << c.text;
        EXPECT_EQ(Formatted(c.value), Streamed(c.value)) << c.text;
    }
}

TEST(Text, FormatGeneralMatchesTheStreamOnRandomValues) {
    std::mt19937_64 rng(17);
    std::uniform_real_distribution<double> logProb(-800.0, 0.0);
    std::uniform_int_distribution<int> digits(0, 14);
    for (int i = 0; i < 300000; ++i) {
        // Any bit pattern: every exponent, denormals, infinities and NaNs with payloads.
        unsigned long long bits = rng();
        double any;
        std::memcpy(&any, &bits, sizeof any);
        ASSERT_EQ(Formatted(any), Streamed(any)) << bits;
        // Log-probabilities as the posterior files hold them, also cut to few digits so that many sit
        // on or next to a rounding boundary of the sixth digit.
        double p = logProb(rng);
        ASSERT_EQ(Formatted(p), Streamed(p)) << p;
        double scale = std::pow(10.0, digits(rng) - 7);
        double cut = std::round(p * scale) / scale;
        ASSERT_EQ(Formatted(cut), Streamed(cut)) << cut;
        double next = std::nextafter(cut, 0.0);
        ASSERT_EQ(Formatted(next), Streamed(next)) << next;
    }
}

}  // namespace
