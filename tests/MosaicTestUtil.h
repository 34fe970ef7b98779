// Helpers of the tests of the population tools: mosaics written by hand, their per-locus
// expansion, random complete mosaics, and the fixture of the failure cases.
#ifndef MOSAIC_TEST_UTIL_H
#define MOSAIC_TEST_UTIL_H

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "PanelFixture.h"
#include "Simulate.h"
#include "TestUtil.h"

namespace mosaic_test {

inline SourceSegment Seg(int l, int r, int id) { return SourceSegment(TSegment<int>(l, r), id); }

inline Simulate::Haplo Mosaic(const std::vector<SourceSegment>& segs) {
    Simulate::Haplo h;
    h.sources = segs;
    return h;
}

inline Simulate::Diplo Individual(const std::vector<SourceSegment>& h0, const std::vector<SourceSegment>& h1) {
    Simulate::Diplo d;
    d.haplos[0].sources = h0;
    d.haplos[1].sources = h1;
    return d;
}

// One id per locus of [0, len), read segment by segment (empty segments add nothing); -1 where
// no segment covers the locus.
inline std::vector<int> Expand(const Simulate::Haplo& h, int len) {
    std::vector<int> ids((size_t)len, -1);
    for (const SourceSegment& s : h.sources)
        for (int j = s.first.left(); j < s.first.right(); ++j)
            if (j >= 0 && j < len) ids[(size_t)j] = s.second;
    return ids;
}

// A complete mosaic of [0, len) with ids below numIds: widths 0 to 4, so empty pieces occur inside
// it, and neighbouring segments may share an id.
inline Simulate::Haplo RandomMosaic(std::mt19937& g, int len, int numIds) {
    Simulate::Haplo h;
    int pos = 0;
    while (pos < len) {
        int width = std::min((int)(g() % 5), len - pos);
        h.sources.push_back(Seg(pos, pos + width, (int)(g() % (unsigned)numIds)));
        pos += width;
    }
    if (h.sources.empty()) h.sources.push_back(Seg(0, 0, 0));
    return h;
}

// The founders' data set (FixturePanel of 5 + 3 loci with AddFounders) and what the failure cases
// of the population tools start from: individuals A and B (founders 0 and 1) and two unbound
// populations.
struct FoundersPanel {
    FixturePanel p{{5, 3}};
    FoundersPanel() { AddFounders(p); }
};

struct PopulationFixture : FoundersPanel {
    const SNPData& data = p.data;
    Simulate::Diplo A{data, 0}, B{data, 1};
    Simulate::HaploPop hpop;
    Simulate::DiploPop dpop;
};

using PopulationUse = std::function<void(PopulationFixture&)>;

// One use of the population tools run on a fresh fixture in a child of the test.
inline RunResult InChild(const PopulationUse& use, long long limitBlocks = 0) {
    RunOptions options;
    options.file_size_limit_blocks = limitBlocks;
    return RunInChild(
        [&] {
            PopulationFixture f;
            use(f);
        },
        options);
}

}  // namespace mosaic_test

#endif
