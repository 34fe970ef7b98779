#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <set>

#include "MosaicTestUtil.h"
#include "PanelFixture.h"
#include "SimulationFixture.h"
#include "Simulate.h"

using namespace mosaic_test;

namespace {

using Segs = std::vector<TSegment<int>>;
using Pairs = std::vector<std::pair<int, int>>;

Pairs Overlaps(const Segs& a, const Segs& b) {
    Pairs out = {{-1, -1}};  // replaced, not appended to
    GetTSegmentPairOverlaps(a, b, out);
    return out;
}

// Random segments in random order, empty ones and equal left ends included.
Segs RandomSegs(std::mt19937& g, int n) {
    Segs s;
    for (int k = 0; k < n; ++k) {
        int l = (int)(g() % 16);
        s.push_back(TSegment<int>(l, l + (int)(g() % 5)));
    }
    return s;
}

std::vector<int> Neighbours(const Simulate::GraphColoring& graph, size_t v) { return graph.vertices[v].neighbours; }

// After compaction: the haplotypes agree at a locus exactly where they agreed before, every old id
// became one colour, neighbouring pieces that differed still differ, and the colours are 0 .. n-1.
void ExpectCompacted(const std::vector<Simulate::Haplo>& before, const std::vector<Simulate::Haplo>& after, int len,
                     int colours) {
    ASSERT_EQ(before.size(), after.size());
    std::map<int, int> colourOf;
    std::set<int> used;
    for (size_t l = 0; l < before.size(); ++l) {
        ASSERT_EQ(before[l].sources.size(), after[l].sources.size());
        for (size_t x = 0; x < before[l].sources.size(); ++x) {
            EXPECT_EQ(before[l].sources[x].first, after[l].sources[x].first);
            int id = before[l].sources[x].second, c = after[l].sources[x].second;
            auto found = colourOf.insert(std::make_pair(id, c));
            EXPECT_EQ(found.first->second, c) << "id " << id << " got two colours";
            EXPECT_GE(c, 0);
            EXPECT_LT(c, colours);
            used.insert(c);
        }
        // Neighbouring pieces, passing over empty ones.
        const SourceSegment* last = nullptr;
        for (size_t x = 0; x < before[l].sources.size(); ++x) {
            if (before[l].sources[x].first.empty()) continue;
            if (last && last->second != before[l].sources[x].second) {
                EXPECT_NE(after[l].sources[(size_t)(last - before[l].sources.data())].second,
                          after[l].sources[x].second);
            }
            last = &before[l].sources[x];
        }
    }
    EXPECT_EQ((int)used.size(), colours);
    std::vector<std::vector<int>> b, a;
    for (size_t l = 0; l < before.size(); ++l) {
        b.push_back(Expand(before[l], len));
        a.push_back(Expand(after[l], len));
    }
    for (int j = 0; j < len; ++j)
        for (size_t l = 0; l < before.size(); ++l)
            for (size_t m = l + 1; m < before.size(); ++m)
                EXPECT_EQ(b[l][(size_t)j] == b[m][(size_t)j], a[l][(size_t)j] == a[m][(size_t)j])
                    << "locus " << j << ", haplotypes " << l << " and " << m;
}

// A proper first-fit colouring: neighbours differ, and a vertex of colour c has a neighbour of
// every smaller colour (otherwise an earlier pass would have taken it).
void ExpectGreedy(const Simulate::GraphColoring& graph, int colours) {
    size_t maxDegree = 0;
    for (const Simulate::GraphColoring::Vertex& v : graph.vertices) {
        maxDegree = std::max(maxDegree, v.neighbours.size());
        ASSERT_GE(v.color, 0);
        std::set<int> around;
        for (int w : v.neighbours) {
            EXPECT_NE(graph.vertices[(size_t)w].color, v.color);
            around.insert(graph.vertices[(size_t)w].color);
        }
        for (int c = 0; c < v.color; ++c) EXPECT_TRUE(around.count(c)) << "colour " << c << " was free";
    }
    EXPECT_LE((size_t)colours, maxDegree + 1);
}

}  // namespace

TEST(SegmentPairOverlaps, Examples) {
    struct Case {
        Segs a, b;
        Pairs pairs;
    } cases[] = {
        {{{0, 10}, {10, 20}}, {{5, 15}}, {{0, 0}, {1, 0}}},
        {{{0, 10}}, {{10, 20}}, {}},  // touching ranges do not pair
        {{{0, 10}}, {{5, 5}, {0, 0}, {10, 10}}, {{0, 0}}},  // an empty B range pairs only strictly inside
        {{{5, 5}, {0, 0}}, {{0, 10}}, {{0, 0}}},            // an empty A range likewise
        // Out of order: grouped in left-end order, each group by ascending B index.
        {{{20, 30}, {0, 10}}, {{25, 26}, {5, 22}, {0, 1}}, {{1, 1}, {1, 2}, {0, 0}, {0, 1}}},
        {{}, {{0, 4}}, {}},
        {{{0, 4}}, {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Overlaps(c.a, c.b), c.pairs);
}

TEST(SegmentPairOverlaps, MatchesAllPairsOnRandomLists) {
    std::mt19937 g(5);
    for (int trial = 0; trial < 3000; ++trial) {
        Segs a = RandomSegs(g, (int)(g() % 7)), b = RandomSegs(g, (int)(g() % 7));
        Pairs got = Overlaps(a, b);
        std::set<std::pair<int, int>> expected;
        for (size_t i = 0; i < a.size(); ++i)
            for (size_t k = 0; k < b.size(); ++k)
                if (b[k].left() < a[i].right() && b[k].right() > a[i].left()) expected.insert({(int)i, (int)k});
        std::set<std::pair<int, int>> unique(got.begin(), got.end());
        ASSERT_EQ(unique.size(), got.size()) << "a pair listed twice";
        ASSERT_EQ(unique, expected) << "trial " << trial;
        // Grouped by A segment in left-end order, ascending B within a group.
        for (size_t x = 1; x < got.size(); ++x) {
            if (got[x].first == got[x - 1].first)
                EXPECT_LT(got[x - 1].second, got[x].second);
            else
                EXPECT_LE(a[(size_t)got[x - 1].first].left(), a[(size_t)got[x].first].left());
        }
    }
}

TEST(GraphColoring, ConflictGraphsOfTheExamples) {
    Simulate::GraphColoring graph;
    std::map<int, int> mapping = {{99, 99}};
    // Two haplotypes: 1 then 2, and 3 then 4, split at the same locus.
    graph.Set({Mosaic({Seg(0, 10, 1), Seg(10, 20, 2)}), Mosaic({Seg(0, 10, 3), Seg(10, 20, 4)})}, mapping);
    EXPECT_EQ(mapping, (std::map<int, int>{{1, 0}, {2, 1}, {3, 2}, {4, 3}}));
    ASSERT_EQ(graph.vertices.size(), 4u);
    EXPECT_EQ(Neighbours(graph, 0), (std::vector<int>{1, 2}));
    EXPECT_EQ(Neighbours(graph, 1), (std::vector<int>{0, 3}));
    EXPECT_EQ(Neighbours(graph, 2), (std::vector<int>{0, 3}));
    EXPECT_EQ(Neighbours(graph, 3), (std::vector<int>{1, 2}));
    EXPECT_EQ(graph.GreedyColor(), 2);
    EXPECT_EQ(graph.vertices[0].color, graph.vertices[3].color);
    EXPECT_EQ(graph.vertices[1].color, graph.vertices[2].color);
    EXPECT_NE(graph.vertices[0].color, graph.vertices[1].color);

    // One haplotype 5, 8, 5: one edge, counted once.
    graph.Set({Mosaic({Seg(0, 3, 5), Seg(3, 6, 8), Seg(6, 9, 5)})}, mapping);
    EXPECT_EQ(mapping, (std::map<int, int>{{5, 0}, {8, 1}}));
    EXPECT_EQ(Neighbours(graph, 0), (std::vector<int>{1}));
    EXPECT_EQ(Neighbours(graph, 1), (std::vector<int>{0}));
    EXPECT_EQ(graph.GreedyColor(), 2);

    // Segments of one id in two haplotypes are one vertex, and never joined to themselves.
    graph.Set({Mosaic({Seg(0, 9, 4)}), Mosaic({Seg(0, 9, 4)})}, mapping);
    ASSERT_EQ(graph.vertices.size(), 1u);
    EXPECT_TRUE(Neighbours(graph, 0).empty());
    EXPECT_EQ(graph.GreedyColor(), 1);

    graph.Set({}, mapping);
    EXPECT_TRUE(mapping.empty());
    EXPECT_EQ(graph.GreedyColor(), 0);
}

TEST(GraphColoring, SortOrderByDecreasingDegree) {
    std::vector<Simulate::GraphColoring::Vertex> v(5);
    int degrees[5] = {1, 4, 0, 4, 2};
    for (int k = 0; k < 5; ++k) v[(size_t)k].neighbours.assign((size_t)degrees[k], 0);
    std::vector<int> order = {7};
    SortOrder(v.begin(), v.end(), order, Simulate::GraphColoring::VertexDegreeDecreasing());
    ASSERT_EQ(order.size(), 5u);
    std::vector<int> sorted(order);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4}));
    for (size_t k = 1; k < order.size(); ++k) EXPECT_GE(degrees[order[k - 1]], degrees[order[k]]);
    EXPECT_EQ(order[2], 4);
    EXPECT_EQ(order[3], 0);
    EXPECT_EQ(order[4], 2);
}

TEST(CompactSources, Examples) {
    FixturePanel p({5, 3});
    AddFounders(p);
    Simulate::HaploPop pop;
    pop.SetSNPData(p.data);
    EXPECT_EQ(pop.CompactSources(), 0);
    EXPECT_TRUE(pop.haplos.empty());

    // Every member from founder 7 alone: one colour.
    pop.haplos = {Mosaic({Seg(0, 8, 7)}), Mosaic({Seg(0, 3, 7), Seg(3, 8, 7)})};
    EXPECT_EQ(pop.CompactSources(), 1);
    EXPECT_EQ(pop.haplos[1].sources, (std::vector<SourceSegment>{Seg(0, 3, 0), Seg(3, 8, 0)}));
    EXPECT_EQ(pop.data, &p.data);

    // Ids 1 and 3 meet across the empty piece between them, so they must stay different.
    pop.haplos = {Mosaic({Seg(0, 5, 1), Seg(5, 5, 2), Seg(5, 8, 3)})};
    int colours = pop.CompactSources();
    EXPECT_GE(colours, 2);
    EXPECT_NE(pop.haplos[0].sources[0].second, pop.haplos[0].sources[2].second);

    // Individuals: their haplotypes in the order member 0's two, then member 1's.
    Simulate::DiploPop dpop;
    dpop.SetSNPData(p.data);
    dpop.SetAll();
    dpop.diplos[1].pop = 9;
    // Six whole-panel founder haplotypes all overlap one another: six colours, one each.
    EXPECT_EQ(dpop.CompactSources(), 6);
    std::set<int> ids;
    for (const Simulate::Diplo& d : dpop.diplos)
        for (int a = 0; a < 2; ++a) {
            ASSERT_EQ(d.haplos[a].sources.size(), 1u);
            EXPECT_EQ(d.haplos[a].sources[0].first, TSegment<int>(0, 8));
            ids.insert(d.haplos[a].sources[0].second);
        }
    EXPECT_EQ(ids, (std::set<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(dpop.diplos[1].pop, 9);
    EXPECT_EQ(dpop.diplos[1].index, 1);
}

TEST(CompactSources, SimulatedPopulationsKeepEveryMeeting) {
    SNPProfile profile;
    BuildPanel(profile, EvenMap(2, 60, 2.0), 30);
    SNPData founders(profile);
    AddFounders(founders, 12, true);
    srand(404);

    Simulate::DiploPop dpop;
    dpop.SetSNPData(founders);
    dpop.SetAll();
    for (int gen = 0; gen < 3; ++gen) dpop.DerivePop(dpop, 10);
    Simulate::HaploPop hpop;
    dpop.CreateHaploPop(hpop);
    std::vector<Simulate::Haplo> before = hpop.haplos;
    int colours = hpop.CompactSources();
    EXPECT_GT(colours, 1);
    ExpectCompacted(before, hpop.haplos, profile.seq_len, colours);

    int dcolours = dpop.CompactSources();
    EXPECT_EQ(dcolours, colours);  // the same haplotypes in the same order make the same graph
    std::vector<Simulate::Haplo> after;
    for (const Simulate::Diplo& d : dpop.diplos) {
        after.push_back(d.haplos[0]);
        after.push_back(d.haplos[1]);
    }
    ExpectCompacted(before, after, profile.seq_len, dcolours);

    Simulate::GraphColoring graph;
    std::map<int, int> mapping;
    graph.Set(before, mapping);
    ExpectGreedy(graph, graph.GreedyColor());
}

TEST(CompactSources, RandomMosaicsWithEmptyPieces) {
    std::mt19937 g(8);
    FixturePanel p({5, 3});
    for (int trial = 0; trial < 200; ++trial) {
        int len = 1 + (int)(g() % 20);
        Simulate::HaploPop pop;
        pop.SetSNPData(p.data);
        int n = 1 + (int)(g() % 5);
        for (int k = 0; k < n; ++k) pop.haplos.push_back(RandomMosaic(g, len, 12));
        std::vector<Simulate::Haplo> before = pop.haplos;
        int colours = pop.CompactSources();
        ExpectCompacted(before, pop.haplos, len, colours);

        Simulate::GraphColoring graph;
        std::map<int, int> mapping;
        graph.Set(before, mapping);
        ExpectGreedy(graph, graph.GreedyColor());
    }
}
