// Small panels and data sets for the tests of the counting program and its helpers.
#ifndef QUENMARK_FIXTURE_H
#define QUENMARK_FIXTURE_H

#include <string>
#include <vector>

#include "SNPData.h"
#include "TestUtil.h"

// Base-pair and genetic positions of locus k in every fixture panel.
inline int FixtureGenomicPos(int k) { return 1000 + 100 * k; }
inline double FixtureGeneticPos(int k) { return 0.01 * k; }

// One chromosome of n loci, with the positions above.
inline void MakePanel(SNPProfile& profile, int n, const std::string& chromName = "1") {
    profile.loci.assign((size_t)n, SNPProfile::Locus());
    for (int k = 0; k < n; ++k) {
        SNPProfile::Locus& l = profile.loci[k];
        l.name = "rs" + std::to_string(k);
        l.chrom = 0;
        l.genomic_pos = FixtureGenomicPos(k);
        l.genetic_pos = FixtureGeneticPos(k);
        l.gender_genetic_pos[0] = l.gender_genetic_pos[1] = FixtureGeneticPos(k);
    }
    profile.chroms.assign(1, SNPProfile::Chrom());
    profile.chroms[0].name = chromName;
    profile.chroms[0].range = TSegment<int>(0, n);
    profile.ComputeDerived();
}

inline std::vector<int> Ints(const std::string& s) {
    std::vector<int> v;
    for (char c : s) v.push_back(c - '0');
    return v;
}

// Appends one diplotype per consecutive pair of haplotype strings, all of population 0, with no
// phase switches, and rebuilds the derived members.
inline void AddDiplos(SNPData& data, const std::vector<std::string>& haplos) {
    if (data.pops.empty()) {
        data.pops.resize(1);
        data.pops[0].label = "pop";
    }
    std::vector<unsigned char> switches((size_t)(data.seq_len > 0 ? data.seq_len - 1 : 0), 0);
    for (size_t i = 0; i + 1 < haplos.size(); i += 2)
        data.AddDiplo(Codes(haplos[i]), Codes(haplos[i + 1]), switches, 0, "d" + std::to_string(i / 2), 0, 0);
    data.ComputeDerived();
}

#endif
