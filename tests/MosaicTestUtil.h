// Helpers of the tests of the population tools: mosaics written by hand, their per-locus
// expansion, random complete mosaics, and the check of a failure report from a driver run.
#ifndef MOSAIC_TEST_UTIL_H
#define MOSAIC_TEST_UTIL_H

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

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

inline RunResult Driver(const std::string& cmd, const std::string& arg = "", long long limitBlocks = 0) {
    std::vector<std::string> argv = {BinPath("population_driver"), cmd};
    if (!arg.empty()) argv.push_back(arg);
    return RunProgram(argv, "", limitBlocks);
}

// A failed check: exit status 1; the lines printed ahead of the report, then the condition, the
// file line (by pattern) and the message when there is one; nothing after it.
inline void ExpectFailure(const RunResult& r, const std::vector<std::string>& before, const std::string& cond,
                          const std::string& file, const std::string* msg) {
    EXPECT_EQ(r.status, 1) << r.err;
    std::vector<std::string> lines = Lines(r.err);
    ASSERT_EQ(lines.size(), before.size() + 2 + (msg ? 1 : 0)) << r.err;
    for (size_t k = 0; k < before.size(); ++k) EXPECT_EQ(lines[k], before[k]) << "line " << k;
    EXPECT_EQ(lines[before.size()], "Assertion \"" + cond + "\" failed");
    EXPECT_TRUE(std::regex_match(lines[before.size() + 1], std::regex("  in file " + file + " line [0-9]+")))
        << lines[before.size() + 1];
    if (msg) {
        EXPECT_EQ(lines[before.size() + 2], *msg);
    }
}

inline void ExpectFailure(const RunResult& r, const std::string& cond, const std::string& file) {
    ExpectFailure(r, {}, cond, file, nullptr);
}

inline void ExpectFailure(const RunResult& r, const std::string& cond, const std::string& file,
                          const std::string& msg) {
    ExpectFailure(r, {}, cond, file, &msg);
}

}  // namespace mosaic_test

#endif
