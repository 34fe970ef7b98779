// Units of the phase-error injection: heterozygosity, the draws, and the rebuild of the two mosaics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "RelationshipUtils.h"
#include "SNPData.h"
#include "Simulate.h"
#include "Skerrit.h"

namespace {

typedef std::vector<SourceSegment> Segs;

SourceSegment Seg(int l, int r, int id) { return SourceSegment(TSegment<int>(l, r), id); }

std::string Show(const Segs& s) {
    std::string t;
    for (const SourceSegment& x : s)
        t += "[" + std::to_string(x.first.left()) + "," + std::to_string(x.first.right()) + ")" +
             std::to_string(x.second) + " ";
    return t;
}

// One chromosome of n loci.
void MakePanel(SNPProfile& profile, int n) {
    profile.loci.resize(n);
    for (int i = 0; i < n; i++) {
        profile.loci[i].name = "rs" + std::to_string(i);
        profile.loci[i].chrom = 0;
        profile.loci[i].genomic_pos = 100 * (i + 1);
        profile.loci[i].genetic_pos = 0.01 * i;
        profile.loci[i].gender_genetic_pos[0] = 0.01 * i;
        profile.loci[i].gender_genetic_pos[1] = 0.01 * i;
    }
    profile.chroms.resize(1);
    profile.chroms[0].name = "1";
    profile.chroms[0].range = TSegment<int>(0, n);
    profile.ComputeDerived();
}

int AddIndividual(SNPData& data, const std::vector<signed char>& h0, const std::vector<signed char>& h1) {
    if (data.pops.empty()) data.pops.resize(1);
    int d = data.AddDiplo(h0, h1, std::vector<unsigned char>(data.seq_len - 1, 0), 0, "X", 0, 0);
    data.ComputeDerived();
    return d;
}

// The drand grid point of two consecutive rand() values, worked out here from its definition:
// (r1 * 2^31 + r2) * 2^-62.
double NextUniform() {
    unsigned long long r1 = (unsigned long long)rand();
    unsigned long long r2 = (unsigned long long)rand();
    return (double)(r1 * 2147483648ULL + r2) * 2.168404344971009e-19;
}

// Source id of every locus of a mosaic (-1 where nothing covers it).
std::vector<int> Expand(const Segs& s, int n) {
    std::vector<int> ids(n, -1);
    for (const SourceSegment& x : s)
        for (int j = x.first.left(); j < x.first.right(); j++) ids[j] = x.second;
    return ids;
}

// The mosaic of a cross-over tiles [0, n) in order; empty pieces are allowed.
void ExpectTiles(const Segs& s, int n) {
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s.front().first.left(), 0) << Show(s);
    EXPECT_EQ(s.back().first.right(), n) << Show(s);
    for (size_t k = 0; k < s.size(); k++) {
        EXPECT_LE(s[k].first.left(), s[k].first.right()) << Show(s);
        if (k > 0) {
            EXPECT_EQ(s[k].first.left(), s[k - 1].first.right()) << Show(s);
        }
    }
}

// Haplotype 0 one segment [0,10) from 5; haplotype 1 [0,4) from 7 and [4,10) from 8. The individual
// in the data set is heterozygous everywhere and switchProb 2 switches at every selected locus, so
// the selection alone places the switches.
TEST(CreatePhaseErrors, RebuildsTheTwoMosaicsStretchByStretch) {
    const int n = 10;
    SNPProfile profile;
    MakePanel(profile, n);
    SNPData data(profile);
    int d = AddIndividual(data, std::vector<signed char>(n, 0), std::vector<signed char>(n, 1));

    Simulate::Diplo in;
    in.haplos[0].sources = {Seg(0, 10, 5)};
    in.haplos[1].sources = {Seg(0, 4, 7), Seg(4, 10, 8)};
    in.haplo_sry[0] = 0;
    in.haplo_sry[1] = 1;
    in.gender = 1;
    in.pop = 3;
    in.index = 17;

    struct Case {
        std::vector<int> at;
        Segs l0, l1;
    } cases[] = {
        // No switch: the input lists.
        {{}, {Seg(0, 10, 5)}, {Seg(0, 4, 7), Seg(4, 10, 8)}},
        // Switches at 3 and 6: [3,6) crossed over; 7's segment ends at 4 inside the stretch.
        {{3, 6},
         {Seg(0, 3, 5), Seg(3, 4, 7), Seg(4, 6, 8), Seg(6, 10, 5)},
         {Seg(0, 3, 7), Seg(3, 6, 5), Seg(6, 10, 8)}},
        // A switch at 4, where 7's segment ends: it is appended once more, cut to [4,4).
        {{4}, {Seg(0, 4, 5), Seg(4, 4, 7), Seg(4, 10, 8)}, {Seg(0, 4, 7), Seg(4, 10, 5)}},
        // A switch at 0: the first stretch is [0,0), so both lists start with an empty piece.
        {{0}, {Seg(0, 0, 5), Seg(0, 4, 7), Seg(4, 10, 8)}, {Seg(0, 0, 7), Seg(0, 10, 5)}},
        // Consecutive switches at 3 and 4 exchange [3,4) only.
        {{3, 4},
         {Seg(0, 3, 5), Seg(3, 4, 7), Seg(4, 10, 5)},
         {Seg(0, 3, 7), Seg(3, 4, 5), Seg(4, 4, 7), Seg(4, 10, 8)}},
        // A switch at the last locus.
        {{9}, {Seg(0, 9, 5), Seg(9, 10, 8)}, {Seg(0, 4, 7), Seg(4, 9, 8), Seg(9, 10, 5)}},
        // At 0 and at 4: whole exchange on [0,4), then back.
        {{0, 4},
         {Seg(0, 0, 5), Seg(0, 4, 7), Seg(4, 10, 5)},
         {Seg(0, 0, 7), Seg(0, 4, 5), Seg(4, 4, 7), Seg(4, 10, 8)}},
    };
    for (const Case& c : cases) {
        std::vector<int> selection(n, 0);
        for (int p : c.at) selection[p] = 1;
        Simulate::Diplo out;
        std::vector<int> switches{99, 98};  // emptied first
        int het = createPhaseErrors(data, d, 2.0, selection, in, out, switches);
        std::vector<int> expect = c.at;
        expect.push_back(n);
        EXPECT_EQ(switches, expect);
        EXPECT_EQ(het, n);
        EXPECT_EQ(out.haplos[0].sources, c.l0) << Show(out.haplos[0].sources);
        EXPECT_EQ(out.haplos[1].sources, c.l1) << Show(out.haplos[1].sources);
        EXPECT_EQ(out.haplo_sry[0], 0);
        EXPECT_EQ(out.haplo_sry[1], 1);
        EXPECT_EQ(out.gender, 1);
        EXPECT_EQ(out.pop, 3);
        EXPECT_EQ(out.index, 17);
    }
}

// Alleles A C G T - - A C G T against A C T T - A G C G -: heterozygous at 2 (G/T), 5 (missing/A),
// 6 (A/G) and 9 (T/missing); locus 4 has two missing alleles and is not heterozygous.
TEST(CreatePhaseErrors, DrawsOnlyAtHeterozygousSelectedLoci) {
    const int n = 10;
    SNPProfile profile;
    MakePanel(profile, n);
    SNPData data(profile);
    int d = AddIndividual(data, {0, 1, 2, 3, 4, 4, 0, 1, 2, 3}, {0, 1, 3, 3, 4, 0, 2, 1, 2, 4});
    Simulate::Diplo in;
    in.haplos[0].sources = {Seg(0, n, 0)};
    in.haplos[1].sources = {Seg(0, n, 1)};

    struct Case {
        std::vector<int> selection;
        std::vector<int> switches;  // with switchProb 2 every draw switches
    } cases[] = {
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {2, 5, 6, 9, n}},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {n}},
        {{1, 1, 1, 1, 1, 1, 0, 1, 1, 1}, {2, 5, 9, n}},   // unselected heterozygous locus 6
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 2}, {2, 5, 6, n}},   // a flag other than 1 selects nothing
        {{1, 1, 1, 1, 1, 1, 1, 1}, {2, 5, 6, n}},         // loci past the selection's end
        {{}, {n}},
    };
    const unsigned seed = 77;
    for (const Case& c : cases) {
        // Each draw takes two rand() values; after the call the generator must stand right after them.
        srand(seed);
        for (size_t k = 0; k + 1 < c.switches.size(); k++) NextUniform();
        int next = rand();

        srand(seed);
        Simulate::Diplo out;
        std::vector<int> switches;
        EXPECT_EQ(createPhaseErrors(data, d, 2.0, c.selection, in, out, switches), 4);
        EXPECT_EQ(switches, c.switches);
        EXPECT_EQ(rand(), next);
    }
}

// Random mosaics over founders with random alleles (missing ones included): the switch list is the
// one the draws give, and at every locus p output haplotype k copies input haplotype
// k XOR (an odd number of switches at or before p), alleles and source ids alike.
TEST(CreatePhaseErrors, CrossesTheHaplotypesAtTheDrawnLoci) {
    const int n = 60, founders = 6;
    SNPProfile profile;
    MakePanel(profile, n);
    std::mt19937 gen(4711);
    for (int trial = 0; trial < 20; trial++) {
        SNPData data(profile);
        data.pops.resize(1);
        std::vector<std::vector<signed char>> alleles(founders, std::vector<signed char>(n));
        for (int h = 0; h < founders; h++) {
            for (int p = 0; p < n; p++) alleles[h][p] = (signed char)(gen() % 5);
            data.AddHaplo(alleles[h], 0, "F" + std::to_string(h), 0);
        }
        data.ComputeDerived();

        Simulate::Diplo in;
        for (int k = 0; k < 2; k++) {
            int l = 0;
            while (l < n) {
                int r = std::min(n, l + 1 + (int)(gen() % 15));
                in.haplos[k].sources.push_back(Seg(l, r, (int)(gen() % founders)));
                l = r;
            }
        }
        std::vector<signed char> a0, a1;
        in.haplos[0].Generate(data, a0);
        in.haplos[1].Generate(data, a1);
        int d = AddIndividual(data, a0, a1);
        std::vector<int> selection(n);
        for (int p = 0; p < n; p++) selection[p] = gen() % 4 != 0;
        double prob = (trial % 5 + 1) * 0.2;  // 0.2 ... 1.0

        srand(1000 + trial);
        std::vector<int> expect;
        int het = 0;
        for (int p = 0; p < n; p++) {
            if (a0[p] == a1[p]) continue;
            het++;
            if (selection[p] && NextUniform() < prob) expect.push_back(p);
        }
        expect.push_back(n);

        srand(1000 + trial);
        Simulate::Diplo out;
        std::vector<int> switches;
        EXPECT_EQ(createPhaseErrors(data, d, prob, selection, in, out, switches), het);
        ASSERT_EQ(switches, expect);

        std::vector<int> ids[2] = {Expand(in.haplos[0].sources, n), Expand(in.haplos[1].sources, n)};
        for (int k = 0; k < 2; k++) {
            ExpectTiles(out.haplos[k].sources, n);
            std::vector<int> outIds = Expand(out.haplos[k].sources, n);
            std::vector<signed char> outAlleles;
            out.haplos[k].Generate(data, outAlleles);
            size_t s = 0;
            for (int p = 0; p < n; p++) {
                while (switches[s] <= p) s++;  // s switches lie at or before p
                int from = k ^ (int)(s % 2);
                EXPECT_EQ(outIds[p], ids[from][p]) << "trial " << trial << " haplotype " << k << " locus " << p;
                EXPECT_EQ(outAlleles[p], (from == 0 ? a0 : a1)[p]);
            }
        }

        // The same individual switched in place gives the same result.
        srand(1000 + trial);
        Simulate::Diplo same = in;
        std::vector<int> switches2;
        createPhaseErrors(data, d, prob, selection, same, same, switches2);
        EXPECT_EQ(switches2, switches);
        EXPECT_EQ(same.haplos[0].sources, out.haplos[0].sources);
        EXPECT_EQ(same.haplos[1].sources, out.haplos[1].sources);
    }
}

TEST(CreatePhaseErrors, ZeroOrNotANumberNeverSwitches) {
    const int n = 12;
    SNPProfile profile;
    MakePanel(profile, n);
    SNPData data(profile);
    int d = AddIndividual(data, std::vector<signed char>(n, 2), std::vector<signed char>(n, 3));
    Simulate::Diplo in;
    in.haplos[0].sources = {Seg(0, 5, 1), Seg(5, 12, 2)};
    in.haplos[1].sources = {Seg(0, 12, 3)};
    for (double prob : {0.0, std::nan(""), -1.0}) {
        Simulate::Diplo out;
        std::vector<int> switches;
        EXPECT_EQ(createPhaseErrors(data, d, prob, std::vector<int>(n, 1), in, out, switches), n);
        EXPECT_EQ(switches, std::vector<int>{n});
        EXPECT_EQ(out.haplos[0].sources, in.haplos[0].sources);
        EXPECT_EQ(out.haplos[1].sources, in.haplos[1].sources);
    }
}

}  // namespace
