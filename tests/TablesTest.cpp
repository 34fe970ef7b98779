/*
 * Compares the lookup tables and the routines reading them with references that use no such table:
 * reverse complements worked on text, a bitwise CRC, Pascal's triangle, a prime sieve and the
 * error function. Pack and Unpack carry values between packed k-mers and text. Tests on the Tables
 * fixture fill the tables in the test process, calls that must end the process run in a child that
 * fills them first, and the unfilled state is read from a freshly started program. Random inputs
 * follow a fixed srand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <limits>
#include <optional>
#include <map>
#include <regex>

#include "System.h"
#include "TestUtil.h"
#include "Utility.h"

namespace {

// A process started afresh, before anything has initialised the tables.
RunResult RunFresh(const std::vector<std::string>& args) {
    // A separate program is needed because the test process can't show the unfilled state once a
    // fixture has initialised the tables.
    std::vector<std::string> argv{BinPath("tables_driver")};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv);
}

// A table routine called in a child with the tables initialised, as a program has them.
RunResult RunTables(const std::function<void()>& call) {
    // Filling the tables here lets tests without the fixture use this helper. The CRC table is not
    // among them, so a CRC call would have to initialise it first.
    return RunInChild([&] {
        InitFactTables();
        InitBaseTables();
        call();
    });
}

// Letters of base codes, and a packed k-mer built from them with the first base lowest.
const char letters[] = "ACGT";
// Base j sits in bits 2j and 2j + 1. For k = 4, 228 is binary 11 10 01 00, read from the low end
// as 0, 1, 2, 3, which gives ACGT.
std::string Unpack(int k, unsigned long long x) {
    std::string s;
    for (int j = 0; j < k; ++j) s += letters[(x >> (2 * j)) & 3];
    return s;
}
// Inverse of Unpack for up to 32 bases. Accepts upper-case A, C, G and T alone: for another
// character find returns npos, whose set bits would spill over the higher positions.
unsigned long long Pack(const std::string& s) {
    unsigned long long x = 0;
    for (size_t j = 0; j < s.size(); ++j) x |= (unsigned long long)(std::string(letters).find(s[j])) << (2 * j);
    return x;
}
// Reverse complement worked on text, one byte at a time.
std::string TextReverseComplement(const std::string& s) {
    // Lower case maps to upper case, so the result never keeps the case of the input.
    std::map<char, char> comp{{'A', 'T'}, {'a', 'T'}, {'C', 'G'}, {'c', 'G'}, {'G', 'C'}, {'g', 'C'},
                              {'T', 'A'}, {'t', 'A'}, {'N', 'N'}, {'n', 'N'}, {'-', '-'}};
    std::string r;
    // The decrement inside the condition lets the unsigned index reach 0 without wrapping. count
    // comes before the lookup because operator[] would insert a zero character for an unknown
    // byte.
    for (size_t i = s.size(); i-- > 0;) r += comp.count(s[i]) ? comp[s[i]] : '?';
    return r;
}

// SetUp runs before each test, so the three initialisers are called many times in one process and
// must leave the same contents each time.
class Tables : public ::testing::Test {
protected:
    void SetUp() override {
        InitBaseTables();
        InitCRC32Table();
        InitFactTables();
    }
};

TEST(TablesBeforeInit, EverythingReadsZero) {
    RunResult r = RunFresh({"before_init"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "ready 0\n"
              "zero 1\n"
              "packed 0 0 0\n"
              // without keep every byte becomes zero; with keep the text is only reversed
              "copy 0000000000 xGCAA 0000000000 xGCAA\n"
              "crc 34567800\n"  // a plain shift by eight bits
              "factorial 0 0\n"
              "ready 1\n");
}

TEST_F(Tables, SymbolTables) {
    EXPECT_TRUE(BaseTablesReady());
    EXPECT_EQ(std::string(base2char, 4), "ACGT");
    EXPECT_EQ(std::string(symbol2char, 7), "ACGTN-?");
    // The index is a set of bases with A = 1, C = 2, G = 4 and T = 8, so 5 is A or G, letter R.
    // Entry 0, the empty set, is a zero byte, hence the explicit length of 16.
    EXPECT_EQ(std::string(multibase2char, 16), std::string("\0ACMGRSVTWYHKDBN", 16));
    // A base code complements to 3 minus itself; the codes for N, - and ? map to themselves.
    const int bc[4] = {3, 2, 1, 0}, sc[7] = {3, 2, 1, 0, 4, 5, 6};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(basecomplement[i], bc[i]);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(symbolcomplement[i], sc[i]);
    const std::string upper = "ACGT", lower = "acgt";
    for (int c = 0; c < 256; ++c) {
        size_t u = upper.find((char)c), l = lower.find((char)c);
        // N and - count as no base and give -1 here, yet they have symbol codes of their own, 4
        // and 5; what remains becomes 6.
        int base = c == 0 ? -1 : u != std::string::npos ? (int)u : l != std::string::npos ? (int)l : -1;
        EXPECT_EQ(char2base[c], base) << c;
        int symbol = base >= 0 ? base : (c == 'N' || c == 'n') ? 4 : c == '-' ? 5 : 6;
        EXPECT_EQ(char2symbol[c], symbol) << c;
        std::string one(1, (char)c);
        EXPECT_EQ(std::string(1, charcomplement[c]), TextReverseComplement(one)) << c;
    }
    // Each IUPAC letter names the set of its bases.
    const std::map<char, std::string> iupac{{'A', "A"},   {'C', "C"},   {'G', "G"},   {'T', "T"},  {'M', "AC"},
                                            {'R', "AG"},  {'W', "AT"},  {'S', "CG"},  {'Y', "CT"}, {'K', "GT"},
                                            {'V', "ACG"}, {'H', "ACT"}, {'D', "AGT"}, {'B', "CGT"}, {'N', "ACGT"}};
    // Starts at 1 because the empty set has no letter. Bases are appended in bit order, which is
    // why the sets above are spelled in the order A, C, G, T.
    for (int mask = 1; mask < 16; ++mask) {
        std::string set;
        for (int b = 0; b < 4; ++b)
            if (mask & (1 << b)) set += letters[b];
        EXPECT_EQ(iupac.at(multibase2char[mask]), set) << mask;
    }
}

TEST_F(Tables, PackedReverseComplementTables) {
    // Entry 1 is C then A with the first base lowest. Its reverse complement is TG, 3 + 2 * 4 =
    // 11.
    const unsigned char row2[16] = {15, 11, 7, 3, 14, 10, 6, 2, 13, 9, 5, 1, 12, 8, 4, 0};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(rc_2mer[i], row2[i]) << i;
    EXPECT_EQ(rc_3mer[0], 63);
    EXPECT_EQ(rc_3mer[63], 0);
    EXPECT_EQ(rc_4mer[0], 255);
    // A palindrome, equal to its own reverse complement.
    EXPECT_EQ(rc_4mer[228], 228);  // ACGT
    EXPECT_EQ(rc_4mer[255], 0);
    // The null entry lets k index the array directly; the loop starts at 1 and never reads it.
    const unsigned char* tables[5] = {nullptr, rc_1mer, rc_2mer, rc_3mer, rc_4mer};
    for (int k = 1; k <= 4; ++k)
        for (unsigned long long x = 0; x < (1ull << (2 * k)); ++x)
            EXPECT_EQ(tables[k][x], Pack(TextReverseComplement(Unpack(k, x)))) << k << " " << x;
}

TEST_F(Tables, PackedReverseComplementOfAnyLength) {
    EXPECT_EQ(ReverseComplement(1, 0), 3u);
    // C at position 1 adds 4, G 32, T 192 and the last C 256, together 484.
    EXPECT_EQ(Pack("ACGTC"), 484u);
    EXPECT_EQ(ReverseComplement(5, 484), 914u);  // GACGT
    EXPECT_EQ(ReverseComplement(7, 1266), 7227u);  // GATTACA to TGTAATC
    EXPECT_EQ(ReverseComplement(0, 12345), 0u);
    srand(17);
    // Both ends matter: 0 bases must give 0, and 32 bases fill all 64 bits, where a shift by 2k
    // would be undefined.
    for (int k = 0; k <= 32; ++k)
        for (int trial = 0; trial < 40; ++trial) {
            // rand() supplies 31 bits here, so three draws are needed: two bits at the top, 31 in
            // the middle and 31 at the bottom.
            unsigned long long x = ((unsigned long long)rand() << 62) ^ ((unsigned long long)rand() << 31) ^ rand();
            // Bases beyond the k-th do not count.
            EXPECT_EQ(ReverseComplement(k, x), Pack(TextReverseComplement(Unpack(k, x)))) << k << " " << x;
        }
    EXPECT_EQ(ReverseComplement(32, 0), ~0ull);  // 32 A's: eight whole bytes
    for (int k : {-1, 33})
        ExpectReport(RunTables([k] { ReverseComplement(k, 0); }), "(k) >= (0) && (k) <= (32)", "Utility.cpp",
                     "A packed k-mer holds 0 to 32 bases, not " + std::to_string(k));
}

TEST_F(Tables, StringReverseComplements) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"ACGTN-x", "?-NACGT"},
        {"acgtn", "NACGT"},
        {"", ""},
        {"A", "T"},
        {"GATTACA", "TGTAATC"},
        {std::string("a\0\xffz", 4), "???T"},
    };
    // Both settings of keep must agree because no filled complement entry is zero. The run before
    // initialisation is where they differ.
    for (const auto& c : cases)
        for (bool keep : {false, true}) {
            // Longer than the results, so a destination that is overwritten without being
            // shortened shows up.
            std::string dest = "longer stale text";
            ReverseComplement(c.in, dest, keep);
            EXPECT_EQ(dest, c.out) << c.in;
            std::string inplace = c.in;
            ReverseComplement(inplace, keep);
            EXPECT_EQ(inplace, c.out) << c.in;
        }
    srand(5);
    for (int trial = 0; trial < 200; ++trial) {
        std::string s;
        // In an odd length the middle byte has no partner to swap with but must still be
        // complemented in place.
        int n = rand() % 12;  // odd and even lengths
        // Odd trials draw from known letters plus x and X, even trials from all byte values, zero
        // and high bytes included.
        for (int i = 0; i < n; ++i) s += trial % 2 ? "ACGTacgtNn-xX"[rand() % 13] : (char)(rand() % 256);
        std::string dest, inplace = s;
        ReverseComplement(s, dest, false);
        ReverseComplement(inplace, false);
        EXPECT_EQ(dest, TextReverseComplement(s));
        EXPECT_EQ(inplace, TextReverseComplement(s));
    }
}

TEST_F(Tables, QualityCharacters) {
    EXPECT_EQ(Char2Qual('I'), 40);
    EXPECT_EQ(Char2Qual('!'), 0);
    EXPECT_EQ(Char2Qual(' '), -1);
    EXPECT_EQ(Char2Qual((char)0xC8), -56 - 33);  // a signed byte
    struct Case {
        int q;
        char c;
    } cases[] = {{-5, '!'}, {0, '!'}, {40, 'I'}, {89, 'z'}, {90, '{'}, {91, '{'}, {1000, '{'}};
    // The quality is limited to 0 to 90 before 33 is added, so 1000 becomes 90 and prints as
    // character 123, the opening brace.
    for (const auto& c : cases) EXPECT_EQ(Qual2Char(c.q), c.c) << c.q;
    std::string s = "stale";
    MakeQualString(3, 40, s);
    EXPECT_EQ(s, "III");
    MakeQualString(2, -3, s);
    EXPECT_EQ(s, "!!");
    MakeQualString(0, 40, s);
    EXPECT_EQ(s, "");
    // Refilled because the previous call left the string empty, which would hide a call that does
    // nothing for a negative length.
    s = "stale";
    MakeQualString(-4, 40, s);
    EXPECT_EQ(s, "");

    EXPECT_EQ(qualprob[0], 1.0);
    EXPECT_DOUBLE_EQ(qualprob[10], 0.1);
    EXPECT_DOUBLE_EQ(qualprob[20], 0.01);
    EXPECT_DOUBLE_EQ(qualprob[30], 0.001);
    EXPECT_DOUBLE_EQ(qualprob[3], 0.50118723362727224);  // 10^-0.3
    // Ten quality steps are a factor of ten. The ratio is compared because entries fall to about
    // 1e-20, where an absolute tolerance would accept anything.
    for (int q = 0; q + 10 < 200; ++q) EXPECT_NEAR(qualprob[q + 10] * 10 / qualprob[q], 1.0, 1e-13) << q;
}

// CRC-32 of the polynomial, one bit at a time: no table involved.
unsigned int BitwiseCRC(const std::string& bytes, unsigned int crc) {
    // Reading the bytes as unsigned keeps high ones from being sign-extended over the register.
    for (unsigned char b : bytes) {
        crc ^= (unsigned int)b << 24;
        // The highest bit goes first. From 0, byte 1 enters as 0x01000000, seven shifts bring it
        // to 0x80000000, and the eighth drops that bit and leaves the polynomial, which is table
        // entry 1.
        for (int i = 0; i < 8; ++i) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

TEST_F(Tables, CRC32) {
    EXPECT_EQ(crc32tab[0], 0u);
    EXPECT_EQ(crc32tab[1], 0x04C11DB7u);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(crc32tab[i], BitwiseCRC(std::string(1, (char)i), 0)) << i;

    char digits[] = "123456789";
    EXPECT_EQ(CRC32UpdateBuf(digits, 9, 0xFFFFFFFFu), 0x0376E6E7u);          // CRC-32/MPEG-2
    // Same register as above; the two variants differ in the final inversion, which the routine
    // leaves to its caller.
    EXPECT_EQ(CRC32UpdateBuf(digits, 9, 0xFFFFFFFFu) ^ 0xFFFFFFFFu, 0xFC891918u);  // CRC-32/BZIP2
    char* text = digits;
    EXPECT_EQ(CRC32Update(text, 0xFFFFFFFFu), 0x0376E6E7u);
    EXPECT_EQ(CRC32Update(std::string(digits), 0xFFFFFFFFu), 0x0376E6E7u);
    char empty[] = "";
    char* none = empty;
    // No bytes leave the register unchanged, so text can be fed in pieces.
    EXPECT_EQ(CRC32Update(none, 0xDEADBEEFu), 0xDEADBEEFu);
    EXPECT_EQ(CRC32Update(std::string(), 0xDEADBEEFu), 0xDEADBEEFu);
    // A string counts every byte, a zero-terminated text stops at the first zero.
    char with_zero[] = "ab\0cd";
    char* wz = with_zero;
    EXPECT_EQ(CRC32Update(wz, 7u), BitwiseCRC("ab", 7u));
    EXPECT_EQ(CRC32Update(std::string(with_zero, 5), 7u), BitwiseCRC(std::string(with_zero, 5), 7u));

    srand(9);
    for (int trial = 0; trial < 50; ++trial) {
        std::string bytes;
        for (int i = rand() % 40; i > 0; --i) bytes += (char)(rand() % 256);  // high bytes included
        // rand() alone would never set the top bit; multiplying by an odd constant with
        // wrap-around spreads the start over all 32 bits.
        unsigned int start = (unsigned int)rand() * 2654435761u;
        // bytes may be empty; element 0 of an empty string is its terminator, so taking the
        // address is still valid.
        EXPECT_EQ(CRC32UpdateBuf(&bytes[0], bytes.size(), start), BitwiseCRC(bytes, start));
        unsigned int reg = start;
        for (char c : bytes) reg = CRC32UpdateChar(c, reg);
        EXPECT_EQ(reg, BitwiseCRC(bytes, start));
    }
}

TEST_F(Tables, CRC32AgreesWithCksum) {
    // cksum: the same register started at 0, then the length's bytes low first, then inverted.
    std::string d = TestDir("crc_cksum");
    srand(21);
    // The sizes give zero to three length bytes: none for 0, two for 1000, three for 70000.
    for (int size : {0, 1, 9, 1000, 70000}) {
        std::string bytes;
        for (int i = 0; i < size; ++i) bytes += (char)(rand() % 256);
        WriteBytes(d + "/f", bytes);
        RunResult r = RunProgram({"/usr/bin/cksum", d + "/f"});
        ASSERT_EQ(r.status, 0) << r.err;
        // cksum prints the checksum first, and strtoul stops at the space after it.
        unsigned long expected = std::strtoul(r.out.c_str(), nullptr, 10);
        unsigned int reg = CRC32UpdateBuf(&bytes[0], bytes.size(), 0);
        // For 1000 (0x3E8) this feeds 0xE8, then 0x03.
        for (unsigned long n = bytes.size(); n != 0; n >>= 8) reg = CRC32UpdateChar((char)(n & 0xFF), reg);
        EXPECT_EQ(~reg, (unsigned int)expected) << size;
    }
}

TEST_F(Tables, Factorials) {
    // 12! is the last factorial that fits a 32-bit int; 13! is 6227020800.
    const int ints[13] = {1, 1, 2, 6, 24, 120, 720, 5040, 40320, 362880, 3628800, 39916800, 479001600};
    for (int n = 0; n <= 12; ++n) {
        EXPECT_EQ(int_factorial_table[n], ints[n]);
        EXPECT_EQ(IntFactorial(n), ints[n]);
    }
    // Exact in doubles up to 22! (its odd part stays below 2^53).
    unsigned long long exact = 1;
    // Stops at 20 because 21! no longer fits 64 bits, so 22! is compared with a literal.
    for (int n = 0; n <= 20; ++n) {
        if (n > 0) exact *= (unsigned long long)n;
        EXPECT_EQ(Factorial(n), (double)exact) << n;
    }
    EXPECT_EQ(Factorial(22), 1124000727777607680000.0);
    EXPECT_DOUBLE_EQ(Factorial(170), 7.257415615307994e+306);
    // 170! is the largest finite factorial in a double. Larger arguments within the table give
    // infinity without an assertion.
    EXPECT_EQ(Factorial(171), std::numeric_limits<double>::infinity());
    EXPECT_EQ(Factorial(500), std::numeric_limits<double>::infinity());
    EXPECT_EQ(factorial_table[0], 1.0);
}

TEST_F(Tables, CombinationsAgainstPascalsTriangle) {
    EXPECT_EQ(Combinations(5, 2), 10.0);
    EXPECT_EQ(Binomial(4, 2, 0.5), 0.375);  // 6 / 16
    EXPECT_EQ(IntCombinations(12, 6), 924);
    std::vector<std::vector<double>> pascal{{1}};
    for (int n = 1; n <= 60; ++n) {
        std::vector<double> row(n + 1, 1);
        // Built by additions alone, so it shares no factorials with the code under test.
        for (int k = 1; k < n; ++k) row[k] = pascal[n - 1][k - 1] + pascal[n - 1][k];
        pascal.push_back(row);
    }
    for (int n = 0; n <= 60; ++n)
        for (int k = 0; k <= n; ++k) {
            // C(60, 30) is about 1.2e17, beyond exact doubles, hence a relative comparison.
            EXPECT_NEAR(Combinations(n, k) / pascal[n][k], 1.0, 1e-13) << n << " " << k;
            if (n <= 12) {
                EXPECT_EQ(IntCombinations(n, k), (int)pascal[n][k]) << n << " " << k;
            }
        }
    // The probabilities of 0 to n successes add up to one.
    for (int n : {1, 7, 30})
        for (double p : {0.1, 0.5, 0.93}) {
            double sum = 0;
            for (int k = 0; k <= n; ++k) sum += Binomial(n, k, p);
            EXPECT_NEAR(sum, 1.0, 1e-12);
        }
    // Past 170 the table entries are infinite: infinity over infinity.
    EXPECT_TRUE(std::isnan(Combinations(200, 100)));
    // The count itself is 1, but 171! is infinite both above and below the division.
    EXPECT_TRUE(std::isnan(Combinations(171, 0)));
}

TEST(TablesChecks, ArgumentsOutsideTheTablesEndTheProcess) {
    struct Case {
        const char* call;
        std::function<void()> run;
        const char* cond;
        std::optional<std::string> msg;
    };
    // Combinations(-4, -6) satisfies k <= n, so the check on k has to catch it. Once 0 <= k <= n
    // holds, n can't be negative, and no separate check of n is needed. The Binomial case expects
    // the message of Combinations.
    const std::vector<Case> cases = {
        {"Factorial(501)", [] { Factorial(501); }, "n <= max_factorial_table", std::nullopt},
        {"Combinations(2, 5)", [] { Combinations(2, 5); }, "k <= n", std::nullopt},
        {"Combinations(501, 3)", [] { Combinations(501, 3); }, "n <= max_factorial_table", std::nullopt},
        {"Binomial(2, 5)", [] { Binomial(2, 5, 0.5); }, "k <= n", std::nullopt},
        {"IntFactorial(13)", [] { IntFactorial(13); }, "n <= max_int_factorial_table", std::nullopt},
        {"IntCombinations(13, 2)", [] { IntCombinations(13, 2); }, "n <= max_int_factorial_table", std::nullopt},
        {"IntCombinations(3, 4)", [] { IntCombinations(3, 4); }, "k <= n", std::nullopt},
        // Below the tables, too.
        {"Factorial(-1)", [] { Factorial(-1); }, "n >= 0", "Factorial of a negative number: -1"},
        {"IntFactorial(-3)", [] { IntFactorial(-3); }, "n >= 0", "Factorial of a negative number: -3"},
        {"Combinations(5, -1)", [] { Combinations(5, -1); }, "k >= 0", "Combinations with a negative count: k = -1, n = 5"},
        {"Combinations(-4, -6)", [] { Combinations(-4, -6); }, "k >= 0",
         "Combinations with a negative count: k = -6, n = -4"},
        {"Binomial(5, -2)", [] { Binomial(5, -2, 0.5); }, "k >= 0", "Combinations with a negative count: k = -2, n = 5"},
        {"IntCombinations(5, -1)", [] { IntCombinations(5, -1); }, "k >= 0",
         "Combinations with a negative count: k = -1, n = 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        RunResult r = RunTables(c.run);
        EXPECT_EQ(r.out, "");
        ExpectReport(r, c.cond, "Utility.cpp", c.msg);
    }
    // A valid call through the same helper shows that the failures above come from the arguments
    // and not from the child's setup.
    RunResult r = RunTables([] { std::cout << Combinations(10, 3) << std::endl; });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "120\n");
}

TEST_F(Tables, NormalDistribution) {
    EXPECT_DOUBLE_EQ(npdf(0), 0.3989422804014327);  // 1 / sqrt(2 pi)
    EXPECT_DOUBLE_EQ(npdf(1), 0.24197072451914337);
    // t = 1 at 0: 1 - npdf(0) * (0.937298 - 0.1201676 + 0.4361836) = 1 - 1.253314 / sqrt(2 pi)
    EXPECT_DOUBLE_EQ(ncdf(0), 0.5000000547809588);
    // The three-term approximation's worst error is a little above 1e-5 (1.15e-5 near 0.53).
    for (double x = -8; x <= 8; x += 0.01) {
        // The normal distribution function equals erfc(-x / sqrt(2)) / 2, a form that stays
        // accurate in the far left tail.
        EXPECT_NEAR(ncdf(x), 0.5 * std::erfc(-x / std::sqrt(2.0)), 1.2e-5) << x;
        // The mirror rule is compared exactly. It can't hold at 0 itself, where the approximation
        // gives slightly more than one half.
        EXPECT_EQ(ncdf(-x), 1 - ncdf(x)) << x;
    }
}

TEST_F(Tables, SmallPrimesAreTheSieve) {
    std::vector<bool> composite(10000, false);
    std::vector<int> primes;
    for (int i = 2; i < 10000; ++i) {
        // A number still unmarked has no smaller prime factor, so it is prime and its multiples
        // get marked.
        if (composite[i]) continue;
        primes.push_back(i);
        for (int j = i * 2; j < 10000; j += i) composite[j] = true;
    }
    // Must stop the test on a mismatch, since the loop below indexes both arrays by this count.
    ASSERT_EQ(num_small_primes, (int)primes.size());
    ASSERT_EQ(num_small_primes, 1229);
    for (int i = 0; i < num_small_primes; ++i) EXPECT_EQ(small_primes[i], primes[i]) << i;
}

TEST_F(Tables, NiceSteps) {
    std::vector<int> steps{1, 2, 5};
    for (int k = 1, p = 10; k <= 8; ++k, p *= 10) {
        steps.push_back(p);
        steps.push_back(2 * p);
        // 2.5 * p in whole numbers; dividing first keeps the product small. The steps below 10
        // have no such entry because 2.5 isn't whole.
        steps.push_back(25 * (p / 10));
        steps.push_back(5 * p);
    }
    // Three small steps, four for each of eight powers of ten and this last one make 36.
    steps.push_back(1000000000);
    ASSERT_EQ(num_nice_steps, 36);
    ASSERT_EQ(steps.size(), 36u);
    for (int i = 0; i < 36; ++i) EXPECT_EQ(nice_steps[i], steps[i]) << i;

    // The result is the smallest step strictly above x, so 25 gives 50 and a negative x gives 1.
    // From the last step on there is none above, and the last step itself is returned.
    struct Case {
        int x, step;
    } cases[] = {{0, 1},   {-1, 1},  {INT_MIN, 1},   {1, 2},           {2, 5},          {4, 5},
                 {5, 10},  {7, 10},  {20, 25},      {25, 50},         {49, 50},        {999999999, 1000000000},
                 {1000000000, 1000000000},          {INT_MAX, 1000000000}};
    for (const auto& c : cases) EXPECT_EQ(FindNiceStep(c.x), c.step) << c.x;
    // Against a linear search over the rule's steps.
    for (int x = -3; x < 100000; x += 7) {
        // Stays in place when no step exceeds x, matching that upper limit.
        int expected = steps.back();
        for (int s : steps)
            if (s > x) {
                expected = s;
                break;
            }
        EXPECT_EQ(FindNiceStep(x), expected) << x;
    }
}

}  // namespace
