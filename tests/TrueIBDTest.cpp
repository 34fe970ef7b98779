#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>

#include "MosaicTestUtil.h"
#include "PanelFixture.h"
#include "RelationshipUtils.h"
#include "SimulationFixture.h"

using namespace mosaic_test;

namespace {

// The pairs in visiting order: (A's haplotype, B's haplotype).
const int pairA[4] = {0, 0, 1, 1};
const int pairB[4] = {0, 1, 0, 1};

// The truth worked out from the per-locus expansion of the four mosaics: every pair's IBD runs are
// listed with their ends, then sorted the way the blocks are reported.
struct Truth {
    std::vector<std::vector<int>> rows;
    int counts[2] = {0, 0};
    std::vector<int> lengths;
    std::vector<int> starts{0, 0}, ends{0, 0};
    int numStarts = 0, numEnds = 0;
};

Truth Expected(const Simulate::Diplo& A, const Simulate::Diplo& B, int len) {
    std::vector<int> ids[4] = {Expand(A.haplos[0], len), Expand(A.haplos[1], len), Expand(B.haplos[0], len),
                               Expand(B.haplos[1], len)};
    // A mosaic starts a new segment at locus i when one of its non-empty segments begins there.
    std::vector<std::vector<bool>> fresh(4, std::vector<bool>((size_t)len + 1, false));
    const Simulate::Haplo* h[4] = {&A.haplos[0], &A.haplos[1], &B.haplos[0], &B.haplos[1]};
    for (int m = 0; m < 4; ++m)
        for (const SourceSegment& s : h[m]->sources)
            if (!s.first.empty()) fresh[(size_t)m][(size_t)s.first.left()] = true;

    Truth t;
    for (int i = 0; i < len; ++i) {
        std::vector<int> row(3, 0);
        for (int p = 0; p < 4; ++p)
            if (ids[pairA[p]][(size_t)i] == ids[2 + pairB[p]][(size_t)i]) row = {row[0] + 1, pairA[p], pairB[p]};
        if (row[0] == 1) ++t.counts[0];
        if (row[0] == 2) ++t.counts[1];
        t.rows.push_back(row);
    }
    // Runs [s, e) of IBD loci per pair, reported by (end, pair); those reaching len come last.
    std::vector<std::tuple<int, int, int>> closed, open;  // (end, pair, length)
    for (int p = 0; p < 4; ++p) {
        int a = pairA[p], b = 2 + pairB[p];
        for (int s = 0; s < len;) {
            if (ids[a][(size_t)s] != ids[b][(size_t)s]) {
                ++s;
                continue;
            }
            int e = s;
            while (e < len && ids[a][(size_t)e] == ids[b][(size_t)e]) ++e;
            auto attribute = [&](int at, std::vector<int>& tally) {
                if (fresh[(size_t)a][(size_t)at] && !fresh[(size_t)b][(size_t)at]) ++tally[0];
                if (fresh[(size_t)b][(size_t)at] && !fresh[(size_t)a][(size_t)at]) ++tally[1];
            };
            if (s > 0) {
                ++t.numStarts;
                attribute(s, t.starts);
            }
            if (e < len) {
                ++t.numEnds;
                attribute(e, t.ends);
                closed.push_back(std::make_tuple(e, p, e - s));
            } else {
                open.push_back(std::make_tuple(e, p, e - s));
            }
            s = e;
        }
    }
    std::sort(closed.begin(), closed.end());
    std::sort(open.begin(), open.end());
    for (auto& c : closed) t.lengths.push_back(std::get<2>(c));
    for (auto& c : open) t.lengths.push_back(std::get<2>(c));
    return t;
}

void ExpectTruth(Simulate::Diplo A, Simulate::Diplo B, int len) {
    Truth t = Expected(A, B, len);
    std::vector<int> starts{9, 9}, ends{9, 9};  // stale values must not survive the call
    int numStarts = -5, numEnds = -5;
    std::vector<int> lengths = trueIBDBlocks(A, B, starts, ends, numStarts, numEnds);
    EXPECT_EQ(lengths, t.lengths);
    EXPECT_EQ(starts, t.starts);
    EXPECT_EQ(ends, t.ends);
    EXPECT_EQ(numStarts, t.numStarts);
    EXPECT_EQ(numEnds, t.numEnds);

    int counts[2] = {-1, -1};
    std::vector<std::vector<int>> rows(3, std::vector<int>(7, 7));
    trueIBDCounts(A, B, counts, rows);
    EXPECT_EQ(rows, t.rows);
    EXPECT_EQ(counts[0], t.counts[0]);
    EXPECT_EQ(counts[1], t.counts[1]);
}

}  // namespace

TEST(TrueIBD, HandWorkedMosaicWithAnEmptyPiece) {
    // A0 copies 1 on [0, 3), then (after an empty piece from 9) 2 on [3, 6); B0 copies 2 throughout
    // and B1 copies 5 on [0, 2) and 6 from there; A1 copies 5 throughout.
    //   locus     0 1 2 3 4 5
    //   A0        1 1 1 2 2 2      A1  5 5 5 5 5 5
    //   B0        2 2 2 2 2 2      B1  5 5 6 6 6 6
    // (A0, B0) is IBD on [3, 6), opened by A's new segment; (A1, B1) on [0, 2), closed by B's new
    // segment at 2.
    Simulate::Diplo A = Individual({Seg(0, 3, 1), Seg(3, 3, 9), Seg(3, 6, 2)}, {Seg(0, 6, 5)});
    Simulate::Diplo B = Individual({Seg(0, 6, 2)}, {Seg(0, 2, 5), Seg(2, 6, 6)});
    std::vector<int> starts, ends;
    int numStarts = 0, numEnds = 0;
    EXPECT_EQ(trueIBDBlocks(A, B, starts, ends, numStarts, numEnds), (std::vector<int>{2, 3}));
    EXPECT_EQ(starts, (std::vector<int>{1, 0}));
    EXPECT_EQ(ends, (std::vector<int>{0, 1}));
    EXPECT_EQ(numStarts, 1);
    EXPECT_EQ(numEnds, 1);

    int counts[2];
    std::vector<std::vector<int>> rows;
    trueIBDCounts(A, B, counts, rows);
    std::vector<std::vector<int>> expected = {{1, 1, 1}, {1, 1, 1}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(counts[0], 5);
    EXPECT_EQ(counts[1], 0);
}

TEST(TrueIBD, MatchesPerLocusExpansionOnRandomMosaics) {
    // Three ids only, so IBD pairs are frequent and loci with three or four of them occur; the
    // mosaics hold empty pieces and neighbouring segments with equal ids.
    std::mt19937 g(12);
    int withFour = 0;
    for (int trial = 0; trial < 300; ++trial) {
        int len = 1 + (int)(g() % 30);
        Simulate::Diplo A = Individual(RandomMosaic(g, len, 3).sources, RandomMosaic(g, len, 3).sources);
        Simulate::Diplo B = Individual(RandomMosaic(g, len, 3).sources, RandomMosaic(g, len, 3).sources);
        ExpectTruth(A, B, len);
        for (auto& row : Expected(A, B, len).rows) withFour += row[0] == 4;
    }
    EXPECT_GT(withFour, 0);
}

TEST(TrueIBD, AlleleRunMosaicsWithThreeOrFourPairsStayInTwoCounts) {
    // Codes per locus:  A0 0 0 1 1   A1 0 1 1 1   B0 0 0 0 1   B1 1 1 1 1
    //   locus 0: (A0,B0) (A1,B0)          -> 2, last (1, 0)
    //   locus 1: (A0,B0) (A1,B1)          -> 2, last (1, 1)
    //   locus 2: (A0,B1) (A1,B1)          -> 2, last (1, 1)
    //   locus 3: all four pairs           -> 4, last (1, 1), in the row only
    Simulate::Diplo A, B;
    setSimulateHaploSources(Codes("0011"), A.haplos[0]);
    setSimulateHaploSources(Codes("0111"), A.haplos[1]);
    setSimulateHaploSources(Codes("0001"), B.haplos[0]);
    setSimulateHaploSources(Codes("1111"), B.haplos[1]);
    int buffer[4] = {-7, -7, -7, -7};
    std::vector<std::vector<int>> rows;
    trueIBDCounts(A, B, buffer, rows);
    EXPECT_EQ(rows, (std::vector<std::vector<int>>{{2, 1, 0}, {2, 1, 1}, {2, 1, 1}, {4, 1, 1}}));
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], 3);
    EXPECT_EQ(buffer[2], -7);  // nothing written past the two counts
    EXPECT_EQ(buffer[3], -7);

    // One id on all four haplotypes everywhere: four pairs at every locus, no count at all.
    Simulate::Diplo C = Individual({Seg(0, 5, 3)}, {Seg(0, 5, 3)});
    int counts[2] = {-1, -1};
    trueIBDCounts(C, C, counts, rows);
    EXPECT_EQ(rows, std::vector<std::vector<int>>(5, {4, 1, 1}));
    EXPECT_EQ(counts[0], 0);
    EXPECT_EQ(counts[1], 0);
}

TEST(TrueIBD, FoundersAndCopies) {
    FixturePanel p({5, 3});
    AddFounders(p);
    Simulate::Diplo F0(p.data, 0), F2(p.data, 2);

    // Different founders share no id.
    std::vector<int> starts, ends;
    int numStarts = -1, numEnds = -1;
    EXPECT_TRUE(trueIBDBlocks(F0, F2, starts, ends, numStarts, numEnds).empty());
    EXPECT_EQ(starts, (std::vector<int>{0, 0}));
    EXPECT_EQ(ends, (std::vector<int>{0, 0}));
    EXPECT_EQ(numStarts, 0);
    EXPECT_EQ(numEnds, 0);
    int counts[2];
    std::vector<std::vector<int>> rows;
    trueIBDCounts(F0, F2, counts, rows);
    EXPECT_EQ(rows, std::vector<std::vector<int>>(8, {0, 0, 0}));
    EXPECT_EQ(counts[0], 0);
    EXPECT_EQ(counts[1], 0);

    // An exact copy: (A0, B0) and (A1, B1) over all 8 loci, neither counted nor attributed.
    Simulate::Diplo copy = F0;
    EXPECT_EQ(trueIBDBlocks(F0, copy, starts, ends, numStarts, numEnds), (std::vector<int>{8, 8}));
    EXPECT_EQ(starts, (std::vector<int>{0, 0}));
    EXPECT_EQ(numStarts, 0);
    EXPECT_EQ(numEnds, 0);
    trueIBDCounts(F0, copy, counts, rows);
    EXPECT_EQ(rows, std::vector<std::vector<int>>(8, {2, 1, 1}));
    EXPECT_EQ(counts[0], 0);
    EXPECT_EQ(counts[1], 8);
}

TEST(TrueIBD, ParentAndChildShareOnePairAtEveryLocus) {
    // Triple (1, -1, 0): A is the shared ancestor F0 itself and B a child of F0 (haplotype 0) and
    // F1. B's haplotype 0 copies one of F0's two haplotypes at every locus and its haplotype 1
    // comes from another founder, so exactly one pair, (A's haplotype k, B0), is IBD everywhere.
    // A founder never starts a new segment after locus 0, so every opening and closing after the
    // first locus is B's.
    SNPProfile profile;
    BuildPanel(profile, EvenMap(3, 60, 1.5));
    SNPData data(profile);
    AddFounders(data, 4, true);
    srand(2024);
    int switches = 0;
    for (int pair = 0; pair < 20; ++pair) {
        Simulate::Diplo A, B;
        createRelatives(profile, data, A, B, 1, -1, 0, 4, false, false);
        int counts[2];
        std::vector<std::vector<int>> rows;
        trueIBDCounts(A, B, counts, rows);
        ASSERT_EQ(rows.size(), (size_t)profile.seq_len);
        for (const std::vector<int>& row : rows) {
            EXPECT_EQ(row[0], 1);
            EXPECT_EQ(row[2], 0);
        }
        EXPECT_EQ(counts[0], profile.seq_len);
        EXPECT_EQ(counts[1], 0);

        std::vector<int> starts, ends;
        int numStarts = 0, numEnds = 0;
        std::vector<int> lengths = trueIBDBlocks(A, B, starts, ends, numStarts, numEnds);
        int total = 0;
        for (int l : lengths) total += l;
        EXPECT_EQ(total, profile.seq_len);
        EXPECT_EQ(starts, (std::vector<int>{0, numStarts}));
        EXPECT_EQ(ends, (std::vector<int>{0, numEnds}));
        EXPECT_EQ(numStarts, numEnds);  // the IBD pair only changes hands
        switches += numStarts;
        ExpectTruth(A, B, profile.seq_len);
    }
    EXPECT_GT(switches, 0);
}

TEST(TrueIBD, SquareError) {
    // (1 - 0.5)^2 + (1 - 1)^2 + (0 - 0.25)^2 = 0.3125, over 3 loci.
    std::vector<double> predictions = {std::log(0.5), 0.0, std::log(0.25)};
    std::vector<bool> truth = {true, true, false};
    EXPECT_NEAR(squareErrorIBD(predictions, truth), 0.3125 / 3, 1e-15);
    std::vector<double> certain(4, 0.0);
    std::vector<bool> all(4, true);
    EXPECT_EQ(squareErrorIBD(certain, all), 0.0);
    std::vector<double> none;
    std::vector<bool> noTruth;
    EXPECT_TRUE(std::isnan(squareErrorIBD(none, noTruth)));
}

TEST(TrueIBD, AlleleRunMosaics) {
    struct Case {
        std::vector<signed char> codes;
        std::vector<SourceSegment> runs;
    } cases[] = {
        {{}, {}},
        {Codes("222"), {Seg(0, 3, 2)}},
        {Codes("001114"), {Seg(0, 2, 0), Seg(2, 5, 1), Seg(5, 6, 4)}},
        {{-1, -1, 3, -1}, {Seg(0, 2, -1), Seg(2, 3, 3), Seg(3, 4, -1)}},  // codes are sign-extended
    };
    for (const Case& c : cases) {
        Simulate::Haplo h = Mosaic({Seg(0, 9, 7)});
        setSimulateHaploSources(c.codes, h);
        EXPECT_EQ(h.sources, c.runs);
    }
}

TEST(TrueIBD, Failures) {
    std::vector<int> starts, ends;
    int numStarts = 0, numEnds = 0, counts[2] = {0, 0};
    std::vector<std::vector<int>> rows;
    ExpectReport(InChild([&](PopulationFixture& f) {
                     f.B.haplos[0].sources.clear();
                     trueIBDBlocks(f.A, f.B, starts, ends, numStarts, numEnds);
                 }),
                 "!haplos[i].sources.empty()", "RelationshipUtils.cpp");
    ExpectReport(InChild([&](PopulationFixture& f) {
                     f.B.haplos[1].sources = {Seg(0, 7, 3)};
                     trueIBDCounts(f.A, f.B, counts, rows);
                 }),
                 "haplos[i].sources.back().first.right() == numSNPs", "RelationshipUtils.cpp");
    ExpectReport(InChild([&](PopulationFixture& f) {
                     f.A.haplos[1].sources = {Seg(0, 3, 1), Seg(4, 8, 1)};
                     trueIBDCounts(f.A, f.B, counts, rows);
                 }),
                 "haplos[j].sources[sourceIndex[j]].first.left() <= i", "RelationshipUtils.cpp",
                 "A's haplotype 1 has no source segment at locus 3");
    std::vector<double> predictions(3, 0.0);
    std::vector<bool> truth(2, true);
    ExpectReport(RunInChild([&] { squareErrorIBD(predictions, truth); }),
                 "predictions.size() == trueIBD.size()", "RelationshipUtils.cpp",
                 "Input vectors have incompatible sizes.");
}
