// Simulation of relatives through a pedigree: inheritance against theory, the draw counts, the use
// of founders, appending to the data set, the failures, and the small helpers around it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "RelationshipUtils.h"
#include "SimulationFixture.h"
#include "Simulate.h"
#include "TestUtil.h"

namespace {

std::vector<int> Expand(const Simulate::Haplo& h, int seq_len) {
    std::vector<int> ids;
    for (const SourceSegment& s : h.sources)
        for (int j = s.first.left(); j < s.first.right(); ++j) ids.push_back(s.second);
    EXPECT_EQ((int)ids.size(), seq_len);
    return ids;
}

std::set<int> Founders(const Simulate::Diplo& d) {
    std::set<int> f;
    for (const Simulate::Haplo& h : d.haplos)
        for (const SourceSegment& s : h.sources) f.insert(s.second / 2);
    return f;
}

RunResult Driver(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {BinPath("simulation_driver")};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv);
}

}  // namespace

// A and B compared locus by locus through the founder haplotypes they copy. Expected fractions of
// loci sharing one haplotype (and, for full siblings, two) follow from the pedigree: each meiosis
// passes a given haplotype of a parent with probability 1/2 at every locus.
TEST(Relatives, InheritanceMatchesTheory) {
    struct Case {
        int numMRCAs, genA, genB;
        double share0, share1, share2;
    };
    std::vector<Case> cases = {
        {1, -1, 0, 0.0, 1.0, 0.0},          // parent and child: exactly one, everywhere
        {2, 0, 0, 0.25, 0.5, 0.25},         // full siblings
        {1, 0, 0, 0.5, 0.5, 0.0},           // half siblings
        {1, -1, 1, 0.5, 0.5, 0.0},          // grandparent and grandchild
        {2, 0, 1, 0.5, 0.5, 0.0},           // aunt or uncle and nephew or niece
        {1, -1, 2, 0.75, 0.25, 0.0},        // great-grandparent
        {2, 1, 1, 0.75, 0.25, 0.0},         // first cousins
        {1, 1, 1, 0.875, 0.125, 0.0},       // half first cousins
    };
    SNPProfile profile;
    BuildPanel(profile, EvenMap(4, 150, 1.0, 0.1));  // 4 Morgans; the map starts at 0.1
    SNPData data(profile);
    AddFounders(data, 40);
    const int pairs = 500;
    for (const Case& c : cases) {
        srand(1000 + c.numMRCAs * 100 + c.genA * 10 + c.genB);
        double counts[3] = {0, 0, 0};
        Simulate::Diplo A, B;
        for (int p = 0; p < pairs; ++p) {
            std::vector<int> r = createRelatives(profile, data, A, B, c.numMRCAs, c.genA, c.genB, 40, false, false);
            EXPECT_EQ(r[0], c.genA == -1 ? A.index : -1);
            EXPECT_EQ(r[1], c.genB == -1 ? B.index : -1);
            std::vector<int> a0 = Expand(A.haplos[0], profile.seq_len), a1 = Expand(A.haplos[1], profile.seq_len);
            std::vector<int> b0 = Expand(B.haplos[0], profile.seq_len), b1 = Expand(B.haplos[1], profile.seq_len);
            for (int j = 0; j < profile.seq_len; ++j) {
                // No inbreeding: an individual's two haplotypes come from two founders, unless it
                // is a founder itself.
                if (c.genA >= 0) {
                    ASSERT_NE(a0[j] / 2, a1[j] / 2);
                }
                if (c.genB >= 0) {
                    ASSERT_NE(b0[j] / 2, b1[j] / 2);
                }
                int share = (a0[j] == b0[j]) + (a0[j] == b1[j]) + (a1[j] == b0[j]) + (a1[j] == b1[j]);
                ASSERT_LE(share, 2);
                counts[share] += 1;
            }
            // A and B meet only in the shared ancestors.
            std::set<int> fa = Founders(A), fb = Founders(B), both;
            for (int f : fa)
                if (fb.count(f)) both.insert(f);
            EXPECT_LE((int)both.size(), c.numMRCAs);
        }
        double total = (double)pairs * profile.seq_len;
        std::string name = std::to_string(c.numMRCAs) + "," + std::to_string(c.genA) + "," + std::to_string(c.genB);
        // Per-pair fractions vary by about 0.12 on a 4-Morgan genome: 0.03 is over 5 standard
        // errors of the mean of 500 pairs.
        EXPECT_NEAR(counts[0] / total, c.share0, 0.03) << name;
        EXPECT_NEAR(counts[1] / total, c.share1, 0.03) << name;
        EXPECT_NEAR(counts[2] / total, c.share2, 0.03) << name;
        if (c.share2 == 0) {
            EXPECT_EQ(counts[2], 0) << name;  // only full siblings ever share two
        }
        if (c.share1 == 1) {
            EXPECT_EQ(counts[1], total) << name;
        }
    }
}

// On a panel of no genetic length whose map does not start at 0, without an SRY locus, a meiosis
// draws C chromosome coins and a swap coin and the mating one SRY coin per parent: 2(C + 2) per
// mating. Around that: maxIndiv - 1 draws for the founder order, and size - 1 for each shuffled
// generation.
TEST(Relatives, DrawCountAgainstFreshSequence) {
    SNPProfile profile;
    BuildPanel(profile, {{0.3, 0.3}, {0.3}, {0.3, 0.3, 0.3}});
    const int C = 3;
    SNPData data(profile);
    AddFounders(data, 25);
    const int M = 20;
    struct Case {
        int numMRCAs, genA, genB, draws;
    };
    const int mating = 2 * (C + 2);
    std::vector<Case> cases = {
        {1, -1, 0, (M - 1) + 1 * mating},
        {2, 0, 0, (M - 1) + 2 * mating},
        {1, -1, 1, (M - 1) + 3 * mating + 1},           // generation of 2 children shuffled
        {2, 1, 1, (M - 1) + 6 * mating + 2},            // two lineages of three matings
        {1, 1, 2, (M - 1) + 3 * mating + 1 + 7 * mating + 3 + 1},  // B: 4 + 2 + 1 matings
    };
    for (const Case& c : cases) {
        for (unsigned seed : {3u, 4242u}) {
            Simulate::Diplo A, B;
            srand(seed);
            createRelatives(profile, data, A, B, c.numMRCAs, c.genA, c.genB, M, false, false);
            int next = rand();
            srand(seed);
            for (int k = 0; k < c.draws; ++k) rand();
            EXPECT_EQ(next, rand()) << c.numMRCAs << "," << c.genA << "," << c.genB;
        }
    }
    // The same count with the generator replaced by a script of exactly that many values: one
    // chromosome of two loci at position 0 (no swap coin), 6 founders for first cousins:
    // 5 + 6 matings of 2 * (1 + 1) + 2.
    std::vector<std::string> args = {"relatives", "2", "1", "1", "6", "20"};
    for (int k = 0; k < 31; ++k) args.push_back("0");
    RunResult r = Driver(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "done\ndraws: 31\n");
}

TEST(Relatives, SameSeedSamePairs) {
    SNPProfile profile;
    BuildPanel(profile, EvenMap(3, 50, 1.3, 0.05));
    SNPData data(profile);
    AddFounders(data, 20);
    Simulate::Diplo A1, B1, A2, B2;
    srand(77);
    createRelatives(profile, data, A1, B1, 2, 1, 1, 20, false, false);
    srand(77);
    createRelatives(profile, data, A2, B2, 2, 1, 1, 20, false, false);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(A1.haplos[k].sources, A2.haplos[k].sources);
        EXPECT_EQ(B1.haplos[k].sources, B2.haplos[k].sources);
        EXPECT_EQ(A1.haplo_sry[k], A2.haplo_sry[k]);
        EXPECT_EQ(B1.haplo_sry[k], B2.haplo_sry[k]);
    }
}

// With maxIndiv equal to the founders needed every triple succeeds and draws only from the first
// maxIndiv diplotypes; with one founder fewer it fails.
TEST(Relatives, FoundersComeFromTheFirstMaxIndiv) {
    struct Case {
        int numMRCAs, genA, genB, needed;
    };
    std::vector<Case> cases = {
        {1, 0, 0, 3}, {2, 0, 0, 2}, {1, -1, 1, 4}, {1, -1, 0, 2}, {2, 1, 1, 6}, {1, 1, 1, 7}, {1, 0, 2, 9},
    };
    SNPProfile profile;
    BuildPanel(profile, EvenMap(2, 40, 2.0));
    SNPData data(profile);
    AddFounders(data, 30);
    srand(11);
    for (const Case& c : cases) {
        std::set<int> used;
        Simulate::Diplo A, B;
        for (int rep = 0; rep < 50; ++rep) {
            createRelatives(profile, data, A, B, c.numMRCAs, c.genA, c.genB, c.needed, false, false);
            for (int f : Founders(A)) used.insert(f);
            for (int f : Founders(B)) used.insert(f);
        }
        EXPECT_LT(*used.rbegin(), c.needed) << c.numMRCAs << "," << c.genA << "," << c.genB;
        EXPECT_EQ(data.num_diplos, 30);  // nothing appended
        RunResult r = Driver({"relatives", std::to_string(c.numMRCAs), std::to_string(c.genA),
                              std::to_string(c.genB), std::to_string(c.needed - 1), "30"});
        // Two founders are the least any pedigree needs; below that the bound on maxIndiv speaks first.
        if (c.needed == 2)
            ExpectReport(r, "maxIndiv > 1", "RelationshipUtils.cpp");
        else
            ExpectReport(r, "neededIndiv<=maxIndiv", "RelationshipUtils.cpp", "Not enough individuals to avoid inbreeding");
    }
}

TEST(Relatives, ResultEntriesAndAppending) {
    SNPProfile profile;
    BuildPanel(profile, EvenMap(2, 20, 1.0, 0.2));
    SNPData data(profile);
    AddFounders(data, 10);
    Simulate::Diplo A, B;
    srand(8);

    // A is the shared ancestor itself: its own founder mosaic and diplotype index.
    std::vector<int> r = createRelatives(profile, data, A, B, 1, -1, 1, 10, false, false);
    ASSERT_EQ(r.size(), 2u);
    ASSERT_GE(r[0], 0);
    EXPECT_EQ(r[1], -1);
    EXPECT_EQ(A.index, r[0]);
    int h0 = data.diplos[r[0]].haplos[0], h1 = data.diplos[r[0]].haplos[1];
    EXPECT_EQ(A.haplos[0].sources, std::vector<SourceSegment>({SourceSegment(TSegment<int>(0, 40), h0)}));
    EXPECT_EQ(A.haplos[1].sources, std::vector<SourceSegment>({SourceSegment(TSegment<int>(0, 40), h1)}));
    EXPECT_EQ(data.num_diplos, 10);

    // Appended: only A and B, A first, with their labels and the alleles of their mosaics.
    r = createRelatives(profile, data, A, B, 2, 1, 1, 10, false, true);
    EXPECT_EQ(r, std::vector<int>({10, 11}));
    ASSERT_EQ(data.num_diplos, 12);
    EXPECT_EQ(A.index, 10);
    EXPECT_EQ(B.index, 11);
    EXPECT_EQ(data.diplos[10].label, "indivA");
    EXPECT_EQ(data.diplos[11].label, "indivB");
    EXPECT_EQ(data.haplos[data.diplos[10].haplos[0]].label, "indivA_0");
    EXPECT_EQ(data.haplos[data.diplos[11].haplos[1]].label, "indivB_1");
    for (int k = 0; k < 2; ++k) {
        std::vector<signed char> a, b;
        A.haplos[k].Generate(data, a);
        B.haplos[k].Generate(data, b);
        EXPECT_EQ(data.haplos[data.diplos[10].haplos[k]].data, a);
        EXPECT_EQ(data.haplos[data.diplos[11].haplos[k]].data, b);
        EXPECT_EQ(data.haplos[data.diplos[10].haplos[k]].sry, 0);
    }
    // The appended individuals are not founders of the next pair.
    r = createRelatives(profile, data, A, B, 2, 0, 0, 10, false, false);
    for (int f : Founders(A)) EXPECT_LT(f, 10);
}

TEST(Relatives, MateSetsPopulationAndAppends) {
    SNPProfile profile;
    BuildPanel(profile, EvenMap(1, 10, 1.0));
    SNPData data(profile);
    AddFounders(data, 2);
    SNPData::Pop other;
    other.label = "other";
    data.pops.push_back(other);
    std::vector<signed char> codes(10, 2);
    data.AddDiplo(codes, codes, std::vector<unsigned char>(9, 0), 1, "outsider", 0, 0);
    data.ComputeDerived();
    Simulate::Diplo p1(data, 2), p2(data, 0), child;
    ASSERT_EQ(p1.pop, 1);
    srand(3);
    mate(profile, data, p1, p2, child, "kid", false, false);
    EXPECT_EQ(child.pop, 1);
    EXPECT_EQ(data.num_diplos, 3);
    mate(profile, data, p2, p1, child, "kid", false, true);
    EXPECT_EQ(child.pop, 0);
    ASSERT_EQ(data.num_diplos, 4);
    EXPECT_EQ(child.index, 3);
    EXPECT_EQ(data.diplos[3].label, "kid");
    EXPECT_EQ(data.diplos[3].pop, 0);
    std::vector<signed char> seq;
    child.haplos[1].Generate(data, seq);
    EXPECT_EQ(seq, codes);  // haplotype 1 comes from the outsider, whose alleles are all 2
}

TEST(Relatives, Failures) {
    const std::string triple =
        "(numMRCAs == 1 && genA >= -1 && genB >= -1 && genA + genB >= -1) || (numMRCAs == 2 && genA >= 0 && genB >= 0)";
    struct Case {
        std::vector<std::string> args;
        std::string condition;
        std::string message;
    };
    std::vector<Case> cases = {
        {{"relatives", "1", "-1", "-1", "5", "10"}, triple, ""},
        {{"relatives", "3", "0", "0", "5", "10"}, triple, ""},
        {{"relatives", "0", "0", "0", "5", "10"}, triple, ""},
        {{"relatives", "2", "-1", "0", "5", "10"}, triple, ""},
        {{"relatives", "1", "-2", "3", "5", "10"}, triple, ""},
        {{"relatives", "1", "0", "0", "1", "10"}, "maxIndiv > 1", ""},
        {{"relatives", "1", "0", "0", "11", "10"}, "numInitialIndiv >= maxIndiv", ""},
        {{"relatives", "2", "1", "1", "5", "20"}, "neededIndiv<=maxIndiv", "Not enough individuals to avoid inbreeding"},
        // Generation counts at the top of the int range: no overflow, just too many founders.
        {{"relatives", "1", "2147483647", "2147483647", "5", "10"}, "neededIndiv<=maxIndiv",
         "Not enough individuals to avoid inbreeding"},
        {{"unrelated", "1", "10"}, "maxIndiv > 1", ""},
        {{"unrelated", "11", "10"}, "maxIndiv<=numIndiv", ""},
        {{"diplo_at", "10", "10"}, "idx >= 0 && idx < data.num_diplos", ""},
        {{"diplo_at", "-1", "10"}, "idx >= 0 && idx < data.num_diplos", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        ExpectReport(Driver(c.args), c.condition, "RelationshipUtils.cpp",
                     c.message.empty() ? std::nullopt : std::optional<std::string>(c.message));
    }
}

TEST(Relatives, UnrelatedAreTwoDistinctFounders) {
    SNPProfile profile;
    BuildPanel(profile, EvenMap(1, 5, 0.5));
    SNPData data(profile);
    AddFounders(data, 6);
    Simulate::Diplo A, B;
    std::vector<int> r = createUnrelated(profile, data, A, B, 2, false);
    EXPECT_EQ(std::set<int>(r.begin(), r.end()), std::set<int>({0, 1}));
    EXPECT_EQ(A.index, r[0]);
    EXPECT_EQ(B.index, r[1]);
    EXPECT_EQ(A.haplos[0].sources, std::vector<SourceSegment>({SourceSegment(TSegment<int>(0, 5), 2 * r[0])}));
    r = createUnrelated(profile, data, A, B, 6, true);
    EXPECT_NE(r[0], r[1]);
    EXPECT_LT(r[0], 6);
    EXPECT_LT(r[1], 6);
}

TEST(ChildLabel, Cases) {
    struct Case {
        std::string label1, label2;
        int n;
        std::string expected;
    };
    std::vector<Case> cases = {
        {"child1:x-y", "z", 2, "child2:child1-z"},
        {"child1:x-y", "child2:z-w", 3, "child3:child1-child2"},
        {"childhood", "b", 1, "child1:childhood-b"},  // a child label without ':' is kept whole
        {"chil:d", "Child1:q", 0, "child0:chil:d-Child1:q"},  // not child labels: kept whole
        {"", "", -4, "child-4:-"},
    };
    for (const Case& c : cases) EXPECT_EQ(getChildLabel(c.label1, c.label2, c.n), c.expected);
}

TEST(SimulateDiploAt, AlleleRunMosaics) {
    SNPProfile profile;
    BuildPanel(profile, {{0, 0.1, 0.2}, {0.3, 0.4, 0.5}});
    SNPData data(profile);
    AddFounders(data, 1);
    data.AddDiplo({0, 0, 1, 1, 1, 4}, {3, 3, 3, 3, 3, 3}, std::vector<unsigned char>(5, 0), 0, "runs", 0, 1);
    data.ComputeDerived();
    Simulate::Diplo d = getSimulateDiploAt(data, 1);
    EXPECT_EQ(d.haplos[0].sources, std::vector<SourceSegment>({SourceSegment(TSegment<int>(0, 2), 0),
                                                               SourceSegment(TSegment<int>(2, 5), 1),
                                                               SourceSegment(TSegment<int>(5, 6), 4)}));
    EXPECT_EQ(d.haplos[1].sources, std::vector<SourceSegment>({SourceSegment(TSegment<int>(0, 6), 3)}));
    EXPECT_EQ(d.haplo_sry[0], 0);
    EXPECT_EQ(d.haplo_sry[1], 1);
    EXPECT_EQ(d.gender, 1);
    EXPECT_EQ(d.index, 1);
    EXPECT_EQ(d.pop, 0);

    SNPProfile none;
    BuildPanel(none, {});
    SNPData empty(none);
    AddFounders(empty, 1);
    Simulate::Diplo e = getSimulateDiploAt(empty, 0);
    EXPECT_TRUE(e.haplos[0].sources.empty());
    EXPECT_TRUE(e.haplos[1].sources.empty());
}

TEST(PrintSegments, Format) {
    SourceSegment seg(TSegment<int>(3, 7), 12);
    testing::internal::CaptureStderr();
    printSegment(seg);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "3\t7\t12\n");

    Simulate::Diplo d;
    d.haplos[0].sources = {SourceSegment(TSegment<int>(0, 2), 5), SourceSegment(TSegment<int>(2, 4), 6)};
    d.haplos[1].sources = {SourceSegment(TSegment<int>(0, 4), 1)};
    testing::internal::CaptureStderr();
    printDiploSegments(d);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Haplotype 0\n\t0\t2\t5\n\t2\t4\t6\nHaplotype 1\n\t0\t4\t1\n");

    SNPProfile profile;
    BuildPanel(profile, EvenMap(1, 4, 0.5));
    SNPData data(profile);
    AddFounders(data, 2);
    testing::internal::CaptureStderr();
    printDiploSegments(data, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Haplotype 0\n\t0\t4\t2\nHaplotype 1\n\t0\t4\t3\n");
}

// The diagnostic lines of a verbose run, in order (the segment lines start with a tab).
TEST(Relatives, VerboseLines) {
    SNPProfile profile;
    BuildPanel(profile, EvenMap(1, 4, 0.5));
    SNPData data(profile);
    AddFounders(data, 2);
    Simulate::Diplo A, B;
    testing::internal::CaptureStderr();
    createRelatives(profile, data, A, B, 2, 0, 0, 2, true, false);
    std::vector<std::string> heads;
    for (const std::string& line : Lines(testing::internal::GetCapturedStderr()))
        if (line.empty() || line[0] != '\t') heads.push_back(line);
    std::vector<std::string> mating = {"Mating Parent1:", "Haplotype 0", "Haplotype 1", "and Parent2:",
                                       "Haplotype 0",     "Haplotype 1", "",            "Haplotype 0",
                                       "Haplotype 1"};
    std::vector<std::string> expected = {"neededIndiv:2", "Generating lineage of A..."};
    mating[6] = "Child indivA";
    expected.insert(expected.end(), mating.begin(), mating.end());
    expected.push_back("Generating lineage of B...");
    mating[6] = "Child indivB";
    expected.insert(expected.end(), mating.begin(), mating.end());
    EXPECT_EQ(heads, expected);
}
