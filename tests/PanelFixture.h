// Small panels and data sets with alleles written out by hand, for the data-model, simulation and
// relationship tests.
#ifndef PANEL_FIXTURE_H
#define PANEL_FIXTURE_H

#include <string>
#include <vector>

#include "SNPData.h"
#include "TestUtil.h"

// A panel of consecutive chromosomes with the given locus counts, and a data set bound to it with
// two populations. Genetic positions are 0.01 Morgans per locus unless given.
class FixturePanel {
public:
    SNPProfile profile;
    SNPData data;

    explicit FixturePanel(const std::vector<int>& chromLengths, const std::vector<double>& geneticPos = {}) {
        int start = 0;
        for (size_t c = 0; c < chromLengths.size(); ++c) {
            SNPProfile::Chrom chrom;
            chrom.name = std::to_string(c + 1);
            chrom.range = TSegment<int>(start, start + chromLengths[c]);
            profile.chroms.push_back(chrom);
            for (int i = start; i < start + chromLengths[c]; ++i) {
                SNPProfile::Locus locus;
                locus.name = "rs" + std::to_string(i);
                locus.chrom = (int)c;
                locus.genomic_pos = 1000 * (i - start + 1);
                locus.genetic_pos = geneticPos.empty() ? 0.01 * i : geneticPos[(size_t)i];
                locus.gender_genetic_pos[0] = locus.gender_genetic_pos[1] = locus.genetic_pos;
                profile.loci.push_back(locus);
            }
            start += chromLengths[c];
        }
        profile.ComputeDerived();
        data.SetProfile(profile);
        data.pops.resize(2);
        data.pops[0].label = "P0";
        data.pops[1].label = "P1";
        data.ComputeDerived();
    }
    FixturePanel(const FixturePanel&) = delete;
    FixturePanel& operator=(const FixturePanel&) = delete;

    int Add(const std::string& h0, const std::string& h1, int pop = 0, const std::string& label = "", int sry0 = 0,
            int sry1 = 0) {
        std::vector<unsigned char> switches((size_t)(data.seq_len > 1 ? data.seq_len - 1 : 0), 0);
        int d = data.AddDiplo(Codes(h0), Codes(h1), switches, pop, label, sry0, sry1);
        data.ComputeDerived();
        return d;
    }
};

// The founders of the pair-file tests: 8 loci on chromosomes of 5 and 3 loci, haplotypes
//   0: 01230123   1: 11112222   (diplotype 0, population 0)
//   2: 33330000   3: 02020202   (diplotype 1, population 1, haplotype 3 carries SRY)
//   4: 32103210   5: 00112233   (diplotype 2, population 0)
inline void AddFounders(FixturePanel& p) {
    p.Add("01230123", "11112222", 0, "F0");
    p.Add("33330000", "02020202", 1, "F1", 0, 1);
    p.Add("32103210", "00112233", 0, "F2");
}

// A two-chromosome panel of six loci (3 + 3) with distinct map positions, and a data set bound to
// it with `count` individuals of one population whose alleles vary.
inline void SixLocusPanel(SNPProfile& panel) {
    panel.loci.resize(6);
    for (int i = 0; i < 6; i++) {
        SNPProfile::Locus& locus = panel.loci[i];
        locus.name = "rs" + std::to_string(i);
        locus.chrom = i < 3 ? 0 : 1;
        locus.genomic_pos = 100 * (i + 1);
        locus.genetic_pos = 0.01 * i;
        locus.gender_genetic_pos[0] = 0.01 * i;
        locus.gender_genetic_pos[1] = 0.01 * i;
    }
    panel.chroms.resize(2);
    panel.chroms[0].name = "1";
    panel.chroms[0].range = TSegment<int>(0, 3);
    panel.chroms[1].name = "2";
    panel.chroms[1].range = TSegment<int>(3, 6);
    panel.ComputeDerived();
}

inline void SixLocusData(const SNPProfile& panel, SNPData& data, int count) {
    data.SetProfile(panel);
    data.pops.resize(1);
    data.pops[0].label = "pop";
    for (int d = 0; d < count; d++) {
        std::vector<signed char> h0(6), h1(6);
        for (int i = 0; i < 6; i++) {
            h0[i] = (signed char)((d + i) % 4);
            h1[i] = (signed char)((d * 3 + i) % 5);
        }
        data.AddDiplo(h0, h1, 0.01, 0, "ind" + std::to_string(d), 0, 0);
    }
    data.ComputeDerived();
}

// The panel and data set that validation, restriction and joining break one thing of at a time.
// Nine loci: chromosome "1" holds 0-2, chromosome "X" holds 3-8 laid out as PAR1 [3, 4),
// Y non-PAR [4, 6), X non-PAR [6, 8), PAR2 [8, 9). Locus 3 repeats the position of locus 2 on
// another chromosome, locus 6 restarts at the position of locus 5 where the X-specific block
// begins, and the male map stands still from locus 3 to 4: all allowed.
inline void SexChromosomePanel(SNPProfile& panel) {
    const int chrom[9] = {0, 0, 0, 1, 1, 1, 1, 1, 1};
    const int pos[9] = {100, 200, 300, 300, 2000, 3000, 3000, 3500, 5000};
    const double genetic[9] = {0.0, 0.01, 0.02, 0.5, 0.51, 0.52, 0.53, 0.54, 0.6};
    const double female[9] = {0.0, 0.02, 0.04, 0.6, 0.62, 0.64, 0.66, 0.68, 0.7};
    const double male[9] = {0.0, 0.005, 0.01, 0.4, 0.4, 0.41, 0.42, 0.43, 0.45};
    panel.loci.resize(9);
    for (int i = 0; i < 9; i++) {
        SNPProfile::Locus& l = panel.loci[i];
        l.name = "rs" + std::to_string(i);
        l.chrom = chrom[i];
        l.genomic_pos = pos[i];
        l.genetic_pos = genetic[i];
        l.gender_genetic_pos[0] = female[i];
        l.gender_genetic_pos[1] = male[i];
    }
    panel.chroms.resize(2);
    panel.chroms[0].name = "1";
    panel.chroms[0].range = TSegment<int>(0, 3);
    panel.chroms[1].name = "X";
    panel.chroms[1].range = TSegment<int>(3, 9);
    panel.par1_range = TSegment<int>(3, 4);
    panel.y_nonpar_range = TSegment<int>(4, 6);
    panel.x_nonpar_range = TSegment<int>(6, 8);
    panel.par2_range = TSegment<int>(8, 9);
    panel.sry_genomic_pos = 2500;
    panel.ComputeDerived();
}

// Populations "A" and "B"; individual "m" (haplotypes 0 and 1, male through haplotype 0) in A,
// individual "f" (haplotypes 2 and 3) in B, and the unpaired haplotype 4 "lone" in A.
inline void SexChromosomeData(const SNPProfile& panel, SNPData& data) {
    data.SetProfile(panel);
    data.pops.resize(2);
    data.pops[0].label = "A";
    data.pops[1].label = "B";
    data.AddDiplo(Codes("012301234"), Codes("012310234"), 0.01, 0, "m", 1, 0);
    data.AddDiplo(Codes("333300001"), Codes("302144440"), 0.01, 1, "f", 0, 0);
    data.AddHaplo(Codes("444444444"), 0, "lone", 0);
    data.ComputeDerived();
}

#endif
