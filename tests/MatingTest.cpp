// Meiosis and mating: the exact order of the draws (through a driver whose generator follows a
// script), the draw counts against a fresh srand sequence, and the statistics of crossovers and of
// the sex-determining locus against theory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "SimulationFixture.h"
#include "Simulate.h"
#include "TestUtil.h"

namespace {

RunResult Driver(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {BinPath("simulation_driver")};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv);
}

// One source id per locus; fails the test unless the mosaic covers [0, seq_len) in order.
std::vector<int> Expand(const Simulate::Haplo& h, int seq_len) {
    std::vector<int> ids;
    for (const SourceSegment& s : h.sources) {
        EXPECT_EQ(s.first.left(), (int)ids.size());
        EXPECT_LT(s.first.left(), s.first.right());
        for (int j = s.first.left(); j < s.first.right(); ++j) ids.push_back(s.second);
    }
    EXPECT_EQ((int)ids.size(), seq_len);
    return ids;
}

// rand() values that make drand() return exactly u for u = k / 8 (r1 carries the high bits).
std::vector<std::string> Uniform(int eighths) {
    if (eighths == 8) return {"2147483647", "2147483647"};  // the 1.0 that drand can return
    return {std::to_string((long long)eighths << 28), "0"};
}

std::vector<std::string> Concat(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct ScriptCase {
    std::string name;
    std::vector<std::string> args;
    std::string out;  // expected standard output
};

}  // namespace

// Every draw of one meiosis fixed by hand. Interval thresholds: an interval of d Morgans
// recombines when u < 0.5 * (1 - exp(-2d)); d = 50 gives 0.5, d = 0.04 about 0.0384, d = 0.23
// about 0.184, d = 1 about 0.432.
TEST(GenerateRecombsScripted, DrawOrderAndCrossovers) {
    const std::string zero = "0.25,0.25,0.25|0.25,0.25";  // no genetic length, map not starting at 0
    const std::string wide = "0,50,100";                    // every interval recombines with 1/2
    const std::string tight = "0.16,0.2,0.43";              // 0.16 + (0.43 - 0.16) rounds past 0.43
    std::vector<ScriptCase> cases = {
        // Zero-length chromosomes draw only their start coin.
        {"zero length, even coins", {"list", zero, "-1", "2", "4"}, "recombs:\ndraws: 2\n"},
        {"zero length, odd coins", {"list", zero, "-1", "1", "3"}, "recombs: 0 3\ndraws: 2\n"},
        // An empty chromosome still draws its coin; an odd one puts a crossover at its (empty) start.
        {"empty chromosome", {"list", "0.25,0.25||0.25", "-1", "0", "1", "0"}, "recombs: 2\ndraws: 3\n"},
        // u = 1/4 recombines in interval 1; interval 2 is still drawn (u = 3/4, no); nothing forced.
        {"draw per interval", Concat({{"list", wide, "-1", "0"}, Uniform(2), Uniform(6)}), "recombs: 1\ndraws: 5\n"},
        {"both intervals", Concat({{"list", wide, "-1", "1"}, Uniform(1), Uniform(3)}), "recombs: 0 1 2\ndraws: 5\n"},
        // No interval recombines: forced at the first locus at or beyond 0.16 + u * 0.27.
        {"forced, u = 1/8", Concat({{"list", tight, "-1", "0"}, Uniform(4), Uniform(4), Uniform(1)}),
         "recombs: 1\ndraws: 7\n"},  // x = 0.19375: locus 1 (0.2)
        {"forced, u = 0", Concat({{"list", tight, "-1", "0"}, Uniform(4), Uniform(4), Uniform(0)}),
         "recombs: 0\ndraws: 7\n"},  // x = 0.16: locus 0 itself
        {"forced, u = 1", Concat({{"list", tight, "-1", "0"}, Uniform(4), Uniform(4), Uniform(8)}),
         "recombs: 2\ndraws: 7\n"},  // x rounds past 0.43 and is held at the last locus
        {"zero then positive length", Concat({{"list", "0,0,0|0,1", "-1", "0", "0"}, Uniform(2)}),
         "recombs: 4\ndraws: 4\n"},

        // Alternating lists. Map starting at 0.25: one swap coin after the chromosomes.
        {"lists, no crossover", {"alt", zero, "-1", "0", "0", "0"}, "segs0: [0,5)\nsegs1:\nresult: -1\ndraws: 3\n"},
        {"lists, swapped", {"alt", zero, "-1", "0", "0", "1"}, "segs0:\nsegs1: [0,5)\nresult: -1\ndraws: 3\n"},
        // Map starting at 0: no swap coin.
        {"lists, map at 0", {"alt", "0,0,0|0,0", "-1", "0", "0"}, "segs0: [0,5)\nsegs1:\nresult: -1\ndraws: 2\n"},
        // Crossovers 0 and 2: [0,0) switches to list 1 without appending.
        {"lists, crossover at 0", {"alt", "0.5,0.5|0.5,0.5", "-1", "1", "1", "0"},
         "segs0: [2,4)\nsegs1: [0,2)\nresult: -1\ndraws: 3\n"},
        // Crossovers 0 and 0 (coin and forced at u = 0): two empty ranges, back on list 0.
        {"lists, repeated crossover", Concat({{"alt", tight, "-1", "1"}, Uniform(4), Uniform(4), Uniform(0), {"0"}}),
         "segs0: [0,3)\nsegs1:\nresult: -1\ndraws: 8\n"},
        // The sex-determining locus 3 lies in the range of list 1, and after the swap in list 0.
        {"lists, SRY", {"alt", "0.5,0.5|0.5,0.5", "3", "0", "1", "0"}, "segs0: [0,2)\nsegs1: [2,4)\nresult: 1\ndraws: 3\n"},
        {"lists, SRY swapped", {"alt", "0.5,0.5|0.5,0.5", "3", "0", "1", "1"},
         "segs0: [2,4)\nsegs1: [0,2)\nresult: 0\ndraws: 3\n"},

        {"recombinant", {"recombine", "0.5,0.5|0.5,0.5", "-1", "0", "1", "0"}, "out: [0,2)=0 [2,4)=1\ndraws: 3\n"},

        // Mating, parents "sry0,sry1,gender" over haplotype ids 0,1 and 2,3. Without an SRY locus a
        // coin per parent chooses the flag: 4 draws per parent on this panel.
        {"daughter of two mothers", {"mate", zero, "-1", "0,0,0", "0,0,0", "0", "0", "0", "0", "0", "0", "1", "1", "1"},
         "child0: [0,5)=0\nchild1: [0,3)=3 [3,5)=2\nsry: 0 0\ngender: 0\ndraws: 8\n"},
        // A son: the first attempt gives a daughter (the father's list 0 holds locus 3), the
        // second, with the father's lists swapped, a son. No SRY coin: the locus is always in a range.
        {"son after a retry",
         {"mate", "0.5,0.5|0.5,0.5", "3", "0,0,0", "0,1,1", "1", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0",
          "1"},
         "child0: [0,4)=0\nchild1: [0,4)=3\nsry: 0 1\ngender: 1\ndraws: 12\n"},
        // Two fathers each pass SRY at the first attempt: drawn again (no gender is set in between).
        {"both flags set",
         {"mate", "0.5,0.5|0.5,0.5", "3", "1,0,1", "0,1,1", "-1", "0", "0", "0", "0", "0", "1", "0", "0", "0", "0", "0",
          "0"},
         "child0: [0,4)=0\nchild1: [0,4)=2\nsry: 1 0\ngender: 1\ndraws: 12\n"},
    };
    for (const ScriptCase& c : cases) {
        RunResult r = Driver(c.args);
        EXPECT_EQ(r.status, 0) << c.name << "\n" << r.err;
        EXPECT_EQ(r.out, c.out) << c.name;
    }
}

TEST(GenerateRecombsScripted, Failures) {
    struct Case {
        std::vector<std::string> args;
        std::string condition;
        std::string message;  // empty: a plain check
    };
    std::vector<Case> cases = {
        // A map position that is not a number: the forced crossover finds no locus.
        {Concat({{"list", "0.1,nan", "-1", "0"}, Uniform(4), Uniform(4)}), "find != end", ""},
        {{"mate", "0.5,0.5", "-1", "0,0,0", "0,0,0", "1"}, "gender != 1", ""},
        {{"mate", "0.5,0.5", "-1", "0,0,0", "1,1,1", "-1", "0", "0", "0", "0", "0"},
         "(parent.haplo_sry[0] == 0) || (parent.haplo_sry[1] == 0)", ""},
        // A father by gender without an SRY flag cannot have a son: refused instead of drawn for ever.
        {{"mate", "0.5,0.5", "-1", "0,0,1", "0,0,0", "1"},
         "(gender != 1) || (p0.haplo_sry[0] != 0) || (p0.haplo_sry[1] != 0) || (p1.haplo_sry[0] != 0) || "
         "(p1.haplo_sry[1] != 0)",
         "A son was requested but no parental haplotype carries SRY (parent genders 1 and 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        ExpectReport(Driver(c.args), c.condition, "Simulate.cpp",
                     c.message.empty() ? std::nullopt : std::optional<std::string>(c.message));
    }
}

// With no genetic length and a map that does not start at 0, a meiosis draws one coin per
// chromosome (empty ones included) and one swap coin; the next value of the generator must be the
// one a fresh sequence gives after exactly that many draws.
TEST(Meiosis, DrawCountAgainstFreshSequence) {
    std::vector<std::vector<double>> chroms = {{0.7, 0.7, 0.7}, {}, {0.7}, {0.7, 0.7}};
    SNPProfile profile;
    BuildPanel(profile, chroms);
    const int C = 4;
    auto nextAfter = [](unsigned seed, int skip) {
        srand(seed);
        for (int k = 0; k < skip; ++k) rand();
        return rand();
    };
    for (unsigned seed : {1u, 7u, 12345u}) {
        std::vector<int> recombs;
        srand(seed);
        Simulate::GenerateRecombs(profile, recombs, 0);
        int next = rand();  // taken before nextAfter reseeds
        EXPECT_EQ(next, nextAfter(seed, C));

        std::vector<TSegment<int>> segs0, segs1;
        srand(seed);
        Simulate::GenerateRecombs(profile, segs0, segs1, 0);
        next = rand();
        EXPECT_EQ(next, nextAfter(seed, C + 1));

        // A mating without an SRY locus: both meioses plus one SRY coin each; daughters of two
        // mothers never need a retry.
        SNPData data(profile);
        AddFounders(data, 2);
        Simulate::Diplo p0(data, 0), p1(data, 1), child;
        srand(seed);
        Simulate::MateDiplos(profile, p0, p1, child, 0);
        next = rand();
        EXPECT_EQ(next, nextAfter(seed, 2 * (C + 2)));
    }
}

// The alternating lists are the crossover list read as switches: locus j comes from haplotype 1
// exactly when an odd number of crossovers lie at or before j (the map starts at 0: no swap).
TEST(Meiosis, AlternatingListsFollowCrossovers) {
    SNPProfile profile;
    BuildPanel(profile, EvenMap(3, 40, 0.8), 65);
    for (unsigned seed = 1; seed <= 200; ++seed) {
        std::vector<int> recombs;
        srand(seed);
        Simulate::GenerateRecombs(profile, recombs, -1);
        std::vector<TSegment<int>> segs0, segs1;
        srand(seed);
        int k = Simulate::GenerateRecombs(profile, segs0, segs1, -1);

        std::vector<int> expected(profile.seq_len);
        size_t c = 0;
        int parity = 0;
        for (int j = 0; j < profile.seq_len; ++j) {
            while (c < recombs.size() && recombs[c] <= j) {
                parity ^= 1;
                ++c;
            }
            expected[j] = parity;
        }
        std::vector<int> got(profile.seq_len, -1);
        for (int list = 0; list < 2; ++list) {
            int last = -1;
            for (const TSegment<int>& s : list == 0 ? segs0 : segs1) {
                EXPECT_LT(s.left(), s.right());
                EXPECT_GE(s.left(), last);
                last = s.right();
                for (int j = s.left(); j < s.right(); ++j) {
                    EXPECT_EQ(got[j], -1) << "overlap at " << j;
                    got[j] = list;
                }
            }
        }
        ASSERT_EQ(got, expected) << "seed " << seed;
        EXPECT_EQ(k, expected[65]);
    }
}

// Crossovers beyond the chromosome's first locus: each interval recombines with its Haldane
// fraction r, and one crossover is forced when none did, so the mean is sum(r) + prod(1 - r), about
// l + exp(-l) for a chromosome of l Morgans. The start coin puts one at the first locus half the time.
TEST(Meiosis, CrossoversPerMeiosisMatchTheory) {
    for (double morgans : {0.3, 1.0, 2.5}) {
        SNPProfile profile;
        BuildPanel(profile, EvenMap(1, 201, morgans));
        double sumR = 0, noneR = 1;
        for (int j = 1; j < profile.seq_len; ++j) {
            double r = 0.5 * (1 - std::exp(-2 * morgans / 200));
            sumR += r;
            noneR *= 1 - r;
        }
        const int meioses = 20000;
        srand(99);
        double inner = 0, atStart = 0, forcedOnly = 0;
        for (int m = 0; m < meioses; ++m) {
            std::vector<int> recombs;
            Simulate::GenerateRecombs(profile, recombs, 0);
            int here = 0;
            for (int j : recombs) {
                EXPECT_GE(j, 0);
                EXPECT_LT(j, profile.seq_len);
                if (j == 0)
                    atStart += 1;
                else
                    ++here;
            }
            inner += here;
            if (here == 1) forcedOnly += 1;
        }
        double mean = inner / meioses;
        // Poisson-like count: sd about sqrt(l) per meiosis, so 5 sd of the mean is below 0.06.
        EXPECT_NEAR(mean, sumR + noneR, 0.06) << morgans;
        EXPECT_NEAR(mean, morgans + std::exp(-morgans), 0.08) << morgans;
        EXPECT_NEAR(atStart / meioses, 0.5, 0.02) << morgans;
        // Meioses with exactly one crossover: the interval tests gave one or gave none.
        double one = 0;
        for (int j = 1; j < profile.seq_len; ++j) {
            double r = 0.5 * (1 - std::exp(-2 * morgans / 200));
            one += r / (1 - r) * noneR;
        }
        EXPECT_NEAR(forcedOnly / meioses, one + noneR, 0.02) << morgans;
    }
}

// A recombinant of two founder haplotypes covers the panel and switches between the two ids
// exactly at the drawn crossovers.
TEST(Meiosis, RecombinantFollowsCrossovers) {
    SNPProfile profile;
    BuildPanel(profile, EvenMap(2, 30, 1.5, 0.2));
    for (unsigned seed = 1; seed <= 100; ++seed) {
        std::vector<TSegment<int>> segs0, segs1;
        srand(seed);
        Simulate::GenerateRecombs(profile, segs0, segs1, -1);
        Simulate::Haplo h0, h1, out;
        h0.sources = {SourceSegment(TSegment<int>(0, profile.seq_len), 10)};
        h1.sources = {SourceSegment(TSegment<int>(0, profile.seq_len), 11)};
        out.sources = {SourceSegment(TSegment<int>(0, 1), 99)};  // replaced
        srand(seed);
        Simulate::RecombineHaplos(profile, h0, h1, out);
        std::vector<int> ids = Expand(out, profile.seq_len);
        std::vector<int> expected(profile.seq_len, -1);
        for (const TSegment<int>& s : segs0)
            for (int j = s.left(); j < s.right(); ++j) expected[j] = 10;
        for (const TSegment<int>& s : segs1)
            for (int j = s.left(); j < s.right(); ++j) expected[j] = 11;
        EXPECT_EQ(ids, expected) << "seed " << seed;
    }
}

// The SRY flag passed on is the one of the parental haplotype the child copies at the SRY locus; a
// son is asked for and always got, a free draw gives a son about half the time.
TEST(Mating, SryTravelsWithItsHaplotype) {
    SNPProfile profile;
    const int sry = 70;
    BuildPanel(profile, EvenMap(3, 30, 1.2), sry);
    SNPData data(profile);
    AddFounders(data, 2, true);  // founder 1 is male: SRY on its haplotype 1 (id 3)
    Simulate::Diplo mother(data, 0), father(data, 1), child;
    ASSERT_EQ(father.gender, 1);
    srand(5);
    int sons = 0;
    const int n = 4000;
    for (int m = 0; m < n; ++m) {
        Simulate::MateDiplos(profile, mother, father, child, -1);
        std::vector<int> fromFather = Expand(child.haplos[1], profile.seq_len);
        std::vector<int> fromMother = Expand(child.haplos[0], profile.seq_len);
        for (int j = 0; j < profile.seq_len; ++j) {
            EXPECT_TRUE(fromMother[j] == 0 || fromMother[j] == 1);
            EXPECT_TRUE(fromFather[j] == 2 || fromFather[j] == 3);
        }
        EXPECT_EQ(child.haplo_sry[0], 0);
        EXPECT_EQ(child.haplo_sry[1], fromFather[sry] == 3 ? 1 : 0);
        EXPECT_EQ(child.gender, child.haplo_sry[1]);
        sons += child.gender;
    }
    EXPECT_NEAR((double)sons / n, 0.5, 0.04);
    for (int m = 0; m < 200; ++m) {
        Simulate::MateDiplos(profile, mother, father, child, 1);
        EXPECT_EQ(child.gender, 1);
        EXPECT_EQ(Expand(child.haplos[1], profile.seq_len)[sry], 3);
        Simulate::MateDiplos(profile, father, mother, child, 0);  // the father gives haplotype 0 now
        EXPECT_EQ(child.gender, 0);
        EXPECT_EQ(Expand(child.haplos[0], profile.seq_len)[sry], 2);
    }
}
