// Small panels and founder data sets for the tests of meiosis, relatives and the individual-creation
// program (shared by the unit tests, the simulation driver and the benchmark).
#ifndef SIMULATION_FIXTURE_H
#define SIMULATION_FIXTURE_H

#include <string>
#include <vector>

#include "SNPData.h"

// A panel whose chromosomes are given by the genetic positions (Morgans, cumulative) of their loci;
// chromosome c is named c + 1. With sryLocus >= 0 that locus is the only Y-specific one and the
// sex-determining locus of the panel.
inline void BuildPanel(SNPProfile& profile, const std::vector<std::vector<double>>& chroms, int sryLocus = -1) {
    profile.Clear();
    for (size_t c = 0; c < chroms.size(); ++c) {
        int left = (int)profile.loci.size();
        for (size_t j = 0; j < chroms[c].size(); ++j) {
            SNPProfile::Locus locus;
            locus.name = "rs" + std::to_string(profile.loci.size());
            locus.chrom = (int)c;
            locus.genomic_pos = 1000 * (int)(j + 1);
            locus.genetic_pos = chroms[c][j];
            locus.gender_genetic_pos[0] = chroms[c][j];
            locus.gender_genetic_pos[1] = chroms[c][j];
            profile.loci.push_back(locus);
        }
        SNPProfile::Chrom chrom;
        chrom.name = std::to_string(c + 1);
        chrom.range = TSegment<int>(left, (int)profile.loci.size());
        profile.chroms.push_back(chrom);
    }
    if (sryLocus >= 0) {
        profile.y_nonpar_range = TSegment<int>(sryLocus, sryLocus + 1);
        profile.sry_genomic_pos = -1;  // the first Y-specific locus
    }
    profile.ComputeDerived();
}

// numChroms chromosomes of lociPerChrom evenly spaced loci, each morgans long, the map starting at
// start.
inline std::vector<std::vector<double>> EvenMap(int numChroms, int lociPerChrom, double morgans, double start = 0.0) {
    std::vector<std::vector<double>> chroms((size_t)numChroms);
    for (int c = 0; c < numChroms; ++c)
        for (int j = 0; j < lociPerChrom; ++j)
            chroms[(size_t)c].push_back(start + morgans * c +
                                        (lociPerChrom > 1 ? morgans * j / (lociPerChrom - 1) : 0.0));
    return chroms;
}

// Appends n founders of population 0 to data (bound to its panel): diplotype d owns haplotypes 2d
// and 2d+1 when data started empty. With males, every odd founder carries SRY on haplotype 1.
inline void AddFounders(SNPData& data, int n, bool males = false) {
    if (data.pops.empty()) {
        SNPData::Pop pop;
        pop.label = "founders";
        data.pops.push_back(pop);
    }
    int first = data.num_diplos;
    for (int d = first; d < first + n; ++d) {
        std::vector<signed char> h0((size_t)data.seq_len), h1((size_t)data.seq_len);
        for (int j = 0; j < data.seq_len; ++j) {
            h0[(size_t)j] = (signed char)((d * 7 + j * 3) % 4);
            h1[(size_t)j] = (signed char)((d * 5 + j * 11 + 1) % 4);
        }
        std::vector<unsigned char> switches(data.seq_len > 0 ? (size_t)data.seq_len - 1 : 0, 0);
        data.AddDiplo(h0, h1, switches, 0, "founder" + std::to_string(d), 0, (males && d % 2 == 1) ? 1 : 0);
    }
    data.ComputeDerived();
}

#endif
