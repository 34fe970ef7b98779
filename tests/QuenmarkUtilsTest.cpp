// Units of the counting program: haplotype log-frequencies, the posterior reader and the walk over
// indicator rows. Failures run in a child of the test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <sstream>

#include "QuenmarkFixture.h"
#include "QuenmarkUtils.h"
#include "RelationshipUtils.h"
#include "TestUtil.h"

namespace {

const double kFloor = -708.3964185322641;

std::vector<std::vector<double>> ProgramErrorFunction() {
    std::vector<std::vector<double>> e(4, std::vector<double>(4, 0.003));
    for (int t = 0; t < 4; ++t) e[t][t] = 0.991;
    return e;
}

// Rows are the true letter, columns the observed one; no two transposed entries are equal.
std::vector<std::vector<double>> AsymmetricErrorFunction() {
    return {{0.90, 0.06, 0.03, 0.01},
            {0.02, 0.95, 0.02, 0.01},
            {0.05, 0.05, 0.80, 0.10},
            {0.01, 0.04, 0.05, 0.90}};
}

struct Panel {
    SNPProfile profile;
    SNPData data;
    Panel(int n, const std::vector<std::string>& haplos) {
        MakePanel(profile, n);
        data.SetProfile(profile);
        AddDiplos(data, haplos);
    }
};

// ---- haplotype log-frequencies ----------------------------------------------

TEST(HaploLogFreq, ProgramErrorFunctionByHand) {
    Panel p(1, {"0", "0", "0", "0"});
    auto e = ProgramErrorFunction();
    std::vector<int> q = {0};
    // All four carry the query: (1/4) * 4 * 0.991.
    EXPECT_NEAR(haploLogFreq(p.data, 4, e, q, 0, -1), std::log(0.991), 1e-12);
    // Haplotype 2 left out of the sum but not out of the divisor: (1/4) * 3 * 0.991.
    EXPECT_NEAR(haploLogFreq(p.data, 4, e, q, 0, 2), std::log(3 * 0.991 / 4), 1e-12);
    // An index outside the panel excludes nothing.
    EXPECT_NEAR(haploLogFreq(p.data, 4, e, q, 0, 7), std::log(0.991), 1e-12);
    // A panel of the first two haplotypes only.
    EXPECT_NEAR(haploLogFreq(p.data, 2, e, q, 0, 1), std::log(0.991 / 2), 1e-12);
}

TEST(HaploLogFreq, QueryNoHaplotypeCarriesIsFinite) {
    Panel p(3, {"000", "000", "000", "000"});
    auto e = ProgramErrorFunction();
    std::vector<int> q = {1, 2, 3};
    // Every haplotype mismatches at all three positions: 0.003^3.
    EXPECT_NEAR(haploLogFreq(p.data, 4, e, q, 0, -1), 3 * std::log(0.003), 1e-9);
}

TEST(HaploLogFreq, AsymmetricErrorFunctionIndexedTrueThenObserved) {
    // Panel over two loci; query 1 2, haplotype 3 excluded.
    //   h0 00: e[0][1] * e[0][2] = 0.06 * 0.03 = 0.0018
    //   h1 12: e[1][1] * e[2][2] = 0.95 * 0.80 = 0.76
    //   h2 33: e[3][1] * e[3][2] = 0.04 * 0.05 = 0.002
    // (1/4) * 0.7638 = 0.19095. Transposed indexing would give 0.001 for h0 and h2.
    Panel p(2, {"00", "12", "33", "12"});
    auto e = AsymmetricErrorFunction();
    std::vector<int> q = {1, 2};
    EXPECT_NEAR(haploLogFreq(p.data, 4, e, q, 0, 3), std::log(0.19095), 1e-12);

    // The window may start inside the panel: query 2 at locus 1.
    //   h0: e[0][2] = 0.03, h1: e[2][2] = 0.80, h2: e[3][2] = 0.05, h3: 0.80 -> (1/4) * 1.68 = 0.42
    std::vector<int> q1 = {2};
    EXPECT_NEAR(haploLogFreq(p.data, 4, e, q1, 1, -1), std::log(0.42), 1e-12);
}

TEST(HaploLogFreq, ListFormCountsListedTwiceAndSubtractsExclusionsByCount) {
    Panel p(2, {"00", "12", "33", "12"});
    auto e = AsymmetricErrorFunction();
    std::vector<int> q = {1, 2};
    // List 0 1 2 3 1, exclusions 2 and 7 (7 is not listed), excluded 3:
    // sum over 0, 1, 1 = 0.0018 + 0.76 + 0.76 = 1.5218; divisor 5 - 2 = 3.
    std::vector<int> haplos = {0, 1, 2, 3, 1}, exclusions = {2, 7};
    EXPECT_NEAR(haploLogFreq(p.data, haplos, exclusions, e, q, 0, 3), std::log(1.5218 / 3), 1e-12);
    // No exclusions, excluded 0 not subtracted: (0.76 + 0.002 + 0.76 + 0.76) / 5.
    std::vector<int> none;
    EXPECT_NEAR(haploLogFreq(p.data, haplos, none, e, q, 0, 0), std::log(2.282 / 5), 1e-12);
}

TEST(HaploLogFreq, FloorInsteadOfMinusInfinity) {
    // An error function that never confuses letters: each mismatching haplotype contributes the
    // floor, so the result is the floor itself, not minus infinity.
    Panel p(1, {"0", "0", "0", "0"});
    std::vector<std::vector<double>> identity(4, std::vector<double>(4, 0.0));
    for (int t = 0; t < 4; ++t) identity[t][t] = 1.0;
    std::vector<int> q = {3};
    double v = haploLogFreq(p.data, 4, identity, q, 0, -1);
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_NEAR(v, kFloor, 1e-9);
}

TEST(HaploLogFreq, EmptyQueryInsidePanel) {
    Panel p(3, {"000", "111", "222", "333"});
    auto e = ProgramErrorFunction();
    std::vector<int> q;
    // ln((numHaplos - e) / numHaplos): e = 1 with the excluded haplotype in the panel, else 0.
    EXPECT_NEAR(haploLogFreq(p.data, 4, e, q, 1, 2), std::log(3.0 / 4), 1e-12);
    EXPECT_NEAR(haploLogFreq(p.data, 4, e, q, 2, 9), 0.0, 1e-12);
    // The last locus is a valid window start; numHaplos equal to num_haplos is allowed.
    std::vector<int> last = {3};
    EXPECT_NEAR(haploLogFreq(p.data, 4, e, last, 2, -1), std::log((3 * 0.003 + 0.991) / 4), 1e-12);
}

TEST(HaploLogFreqNoError, SinglePrecisionShare) {
    Panel p(2, {"01", "01", "01", "00", "11", "21", "02", "13"});
    struct Case {
        std::string query;
        int numHaplos, startPos;
        double expected;
    } cases[] = {
        {"01", 8, 0, std::log(0.375)},  // 3 of 8; 0.375 is exact in single precision
        {"01", 3, 0, 0.0},              // all of the first three
        {"0", 3, 1, kFloor},            // none: the floor
        {"00", 4, 0, std::log(0.25)},   // 1 of 4
        // 1 of 6 in single precision is 0.16666667163372039794921875, not the double 1/6.
        {"11", 6, 0, std::log(0.16666667163372039794921875)},
        {"", 8, 1, 0.0},  // an empty query matches every haplotype
    };
    for (const Case& c : cases) {
        std::vector<int> q = Ints(c.query);
        EXPECT_EQ(haploLogFreqNoError(p.data, c.numHaplos, q, c.startPos), c.expected) << c.query;
    }
    std::vector<int> q11 = Ints("11");
    EXPECT_NE(haploLogFreqNoError(p.data, 6, q11, 0), std::log(1.0 / 6));
}

TEST(LetterFrequencyForms, ByHand) {
    auto e = ProgramErrorFunction();
    std::vector<std::vector<double>> uniform(1, std::vector<double>(4, 0.25));
    // Every column of the program's error function sums to 1.
    for (int a = 0; a < 4; ++a) EXPECT_NEAR(logFreqError(uniform, e, a, 0), std::log(0.25), 1e-12);

    auto ea = AsymmetricErrorFunction();
    std::vector<std::vector<double>> lf = {{0.25, 0.25, 0.25, 0.25}, {0.1, 0.2, 0.3, 0.4}, {0.25, 0.25, 0.25, 0.25}};
    // Column 2 weighted by row 1: 0.1*0.03 + 0.2*0.02 + 0.3*0.80 + 0.4*0.05 = 0.267
    // (the row e[2][.] would give 0.295).
    EXPECT_NEAR(logFreqError(lf, ea, 2, 1), std::log(0.267), 1e-12);
    // Window 2 0 from SNP 1: 0.267, then column 0 under uniform frequencies: 0.25 * 0.98 = 0.245.
    std::vector<int> q = {2, 0};
    EXPECT_NEAR(haploLogFreqIndep(lf, ea, q, 1), std::log(0.267) + std::log(0.245), 1e-12);
    // Without errors, window 3 1 from SNP 1: ln 0.4 + ln 0.25.
    std::vector<int> q2 = {3, 1};
    EXPECT_NEAR(haploLogFreqIndepNoError(lf, q2, 1), std::log(0.4) + std::log(0.25), 1e-12);
    // A zero frequency gives the floor, not minus infinity.
    std::vector<std::vector<double>> zero = {{0.0, 0.5, 0.5, 0.0}};
    std::vector<int> q3 = {0};
    EXPECT_EQ(haploLogFreqIndepNoError(zero, q3, 0), kFloor);
}

// ---- posterior words and indicator rows ---------------------------------------

TEST(PosteriorWords, SameValueAsStreamExtraction) {
    // The reference is the standard library's own extraction of a double from the word.
    const char* words[] = {"-0.693147", "-708.396", "0", "-0", "+3", "3.25", "1e5", "1E-5", "-2.5e-07",
                           "5.", ".5", "-.5", "5.e3", "1e", "1e+", "1e-", ".", "-", "+", "--1", "abc", "x1",
                           "0x1A", "inf", "-inf", "nan", "1.5.3", "12abc", "1e5e3", "007", "1e400", "-1e400",
                           "1e-400", "4.9e-324", "2.2250738585072014e-308", "0.1000000000000000055511151231257827",
                           "123456789012345678901234567890", "-0.000123457", "1,5", "1e5.5",
                           // Ties and near-ties: 2^53 + 1 and + 3 round to even, a trailing digit
                           // past the tie rounds up; 1 + 2^-53 written out exactly, then just above.
                           "9007199254740993", "9007199254740995", "9007199254740993.00000000000000001",
                           "1.00000000000000011102230246251565404236316680908203125",
                           "1.000000000000000111022302462515654042363166809082031251",
                           // The ends of the range: the largest double, a word just under and just
                           // over the overflow threshold, half the smallest subnormal either side,
                           // a subnormal, zero and one with exponents far out of range.
                           "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308",
                           "-1.7976931348623159e308", "2.4703282292062327e-324", "2.4703282292062328e-324",
                           "-2.4703282292062328e-324", "1e-320", "0e99999", "-0.000e-99999", "1e-99999",
                           "1e99999", "1e000000000000000000005", "00000000000000000000000000001.5",
                           "-708.39641853226408", "0.30000000000000004441"};
    for (const char* w : words) {
        std::istringstream in(w);
        double expected = 0.0;
        in >> expected;
        double got = posteriorWordValue(w, w + std::strlen(w));
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof(double)), 0) << "word \"" << w << "\": " << got << " vs "
                                                                    << expected;
    }
}

// Words as the likelihood program writes them and longer ones: every precision from 1 to 17 in
// the default, fixed and scientific forms, of random log-probabilities and random bit patterns.
// Each must give the bits that stream extraction gives, whichever conversion path it takes.
TEST(PosteriorWords, RandomWordsSameValueAsStreamExtraction) {
    std::mt19937_64 g(20261230);
    std::uniform_real_distribution<double> logProb(-710.0, 0.0);
    for (int i = 0; i < 40000; ++i) {
        double v;
        if (i % 2 == 0) {
            v = logProb(g) * std::pow(10.0, (double)(i % 9) - 6);
        } else {
            unsigned long long bits = g();
            std::memcpy(&v, &bits, sizeof v);
            if (!std::isfinite(v)) continue;
        }
        std::ostringstream text;
        text.precision(1 + i % 17);
        if (i % 3 == 1) text << std::fixed;
        if (i % 3 == 2) text << std::scientific;
        text << v;
        const std::string w = text.str();
        std::istringstream in(w);
        double expected = 0.0;
        in >> expected;
        double got = posteriorWordValue(w.data(), w.data() + w.size());
        ASSERT_EQ(std::memcmp(&got, &expected, sizeof(double)), 0) << "word \"" << w << "\"";
    }
}

struct Thresholds {
    double lIBD = std::log(0.5), lNon = std::log(0.1), lCut = std::log(0.5);
};

TEST(PosteriorIndicators, ClassesAndFlagsOfOneAncestorFile) {
    Thresholds t;  // IBD above ln 0.5, non-IBD below ln 0.1, flags above ln 0.5
    // Five values per line: c0 c2 c3 c4 c5; the copy flags compare c4 - c0 and c5 - c0.
    std::string text =
        "-0.1 -0.1 -3 -0.2 -5\n"   // IBD; phase A; copy A: -0.2 + 0.1 = -0.1 > ln 0.5
        "-3 -3 -0.1 -3 -3\n"       // non-IBD (ln 0.1 > -3); phase B; copies -3 + 3 = 0 > ln 0.5
        "-1 -1 -1 -1 -1\n"         // undecided: -1 is below ln 0.5 and above ln 0.1
        "-0.5 x -0.5 abc -0.5";    // c0 == lIBD: strictly not IBD, nor below ln 0.1; x and abc give 0
    t.lIBD = -0.5;
    std::istringstream in(text);
    std::vector<std::vector<int>> rows(4, std::vector<int>(5, 0));
    EXPECT_EQ(readPosteriorIndicators(in, false, t.lIBD, t.lNon, t.lCut, rows), 4);
    // Line 3: the copy flags compare c4 - c0 = 0 and c5 - c0 = 0 with ln 0.5, so both are set.
    // Line 4: c2 = 0 and c3 = -0.5 pass ln 0.5; c4 - c0 = 0.5 and c5 - c0 = 0 pass too.
    std::vector<std::vector<int>> expected = {{1, 1, 0, 1, 0}, {0, 0, 1, 1, 1}, {-1, 0, 0, 1, 1}, {-1, 1, 1, 1, 1}};
    EXPECT_EQ(rows, expected);
}

TEST(PosteriorIndicators, TwoPairClassesOfTheFullSiblingFile) {
    Thresholds t;
    // Six values per line: c0 c1 c2 c3 c4 c5; logIBD = ln(exp c0 + exp c1).
    std::ostringstream text;
    text.precision(17);
    // c0 = ln 0.3, c1 = ln 0.6: class 2. logIBD = ln 0.9; c4 = ln 0.6 -> ln(2/3) > ln 0.5;
    // c5 = ln 0.4 -> ln(4/9) < ln 0.5.
    text << std::log(0.3) << ' ' << std::log(0.6) << " 0 0 " << std::log(0.6) << ' ' << std::log(0.4) << '\n';
    // c0 = ln 0.6: class 1 whatever c1 is.
    text << std::log(0.6) << ' ' << std::log(0.9) << " -5 -5 -5 -5\n";
    // Both below ln 0.1: class 0; one of them above: undecided.
    text << std::log(0.05) << ' ' << std::log(0.05) << " -5 -5 -5 -5\n";
    text << std::log(0.05) << ' ' << std::log(0.2) << " -5 -5 -5 -5\n";
    std::istringstream in(text.str());
    std::vector<std::vector<int>> rows(4, std::vector<int>(5, 0));
    EXPECT_EQ(readPosteriorIndicators(in, true, t.lIBD, t.lNon, t.lCut, rows), 4);
    std::vector<std::vector<int>> expected = {{2, 1, 1, 1, 0}, {1, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {-1, 0, 0, 0, 0}};
    EXPECT_EQ(rows, expected);

    // The same file read as a five-value file shifts every value: a different first row.
    std::istringstream again(text.str());
    std::vector<std::vector<int>> five(1, std::vector<int>(5, 0));
    readPosteriorIndicators(again, false, t.lIBD, t.lNon, t.lCut, five);
    EXPECT_NE(five[0], expected[0]);
}

TEST(PosteriorIndicators, ShortInputReportsCompleteLines) {
    Thresholds t;
    struct Case {
        std::string text;
        bool twoIBD;
        int expected;
    } cases[] = {
        {"", false, 0},
        {"-1 -1 -1 -1 -1\n-1 -1", false, 1},          // ends inside line 1
        {"-1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1", false, 2},  // ends after line 2's first value
        {"-1 -1 -1 -1 -1 -1\n", true, 1},
        {"-1 -1 -1 -1 -1\n", true, 0},                 // a five-value line in a six-value file
        {"-1 -1 -1 -1 -1\n-1 -1 -1 -1 -1\n-1 -1 -1 -1 -1\n9 9", false, 3},  // extra content not read
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        std::vector<std::vector<int>> rows(3, std::vector<int>(5, 0));
        EXPECT_EQ(readPosteriorIndicators(in, c.twoIBD, t.lIBD, t.lNon, t.lCut, rows), std::min(c.expected, 3))
            << c.text;
    }
}

TEST(PosteriorIndicators, LongInputAcrossBlocksMatchesWordByWordExtraction) {
    // Enough text to cross many read blocks, with words of varying lengths and odd separators, so
    // that words straddle block boundaries; checked against a plain word-by-word extraction.
    Thresholds t;
    std::string text;
    unsigned int x = 12345;
    const char* seps[] = {" ", "\t", "\n", "  \r\n", "\v\f"};
    const int lines = 30000;
    for (int z = 0; z < lines; ++z) {
        for (int v = 0; v < 5; ++v) {
            x = x * 1103515245u + 12345u;
            double value = -((x >> 8) % 100000) / 10000.0;
            std::ostringstream w;
            if ((x >> 3) % 97 == 0)
                w << "junk";
            else
                w.precision(1 + (x >> 12) % 17), w << value;
            text += w.str();
            text += seps[(x >> 20) % 5];
        }
    }
    std::vector<std::vector<int>> expected(lines, std::vector<int>(5, 0));
    {
        std::istringstream in(text);
        std::string word;
        for (int z = 0; z < lines; ++z) {
            double c[5];
            for (double& v : c) {
                in >> word;
                std::istringstream ws(word);
                v = 0.0;
                ws >> v;
            }
            expected[z] = {c[0] > t.lIBD ? 1 : (t.lNon > c[0] ? 0 : -1), c[1] > t.lCut, c[2] > t.lCut,
                           c[3] - c[0] > t.lCut, c[4] - c[0] > t.lCut};
        }
    }
    std::istringstream in(text);
    std::vector<std::vector<int>> rows(lines, std::vector<int>(5, 0));
    EXPECT_EQ(readPosteriorIndicators(in, false, t.lIBD, t.lNon, t.lCut, rows), lines);
    EXPECT_EQ(rows, expected);
}

// ---- the walk and its rows --------------------------------------------------------

// Panel of 21 loci: three reference individuals, then A (diplotype 3) and B (diplotype 4).
// The posterior lines describe the selected loci 1 4 5 9 10 14 15 19.
const std::vector<std::string> kWalkHaplos = {
    "012301230123012301230", "000111222333000111222", "330022110033002211003",
    "012301230123012301231", "101010101010101010101", "000111222333000111223",
    "012301230123012301230",  // A, haplotype 0 (hA0 = 6)
    "321032103210321032103",  // A, haplotype 1
    "000111222333000111222",  // B, haplotype 0 (hB0 = 8)
    "222222222222222222222",  // B, haplotype 1
};
const std::vector<int> kPosMap = {1, 4, 5, 9, 10, 14, 15, 19};
const int kIdxA = 3, kIdxB = 4, kChr = 7;

// Brute force: ln of (1/divisor) times the sum over `panel` entries other than `self` and those
// in `exclusions` of the product of error-function entries over the window [lo, hi].
double BruteFreq(const std::vector<int>& panel, const std::vector<int>& exclusions, double divisor, int self,
                 int lo, int hi) {
    auto e = ProgramErrorFunction();
    const std::string& q = kWalkHaplos[self];
    double sum = 0.0;
    for (int h : panel) {
        if (h == self || std::find(exclusions.begin(), exclusions.end(), h) != exclusions.end()) continue;
        double prod = 1.0;
        for (int j = lo; j <= hi; ++j) prod *= e[kWalkHaplos[h][j] - '0'][q[j] - '0'];
        sum += prod;
    }
    return std::log(sum / divisor);
}

struct ExpectedRow {
    int prevIBD, IBD, idx, start, end, lastPos;
    int a, b;    // copy pair
    int lo, hi;  // window, worked out by hand from kPosMap and the widths
};

struct WalkCase {
    const char* name;
    int numMRCAs, genA, genB;
    std::vector<std::vector<int>> indicators;  // class, phase A, phase B, copy A, copy B
    int snpsBefore, snpsAfter;
    int count;
    std::vector<ExpectedRow> rows;
};

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> fields;
    std::string cur;
    for (char c : line) {
        if (c == '\t') {
            fields.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    fields.push_back(cur);
    return fields;
}

template <class T>
std::string Text(T v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

// Checks one written row against its expectation; the two log-frequencies come from the brute
// force (they are printed to six digits, so they are compared to that precision).
void CheckRow(const std::string& line, const ExpectedRow& r, const std::vector<int>& panel,
              const std::vector<int>& exclA, const std::vector<int>& exclB, double divisor, const char* name) {
    std::vector<std::string> f = Split(line);
    ASSERT_EQ(f.size(), 18u) << name << ": " << line;
    int ms = kPosMap[r.start], me = kPosMap[r.end], ml = kPosMap[r.lastPos];
    std::vector<std::string> fixed = {Text(r.prevIBD), Text(r.IBD), Text(r.idx), Text(kChr), Text(r.start),
                                      Text(r.end), Text(ms), Text(me), Text(FixtureGenomicPos(ms)),
                                      Text(FixtureGenomicPos(me)), Text(FixtureGeneticPos(ms)),
                                      Text(FixtureGeneticPos(me))};
    for (size_t k = 0; k < fixed.size(); ++k) EXPECT_EQ(f[k], fixed[k]) << name << " column " << k + 1;
    std::vector<std::string> tail = {Text(r.lastPos), Text(ml), Text(FixtureGenomicPos(ml)), Text(FixtureGeneticPos(ml))};
    for (size_t k = 0; k < tail.size(); ++k) EXPECT_EQ(f[14 + k], tail[k]) << name << " column " << 15 + k;
    double freqA = BruteFreq(panel, exclA, divisor, 6 + r.a, r.lo, r.hi);
    double freqB = BruteFreq(panel, exclB, divisor, 8 + r.b, r.lo, r.hi);
    EXPECT_NEAR(std::stod(f[12]), freqA, 1e-5 * std::fabs(freqA)) << name << " freqA";
    EXPECT_NEAR(std::stod(f[13]), freqB, 1e-5 * std::fabs(freqB)) << name << " freqB";
}

std::vector<std::vector<int>> Rows(const std::vector<int>& classes, const std::vector<std::vector<int>>& flags) {
    std::vector<std::vector<int>> rows;
    for (size_t z = 0; z < classes.size(); ++z)
        rows.push_back({classes[z], flags[z][0], flags[z][1], flags[z][2], flags[z][3]});
    return rows;
}

// Flags per line: phase A, phase B, copy A, copy B.
std::vector<std::vector<int>> Copies(const std::vector<std::pair<int, int>>& copies) {
    std::vector<std::vector<int>> flags;
    for (auto& c : copies) flags.push_back({0, 0, c.first, c.second});
    return flags;
}

std::vector<WalkCase> WalkCases() {
    const std::vector<std::pair<int, int>> c10(8, {1, 0});
    const std::vector<std::vector<int>> none(8, {0, 0, 0, 0});
    // Windows with widths 2 (worked out once): a change between lines p and c covers
    //   lines 1, 2 (loci 4, 5):  lo = max(4-2, 1+1) = 2,   hi = min(5+2, 9-1) = 7
    //   lines 3, 4 (loci 9, 10): lo = max(9-2, 5+1) = 7,   hi = min(10+2, 14-1) = 12
    //   lines 4, 5 (loci 10, 14): lo = max(10-2, 9+1) = 10, hi = min(14+2, 15-1) = 14
    //   lines 5, 6 (loci 14, 15): lo = max(14-2, 10+1) = 12, hi = min(15+2, 19-1) = 17
    //   lines 2, 3 (loci 5, 9):  lo = max(5-2, 4+1) = 5,   hi = min(9+2, 10-1) = 9
    //   lines 6, 7 (loci 15, 19): lo = max(15-2, 14+1) = 15, hi = min(19+2, last locus 20) = 20
    //   lines 0, 2 (loci 1, 5):  lo = max(1-2, 0) = 0,     hi = min(5+2, 9-1) = 7
    //   lines 1, 4 (loci 4, 10): lo = max(4-2, 1+1) = 2,   hi = min(10+2, 14-1) = 12
    return {
        {"0 to 1 and back", 1, 1, 1, Rows({0, 0, 1, 1, 1, 0, 0, 0}, Copies(c10)), 2, 2, 2,
         {{0, 1, 1, 0, 2, 1, 1, 0, 2, 7}, {1, 0, 1, 2, 5, 4, 1, 0, 10, 14}}},
        {"1 to 2 and back", 2, 0, 0,
         Rows({1, 1, 2, 2, 1, 1, 1, 1}, Copies({{0, 1}, {0, 1}, {1, 1}, {1, 1}, {1, 0}, {1, 0}, {1, 0}, {1, 0}})), 2, 2,
         2,
         // 1 -> 2: the pair other than prev's (1 - 0, 1 - 1); 2 -> 1: the pair other than cur's (1 - 1, 1 - 0).
         {{1, 2, 1, 0, 2, 1, 1, 0, 2, 7}, {2, 1, 1, 2, 4, 3, 0, 1, 7, 12}}},
        {"0 to 2 and 2 to 0", 2, 0, 0,
         Rows({0, 0, 0, 2, 2, 2, 0, 0}, Copies({{0, 0}, {0, 0}, {0, 0}, {0, 1}, {0, 1}, {0, 1}, {0, 0}, {0, 0}})), 2, 2,
         4,
         {{0, 2, 1, 0, 3, 2, 0, 1, 5, 9},
          {0, 2, 2, 0, 3, 2, 1, 0, 5, 9},
          {2, 0, 1, 3, 6, 5, 0, 1, 12, 17},
          {2, 0, 2, 3, 6, 5, 1, 0, 12, 17}}},
        {"full siblings: copy switches write old and new pair", 2, 0, 0,
         Rows({1, 1, 1, 1, 1, 1, 1, 1}, Copies({{0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 0}, {1, 0}, {0, 1}, {0, 1}})), 2, 2,
         4, {{1, 1, 1, 0, 4, 3, 0, 0, 7, 12}, {1, 1, 2, 0, 4, 3, 1, 0, 7, 12},
             {1, 1, 1, 4, 6, 5, 1, 0, 12, 17}, {1, 1, 2, 4, 6, 5, 0, 1, 12, 17}}},
        {"one ancestor: copy switches counted, no row, last kept", 1, 1, 1,
         Rows({1, 1, 1, 1, 1, 1, 1, 0}, Copies({{0, 0}, {0, 0}, {0, 0}, {1, 1}, {1, 1}, {1, 0}, {1, 0}, {0, 0}})), 2, 2,
         3, {{1, 0, 1, 0, 7, 6, 1, 0, 15, 20}}},
        {"parent: one copy changed writes the old pair, both none", 1, -1, 2,
         Rows({1, 1, 1, 1, 1, 1, 1, 1}, Copies({{0, 0}, {0, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 0}, {1, 1}, {1, 1}})), 2, 2,
         3, {{1, 1, 1, 0, 2, 1, 0, 0, 2, 7}, {1, 1, 1, 2, 6, 5, 1, 0, 12, 17}}},
        {"couple with one side 0: one copy changed only", 2, 0, 1,
         Rows({1, 1, 1, 1, 1, 1, 1, 1}, Copies({{0, 0}, {0, 0}, {1, 0}, {1, 0}, {0, 1}, {0, 1}, {0, 1}, {0, 1}})), 2, 2,
         2, {{1, 1, 1, 0, 2, 1, 0, 0, 2, 7}}},
        {"couple with both sides above 0: no row", 2, 1, 1,
         Rows({1, 1, 1, 1, 1, 1, 1, 1}, Copies({{0, 0}, {0, 0}, {1, 0}, {1, 0}, {0, 1}, {0, 1}, {0, 1}, {0, 1}})), 2, 2,
         2, {}},
        {"phase change passes lines over", 1, 1, 1,
         Rows({0, 0, 1, 1, 1, 1, 0, 0}, {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 1},
                                         {0, 0, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}}),
         2, 2, 2, {{0, 1, 1, 0, 4, 1, 1, 1, 2, 12}, {1, 0, 1, 4, 6, 5, 1, 1, 12, 17}}},
        {"undecided line keeps the reference", 1, 1, 1, Rows({0, -1, 1, 1, 1, 1, 1, 1}, Copies(c10)), 2, 2, 1,
         {{0, 1, 1, 0, 2, 0, 1, 0, 0, 7}}},
        {"undecided between class-1 lines", 1, 1, 1, Rows({1, -1, 1, 1, 1, 1, 1, 1}, Copies(c10)), 2, 2, 0, {}},
        {"leading undecided lines", 1, 1, 1, Rows({-1, -1, 0, 1, 1, 1, 1, 1}, Copies(c10)), 2, 2, 1,
         {{0, 1, 1, 0, 3, 2, 1, 0, 5, 9}}},
        {"all undecided", 1, 1, 1, Rows({-1, -1, -1, -1, -1, -1, -1, -1}, none), 2, 2, 0, {}},
        {"only the last line decided", 1, 1, 1, Rows({-1, -1, -1, -1, -1, -1, -1, 0}, none), 2, 2, 0, {}},
        // Before 1, after 3 around lines 1, 2: lo = max(4-1, 2) = 3, hi = min(5+3, 8) = 8.
        {"different widths before and after", 1, 1, 1, Rows({0, 0, 1, 1, 1, 1, 1, 1}, Copies(c10)), 1, 3, 1,
         {{0, 1, 1, 0, 2, 1, 1, 0, 3, 8}}},
    };
}

struct WalkPanel : Panel {
    WalkPanel() : Panel(21, kWalkHaplos) {}
};

TEST(CountAllelePairsPost, EventTablesCountForm) {
    WalkPanel p;
    auto e = ProgramErrorFunction();
    std::vector<int> panel;
    for (int h = 0; h < 10; ++h) panel.push_back(h);
    for (const WalkCase& c : WalkCases()) {
        std::vector<int> posMap = kPosMap;
        std::vector<std::vector<int>> ind = c.indicators;
        std::ostringstream out;
        int count = countAllelePairsPost(p.data, posMap, p.data.num_haplos, c.numMRCAs, c.genA, c.genB, kIdxA, kIdxB,
                                         kChr, ind, e, c.snpsBefore, c.snpsAfter, out);
        EXPECT_EQ(count, c.count) << c.name;
        std::vector<std::string> lines = Lines(out.str());
        ASSERT_EQ(lines.size(), c.rows.size()) << c.name << "\n" << out.str();
        EXPECT_TRUE(out.str().empty() || out.str().back() == '\n') << c.name;
        for (size_t r = 0; r < lines.size(); ++r) CheckRow(lines[r], c.rows[r], panel, {}, {}, 10.0, c.name);
    }
}

TEST(CountAllelePairsPost, ListFormUsesPanelListAndExclusionLists) {
    WalkPanel p;
    auto e = ProgramErrorFunction();
    // Panel: the reference haplotypes and A's; A's rows leave out haplotype 0 as well, B's nothing.
    std::vector<int> panel = {0, 1, 2, 3, 4, 5, 6, 7};
    std::vector<std::vector<int>> exclusions(5);
    exclusions[kIdxA] = {0};
    for (const WalkCase& c : WalkCases()) {
        std::vector<int> posMap = kPosMap;
        std::vector<std::vector<int>> ind = c.indicators;
        std::ostringstream out;
        int count = countAllelePairsPost(p.data, posMap, panel, exclusions, c.numMRCAs, c.genA, c.genB, kIdxA, kIdxB,
                                         kChr, ind, e, c.snpsBefore, c.snpsAfter, out);
        EXPECT_EQ(count, c.count) << c.name;
        std::vector<std::string> lines = Lines(out.str());
        ASSERT_EQ(lines.size(), c.rows.size()) << c.name;
        for (size_t r = 0; r < lines.size(); ++r) {
            std::vector<std::string> f = Split(lines[r]);
            ASSERT_EQ(f.size(), 18u);
            const ExpectedRow& x = c.rows[r];
            // Divisors: 8 - 1 for A, 8 - 0 for B; each haplotype also leaves itself out.
            double freqA = BruteFreq(panel, {0}, 7.0, 6 + x.a, x.lo, x.hi);
            double freqB = BruteFreq(panel, {}, 8.0, 8 + x.b, x.lo, x.hi);
            EXPECT_NEAR(std::stod(f[12]), freqA, 1e-5 * std::fabs(freqA)) << c.name;
            EXPECT_NEAR(std::stod(f[13]), freqB, 1e-5 * std::fabs(freqB)) << c.name;
            EXPECT_EQ(f[4], Text(x.start)) << c.name;
            EXPECT_EQ(f[5], Text(x.end)) << c.name;
            EXPECT_EQ(f[14], Text(x.lastPos)) << c.name;
        }
    }
}

TEST(CountAllelePairsPost, EmptyAndSingleLineInputs) {
    WalkPanel p;
    auto e = ProgramErrorFunction();
    std::vector<int> posMap;
    std::vector<std::vector<int>> ind;
    std::ostringstream out;
    EXPECT_EQ(countAllelePairsPost(p.data, posMap, 10, 1, 1, 1, kIdxA, kIdxB, 1, ind, e, 2, 2, out), 0);
    posMap = {3};
    ind = {{1, 0, 0, 0, 0}};
    EXPECT_EQ(countAllelePairsPost(p.data, posMap, 10, 1, 1, 1, kIdxA, kIdxB, 1, ind, e, 2, 2, out), 0);
    EXPECT_EQ(out.str(), "");
}

TEST(PostcountsHeader, EighteenColumns) {
    EXPECT_EQ(std::string(postcounts_header),
              "#prevIBD\tIBD\tidx\tchr\tstartSNP\tendSNP\tmappedStartSNP\tmappedEndSNP\tblockGenomStart\t"
              "blockGenomEnd\tblockGenetStart\tblockGenetEnd\tfreqA\tfreqB\tlastPos\tmappedLastPos\t"
              "genomLastPos\tgenetLastPos\n");
}

// ---- failures, each call run in a child of the test ---------------------------------

// Four haplotypes over three loci; haplotype 1 has a missing allele at locus 2.
struct FailureFixture {
    SNPProfile profile;
    std::unique_ptr<SNPData> owned;
    std::vector<std::vector<double>> e = std::vector<std::vector<double>>(4, std::vector<double>(4, 0.003));
    std::vector<std::vector<double>> lf = std::vector<std::vector<double>>(3, std::vector<double>(4, 0.25));
    std::vector<int> one = {0}, two = {0, 1}, empty, withMissing = {0, 4}, missing = {4};
    std::vector<int> all = {0, 1, 2, 3}, none, bad = {99};
    std::vector<int> posMap = {0, 1, 2};
    std::vector<std::vector<int>> ind = std::vector<std::vector<int>>(3, std::vector<int>(5, 0));
    std::ostringstream out;
    // The widths are checked before the pair is looked up: an index the data set does not have
    // must not be read first.
    const int farAway = 1 << 28;

    FailureFixture() {
        MakePanel(profile, 3);
        owned.reset(new SNPData(profile));
        AddDiplos(*owned, {"012", "014", "333", "210"});
        for (int t = 0; t < 4; ++t) e[t][t] = 0.991;
    }
    SNPData& data() { return *owned; }
};

TEST(QuenmarkFailures, ChecksEndTheProcessWithTheirReport) {
    // A count of nothing over nothing: NaN, printed with the sign the division gives it.
    volatile double zero = 0.0;
    const std::string nan = std::signbit(zero / zero) ? "-nan" : "nan";
    using F = FailureFixture;
    struct Case {
        const char* name;
        std::function<void(F&)> call;
        const char* file;
        const char* condition;
        std::optional<std::string> message;
    };
    const std::vector<Case> cases = {
        {"freq-start", [](F& f) { haploLogFreq(f.data(), 4, f.e, f.one, -1, -1); }, "QuenmarkUtils.cpp",
         "startPos >= 0", std::nullopt},
        {"freq-empty-at-0", [](F& f) { haploLogFreq(f.data(), 4, f.e, f.empty, 0, -1); }, "QuenmarkUtils.cpp",
         "startPos + alleles.size() - 1 < data.seq_len", std::nullopt},
        {"freq-past-end", [](F& f) { haploLogFreq(f.data(), 4, f.e, f.two, 2, -1); }, "QuenmarkUtils.cpp",
         "startPos + alleles.size() - 1 < data.seq_len", std::nullopt},
        {"freq-numhaplos", [](F& f) { haploLogFreq(f.data(), 5, f.e, f.one, 0, -1); }, "QuenmarkUtils.cpp",
         "numHaplos >= 0 && numHaplos <= data.num_haplos", std::nullopt},
        {"freq-negative-numhaplos", [](F& f) { haploLogFreq(f.data(), -1, f.e, f.one, 0, -1); }, "QuenmarkUtils.cpp",
         "numHaplos >= 0 && numHaplos <= data.num_haplos", std::nullopt},
        {"freq-empty-panel", [](F& f) { haploLogFreq(f.data(), 0, f.e, f.one, 0, -1); }, "RelationshipUtils.cpp",
         "!logs.empty()", std::nullopt},
        {"freq-all-excluded", [](F& f) { haploLogFreq(f.data(), 1, f.e, f.one, 0, 0); }, "RelationshipUtils.cpp",
         "!logs.empty()", std::nullopt},
        {"freq-panel-missing", [](F& f) { haploLogFreq(f.data(), 4, f.e, f.one, 2, -1); }, "QuenmarkUtils.cpp",
         "allele >= 0 && allele < errorFunction.size()",
         "Haplotype 1 has allele code 4 at locus 2, which has no row in the error function"},
        {"freq-query-missing", [](F& f) { haploLogFreq(f.data(), 4, f.e, f.withMissing, 0, -1); },
         "QuenmarkUtils.cpp", "alleles[j] >= 0 && alleles[j] < errorFunction[t].size()",
         "Query allele 4 at window position 1 has no column in the error function"},
        {"list-start", [](F& f) { haploLogFreq(f.data(), f.all, f.none, f.e, f.one, -1, -1); }, "QuenmarkUtils.cpp",
         "startPos >= 0", std::nullopt},
        {"list-past-end", [](F& f) { haploLogFreq(f.data(), f.all, f.none, f.e, f.two, 2, -1); }, "QuenmarkUtils.cpp",
         "startPos + alleles.size() - 1 < data.seq_len", std::nullopt},
        {"list-bad-index", [](F& f) { haploLogFreq(f.data(), f.bad, f.none, f.e, f.one, 0, -1); },
         "RelationshipUtils.cpp", "haploIdx < data.num_haplos", "Invalid haplo index 99"},
        {"noerror-start", [](F& f) { haploLogFreqNoError(f.data(), 4, f.one, -1); }, "QuenmarkUtils.cpp",
         "startPos >= 0", std::nullopt},
        {"noerror-past-end", [](F& f) { haploLogFreqNoError(f.data(), 4, f.two, 2); }, "QuenmarkUtils.cpp",
         "startPos + alleles.size() - 1 < data.seq_len", std::nullopt},
        {"noerror-numhaplos", [](F& f) { haploLogFreqNoError(f.data(), 5, f.one, 0); }, "QuenmarkUtils.cpp",
         "numHaplos >= 0 && numHaplos <= data.num_haplos", std::nullopt},
        {"noerror-zero", [](F& f) { haploLogFreqNoError(f.data(), 0, f.one, 0); }, "RelationshipUtils.cpp",
         "badNum >= 0.0", nan},
        {"lfe-pos", [](F& f) { logFreqError(f.lf, f.e, 0, 3); }, "QuenmarkUtils.cpp",
         "pos >= 0 && pos < letterFreq.size()", std::nullopt},
        {"lfe-allele", [](F& f) { logFreqError(f.lf, f.e, 4, 0); }, "QuenmarkUtils.cpp",
         "allele >= 0 && allele < errorFunction.size()", std::nullopt},
        {"indep-start", [](F& f) { haploLogFreqIndep(f.lf, f.e, f.one, -1); }, "QuenmarkUtils.cpp", "startPos >= 0",
         std::nullopt},
        {"indep-past-end", [](F& f) { haploLogFreqIndep(f.lf, f.e, f.two, 2); }, "QuenmarkUtils.cpp",
         "startPos + alleles.size() - 1 < letterFreq.size()", std::nullopt},
        {"indepnoerr-past-end", [](F& f) { haploLogFreqIndepNoError(f.lf, f.two, 2); }, "QuenmarkUtils.cpp",
         "startPos + alleles.size() - 1 < letterFreq.size()", std::nullopt},
        {"indepnoerr-allele", [](F& f) { haploLogFreqIndepNoError(f.lf, f.missing, 0); }, "QuenmarkUtils.cpp",
         "alleles[j] >= 0 && alleles[j] < letterFreq[startPos + j].size()",
         "Query allele 4 at window position 0 has no letter frequency"},
        {"walk-before",
         [](F& f) { countAllelePairsPost(f.data(), f.posMap, 4, 1, 1, 1, 0, 1, 1, f.ind, f.e, 0, 2, f.out); },
         "QuenmarkUtils.cpp", "snpsBefore > 0 && snpsAfter > 0", std::nullopt},
        {"walk-after",
         [](F& f) { countAllelePairsPost(f.data(), f.posMap, 4, 1, 1, 1, 0, 1, 1, f.ind, f.e, 2, 0, f.out); },
         "QuenmarkUtils.cpp", "snpsBefore > 0 && snpsAfter > 0", std::nullopt},
        {"walk-sizes",
         [](F& f) {
             f.ind.pop_back();
             countAllelePairsPost(f.data(), f.posMap, 4, 1, 1, 1, 0, 1, 1, f.ind, f.e, 2, 2, f.out);
         },
         "QuenmarkUtils.cpp", "posMap.size() == indicators.size()", std::nullopt},
        {"walk-before-no-pair",
         [](F& f) {
             countAllelePairsPost(f.data(), f.posMap, 4, 1, 1, 1, f.farAway, f.farAway, 1, f.ind, f.e, 0, 2, f.out);
         },
         "QuenmarkUtils.cpp", "snpsBefore > 0 && snpsAfter > 0", std::nullopt},
        {"walk-sizes-no-pair",
         [](F& f) {
             f.ind.pop_back();
             countAllelePairsPost(f.data(), f.posMap, 4, 1, 1, 1, f.farAway, f.farAway, 1, f.ind, f.e, 2, 2, f.out);
         },
         "QuenmarkUtils.cpp", "posMap.size() == indicators.size()", std::nullopt},
        {"walk-list-before-no-pair",
         [](F& f) {
             std::vector<std::vector<int>> exclusions(2);
             countAllelePairsPost(f.data(), f.posMap, f.all, exclusions, 1, 1, 1, f.farAway, f.farAway, 1, f.ind, f.e,
                                  2, 0, f.out);
         },
         "QuenmarkUtils.cpp", "snpsBefore > 0 && snpsAfter > 0", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r = RunInChild([&] {
            FailureFixture f;
            c.call(f);
        });
        ExpectReport(r, c.condition, c.file, c.message);
        EXPECT_EQ(r.out, "");
    }
}

// An empty query reads no allele, so the index of a listed haplotype is checked on its own before
// the haplotype is touched: an index outside the data set must fail, not read past the list.
TEST(QuenmarkFailures, ListedIndexOutsideTheDataSetWithAnEmptyQuery) {
    SNPProfile profile;
    MakePanel(profile, 4);
    SNPData data(profile);
    AddDiplos(data, {"0123", "0123"});
    std::vector<std::vector<double>> e(4, std::vector<double>(4, 0.003));
    for (int t = 0; t < 4; ++t) e[t][t] = 0.991;
    std::vector<int> empty, none;
    for (int bad : {2, 99, 1 << 30, -3}) {
        SCOPED_TRACE(bad);
        std::vector<int> haplos = {0, bad, 1};
        ExpectReport(RunInChild([&] { haploLogFreq(data, haplos, none, e, empty, 1, -1); }),
                     "haploIdx < data.num_haplos", "RelationshipUtils.cpp", "Invalid haplo index " + std::to_string(bad));
    }
    // The listed indices inside the data set: the empty product is 1 for each, ln(2 / 2) = 0.
    std::vector<int> haplos = {0, 1};
    EXPECT_EQ(haploLogFreq(data, haplos, none, e, empty, 1, -1), 0.0);
}

TEST(QuenmarkFailures, FixtureRunsCleanlyWithoutAFault) {
    RunResult r = RunInChild([] {
        FailureFixture f;
        haploLogFreq(f.data(), 4, f.e, f.two, 0, -1);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

}  // namespace
