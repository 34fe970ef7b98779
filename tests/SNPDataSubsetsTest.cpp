// Restriction of panels and data sets to subsets, population mapping and the joins, and the chain
// from a restricted data set and a restricted pair back to the alleles of the whole panel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "PanelFixture.h"
#include "RelationshipUtils.h"
#include "SNPData.h"
#include "Simulate.h"
#include "TestUtil.h"

namespace {

// Tuples compare element by element, so the order of the two haplotype indices counts: (3, 2) and
// (2, 3) are different shapes, and a test notices an individual whose phase order was swapped.
typedef std::tuple<std::string, int, int> DiploShape;  // label, first and second haplotype

// The labels come in index order straight from the haplotype list, so one comparison checks both
// which haplotypes are left and how they were renumbered, without relying on num_haplos being
// current.
std::vector<std::string> HaploLabels(const SNPData& d) {
    std::vector<std::string> labels;
    for (const SNPData::Haplo& h : d.haplos) labels.push_back(h.label);
    return labels;
}

std::vector<DiploShape> Diplos(const SNPData& d) {
    std::vector<DiploShape> shapes;
    for (const SNPData::Diplo& x : d.diplos) shapes.push_back(DiploShape(x.label, x.haplos[0], x.haplos[1]));
    return shapes;
}

std::vector<std::string> PopLabels(const SNPData& d) {
    std::vector<std::string> labels;
    for (const SNPData::Pop& p : d.pops) labels.push_back(p.label);
    return labels;
}

// Reads the population stored with each haplotype, not the derived haplo_pop table, which
// ExpectDerivedCurrent compares with these values separately.
std::vector<int> HaploPops(const SNPData& d) {
    std::vector<int> pops;
    for (const SNPData::Haplo& h : d.haplos) pops.push_back(h.pop);
    return pops;
}

// Each allele code becomes one digit, so codes 3, 2, 1, 0 read as "3210" and can be compared with
// a literal. This holds for codes 0 to 9. The index h is not checked, so it must name an existing
// haplotype.
std::string Alleles(const SNPData& d, int h) {
    std::string s;
    for (signed char c : d.haplos[(size_t)h].data) s += (char)('0' + c);
    return s;
}

// Widening to int makes a failed comparison print numbers instead of characters, and because the
// source type is unsigned, code 255 stays 255 and does not turn into -1.
std::vector<int> Codes8(const std::vector<unsigned char>& codes) { return std::vector<int>(codes.begin(), codes.end()); }

// Validates in a child of the test, so that a failure is reported here instead of ending the tests.
void ExpectValid(const SNPProfile& profile, const SNPData& data) {
    // The two status switches are static members, so they are set inside the child, where the
    // change cannot reach the test process or the tests that run after this one.
    RunResult r = RunInChild([&] {
        SNPProfile::status_output = false;
        SNPData::status_output = false;
        profile.Validate();
        data.Validate();
    });
    EXPECT_EQ(r.status, 0) << r.err;
    // Checked besides the exit status, so that a validation which returns normally but writes to
    // the error stream also fails the test.
    EXPECT_EQ(r.err, "");
}

// The derived members agree with the lists: counts, pairing both ways, member lists, views.
void ExpectDerivedCurrent(const SNPData& d) {
    // These three are assertions because the loops below index the lists by the counts. A failed
    // assertion returns from this helper alone; the calling test goes on.
    ASSERT_EQ(d.num_haplos, (int)d.haplos.size());
    ASSERT_EQ(d.num_diplos, (int)d.diplos.size());
    ASSERT_EQ(d.num_pops, (int)d.pops.size());
    // The expected links are rebuilt from the individuals, with -1 left for an unpaired haplotype.
    // For individual 1 = (3, 2), diplo[2] and diplo[3] become 1, pair[3] becomes 2 and pair[2]
    // becomes 3.
    std::vector<int> diplo(d.haplos.size(), -1), pair(d.haplos.size(), -1);
    for (int x = 0; x < d.num_diplos; x++) {
        diplo[(size_t)d.diplos[x].haplos[0]] = diplo[(size_t)d.diplos[x].haplos[1]] = x;
        pair[(size_t)d.diplos[x].haplos[0]] = d.diplos[x].haplos[1];
        pair[(size_t)d.diplos[x].haplos[1]] = d.diplos[x].haplos[0];
        // An individual has no population of its own to compare with: the derived value must be
        // that of its first haplotype.
        EXPECT_EQ(d.diplos[x].pop, d.haplos[(size_t)d.diplos[x].haplos[0]].pop);
    }
    for (int k = 0; k < d.num_haplos; k++) {
        EXPECT_EQ(d.haplos[k].diplo, diplo[(size_t)k]) << k;
        EXPECT_EQ(d.haplos[k].diplo_pair, pair[(size_t)k]) << k;
        EXPECT_EQ(d.haplo_pop[k], d.haplos[k].pop);
    }
    // Both member lists are collected in ascending index order and compared as whole vectors, so
    // the derived lists must be ascending too, and a population without members must have empty
    // ones, not stale entries.
    for (int p = 0; p < d.num_pops; p++) {
        std::vector<int> haplos, diplos;
        for (int k = 0; k < d.num_haplos; k++)
            if (d.haplos[k].pop == p) haplos.push_back(k);
        for (int x = 0; x < d.num_diplos; x++)
            if (d.diplos[x].pop == p) diplos.push_back(x);
        EXPECT_EQ(d.pops[p].haplos, haplos) << p;
        EXPECT_EQ(d.pops[p].diplos, diplos) << p;
    }
}

// Four loci; haplotypes a, b, e in population "P0" and c, d, f in "P1"; individual X = (a, b) and
// individual Y = (d, c), in that phase order; e and f unpaired. Every haplotype's alleles spell its
// index, so moved allele lists can be followed.
class SixHaplos {
public:
    // One chromosome with four loci, hence four allele codes per haplotype and three switch codes
    // per individual. The populations "P0" and "P1" come with the fixture; nothing here creates
    // them.
    FixturePanel p{{4}};
    SixHaplos() {
        const char* labels[6] = {"a", "b", "c", "d", "e", "f"};
        const int pops[6] = {0, 0, 1, 1, 0, 1};
        // The code is the index modulo 5, so d carries 3333 while f, at index 5, carries 0000 just
        // as a does. Label and population tell those two apart.
        for (int k = 0; k < 6; k++) p.data.AddHaplo(std::vector<signed char>(4, (signed char)(k % 5)), pops[k], labels[k], 0);
        AddPair("X", 0, 1, {10, 20, 30});
        // The first haplotype has the higher index on purpose: code that sorted the two indices,
        // or rebuilt pairs in list order, would return Y as (2, 3) and fail the shape comparison.
        AddPair("Y", 3, 2, {40, 50, 60});
        p.data.ComputeDerived();
    }
    // Links two haplotypes that are already in the list, whereas AddDiplo appends two new ones
    // named after the individual. It sets no population and no back links, so ComputeDerived has
    // to run after the last pair is added.
    void AddPair(const std::string& label, int h0, int h1, const std::vector<unsigned char>& codes) {
        SNPData::Diplo x;
        x.label = label;
        x.haplos[0] = h0;
        x.haplos[1] = h1;
        x.switches = codes;
        p.data.diplos.push_back(x);
    }
};

// Both functions of a case must express the same selection, because a single set of expected
// haplotypes and individuals is used for the two forms.
struct SubsetCase {
    std::string name;
    std::function<void(SNPData&)> in_place;
    std::function<void(SNPData&, const SNPData&)> copy;
    std::vector<std::string> haplos;
    std::vector<DiploShape> diplos;
};

// Runs one case both ways: in place, and into a data set that held other things and was unbound.
void RunSubsetCase(const SubsetCase& c) {
    SCOPED_TRACE(c.name);
    for (int form = 0; form < 2; form++) {
        // Built anew for each form, since the in-place form overwrites it. It is declared before
        // the target, so the panel that the target gets bound to outlives it.
        SixHaplos source;
        SNPData target;
        SNPData* out = &source.p.data;
        if (form == 1) {
            // Leftovers that would show: five populations instead of two, and a haplotype "old"
            // with a single code. If the copy appended to the target instead of replacing its
            // contents, the label lists below would differ.
            target.pops.resize(5);
            target.AddHaplo(Codes("0"), 3, "old", 0);
            target.ComputeDerived();
            const SNPData& init = source.p.data;
            c.copy(target, init);
            out = &target;
            // The source is only read.
            EXPECT_EQ(HaploLabels(init), std::vector<std::string>({"a", "b", "c", "d", "e", "f"}));
            EXPECT_EQ(init.diplos.size(), 2u);
            // The target was created without a panel; this form of copy binds it to the very panel
            // object of the source, not to a copy of it. CopyRestrictLoci behaves differently and
            // leaves the binding alone.
            EXPECT_EQ(target.profile, &source.p.profile);
            EXPECT_EQ(target.seq_len, 4);
        } else {
            c.in_place(source.p.data);
        }
        EXPECT_EQ(HaploLabels(*out), c.haplos) << "form " << form;
        EXPECT_EQ(Diplos(*out), c.diplos) << "form " << form;
        // Populations stay, members or not.
        EXPECT_EQ(PopLabels(*out), std::vector<std::string>({"P0", "P1"}));
        ExpectDerivedCurrent(*out);
        for (const SNPData::Haplo& h : out->haplos) {
            // The label gives back the index before the restriction: 'd' - 'a' = 3, so the
            // haplotype must still carry 3333 and population 1 wherever it now stands. Alleles
            // that moved without their label would be caught here.
            int k = h.label[0] - 'a';
            EXPECT_EQ(h.data, std::vector<signed char>(4, (signed char)(k % 5))) << h.label;
            EXPECT_EQ(h.pop, (k == 2 || k == 3 || k == 5) ? 1 : 0) << h.label;
        }
        // Selecting haplotypes drops no locus, so an individual that survives keeps its three
        // switch codes unchanged, whatever its new position in the list.
        for (const SNPData::Diplo& x : out->diplos)
            EXPECT_EQ(Codes8(x.switches), x.label == "X" ? std::vector<int>({10, 20, 30}) : std::vector<int>({40, 50, 60}));
        // A data set needs at least one haplotype to be valid.
        if (form == 0 && !c.haplos.empty()) ExpectValid(source.p.profile, source.p.data);
    }
}

TEST(Restrict, HaplotypeSelections) {
    typedef std::vector<int> Sel;
    // Makes both forms from one selection so that they cannot drift apart. The list is captured by
    // value because the functions run long after this call has returned.
    auto make = [](const std::string& name, Sel sel, std::vector<std::string> haplos, std::vector<DiploShape> diplos) {
        return SubsetCase{name, [sel](SNPData& d) { d.RestrictHaplos(sel); },
                          [sel](SNPData& d, const SNPData& init) { d.CopyRestrictHaplos(init, sel); }, haplos, diplos};
    };
    // A kept haplotype's new index is the number of kept ones before it, and an individual
    // survives when both its haplotypes do. With {0, 0, 7, -1, 0, 0}, c moves from 2 to 0 and d
    // from 3 to 1, so Y = (3, 2) becomes (1, 0).
    const std::vector<SubsetCase> cases = {
        make("all", {1, 1, 1, 1, 1, 1}, {"a", "b", "c", "d", "e", "f"}, {{"X", 0, 1}, {"Y", 3, 2}}),
        make("first pair", {1, 1, 0, 0, 0, 0}, {"a", "b"}, {{"X", 0, 1}}),
        // c and d move to 1 and 2; Y keeps its phase order (d first).
        make("renumbered", {1, 0, 1, 1, 0, 0}, {"a", "c", "d"}, {{"Y", 2, 1}}),
        // X loses a and Y loses c: b and d stay unpaired.
        make("halves", {0, 1, 0, 1, 1, 1}, {"b", "d", "e", "f"}, {}),
        make("any non-zero keeps", {0, 0, 7, -1, 0, 0}, {"c", "d"}, {{"Y", 1, 0}}),
        make("none", {0, 0, 0, 0, 0, 0}, {}, {}),
    };
    for (const SubsetCase& c : cases) RunSubsetCase(c);
}

TEST(Restrict, PopulationAndIndividualForms) {
    // Selecting by population keeps unpaired members, so population 1 yields f besides c and d.
    // The argument type picks the overload: a vector has one entry per population, an unsigned
    // long long one bit per population. Mask 2 therefore means population 1, and bits of ~0 beyond
    // the last population are accepted.
    const std::vector<SubsetCase> cases = {
        {"pop 1", [](SNPData& d) { d.RestrictPop(1); }, [](SNPData& d, const SNPData& i) { d.CopyRestrictPop(i, 1); },
         {"c", "d", "f"}, {{"Y", 1, 0}}},
        {"pop 0", [](SNPData& d) { d.RestrictPop(0); }, [](SNPData& d, const SNPData& i) { d.CopyRestrictPop(i, 0); },
         {"a", "b", "e"}, {{"X", 0, 1}}},
        {"pops selection", [](SNPData& d) { d.RestrictPops(std::vector<int>{1, 1}); },
         [](SNPData& d, const SNPData& i) { d.CopyRestrictPops(i, std::vector<int>{1, 1}); },
         {"a", "b", "c", "d", "e", "f"}, {{"X", 0, 1}, {"Y", 3, 2}}},
        {"mask none", [](SNPData& d) { d.RestrictPops(0ULL); },
         [](SNPData& d, const SNPData& i) { d.CopyRestrictPops(i, 0ULL); }, {}, {}},
        {"mask bit 1", [](SNPData& d) { d.RestrictPops(2ULL); },
         [](SNPData& d, const SNPData& i) { d.CopyRestrictPops(i, 2ULL); }, {"c", "d", "f"}, {{"Y", 1, 0}}},
        {"mask all", [](SNPData& d) { d.RestrictPops(~0ULL); },
         [](SNPData& d, const SNPData& i) { d.CopyRestrictPops(i, ~0ULL); },
         {"a", "b", "c", "d", "e", "f"}, {{"X", 0, 1}, {"Y", 3, 2}}},
        {"diplo Y", [](SNPData& d) { d.RestrictDiplos({0, 1}); },
         [](SNPData& d, const SNPData& i) { d.CopyRestrictDiplos(i, {0, 1}); }, {"c", "d"}, {{"Y", 1, 0}}},
        // Unpaired haplotypes belong to no individual and go.
        {"both diplos", [](SNPData& d) { d.RestrictDiplos({1, 1}); },
         [](SNPData& d, const SNPData& i) { d.CopyRestrictDiplos(i, {1, 1}); }, {"a", "b", "c", "d"},
         {{"X", 0, 1}, {"Y", 3, 2}}},
        {"no diplos", [](SNPData& d) { d.RestrictDiplos({0, 0}); },
         [](SNPData& d, const SNPData& i) { d.CopyRestrictDiplos(i, {0, 0}); }, {}, {}},
    };
    for (const SubsetCase& c : cases) RunSubsetCase(c);
}

// A mask has 64 bits: populations from index 64 on are selected by none of them.
TEST(Restrict, MasksSelectNothingBeyondSixtyFourPopulations) {
    // Indices on both sides of the 64-bit limit, each repeated in the label of its haplotype
    // ("h63", "h64"), so the expected lists can be read directly as population numbers.
    const int pops[5] = {0, 1, 63, 64, 65};
    auto build = [&pops](FixturePanel& p) {
        // The list is enlarged before haplotypes are added, because the highest index used, 65,
        // needs 66 populations.
        p.data.pops.resize(66);
        for (int k = 0; k < 5; k++) p.data.AddHaplo(Codes("01"), pops[k], "h" + std::to_string(pops[k]), 0);
        p.data.ComputeDerived();
    };
    struct Case {
        unsigned long long mask;
        std::vector<std::string> kept;
    };
    // In C++ a 64-bit shift by 64 or more is undefined, and common processors reduce the distance
    // modulo 64. A selection that shifted without testing the index could then keep h64 for mask
    // 1, and h64 and h65 for mask 3.
    const std::vector<Case> cases = {
        {1ULL, {"h0"}},  // bit 0 is population 0, never population 64
        {3ULL, {"h0", "h1"}},
        {1ULL << 63, {"h63"}},
        {~0ULL, {"h0", "h1", "h63"}},
    };
    for (const Case& c : cases) {
        FixturePanel in_place({2});
        build(in_place);
        in_place.data.RestrictPops(c.mask);
        EXPECT_EQ(HaploLabels(in_place.data), c.kept) << c.mask;
        // The restriction empties populations but does not remove them, so population indices stay
        // valid for the caller.
        EXPECT_EQ(in_place.data.num_pops, 66);

        FixturePanel source({2});
        build(source);
        SNPData copy;
        copy.CopyRestrictPops(source.data, c.mask);
        EXPECT_EQ(HaploLabels(copy), c.kept) << c.mask;
    }
}

// ---- loci ----------------------------------------------------------------------------

// Loci 0-4 on chromosome "1" and locus 5 on "2"; two individuals with switch codes set by hand,
// code 255 on the pair that crosses the chromosome boundary.
class SwitchCodeFixture {
public:
    // Five loci and then one give five adjacent pairs; the pair at index 4, between loci 4 and 5,
    // is the one that crosses from one chromosome to the next.
    FixturePanel p{{5, 1}};
    SwitchCodeFixture() {
        // After the label come the SRY flags of the first and the second haplotype. A has the flag
        // on its first haplotype and the test expects gender 1 for it; B has none. The two are
        // also in different populations, so swapped records would show.
        p.data.AddDiplo(Codes("012340"), Codes("321044"), std::vector<unsigned char>{245, 245, 7, 200, 255}, 1, "A", 1, 0);
        p.data.AddDiplo(Codes("000111"), Codes("222333"), std::vector<unsigned char>{1, 1, 254, 250, 255}, 0, "B", 0, 0);
        p.data.ComputeDerived();
    }
};

// Codes of a merged pair worked out by hand from entry c = 0.5·exp(-0.1·(255 - c)):
//   245 + 245: 2·0.5·e^-1 = e^-1 = 0.5·e^(ln 2 - 1) = 0.5·e^-0.307, nearest entry 0.5·e^-0.3 = code 252
//              (0.3704 against 0.3352 for code 251; the sum is 0.3679);
//   1 + 1:     2·0.5·e^-25.4 = e^-25.4 = 0.5·e^-24.707, nearest entry 0.5·e^-24.7 = code 8;
//   7 + 200:   entry 200 (0.00204) plus 8.5e-12, far below half the gap to code 201: code 200;
//   254 + 250: 0.452 + 0.303 > 0.5: code 255; anything with 255 (0.5) and more: 255.
TEST(RestrictLoci, SwitchCodesMergeOverDroppedLoci) {
    struct Case {
        std::vector<int> select;
        std::vector<int> codes_a, codes_b;
        std::string a0, a1;  // the alleles of A at the kept loci
    };
    // A kept pair takes the combined code of all the pairs it spans, and codes before the first or
    // after the last kept locus vanish. Selecting 0, 2, 4, 5 turns A's codes into 245+245 = 252,
    // 7+200 = 200 and 255. With n loci kept there are n - 1 codes, and none for one locus or no
    // locus.
    const std::vector<Case> cases = {
        {{1, 1, 1, 1, 1, 1}, {245, 245, 7, 200, 255}, {1, 1, 254, 250, 255}, "012340", "321044"},
        {{1, 0, 1, 1, 1, 1}, {252, 7, 200, 255}, {8, 254, 250, 255}, "02340", "31044"},
        {{1, 0, 1, 0, 1, 1}, {252, 200, 255}, {8, 255, 255}, "0240", "3144"},
        {{0, 1, 0, 0, 0, 1}, {255}, {255}, "10", "24"},
        {{1, 1, 0, 0, 0, 0}, {245}, {1}, "01", "32"},
        {{0, 0, 1, 1, 0, 0}, {7}, {254}, "23", "10"},
        {{0, 0, 1, 0, 0, 0}, {}, {}, "2", "1"},
        {{0, 0, 0, 0, 0, 0}, {}, {}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.select));
        SwitchCodeFixture f;
        // Bound beforehand to an unrelated, empty panel, to show that restricting the loci neither
        // needs the target's panel nor replaces it.
        SNPProfile other_panel;
        SNPData out(other_panel);
        out.CopyRestrictLoci(f.p.data, c.select);
        // The binding stays: the caller binds the panel restricted alike.
        EXPECT_EQ(out.profile, &other_panel);
        EXPECT_EQ(PopLabels(out), std::vector<std::string>({"P0", "P1"}));
        EXPECT_EQ(HaploLabels(out), std::vector<std::string>({"A_0", "A_1", "B_0", "B_1"}));
        EXPECT_EQ(Diplos(out), std::vector<DiploShape>({{"A", 0, 1}, {"B", 2, 3}}));
        EXPECT_EQ(HaploPops(out), std::vector<int>({1, 1, 0, 0}));
        EXPECT_EQ(out.haplos[0].sry, 1);
        EXPECT_EQ(out.diplos[0].gender, 1);
        EXPECT_EQ(Alleles(out, 0), c.a0);
        EXPECT_EQ(Alleles(out, 1), c.a1);
        EXPECT_EQ(Codes8(out.diplos[0].switches), c.codes_a);
        EXPECT_EQ(Codes8(out.diplos[1].switches), c.codes_b);
        ExpectDerivedCurrent(out);

        // The panel restricted with the same selection fits the data set.
        SNPProfile panel;
        // Data set and panel are restricted separately from the same selection and then joined by
        // SetProfile. Until that call the data set is still bound to the unrelated panel, so
        // validating it earlier would check it against the wrong loci.
        panel.CopyRestrictLoci(f.p.profile, c.select);
        out.SetProfile(panel);
        EXPECT_EQ(panel.seq_len, (int)c.a0.size());
        if (panel.seq_len > 0) ExpectValid(panel, out);
    }
}

// Nine loci: "1" holds 0-2; "X" holds 3-8 as PAR1 [3, 4), Y non-PAR [4, 6), X non-PAR [6, 8),
// PAR2 [8, 9); the sex-determining position 2500 lies between the Y-specific loci 4 (2000) and 5 (3000).
void SexPanel(SNPProfile& panel) {
    // Positions ascend within a region but may repeat across a boundary: 300 ends chromosome "1"
    // and starts PAR1, and 3000 ends the Y part and starts the X part. Code that looked up a locus
    // by position alone could pick the wrong one.
    const int pos[9] = {100, 200, 300, 300, 2000, 3000, 3000, 3500, 5000};
    panel.loci.resize(9);
    for (int i = 0; i < 9; i++) {
        SNPProfile::Locus& l = panel.loci[i];
        l.name = "rs" + std::to_string(i);
        // Starts at 1 so that no locus has the value a forgotten copy would most likely leave, 0.
        // The three genetic positions below use different factors, so that exchanging two of them
        // would show as well.
        l.extra_byte = (unsigned char)(i + 1);
        l.chrom = i < 3 ? 0 : 1;
        l.genomic_pos = pos[i];
        l.genetic_pos = 0.1 * i;
        l.gender_genetic_pos[0] = 0.2 * i;
        l.gender_genetic_pos[1] = 0.05 * i;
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
    panel.extra_int = 77;
    // Has to come last: the derived members, such as the index that belongs to the sex-determining
    // position, depend on the loci, chromosomes and ranges set above.
    panel.ComputeDerived();
}

struct PanelShape {
    std::vector<std::string> chroms;  // name:left-right
    std::vector<std::string> loci;    // name:chrom
    std::vector<int> ranges;          // par1, par2, x_nonpar, y_nonpar, mito; left before right
    // Both are indices, with -1 for none. The first is the first Y-specific locus at or beyond the
    // sex-determining position, so a panel that keeps just the one at 2000 gets -1. The second is
    // still 0 in the cases below where a chromosome is left but all regions are empty.
    int sry_pos, sex_chrom;
};

PanelShape Shape(const SNPProfile& p) {
    PanelShape s;
    for (const SNPProfile::Chrom& c : p.chroms)
        s.chroms.push_back(c.name + ":" + std::to_string(c.range.left()) + "-" + std::to_string(c.range.right()));
    for (const SNPProfile::Locus& l : p.loci) s.loci.push_back(l.name + ":" + std::to_string(l.chrom));
    // Expected range lists must follow this order, in which the X part comes before the Y part
    // although the Y loci come first in the panel.
    for (const TSegment<int>* r : {&p.par1_range, &p.par2_range, &p.x_nonpar_range, &p.y_nonpar_range, &p.mito_range}) {
        s.ranges.push_back(r->left());
        s.ranges.push_back(r->right());
    }
    s.sry_pos = p.sry_pos;
    s.sex_chrom = p.sex_chrom;
    return s;
}

void ExpectShape(const SNPProfile& p, const PanelShape& want) {
    PanelShape got = Shape(p);
    EXPECT_EQ(got.chroms, want.chroms);
    EXPECT_EQ(got.loci, want.loci);
    EXPECT_EQ(got.ranges, want.ranges);
    EXPECT_EQ(got.sry_pos, want.sry_pos);
    EXPECT_EQ(got.sex_chrom, want.sex_chrom);
    // The expected shape holds no counts; they follow from its lists, so a panel whose lists were
    // restricted without refreshing seq_len and num_chroms fails here.
    EXPECT_EQ(p.seq_len, (int)want.loci.size());
    EXPECT_EQ(p.num_chroms, (int)want.chroms.size());
}

// New index of locus i = kept loci before i; a range [l, r) becomes [new(l), new(r)).
TEST(RestrictLoci, PanelRenumbersChromosomesAndRegions) {
    struct Case {
        const char* name;
        std::function<void(SNPProfile&, const SNPProfile&)> restrict;
        PanelShape shape;
    };
    // Take "drop first", which keeps 3, 4 and 8: new(3) = 0, new(4) = 1, new(5) to new(8) = 2 and
    // new(9) = 3. PAR1 becomes [0, 1), PAR2 [2, 3), the X part [2, 2) and the Y part [1, 2). Its Y
    // locus lies at 2000, below 2500, so sry_pos is -1.
    const std::vector<Case> cases = {
        // Kept 0, 2, 3, 5, 6, 7: new = 0 1 1 2 3 3 4 5 6 | 6. PAR1 [3,4) -> [2,3), Y [4,6) -> [3,4),
        // X [6,8) -> [4,6), PAR2 [8,9) -> [6,6); the Y-specific locus left is old 5 (3000 >= 2500).
        {"loci", [](SNPProfile& out, const SNPProfile& in) { out.CopyRestrictLoci(in, {1, 0, 1, 1, 0, 1, 1, 1, 0}); },
         {{"1:0-2", "X:2-6"}, {"rs0:0", "rs2:0", "rs3:1", "rs5:1", "rs6:1", "rs7:1"}, {2, 3, 6, 6, 4, 6, 3, 4, 0, 0},
          3, 1}},
        // The sex chromosome alone: PAR1 [0,1), Y [1,3) with old 5 at new 2, X [3,5), PAR2 [5,6).
        {"chrom X", [](SNPProfile& out, const SNPProfile& in) { out.CopyRestrictChrom(in, 1); },
         {{"X:0-6"}, {"rs3:0", "rs4:0", "rs5:0", "rs6:0", "rs7:0", "rs8:0"}, {0, 1, 5, 6, 3, 5, 1, 3, 0, 0}, 2, 0}},
        // Regions outside the chromosome collapse at its end: every one becomes [3, 3).
        {"chrom 1", [](SNPProfile& out, const SNPProfile& in) { out.CopyRestrictChrom(in, 0); },
         {{"1:0-3"}, {"rs0:0", "rs1:0", "rs2:0"}, {3, 3, 3, 3, 3, 3, 3, 3, 0, 0}, -1, 0}},
        // Chromosome "1" keeps no locus: it goes, and "X" becomes chromosome 0.
        {"drop first", [](SNPProfile& out, const SNPProfile& in) { out.CopyRestrictLoci(in, {0, 0, 0, 1, 1, 0, 0, 0, 1}); },
         {{"X:0-3"}, {"rs3:0", "rs4:0", "rs8:0"}, {0, 1, 2, 3, 2, 2, 1, 2, 0, 0}, -1, 0}},
        {"nothing", [](SNPProfile& out, const SNPProfile& in) { out.CopyRestrictLoci(in, std::vector<int>(9, 0)); },
         {{}, {}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SNPProfile source;
        SexPanel(source);
        SNPProfile out;
        out.loci.resize(20);  // whatever the panel held before goes
        c.restrict(out, source);
        ExpectShape(out, c.shape);
        // This position and the extra integer belong to the panel as a whole, so they are carried
        // over unchanged, even when no locus on the sex chromosome, or none at all, is kept.
        EXPECT_EQ(out.sry_genomic_pos, 2500);
        EXPECT_EQ(out.extra_int, 77);
        // Every member of a kept locus travels with it.
        for (const SNPProfile::Locus& l : out.loci) {
            // The number after "rs" is the index in the source panel: "rs7" gives 7, whose extra
            // byte must be 8. Names are not renumbered, which makes this way back possible.
            int i = std::atoi(l.name.c_str() + 2);
            EXPECT_EQ(l.extra_byte, i + 1);
            EXPECT_EQ(l.genomic_pos, source.loci[i].genomic_pos);
            EXPECT_EQ(l.genetic_pos, source.loci[i].genetic_pos);
            EXPECT_EQ(l.gender_genetic_pos[0], source.loci[i].gender_genetic_pos[0]);
            EXPECT_EQ(l.gender_genetic_pos[1], source.loci[i].gender_genetic_pos[1]);
        }
        ASSERT_EQ(out.locus_genetic_pos.size(), out.loci.size());  // derived members rebuilt
        EXPECT_EQ(Shape(source).loci.size(), 9u);                    // the source is only read
        // Restricting a panel into itself gives the same panel.
        SNPProfile self;
        SexPanel(self);
        // Source and destination are one object here, so an implementation that cleared or resized
        // the destination before it had finished reading the source would lose loci or ranges.
        c.restrict(self, self);
        ExpectShape(self, c.shape);
        if (out.seq_len > 0) {
            // The smallest data set that can be validated against the panel: one population and
            // one individual, with allele lists sized by the restricted panel. A single number,
            // 0.01, stands in place of a list of switch codes.
            SNPData data(out);
            data.pops.resize(1);
            data.AddDiplo(std::vector<signed char>(out.seq_len, 1), std::vector<signed char>(out.seq_len, 2), 0.01, 0,
                          "i", 0, 1);
            data.ComputeDerived();
            ExpectValid(out, data);
        }
    }
}

TEST(RestrictLoci, ChromosomeWithoutKeptLocusDisappears) {
    FixturePanel p({2, 2, 2});
    SNPProfile out;
    // Chromosome "2" holds loci 2 and 3 and loses both. Chromosome "3" keeps its name but moves
    // from index 2 to 1, and its range goes from [4, 6) to [1, 3), so the loci must be given the
    // new index too.
    out.CopyRestrictLoci(p.profile, {1, 0, 0, 0, 1, 1});
    ExpectShape(out, {{"1:0-1", "3:1-3"}, {"rs0:0", "rs4:1", "rs5:1"}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, -1, 0});
}

TEST(RestrictLoci, DataSetChromosome) {
    FixturePanel p({5, 3});
    AddFounders(p);
    p.data.SetAllDiploSwitch(SNPData::switch_encode(0.01));
    const SNPData& source = p.data;
    // Bound to the whole panel at first. The chromosome is copied into the data set, then cut from
    // the panel, and SetProfile brings the two together; the eight-locus panel would not fit
    // three-locus haplotypes.
    SNPData out(p.profile);
    out.CopyRestrictChrom(source, 1);
    SNPProfile panel;
    panel.CopyRestrictChrom(p.profile, 1);
    out.SetProfile(panel);
    ASSERT_EQ(out.num_haplos, 6);
    // Founders 0: 01230123 ... 5: 00112233 over chromosome "2" = loci 5, 6, 7.
    const char* tails[6] = {"123", "222", "000", "202", "210", "233"};
    for (int k = 0; k < 6; k++) EXPECT_EQ(Alleles(out, k), tails[k]) << k;
    // Adjacent kept loci keep their codes: pairs 5 and 6 of the source.
    for (int d = 0; d < 3; d++)
        EXPECT_EQ(Codes8(out.diplos[d].switches),
                  std::vector<int>({source.diplos[d].switches[5], source.diplos[d].switches[6]}));
    ExpectValid(panel, out);
}

// ---- population mapping -------------------------------------------------------------

TEST(MapPops, RenumbersAndMergesPopulations) {
    struct Case {
        std::vector<std::string> labels;
        std::vector<int> map;
        std::vector<std::string> new_labels;
    };
    // The map holds the new index of each old population, and the largest one fixes the new
    // number. {1, 0, 1} sends a and c to 1 and b to 0, giving "b" and "{ a c }", with merged
    // labels in old order. Indices that nothing maps to get an empty label, as with {2}, and an
    // empty map still leaves one population.
    const std::vector<Case> cases = {
        {{"a", "b", "c"}, {0, 0, 1}, {"{ a b }", "c"}},
        {{"a", "b", "c"}, {1, 0, 1}, {"b", "{ a c }"}},
        {{"a", "b", "c"}, {0, 0, 0}, {"{ a b c }"}},
        {{"a", "b"}, {1, 0}, {"b", "a"}},
        {{"a"}, {2}, {"", "", "a"}},
        {{}, {}, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.map));
        FixturePanel p({2});
        // The fixture brings populations of its own, which would make the map of a case the wrong
        // size.
        p.data.pops.clear();
        for (const std::string& l : c.labels) {
            p.data.pops.push_back(SNPData::Pop());
            p.data.pops.back().label = l;
        }
        // Per population an individual, then one unpaired haplotype.
        for (int q = 0; q < (int)c.labels.size(); q++) p.data.AddDiplo(Codes("01"), Codes("23"), std::vector<unsigned char>{0}, q, c.labels[q], 0, 0);
        for (int q = 0; q < (int)c.labels.size(); q++) p.data.AddHaplo(Codes("44"), q, "u" + c.labels[q], 0);
        p.data.ComputeDerived();
        p.data.MapPops(c.map);
        EXPECT_EQ(PopLabels(p.data), c.new_labels);
        const int n = (int)c.labels.size();
        // The individuals were added first, so individual q owns haplotypes 2q and 2q + 1, and the
        // unpaired ones start at 2n. With three populations, q = 1 stands for haplotypes 2, 3 and
        // 7.
        for (int q = 0; q < n; q++) {
            EXPECT_EQ(p.data.haplos[2 * q].pop, c.map[q]);
            EXPECT_EQ(p.data.haplos[2 * q + 1].pop, c.map[q]);
            EXPECT_EQ(p.data.haplos[2 * n + q].pop, c.map[q]);
            EXPECT_EQ(p.data.diplos[q].pop, c.map[q]);
        }
        ExpectDerivedCurrent(p.data);
    }
}

TEST(MapPops, MapsHaplotypesAddedSinceTheLastCount) {
    FixturePanel p({2});
    p.data.AddHaplo(Codes("01"), 0, "counted", 0);
    p.data.ComputeDerived();
    p.data.AddHaplo(Codes("01"), 1, "new", 0);  // num_haplos still says 1
    // The map swaps the two populations. A loop that ran to the outdated num_haplos would move
    // "counted" from 0 to 1 and leave "new" at 1, giving {1, 1} instead of {1, 0}.
    p.data.MapPops({1, 0});
    EXPECT_EQ(HaploPops(p.data), std::vector<int>({1, 0}));
    ExpectDerivedCurrent(p.data);
}

// ---- joins -------------------------------------------------------------------------------

// Populations as labelled; individual "x" in the last population, then an unpaired haplotype "u"
// in population 0, alleles given.
void JoinSide(FixturePanel& p, const std::vector<std::string>& labels, const std::string& tag, const std::string& alleles) {
    // Replaces the fixture's populations by the labels of the case. At least one label is needed,
    // because the individual goes into the last population and the unpaired haplotype into
    // population 0.
    p.data.pops.clear();
    for (const std::string& l : labels) {
        p.data.pops.push_back(SNPData::Pop());
        p.data.pops.back().label = l;
    }
    // Four loci on two chromosomes give three pairs; the middle one crosses the boundary and
    // carries 255. The SRY flag is on the second haplotype, so the test can see whether flags move
    // with their haplotype.
    p.data.AddDiplo(Codes(alleles), Codes(alleles), std::vector<unsigned char>{9, 255, 3}, (int)labels.size() - 1,
                    tag, 0, 1);
    p.data.AddHaplo(Codes(alleles), 0, "u" + tag, 0);
    p.data.ComputeDerived();
}

TEST(Join, PopulationsMatchedNeverByIndexOrByLabel) {
    struct Case {
        const char* name;
        std::vector<std::string> other_pops;
        std::function<void(SNPData&, const SNPData&)> join;
        std::vector<std::string> pops;  // this data set's populations after the join
        std::vector<int> haplo_pops;    // x_0, x_1, ux, y_0, y_1, uy
    };
    // Matching by index keeps this side's labels and appends just the surplus: c, d, e against a,
    // b adds e. Matching by label looks each one up: for b, x the first becomes 1 and the second
    // is appended as 2, so y, in the last population, gets 2 and uy, in the first, gets 1.
    const std::vector<Case> cases = {
        {"concat", {"c", "d"}, [](SNPData& d, const SNPData& o) { d.Concat(o); }, {"a", "b", "c", "d"},
         {1, 1, 0, 3, 3, 2}},
        {"by index, more", {"c", "d", "e"}, [](SNPData& d, const SNPData& o) { d.MergePopIndex(o); },
         {"a", "b", "e"}, {1, 1, 0, 2, 2, 0}},
        {"by index, fewer", {"c"}, [](SNPData& d, const SNPData& o) { d.MergePopIndex(o); }, {"a", "b"},
         {1, 1, 0, 0, 0, 0}},
        {"by label", {"b", "x"}, [](SNPData& d, const SNPData& o) { d.MergePopLabel(o); }, {"a", "b", "x"},
         {1, 1, 0, 2, 2, 1}},
        // Two populations of the other side with one label share one match.
        {"by label, shared", {"x", "b", "x"}, [](SNPData& d, const SNPData& o) { d.MergePopLabel(o); },
         {"a", "b", "x"}, {1, 1, 0, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixturePanel mine({2, 2});
        JoinSide(mine, {"a", "b"}, "x", "0123");
        // The other panel differs only in per-locus contents: compatible.
        FixturePanel other({2, 2}, {0.0, 0.5, 1.0, 1.5});
        JoinSide(other, c.other_pops, "y", "3210");
        c.join(mine.data, other.data);
        EXPECT_EQ(PopLabels(mine.data), c.pops);
        EXPECT_EQ(HaploLabels(mine.data), std::vector<std::string>({"x_0", "x_1", "ux", "y_0", "y_1", "uy"}));
        EXPECT_EQ(HaploPops(mine.data), c.haplo_pops);
        // The other side's haplotype indices are shifted by the three haplotypes already present,
        // so y moves from (0, 1) to (3, 4). Without the shift it would point at the alleles of x.
        EXPECT_EQ(Diplos(mine.data), std::vector<DiploShape>({{"x", 0, 1}, {"y", 3, 4}}));
        EXPECT_EQ(Alleles(mine.data, 4), "3210");
        EXPECT_EQ(mine.data.haplos[4].sry, 1);
        EXPECT_EQ(Codes8(mine.data.diplos[1].switches), std::vector<int>({9, 255, 3}));
        EXPECT_EQ(HaploLabels(other.data), std::vector<std::string>({"y_0", "y_1", "uy"}));  // only read
        ExpectDerivedCurrent(mine.data);
        ExpectValid(mine.profile, mine.data);
    }
}

TEST(Join, WithItselfAppendsOneCopy) {
    struct Case {
        const char* name;
        std::function<void(SNPData&)> join;
        std::vector<std::string> pops;
        std::vector<int> haplo_pops;
    };
    // The data set is read while it grows. A loop bounded by the current size of the argument's
    // list would never end, and references into that list can dangle once it reallocates. Concat
    // doubles the populations even though the labels are equal; the merges match each population
    // with itself and add none.
    const std::vector<Case> cases = {
        {"concat", [](SNPData& d) { d.Concat(d); }, {"a", "b", "a", "b"}, {1, 1, 0, 3, 3, 2}},
        {"by index", [](SNPData& d) { d.MergePopIndex(d); }, {"a", "b"}, {1, 1, 0, 1, 1, 0}},
        {"by label", [](SNPData& d) { d.MergePopLabel(d); }, {"a", "b"}, {1, 1, 0, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixturePanel mine({2, 2});
        JoinSide(mine, {"a", "b"}, "x", "0123");
        c.join(mine.data);
        EXPECT_EQ(PopLabels(mine.data), c.pops);
        EXPECT_EQ(HaploLabels(mine.data), std::vector<std::string>({"x_0", "x_1", "ux", "x_0", "x_1", "ux"}));
        EXPECT_EQ(HaploPops(mine.data), c.haplo_pops);
        EXPECT_EQ(Diplos(mine.data), std::vector<DiploShape>({{"x", 0, 1}, {"x", 3, 4}}));
        for (int k = 0; k < 6; k++) EXPECT_EQ(Alleles(mine.data, k), "0123");
        ExpectValid(mine.profile, mine.data);
    }
}

// ---- the chain of the phase-error and counting programs ------------------------------------

// A pair restored over the whole panel, restricted to selected loci with RestrictDiplo and restored
// again against the data set restricted to the same loci, carries the alleles of the whole panel
// at those loci.
TEST(RestrictLoci, RestrictedPairOnRestrictedDataSetGivesTheSameAlleles) {
    FixturePanel p({5, 3});
    AddFounders(p);
    // Drops loci 1, 4 and 6, so both chromosomes lose loci, and kept positions 0, 2, 3, 5, 7
    // become 0 to 4.
    const std::vector<int> select = {1, 0, 1, 1, 0, 1, 0, 1};
    SNPProfile small_panel;
    small_panel.CopyRestrictLoci(p.profile, select);
    SNPData small(small_panel);
    // Taken before the pair is restored into p.data, so this set holds just the six founders. The
    // restored pair then lands at haplotypes 6 and 7 in both data sets.
    small.CopyRestrictLoci(p.data, select);
    small.SetProfile(small_panel);

    // Mosaics over the founders 4: 32103210, 1: 11112222, 3: 02020202, 5: 00112233.
    Simulate::Diplo a;
    // Each segment names a half-open range of loci and the haplotype in the data set to copy from.
    // The segments of a haplotype cover loci 0 to 7 without a gap; the first breaks inside
    // chromosome "1", the second exactly at the chromosome boundary.
    a.haplos[0].sources = {SourceSegment(TSegment<int>(0, 3), 4), SourceSegment(TSegment<int>(3, 8), 1)};
    a.haplos[1].sources = {SourceSegment(TSegment<int>(0, 5), 3), SourceSegment(TSegment<int>(5, 8), 5)};
    a.pop = 1;
    std::string dir = TestDir("restrict_chain");
    {
        // The stream lives in a block of its own so that it is closed, and its contents written
        // out, before the file is opened for reading below. The later blocks do the same.
        std::ofstream out((dir + "/full").c_str(), std::ios::binary);
        storeIndividual(a, 0.01, "A", out);
    }
    Simulate::Diplo full;
    {
        std::ifstream in((dir + "/full").c_str(), std::ios::binary);
        // Besides filling in the segments of the pair, this appends the individual and its two
        // haplotypes to the data set, with alleles copied from the founders. The data set must
        // still hold the founders at the indices that were stored.
        restoreIndividual(p.data, full, in);
    }
    // By hand: 321 + 12222 and 02020 + 233.
    ASSERT_EQ(Alleles(p.data, 6), "32112222");
    ASSERT_EQ(Alleles(p.data, 7), "02020233");

    std::vector<int> kept;
    // Rewrites the pair in place for the selected loci and returns their old indices. From here on
    // its segments count restricted loci, so it fits the small data set and no longer the whole
    // one.
    full.RestrictDiplo(select, kept);
    EXPECT_EQ(kept, std::vector<int>({0, 2, 3, 5, 7}));
    {
        std::ofstream out((dir + "/pruned").c_str(), std::ios::binary);
        storeIndividual(full, 0.01, "A", out);
    }
    Simulate::Diplo pruned;
    int d;
    {
        std::ifstream in((dir + "/pruned").c_str(), std::ios::binary);
        d = restoreIndividual(small, pruned, in);
    }
    // Individuals 0 to 2 are the founders, so the restored one is the fourth. The returned index
    // is used below to find its haplotypes.
    EXPECT_EQ(d, 3);
    for (int slot = 0; slot < 2; slot++) {
        // Two routes must meet: the alleles restored over the whole panel and then picked at the
        // kept loci, and those restored directly over the restricted panel.
        std::string whole = Alleles(p.data, 6 + slot), restricted;
        for (int i : kept) restricted += whole[(size_t)i];
        EXPECT_EQ(Alleles(small, small.diplos[d].haplos[slot]), restricted) << slot;
    }
    // The break at locus 3 becomes 2, since loci 0 and 2 are kept before it: founder 4 gives 3 and
    // 1, founder 1 gives 1, 2, 2. In the second haplotype the break at 5 becomes 3: 0, 0, 2 from
    // founder 3, then 2, 3 from founder 5.
    EXPECT_EQ(Alleles(small, 6), "31122");
    EXPECT_EQ(Alleles(small, 7), "00223");
    ExpectValid(small_panel, small);
}

// ---- refused requests, each run in a child of the test ---------------------------------

TEST(SubsetsAndJoins, RefusedRequestsEndWithTheirCheck) {
    // The condition is the source text of the check as it is reported, so renaming a variable or
    // rewording a check in the library also means changing it here. Checks that compare values add
    // a message with the numbers, which pins down which value was refused.
    struct Case {
        const char* name;
        std::function<void(SNPProfile&, SNPData&)> request;
        const char* condition;
        const char* message;  // nullptr: a check without message
    };
    // The base data set: 9 loci on 2 chromosomes, populations A and B, 5 haplotypes and 2 individuals.
    const std::vector<Case> cases = {
        {"restrict_haplos_size",
         [](SNPProfile&, SNPData& d) {
             d.RestrictHaplos({1, 1, 1, 1});
         },
         "select.size() == num_haplos", nullptr},
        {"restrict_pops_size",
         [](SNPProfile&, SNPData& d) {
             d.RestrictPops(std::vector<int>{1, 1, 1});
         },
         "select.size() == num_pops", nullptr},
        {"restrict_pop_negative", [](SNPProfile&, SNPData& d) { d.RestrictPop(-1); }, "(pop >= 0) && (pop < num_pops)",
         nullptr},
        {"restrict_pop_beyond", [](SNPProfile&, SNPData& d) { d.RestrictPop(2); }, "(pop >= 0) && (pop < num_pops)",
         nullptr},
        {"restrict_diplos_size", [](SNPProfile&, SNPData& d) { d.RestrictDiplos({1}); }, "select.size() == num_diplos",
         nullptr},
        {"copy_haplos_size",
         [](SNPProfile&, SNPData& d) {
             SNPData out;
             // The copying forms compare the selection with the lists of the source, not with its
             // counts or with the target, which is empty here. Six entries against five haplotypes
             // must be refused.
             out.CopyRestrictHaplos(d, {1, 1, 1, 1, 1, 1});
         },
         "select.size() == init.haplos.size()", nullptr},
        {"copy_pops_size",
         [](SNPProfile&, SNPData& d) {
             SNPData out;
             out.CopyRestrictPops(d, std::vector<int>{1});
         },
         "select.size() == init.pops.size()", nullptr},
        {"copy_pop_beyond",
         [](SNPProfile&, SNPData& d) {
             SNPData out;
             out.CopyRestrictPop(d, 2);
         },
         "(pop >= 0) && (pop < init.pops.size())", nullptr},
        {"copy_diplos_size",
         [](SNPProfile&, SNPData& d) {
             SNPData out;
             out.CopyRestrictDiplos(d, {1, 1, 1});
         },
         "select.size() == init.diplos.size()", nullptr},
        {"copy_loci_size",
         [](SNPProfile&, SNPData& d) {
             SNPData out;
             out.CopyRestrictLoci(d, std::vector<int>(8, 1));
         },
         "(select.size()) == (init.profile->loci.size())", "8 != 9"},
        {"copy_chrom_beyond",
         [](SNPProfile&, SNPData& d) {
             SNPData out;
             out.CopyRestrictChrom(d, 2);
         },
         "((chrom) >= (0)) && ((chrom) < (init.profile->chroms.size()))", "2 !in [0, 2)"},
        {"profile_loci_size",
         [](SNPProfile& p, SNPData&) {
             SNPProfile out;
             out.CopyRestrictLoci(p, std::vector<int>(10, 1));
         },
         "(select.size()) == (init.loci.size())", "10 != 9"},
        {"profile_locus_chrom_dropped",
         [](SNPProfile& p, SNPData&) {
             // Locus 2 sits in the range of chromosome 0 but names chromosome 1, which keeps no locus.
             p.loci[2].chrom = 1;
             SNPProfile out;
             // Just locus 2 is kept, so chromosome 0 survives and chromosome 1, whose range keeps
             // nothing, has no new index. Translating the locus's chromosome therefore gives -1,
             // and that value is reported against the single chromosome left.
             out.CopyRestrictLoci(p, {0, 0, 1, 0, 0, 0, 0, 0, 0});
         },
         "((loci[i].chrom) >= (0)) && ((loci[i].chrom) < (chroms.size()))", "-1 !in [0, 1)"},
        {"profile_chrom_negative",
         [](SNPProfile& p, SNPData&) {
             SNPProfile out;
             out.CopyRestrictChrom(p, -1);
         },
         "((chrom) >= (0)) && ((chrom) < (init.chroms.size()))", "-1 !in [0, 2)"},
        {"map_size", [](SNPProfile&, SNPData& d) { d.MapPops({0}); }, "pop_map.size() == num_pops", nullptr},
        {"map_negative",
         [](SNPProfile&, SNPData& d) {
             d.MapPops({0, -1});
         },
         "pop_map[pop] >= 0", nullptr},
        {"concat_incompatible",
         [](SNPProfile& p, SNPData& d) {
             SNPProfile q;
             q.Copy(p);
             q.chroms[1].name = "Y";
             SNPData other(q);
             // The other data set is empty, so there is nothing wrong in its haplotypes; one
             // differing chromosome name in an otherwise copied panel is enough to refuse the
             // join. The next case shows the same for a region.
             d.Concat(other);
         },
         "Compatible(other)", nullptr},
        {"merge_index_incompatible",
         [](SNPProfile& p, SNPData& d) {
             SNPProfile q;
             q.Copy(p);
             q.par2_range = TSegment<int>(9, 9);
             SNPData other(q);
             d.MergePopIndex(other);
         },
         "Compatible(other)", nullptr},
        {"merge_label_incompatible",
         [](SNPProfile&, SNPData& d) {
             SNPProfile q;
             SNPData other(q);
             d.MergePopLabel(other);
         },
         "Compatible(other)", nullptr},
        // Sources that would be read out of bounds are refused with the value at fault.
        {"profile_range_outside",
         [](SNPProfile& p, SNPData&) {
             p.mito_range = TSegment<int>(9, 11);
             SNPProfile out;
             out.CopyRestrictLoci(p, std::vector<int>(9, 1));
         },
         "(range.left() >= 0) && (range.left() <= range.right()) && (range.right() <= n)",
         "mito_range [9, 11) !in [0, 9]"},
        {"restrict_pops_haplo_outside",
         [](SNPProfile&, SNPData& d) {
             // Population 2 is the first index beyond the two that exist. No derived values are
             // recomputed after the change, so the restriction itself has to notice it before
             // using it as an index into the selection.
             d.haplos[4].pop = 2;
             d.RestrictPops(std::vector<int>{1, 1});
         },
         "(pop >= 0) && (pop < p)", "haplotype 4: population 2 !in [0, 2)"},
        {"map_haplo_outside",
         [](SNPProfile&, SNPData& d) {
             d.haplos[4].pop = 5;
             d.MapPops({0, 1});
         },
         "(pop >= 0) && (pop < num_pops)", "haplotype 4: population 5 !in [0, 2)"},
        {"merge_label_haplo_outside",
         [](SNPProfile&, SNPData& d) {
             SNPData other(d, true);
             // The bad value sits in the data set being joined, so it is checked against that
             // side's number of populations, which is the size of the table that translates its
             // indices.
             other.haplos[4].pop = -1;
             d.MergePopLabel(other);
         },
         "(pop >= 0) && (pop < other_p)", "haplotype 4: population -1 !in [0, 2)"},
        {"restrict_loci_short_haplo",
         [](SNPProfile&, SNPData& d) {
             d.haplos[4].data.resize(8);
             SNPData out;
             out.CopyRestrictLoci(d, std::vector<int>(9, 1));
         },
         "src.data.size() >= select.size()", "haplotype 4: 8 allele codes < 9 loci"},
        {"restrict_loci_short_switches",
         [](SNPProfile&, SNPData& d) {
             // Nine loci have eight adjacent pairs. Seven codes plus one is 8, below the nine
             // entries of the selection, so the check fails; the comparison allows longer lists.
             d.diplos[1].switches.resize(7);
             SNPData out;
             out.CopyRestrictLoci(d, std::vector<int>(9, 1));
         },
         "src.switches.size() + 1 >= select.size()", "diplotype 1: 7 switch codes < 8 pairs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Panel and data set are built inside the child for each case, so a request may damage
        // them freely without affecting the cases that follow.
        RunResult r = RunInChild([&] {
            SNPProfile panel;
            SexChromosomePanel(panel);
            SNPData data;
            SexChromosomeData(panel, data);
            c.request(panel, data);
            std::cout << "done" << std::endl;
        });
        EXPECT_EQ(r.out, "");  // nothing reported as done
        // A case without a message must pass an empty optional, because constructing a std::string
        // from a null pointer is undefined.
        ExpectReport(r, c.condition, "SNPData.cpp", c.message ? std::optional<std::string>(c.message) : std::nullopt);
    }
}

}  // namespace
