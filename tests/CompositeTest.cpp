#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <sstream>

#include "MosaicTestUtil.h"
#include "PanelFixture.h"
#include "SimulationFixture.h"
#include "Simulate.h"

using namespace mosaic_test;

namespace {

using Sources = std::vector<SourceSegment>;

// Non-empty segments cover [0, len) one after the other.
bool Contiguous(const Sources& s, int len) {
    int pos = 0;
    for (const SourceSegment& x : s) {
        if (x.first.empty()) continue;
        if (x.first.left() != pos) return false;
        pos = x.first.right();
    }
    return pos == len;
}

// A random complete mosaic whose ids are drawn from `ids`.
Simulate::Haplo RandomOver(std::mt19937& g, int len, const std::vector<int>& ids) {
    Simulate::Haplo h = RandomMosaic(g, len, (int)ids.size());
    h.MapSources(ids);
    return h;
}

std::vector<int> Range(int n, int base = 0) {
    std::vector<int> v;
    for (int k = 0; k < n; ++k) v.push_back(base + k);
    return v;
}

// A population bound to data with n random members over ids 0..49 (only the mosaics matter).
Simulate::HaploPop RandomHaploPop(std::mt19937& g, const SNPData& data, int n, int len) {
    Simulate::HaploPop pop;
    pop.SetSNPData(data);
    for (int k = 0; k < n; ++k) pop.haplos.push_back(RandomOver(g, len, Range(50)));
    return pop;
}

Simulate::DiploPop RandomDiploPop(std::mt19937& g, const SNPData& data, int n, int len) {
    Simulate::DiploPop pop;
    pop.SetSNPData(data);
    for (int k = 0; k < n; ++k)
        pop.diplos.push_back(Individual(RandomOver(g, len, Range(50)).sources, RandomOver(g, len, Range(50)).sources));
    return pop;
}

// Per locus: the id of the member haplotype that the input names at that locus.
template <class Lookup>
std::vector<int> ResolvedByLocus(const Simulate::Haplo& input, int len, Lookup member) {
    std::vector<int> in = Expand(input, len), out((size_t)len);
    for (int j = 0; j < len; ++j) out[(size_t)j] = Expand(member(in[(size_t)j]), len)[(size_t)j];
    return out;
}

std::string Alleles(const std::vector<signed char>& codes) {
    std::string s;
    for (signed char c : codes) s += (char)('0' + c);
    return s;
}

}  // namespace

TEST(Composite, Examples) {
    FixturePanel p({5, 3});
    AddFounders(p);
    Simulate::HaploPop founders;
    founders.SetSNPData(p.data);
    founders.SetAll();
    // Through whole-range founder members the input's ranges come back with the founders' ids.
    Simulate::Haplo out;
    out.Composite(founders, Mosaic({Seg(0, 3, 2), Seg(3, 8, 5)}));
    EXPECT_EQ(out.sources, (Sources{Seg(0, 3, 2), Seg(3, 8, 5)}));

    Simulate::HaploPop pop;
    pop.SetSNPData(p.data);
    pop.haplos = {Mosaic({Seg(0, 2, 10), Seg(2, 5, 11), Seg(5, 6, 12), Seg(6, 8, 13)}), Mosaic({Seg(0, 8, 20)})};
    struct Case {
        Sources input;
        Sources output;
    } cases[] = {
        // One input segment over four member segments: first and last clipped, the middle ones whole.
        {{Seg(0, 1, 1), Seg(1, 7, 0), Seg(7, 8, 1)},
         {Seg(0, 1, 20), Seg(1, 2, 10), Seg(2, 5, 11), Seg(5, 6, 12), Seg(6, 7, 13), Seg(7, 8, 20)}},
        // Neighbouring input segments on one member segment stay two segments with one id.
        {{Seg(0, 3, 0), Seg(3, 4, 0), Seg(4, 8, 1)}, {Seg(0, 2, 10), Seg(2, 3, 11), Seg(3, 4, 11), Seg(4, 8, 20)}},
        // Empty input segments are passed over, also on a member boundary and with an id that
        // names no member.
        {{Seg(0, 2, 0), Seg(2, 2, 0), Seg(2, 2, 99), Seg(2, 8, 1)}, {Seg(0, 2, 10), Seg(2, 8, 20)}},
    };
    for (const Case& c : cases) {
        out.Composite(pop, Mosaic(c.input));
        EXPECT_EQ(out.sources, c.output);
    }

    // The input may be the haplotype called.
    Simulate::Haplo self = Mosaic({Seg(0, 8, 0)});
    self.Composite(pop, self);
    EXPECT_EQ(self.sources, pop.haplos[0].sources);
}

TEST(Composite, IndividualKeepsFlagsPopAndIndex) {
    FixturePanel p({5, 3});
    AddFounders(p);
    Simulate::DiploPop pop;
    pop.SetSNPData(p.data);
    pop.SetAll();
    // Ids 2d + h: haplotype h of founder d, that is founder haplotype 2d + h.
    Simulate::Diplo in = Individual({Seg(0, 4, 5), Seg(4, 4, 1), Seg(4, 8, 0)}, {Seg(0, 8, 3)});
    in.haplo_sry[1] = 1;
    Simulate::Diplo out;
    out.pop = 7;
    out.index = 11;
    out.Composite(pop, in);
    EXPECT_EQ(out.haplos[0].sources, (Sources{Seg(0, 4, 5), Seg(4, 8, 0)}));
    EXPECT_EQ(out.haplos[1].sources, (Sources{Seg(0, 8, 3)}));
    EXPECT_EQ(out.haplo_sry[0], 0);
    EXPECT_EQ(out.haplo_sry[1], 1);
    EXPECT_EQ(out.gender, 1);
    EXPECT_EQ(out.pop, 7);
    EXPECT_EQ(out.index, 11);

    // Over a list: id 65536 p + 2d + h.
    std::vector<Simulate::DiploPop> pops(2, pop);
    pops[1].diplos[2].haplos[1].sources = {Seg(0, 8, 42)};
    Simulate::Diplo listed = Individual({Seg(0, 8, 65536 + 5)}, {Seg(0, 5, 1), Seg(5, 8, 65536 + 4)});
    out.Composite(pops, listed);
    EXPECT_EQ(out.haplos[0].sources, (Sources{Seg(0, 8, 42)}));
    EXPECT_EQ(out.haplos[1].sources, (Sources{Seg(0, 5, 1), Seg(5, 8, 4)}));
    EXPECT_EQ(out.gender, 0);
}

TEST(Composite, MatchesPerLocusResolutionOnRandomMosaics) {
    std::mt19937 g(31);
    FixturePanel p({5, 3});
    for (int trial = 0; trial < 150; ++trial) {
        int len = 1 + (int)(g() % 25);
        // One haplotype population.
        Simulate::HaploPop hpop = RandomHaploPop(g, p.data, 4, len);
        Simulate::Haplo in = RandomOver(g, len, Range(4)), out;
        out.Composite(hpop, in);
        EXPECT_TRUE(Contiguous(out.sources, len));
        EXPECT_EQ(Expand(out, len),
                  ResolvedByLocus(in, len, [&](int k) { return hpop.haplos[(size_t)k]; }));

        // A list of haplotype populations.
        std::vector<Simulate::HaploPop> hpops = {RandomHaploPop(g, p.data, 2, len), RandomHaploPop(g, p.data, 3, len)};
        in = RandomOver(g, len, {0, 1, 65536, 65537, 65538});
        out.Composite(hpops, in);
        EXPECT_TRUE(Contiguous(out.sources, len));
        EXPECT_EQ(Expand(out, len), ResolvedByLocus(in, len, [&](int id) {
                      return hpops[(size_t)(id / 65536)].haplos[(size_t)(id % 65536)];
                  }));

        // One individual population and a list of them.
        Simulate::DiploPop dpop = RandomDiploPop(g, p.data, 3, len);
        Simulate::Diplo din = Individual(RandomOver(g, len, Range(6)).sources, RandomOver(g, len, Range(6)).sources);
        Simulate::Diplo dout;
        dout.Composite(dpop, din);
        std::vector<Simulate::DiploPop> dpops = {RandomDiploPop(g, p.data, 1, len), RandomDiploPop(g, p.data, 2, len)};
        std::vector<int> listIds = {0, 1, 65536, 65537, 65538, 65539};
        Simulate::Diplo lin = Individual(RandomOver(g, len, listIds).sources, RandomOver(g, len, listIds).sources);
        Simulate::Diplo lout;
        lout.Composite(dpops, lin);
        for (int a = 0; a < 2; ++a) {
            EXPECT_TRUE(Contiguous(dout.haplos[a].sources, len));
            EXPECT_EQ(Expand(dout.haplos[a], len), ResolvedByLocus(din.haplos[a], len, [&](int id) {
                          return dpop.diplos[(size_t)(id / 2)].haplos[id % 2];
                      }));
            EXPECT_TRUE(Contiguous(lout.haplos[a].sources, len));
            EXPECT_EQ(Expand(lout.haplos[a], len), ResolvedByLocus(lin.haplos[a], len, [&](int id) {
                          return dpops[(size_t)(id / 65536)].diplos[(size_t)(id % 65536 / 2)].haplos[id % 2];
                      }));
        }
    }
}

TEST(Composite, GenerateThroughAPopulationEqualsGenerateAgainstItsDataSet) {
    SNPProfile profile;
    BuildPanel(profile, EvenMap(2, 40, 2.0), 45);
    SNPData founders(profile);
    AddFounders(founders, 6, true);
    srand(11);

    // Two generations of simulated haplotypes; their own data set holds member k as haplotype k.
    Simulate::HaploPop hpop;
    hpop.SetSNPData(founders);
    hpop.SetAll();
    hpop.DerivePop(hpop, 8);
    hpop.DerivePop(hpop, 8);
    SNPData hdata;
    hpop.CreateSNPData(hdata);
    Simulate::HaploPop above;
    above.SetSNPData(hdata);
    above.SetAll();

    // The same with individuals: member d is diplotype d with haplotypes 2d and 2d + 1.
    Simulate::DiploPop dpop;
    dpop.SetSNPData(founders);
    dpop.SetAll();
    dpop.DerivePop(dpop, 10);
    dpop.DerivePop(dpop, 10);
    SNPData ddata;
    dpop.CreateSNPData(ddata);
    Simulate::DiploPop dabove;
    dabove.SetSNPData(ddata);
    dabove.SetAll();

    for (int trial = 0; trial < 20; ++trial) {
        Simulate::Haplo child, composite;
        above.Derive(child);
        composite.Composite(hpop, child);
        std::vector<signed char> viaComposite, viaData;
        composite.Generate(founders, viaComposite);
        child.Generate(hdata, viaData);
        EXPECT_EQ(Alleles(viaComposite), Alleles(viaData));

        Simulate::Diplo dchild, dcomposite;
        dabove.Derive(dchild);
        dcomposite.Composite(dpop, dchild);
        for (int a = 0; a < 2; ++a) {
            dcomposite.haplos[a].Generate(founders, viaComposite);
            dchild.haplos[a].Generate(ddata, viaData);
            EXPECT_EQ(Alleles(viaComposite), Alleles(viaData));
        }
        EXPECT_EQ(dcomposite.haplo_sry[1], dchild.haplo_sry[1]);
        EXPECT_EQ(dcomposite.gender, dchild.gender);
    }
}

// Three members of one population over the 8 loci: member m's haplotype h is split at locus 4
// into ids 10m + 2h and 10m + 2h + 1, except member 1's haplotype 0, which ends early at 6.
Simulate::DiploPop ReportPop(const SNPData& data) {
    Simulate::DiploPop pop;
    pop.SetSNPData(data);
    for (int m = 0; m < 3; ++m) {
        Simulate::Diplo d;
        for (int h = 0; h < 2; ++h) {
            int id = 10 * m + 2 * h;
            int end = (m == 1 && h == 0) ? 6 : 8;
            d.haplos[h].sources = {Seg(0, 4, id), Seg(4, end, id + 1)};
        }
        pop.diplos.push_back(d);
    }
    return pop;
}

// Two populations bound to the founders, all members in each.
template <class Pop>
std::vector<Pop> BothWhole(const SNPData& data) {
    std::vector<Pop> pops(2);
    for (Pop& q : pops) {
        q.SetSNPData(data);
        q.SetAll();
    }
    return pops;
}

TEST(Composite, Failures) {
    using F = PopulationFixture;
    struct Case {
        const char* what;
        PopulationUse use;
        const char* cond;
    };
    // Ids of population lists: 65536 times the population, plus the member's haplotype.
    auto haploList = [](int id) {
        return [id](F& f) {
            Simulate::Haplo out;
            out.Composite(BothWhole<Simulate::HaploPop>(f.data), Mosaic({Seg(0, 8, id)}));
        };
    };
    auto diploList = [](int id) {
        return [id](F& f) {
            std::vector<Simulate::DiploPop> pops(1, ReportPop(f.data));
            Simulate::Diplo out;
            out.Composite(pops, Individual({Seg(0, 8, 0)}, {Seg(0, 8, id)}));
        };
    };
    const std::vector<Case> cases = {
        {"haplo composite range",
         [](F& f) {
             f.hpop.SetSNPData(f.data);
             f.hpop.SetAll();
             Simulate::Haplo out;
             out.Composite(f.hpop, Mosaic({Seg(0, 4, 0), Seg(4, 8, 6)}));
         },
         "(k >= 0) && (k < pop.haplos.size())"},
        {"haplo composite list pop", haploList(2 * 65536), "(p >= 0) && (p < pops.size())"},
        {"haplo composite list negative", haploList(-1), "(p >= 0) && (p < pops.size())"},
        {"haplo composite list member", haploList(65536 + 6), "(k >= 0) && (k < pops[p].haplos.size())"},
        {"diplo composite negative",
         [](F& f) {
             f.dpop.SetSNPData(f.data);
             f.dpop.SetAll();
             Simulate::Diplo out;
             out.Composite(f.dpop, Individual({Seg(0, 8, -1)}, {Seg(0, 8, 0)}));
         },
         "(d >= 0) && (d < pop.diplos.size())"},
        {"diplo composite range",
         [](F& f) {
             f.dpop.SetSNPData(f.data);
             f.dpop.SetAll();
             Simulate::Diplo out;
             out.Composite(f.dpop, Individual({Seg(0, 8, 0)}, {Seg(0, 4, 1), Seg(4, 8, 6)}));
         },
         "(d >= 0) && (d < pop.diplos.size())"},
        {"diplo composite list pop", diploList(65536), "(p >= 0) && (p < pops.size())"},
        {"diplo composite list negative", diploList(-2), "(p >= 0) && (p < pops.size())"},
        {"diplo composite list member", diploList(6), "(d >= 0) && (d < pops[p].diplos.size())"},
        {"haplo composite uncovered",
         [](F& f) {
             f.hpop.SetSNPData(f.data);
             f.hpop.haplos.push_back(Mosaic({Seg(0, 4, 0)}));
             Simulate::Haplo out;
             out.Composite(f.hpop, Mosaic({Seg(0, 4, 0), Seg(4, 6, 0)}));
         },
         "begin != end"},
        {"haplo fulltree zero", [](F& f) { Simulate::Haplo().SetFullTree(f.p.profile, 0); }, "num_gens >= 1"},
        {"diplo fulltree zero", [](F& f) { Simulate::Diplo().SetFullTree(f.p.profile, 0); }, "num_gens >= 1"},
        {"haplo recurse empty",
         [](F& f) {
             Simulate::Haplo h;
             h.SetFullTreeRecurse(f.p.profile, 1, std::vector<TSegment<int>>(), h.sources, 0);
         },
         "!restrict.empty()"},
        {"diplo recurse empty",
         [](F& f) {
             Simulate::Diplo d;
             d.SetFullTreeRecurse(f.p.profile, 0, std::vector<TSegment<int>>(), d.haplos[0].sources, 0, 0);
         },
         "!restrict.empty()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectReport(InChild(c.use), c.cond, "Simulate.cpp");
    }
    ExpectReport(InChild([](F& f) { Simulate::Haplo().SetFullTree(f.p.profile, 32); }), "num_gens <= max_path_bits",
                 "Simulate.cpp", "Path ids of 32 generations do not fit in 31 bits");
    ExpectReport(InChild([](F& f) { Simulate::Diplo().SetFullTree(f.p.profile, 31); }),
                 "num_gens + 1 <= max_path_bits", "Simulate.cpp",
                 "Path ids of 31 generations of an individual do not fit in 31 bits");
}

TEST(Composite, FailureReportListsTheMemberAndItsNeighbours) {
    // ReportPop: member m's haplotype h is [0, 4) from 10m + 2h and [4, 8) from 10m + 2h + 1, but
    // member 1's haplotype 0 ends at 6. Each run names member d of population 1 with a segment
    // that no member segment covers: haplotype 0 (id 2d) over [6, 7) for member 1, [8, 9) for the
    // others, whose haplotypes reach 8.
    auto dump = [](int m, int h) {
        int id = 10 * m + 2 * h;
        return std::vector<std::string>{"Sources (2):", "  [0, 4) => " + std::to_string(id),
                                        "  [4, " + std::string(m == 1 && h == 0 ? "6" : "8") + ") => " +
                                            std::to_string(id + 1)};
    };
    for (int d = 0; d < 3; ++d) {
        SCOPED_TRACE(d);
        std::vector<std::string> before = {"Failure:",
                                           d == 1 ? "[6, 7) => 1, 1, 0" : "[8, 9) => 1, " + std::to_string(d) + ", 0",
                                           "num_pops = 2", "num_diplos = 3"};
        struct Row {
            int offset;
            std::string prefix;
        } rows[] = {{0, ""}, {-1, "-1 "}, {1, "+1 "}};
        for (const Row& row : rows) {
            int m = d + row.offset;
            if (m < 0 || m > 2) continue;
            for (int h = 0; h < 2; ++h) {
                before.push_back(row.prefix + "Haplotype " + std::to_string(h) + ":");
                for (const std::string& line : dump(m, h)) before.push_back(line);
            }
        }
        RunResult r = InChild([d](PopulationFixture& f) {
            std::vector<Simulate::DiploPop> pops(2, ReportPop(f.data));
            Simulate::Diplo out;
            int l = d == 1 ? 6 : 8;
            out.Composite(pops, Individual({Seg(0, l, 65536 + 2 * d), Seg(l, l + 1, 65536 + 2 * d)}, {Seg(0, 8, 1)}));
        });
        ExpectReport(r, "begin != end", "Simulate.cpp", std::nullopt, before);
    }
}

TEST(DebugDisplay, SegmentLinesAndMarks) {
    struct Case {
        Sources segs;
        std::string text;
    } cases[] = {
        {{}, "Sources (0):\n"},
        {{Seg(0, 5, 3), Seg(5, 9, 7)}, "Sources (2):\n  [0, 5) => 3\n  [5, 9) => 7\n"},
        {{Seg(0, 5, 3), Seg(6, 9, 7)}, "Sources (2):\n  [0, 5)* => 3\n  [6, 9) => 7\n"},
        {{Seg(0, 5, 3), Seg(4, 9, -7), Seg(9, 9, 1)}, "Sources (3):\n  [0, 5)* => 3\n  [4, 9) => -7\n  [9, 9) => 1\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        Mosaic(c.segs).DebugDisplay(out);
        EXPECT_EQ(out.str(), c.text);
    }
}

TEST(FullTree, HaplotypePathIds) {
    SNPProfile profile;
    BuildPanel(profile, EvenMap(3, 50, 1.5));
    for (int gens : {1, 2, 3, 5}) {
        std::set<int> seen;
        for (unsigned seed = 1; seed <= 30; ++seed) {
            // The first draws are the meiosis that produced the haplotype: loci from its first list
            // carry a top path bit 0, the others 1.
            srand(seed);
            std::vector<TSegment<int>> first, second;
            Simulate::GenerateRecombs(profile, first, second, -1);
            std::vector<int> top((size_t)profile.seq_len, -1);
            for (const TSegment<int>& s : first)
                for (int j = s.left(); j < s.right(); ++j) top[(size_t)j] = 0;
            for (const TSegment<int>& s : second)
                for (int j = s.left(); j < s.right(); ++j) top[(size_t)j] = 1;

            srand(seed);
            Simulate::Haplo h;
            h.SetFullTree(profile, gens);
            ASSERT_TRUE(Contiguous(h.sources, profile.seq_len));
            std::vector<int> ids = Expand(h, profile.seq_len);
            for (int j = 0; j < profile.seq_len; ++j) {
                ASSERT_GE(ids[(size_t)j], 0);
                ASSERT_LT(ids[(size_t)j], 1 << gens);
                EXPECT_EQ(ids[(size_t)j] >> (gens - 1), top[(size_t)j]);
                seen.insert(ids[(size_t)j]);
            }
            for (const SourceSegment& s : h.sources) EXPECT_FALSE(s.first.empty());
        }
        // Over 30 haplotypes of 150 loci every ancestral haplotype turns up.
        EXPECT_EQ((int)seen.size(), 1 << gens) << gens;
    }
}

TEST(FullTree, IndividualPathIdsAndTheYLine) {
    // Locus 70 carries SRY. It is always passed down the father's father's ... line: on
    // haplotype 1 (the father's) its path is all ones, on haplotype 0 the mother's own father's
    // line, 0 then ones.
    SNPProfile profile;
    BuildPanel(profile, EvenMap(3, 50, 1.5), 70);
    ASSERT_EQ(profile.sry_pos, 70);
    int males = 0;
    for (int gens : {1, 2, 4}) {
        int half = 1 << gens;
        for (unsigned seed = 1; seed <= 20; ++seed) {
            srand(seed);
            Simulate::Diplo d;
            d.pop = 3;
            d.SetFullTree(profile, gens);
            EXPECT_EQ(d.haplo_sry[0], 0);
            EXPECT_EQ(d.gender, d.haplo_sry[1]);
            EXPECT_EQ(d.pop, 3);
            males += d.gender;
            for (int a = 0; a < 2; ++a) {
                ASSERT_TRUE(Contiguous(d.haplos[a].sources, profile.seq_len));
                std::vector<int> ids = Expand(d.haplos[a], profile.seq_len);
                for (int id : ids) {
                    EXPECT_GE(id, a * half);  // haplotype 0 below 2^g, haplotype 1 from 2^g
                    EXPECT_LT(id, (a + 1) * half);
                }
                EXPECT_EQ(ids[70], (a + 1) * half - 1);
            }
        }
    }
    EXPECT_GT(males, 0);
    EXPECT_LT(males, 60);
}

TEST(FullTree, IndividualOfOneGenerationDrawsInOrder) {
    // One generation: the SRY coin, then the mother's meiosis (ids 0 and 1), then the father's (2
    // and 3); without an SRY locus a coin after each meiosis decides which list goes second.
    SNPProfile profile;
    BuildPanel(profile, EvenMap(2, 30, 1.0));
    for (unsigned seed = 1; seed <= 10; ++seed) {
        srand(seed);
        int sry = rand() & 1;
        Sources expected[2];
        for (int a = 0; a < 2; ++a) {
            std::vector<TSegment<int>> first, second;
            int list = Simulate::GenerateRecombs(profile, first, second, a);
            ASSERT_EQ(list, -1);
            if (rand() & 1) first.swap(second);
            Sources o0, o1;
            Simulate::Assign(first, 2 * a, o0);
            Simulate::Assign(second, 2 * a + 1, o1);
            Simulate::Merge(o0, o1, expected[a]);
        }
        srand(seed);
        Simulate::Diplo d;
        d.SetFullTree(profile, 1);
        EXPECT_EQ(d.haplo_sry[1], sry);
        EXPECT_EQ(d.haplos[0].sources, expected[0]);
        EXPECT_EQ(d.haplos[1].sources, expected[1]);
    }
}
