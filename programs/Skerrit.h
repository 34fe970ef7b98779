// Phase-error injection into one stored individual: the switching step of the Skerrit program,
// kept in a header of its own so that the tests can drive it without the program's Main.
#ifndef SKERRIT_H
#define SKERRIT_H

#include <vector>

#include "RelationshipUtils.h"
#include "SNPData.h"
#include "Simulate.h"
#include "System.h"
#include "Utility.h"

// Draws phase switches for diplotype `index` of `data` and writes into `out` the mosaic `in` with its
// two haplotypes crossed over at every switch locus. A number is drawn only at a heterozygous locus
// whose flag is 1 (a missing allele opposite a letter counts as heterozygous), so the sequence of
// draws, and with it a run, depends only on the inputs. `switches` receives the switch loci followed
// by the end marker seq_len. Returns the number of heterozygous loci, selected or not.
inline int createPhaseErrors(SNPData& data, int index, double switchProb, std::vector<int> selection,
                             Simulate::Diplo& in, Simulate::Diplo& out, std::vector<int>& switches) {
    switches.clear();
    out.haplo_sry[0] = in.haplo_sry[0];
    out.haplo_sry[1] = in.haplo_sry[1];
    out.gender = in.gender;
    out.pop = in.pop;
    out.index = in.index;

    const int h0 = data.diplos[index].haplos[0];
    const int h1 = data.diplos[index].haplos[1];
    int het = 0;
    for (int p = 0; p < data.seq_len; p++) {
        if (getAllele(data, h0, p) == getAllele(data, h1, p)) continue;
        het++;
        if (p < (int)selection.size() && selection[p] == 1 && drand() < switchProb) switches.push_back(p);
    }
    switches.push_back(data.seq_len);

    // Stretch j runs from the previous switch (0 for the first) to switches[j]; on even stretches each
    // output haplotype copies its own input haplotype, on odd ones the other. Each input keeps one cursor
    // across the stretches: the segment that reaches past a switch is cut there and its remainder goes to
    // the other output in the next stretch. Empty pieces (a switch at 0, a segment ending exactly at a
    // switch) are kept; restriction and allele generation pass over them.
    std::vector<SourceSegment> lists[2];
    size_t cursor[2] = {0, 0};
    for (size_t j = 0; j < switches.size(); j++) {
        const int e = switches[j];
        const int b = (j == 0) ? 0 : switches[j - 1];
        for (int k = 0; k < 2; k++) {
            const int s = (j % 2 == 0) ? k : 1 - k;
            const std::vector<SourceSegment>& S = in.haplos[s].sources;
            std::vector<SourceSegment>& L = lists[k];
            size_t c = cursor[s];
            while (c < S.size() && S[c].first.right() < e) {
                SourceSegment seg = S[c];
                if (seg.first.left() < b) seg.first.left() = b;
                L.push_back(seg);
                c++;
            }
            if (c < S.size()) {
                SourceSegment seg = S[c];
                int left = b;
                if (!L.empty() && L.back().first.right() > left) left = L.back().first.right();
                seg.first.left() = left;
                seg.first.right() = e;
                L.push_back(seg);
            }
            cursor[s] = c;
        }
    }
    // Built aside first, so that `out` may be `in`.
    out.haplos[0].sources.swap(lists[0]);
    out.haplos[1].sources.swap(lists[1]);
    return het;
}

#endif
