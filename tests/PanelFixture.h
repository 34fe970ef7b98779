// Small panels and data sets with alleles written out by hand, for the simulation and
// relationship tests and their drivers.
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

#endif
