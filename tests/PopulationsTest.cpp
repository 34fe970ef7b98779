/*
 * Checks how populations of simulated haplotypes and individuals are filled from a founder panel,
 * bred, turned into allele data, and written to and read from binary streams and files. Most tests
 * bind a population to the six founder haplotypes first, because selecting, deriving and reading
 * work against the bound data set. They then compare the resulting founder segments with values
 * worked out by hand. Tests of random steps reseed rand() and replay the same draws themselves, so
 * they pin the order and number of draws as well as the result. Failing calls run through InChild,
 * and the reported condition, source file and, where given, message are compared with the expected
 * text.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>

#include "MosaicTestUtil.h"
#include "PanelFixture.h"
#include "Simulate.h"

using namespace mosaic_test;

namespace {

// The founders (PanelFixture.h): 8 loci on chromosomes of 5 and 3 loci,
//   haplotype 0: 01230123   1: 11112222   (individual 0, population 0, female)
//             2: 33330000   3: 02020202   (individual 1, population 1, male: SRY on 3)
//             4: 32103210   5: 00112233   (individual 2, population 0, female)
class Founders {
public:
    // The populations under test keep a pointer to p.data, so a Founders object must be declared
    // before them and outlive them.
    FixturePanel p{{5, 3}};
    Founders() { AddFounders(p); }
};

// Reduces each member to the id of its one founder segment, which must span the whole half-open
// range [0, len). A member with any other number of segments fails the expectation and is left
// out, so the returned list is too short and the caller's comparison shows it as well.
std::vector<int> SingleIds(const Simulate::HaploPop& pop, int len) {
    std::vector<int> ids;
    for (const Simulate::Haplo& h : pop.haplos) {
        EXPECT_EQ(h.sources.size(), 1u);
        // EXPECT_EQ does not leave the function, so this guard keeps sources[0] from being read on
        // an empty list.
        if (h.sources.size() != 1) continue;
        EXPECT_EQ(h.sources[0].first, TSegment<int>(0, len));
        ids.push_back(h.sources[0].second);
    }
    return ids;
}

std::vector<int> Indices(const Simulate::DiploPop& pop) {
    std::vector<int> idx;
    for (const Simulate::Diplo& d : pop.diplos) idx.push_back(d.index);
    return idx;
}

// Maps codes 0 to 9 to digits so that a mismatch prints readably: {0, 1, 2, 3} becomes "0123". A
// code of -1 would show as '/'.
std::string Alleles(const std::vector<signed char>& codes) {
    std::string s;
    for (signed char c : codes) s += (char)('0' + c);
    return s;
}

// Compares every property the tests rely on, including pop and index, so an individual with the
// right segments but the wrong origin is not taken as equal.
bool SameIndividual(const Simulate::Diplo& a, const Simulate::Diplo& b) {
    return a.haplos[0].sources == b.haplos[0].sources && a.haplos[1].sources == b.haplos[1].sources &&
           a.haplo_sry[0] == b.haplo_sry[0] && a.haplo_sry[1] == b.haplo_sry[1] && a.gender == b.gender &&
           a.pop == b.pop && a.index == b.index;
}

// One segment as stored: left end, right end (exclusive) and founder id, 12 bytes in all.
std::string SegBytes(int l, int r, int id) { return LE32(l) + LE32(r) + LE32(id); }

}  // namespace

TEST(HaploPop, SelectionForms) {
    Founders f;
    // Flags count as set when nonzero, not only when 1, so {0, 1, 0, 0, 0, 7} selects haplotypes 1
    // and 5. In a mask, bit p stands for population p and bits past the last population are
    // ignored: bits 63, 5 and 1 together select just population 1, which is haplotypes 2 and 3.
    // The ids come out in panel order.
    struct Case {
        const char* name;
        std::function<void(Simulate::HaploPop&)> select;
        std::vector<int> ids;
    } cases[] = {
        {"SetAll", [](Simulate::HaploPop& q) { q.SetAll(); }, {0, 1, 2, 3, 4, 5}},
        {"Set", [](Simulate::HaploPop& q) { q.Set({0, 1, 0, 0, 0, 7}); }, {1, 5}},
        {"Set none", [](Simulate::HaploPop& q) { q.Set({0, 0, 0, 0, 0, 0}); }, {}},
        {"SetPop 0", [](Simulate::HaploPop& q) { q.SetPop(0); }, {0, 1, 4, 5}},
        {"SetPop 1", [](Simulate::HaploPop& q) { q.SetPop(1); }, {2, 3}},
        {"SetPops flags", [](Simulate::HaploPop& q) { q.SetPops(std::vector<int>{0, 1}); }, {2, 3}},
        {"SetPops mask 0", [](Simulate::HaploPop& q) { q.SetPops(0ULL); }, {}},
        {"SetPops all bits", [](Simulate::HaploPop& q) { q.SetPops(~0ULL); }, {0, 1, 2, 3, 4, 5}},
        {"SetPops high bits", [](Simulate::HaploPop& q) { q.SetPops((1ULL << 63) | (1ULL << 5) | 2ULL); }, {2, 3}},
    };
    for (const Case& c : cases) {
        Simulate::HaploPop pop;
        pop.SetSNPData(f.p.data);
        // Id 99 is not a founder, so a form that appended instead of replacing would show up in
        // the id list.
        pop.haplos.push_back(Mosaic({Seg(0, 8, 99)}));  // replaced by every form
        c.select(pop);
        EXPECT_EQ(pop.data, &f.p.data) << c.name;
        EXPECT_EQ(SingleIds(pop, 8), c.ids) << c.name;
    }
    Simulate::HaploPop pop;
    pop.SetSNPData(f.p.data);
    pop.SetAll();
    // Binding again empties the population even when the data set is the same, so SetSNPData has
    // to come before the selection.
    pop.SetSNPData(f.p.data);
    EXPECT_TRUE(pop.haplos.empty());
}

TEST(DiploPop, SelectionKeepsGenderPopulationAndIndex) {
    Founders f;
    // Here the flags of Set count individuals, three of them, where those of HaploPop count six
    // haplotypes. The mask 3 has the bits of both populations set and so selects everyone.
    struct Case {
        const char* name;
        std::function<void(Simulate::DiploPop&)> select;
        std::vector<int> indices;
    } cases[] = {
        {"SetAll", [](Simulate::DiploPop& q) { q.SetAll(); }, {0, 1, 2}},
        {"Set", [](Simulate::DiploPop& q) { q.Set({1, 0, 1}); }, {0, 2}},
        {"SetPop", [](Simulate::DiploPop& q) { q.SetPop(1); }, {1}},
        {"SetPops flags", [](Simulate::DiploPop& q) { q.SetPops(std::vector<int>{1, 0}); }, {0, 2}},
        {"SetPops mask", [](Simulate::DiploPop& q) { q.SetPops(3ULL); }, {0, 1, 2}},
        {"SetPops mask 0", [](Simulate::DiploPop& q) { q.SetPops(0ULL); }, {}},
    };
    for (const Case& c : cases) {
        Simulate::DiploPop pop;
        pop.SetSNPData(f.p.data);
        c.select(pop);
        EXPECT_EQ(Indices(pop), c.indices) << c.name;
    }
    Simulate::DiploPop pop;
    pop.SetSNPData(f.p.data);
    pop.SetAll();
    ASSERT_EQ(pop.diplos.size(), 3u);
    // Individual 1 is the only male, and his SRY sits on his second haplotype, so the gender and
    // sry1 lists agree.
    const int pops[3] = {0, 1, 0}, genders[3] = {0, 1, 0}, sry1[3] = {0, 1, 0};
    for (int d = 0; d < 3; ++d) {
        const Simulate::Diplo& m = pop.diplos[(size_t)d];
        // Individual d owns haplotypes 2d and 2d + 1, so individual 2 is made of founders 4 and 5.
        EXPECT_EQ(m.haplos[0].sources, (std::vector<SourceSegment>{Seg(0, 8, 2 * d)}));
        EXPECT_EQ(m.haplos[1].sources, (std::vector<SourceSegment>{Seg(0, 8, 2 * d + 1)}));
        EXPECT_EQ(m.pop, pops[d]);
        EXPECT_EQ(m.gender, genders[d]);
        EXPECT_EQ(m.haplo_sry[0], 0);
        EXPECT_EQ(m.haplo_sry[1], sry1[d]);
    }
}

TEST(Sampling, OneDrawFromTheCandidatesInOrder) {
    Founders f;
    const SNPData& data = f.p.data;
    // Each case lists the haplotypes that may be drawn. The flags and masks follow the same rules
    // as in the selections, so mask 2 means population 1 and a flag of 3 counts as set.
    struct HaploCase {
        const char* name;
        std::function<void(Simulate::Haplo&)> sample;
        std::vector<int> candidates;  // ascending: the draw r picks candidates[r mod count]
    } haploCases[] = {
        {"Sample", [&](Simulate::Haplo& h) { h.Sample(data); }, {0, 1, 2, 3, 4, 5}},
        {"Sample flags", [&](Simulate::Haplo& h) { h.Sample(data, {1, 0, 1, 0, 0, 1}); }, {0, 2, 5}},
        {"Sample one flag", [&](Simulate::Haplo& h) { h.Sample(data, {0, 0, 0, 0, 3, 0}); }, {4}},
        {"SamplePops flags", [&](Simulate::Haplo& h) { h.SamplePops(data, std::vector<int>{1, 0}); }, {0, 1, 4, 5}},
        {"SamplePops mask", [&](Simulate::Haplo& h) { h.SamplePops(data, 2ULL); }, {2, 3}},
        {"SamplePop", [&](Simulate::Haplo& h) { h.SamplePop(data, 0); }, {0, 1, 4, 5}},
    };
    struct DiploCase {
        const char* name;
        std::function<void(Simulate::Diplo&)> sample;
        std::vector<int> candidates;
    } diploCases[] = {
        {"Sample", [&](Simulate::Diplo& d) { d.Sample(data); }, {0, 1, 2}},
        {"Sample flags", [&](Simulate::Diplo& d) { d.Sample(data, {0, 1, 1}); }, {1, 2}},
        {"SamplePops flags", [&](Simulate::Diplo& d) { d.SamplePops(data, std::vector<int>{0, 1}); }, {1}},
        {"SamplePops mask", [&](Simulate::Diplo& d) { d.SamplePops(data, 1ULL); }, {0, 2}},
        {"SamplePop", [&](Simulate::Diplo& d) { d.SamplePop(data, 0); }, {0, 2}},
    };
    for (unsigned seed : {1u, 7u, 99u, 12345u}) {
        srand(seed);
        // Records the first two values of the seeded stream. Each case below restarts that stream,
        // so r1 is the value it must use and r2 the one it must leave for the next call.
        int r1 = rand(), r2 = rand();
        for (const HaploCase& c : haploCases) {
            srand(seed);
            // Starts from a two-segment mosaic, so segments left over from before the sampling
            // would be noticed.
            Simulate::Haplo h = Mosaic({Seg(0, 3, 1), Seg(3, 8, 2)});
            c.sample(h);
            // With candidates {0, 2, 5} and r1 = 10, 10 mod 3 is 1 and haplotype 2 is expected.
            int j = c.candidates[(size_t)r1 % c.candidates.size()];
            EXPECT_EQ(h.sources, (std::vector<SourceSegment>{Seg(0, 8, j)})) << c.name;
            // Getting r2 here proves that exactly one value was consumed. That also holds for a
            // single candidate, where the outcome is fixed but the draw must still happen, or
            // every later random step would shift.
            EXPECT_EQ(rand(), r2) << c.name << ": more than one draw";
        }
        for (const DiploCase& c : diploCases) {
            srand(seed);
            Simulate::Diplo d;
            c.sample(d);
            int j = c.candidates[(size_t)r1 % c.candidates.size()];
            // An individual built directly from founder j serves as the reference, so the SRY
            // flags, gender, pop and index must be filled in along with the segments.
            EXPECT_TRUE(SameIndividual(d, Simulate::Diplo(data, j))) << c.name;
            EXPECT_EQ(rand(), r2) << c.name << ": more than one draw";
        }
    }
}

TEST(HaploPop, DeriveDrawsTwoMembersThenTheMeiosis) {
    Founders f;
    Simulate::HaploPop pop;
    pop.SetSNPData(f.p.data);
    pop.SetAll();
    for (unsigned seed : {3u, 4u, 5u, 6u}) {
        srand(seed);
        // The declarators are evaluated in order, so a takes the first draw and b the second. The
        // draws are independent and may name the same member.
        size_t a = (size_t)rand() % 6, b = (size_t)rand() % 6;
        Simulate::Haplo expected;
        // The meiosis goes on reading the random stream right after the two draws. Reseeding below
        // and calling Derive must therefore repeat the whole sequence, including which member is
        // passed first.
        Simulate::RecombineHaplos(f.p.profile, pop.haplos[a], pop.haplos[b], expected);
        srand(seed);
        Simulate::Haplo child;
        pop.Derive(child);
        EXPECT_EQ(child.sources, expected.sources);
        // Only the two drawn members' founders appear.
        for (const SourceSegment& s : child.sources) EXPECT_TRUE(s.second == (int)a || s.second == (int)b);
    }
}

TEST(DiploPop, DeriveDrawsAMotherThenAFather) {
    Founders f;
    Simulate::DiploPop pop;
    pop.SetSNPData(f.p.data);
    pop.SetAll();  // individuals 0 and 2 female, 1 male
    for (unsigned seed : {3u, 4u, 5u, 6u, 7u}) {
        srand(seed);
        // Parents are drawn from all three members and redrawn until the sex fits, so the number
        // of draws varies. If the draws mod 3 run 1, 1, 2, 0, 1, the first two are rejected, 2
        // becomes the mother, 0 is rejected and 1 becomes the father. Drawing from a list of
        // females instead would use up the stream differently.
        int mother = rand() % 3;
        while (mother == 1) mother = rand() % 3;
        int father = rand() % 3;
        while (father != 1) father = rand() % 3;
        Simulate::Diplo expected;
        Simulate::MateDiplos(f.p.profile, pop.diplos[(size_t)mother], pop.diplos[(size_t)father], expected, -1);
        srand(seed);
        Simulate::Diplo child;
        pop.Derive(child);
        EXPECT_EQ(child.haplos[0].sources, expected.haplos[0].sources);
        EXPECT_EQ(child.haplos[1].sources, expected.haplos[1].sources);
        EXPECT_EQ(child.haplo_sry[1], expected.haplo_sry[1]);
        // Halving a founder haplotype id gives its individual: 4 and 5 both give 2. The first
        // haplotype must come entirely from the mother and the second from the father.
        for (const SourceSegment& s : child.haplos[0].sources) EXPECT_EQ(s.second / 2, mother);
        for (const SourceSegment& s : child.haplos[1].sources) EXPECT_EQ(s.second / 2, 1);
        // The mother carries no SRY, so only the haplotype from the father can bring it, and it
        // alone decides the child's gender.
        EXPECT_EQ(child.haplo_sry[0], 0);
        EXPECT_EQ(child.gender, child.haplo_sry[1]);
    }
}

TEST(Populations, DerivePopFromItselfDrawsFromTheOldMembers) {
    Founders f;
    Simulate::HaploPop haplos;
    haplos.SetSNPData(f.p.data);
    haplos.SetAll();
    // The copy keeps the founders as a separate source. Deriving from it gives the reference for
    // the run where source and target are the same object.
    Simulate::HaploPop before = haplos, apart;
    srand(77);
    apart.DerivePop(before, 9);
    srand(77);
    // If children replaced members while parents were still being drawn, later children would
    // descend from earlier ones and differ from the reference. Asking for nine children from six
    // members also makes the list outgrow its old size.
    haplos.DerivePop(haplos, 9);
    ASSERT_EQ(haplos.haplos.size(), 9u);
    EXPECT_EQ(haplos.data, &f.p.data);
    for (size_t k = 0; k < 9; ++k) EXPECT_EQ(haplos.haplos[k].sources, apart.haplos[k].sources);

    Simulate::DiploPop diplos;
    diplos.SetSNPData(f.p.data);
    diplos.SetAll();
    Simulate::DiploPop dbefore = diplos, dapart;
    srand(78);
    dapart.DerivePop(dbefore, 6);
    srand(78);
    diplos.DerivePop(diplos, 6);
    ASSERT_EQ(diplos.diplos.size(), 6u);
    for (size_t k = 0; k < 6; ++k) {
        EXPECT_TRUE(SameIndividual(diplos.diplos[k], dapart.diplos[k]));
        EXPECT_EQ(diplos.diplos[k].pop, -1);  // default individuals filled by mating
    }

    // No children: an empty population bound to the sources' data set.
    Simulate::HaploPop empty;
    // This population was never bound, so its data pointer can only come from the source
    // population.
    empty.DerivePop(before, 0);
    EXPECT_EQ(empty.data, &f.p.data);
    EXPECT_TRUE(empty.haplos.empty());
}

TEST(Populations, CreateSNPDataGeneratesTheMembers) {
    Founders f;
    Simulate::HaploPop pop;
    pop.SetSNPData(f.p.data);
    // 0123|2233 (haplotypes 0 then 5), 02020202 (3), 32|330000 (4, an empty piece from 1, then 2).
    pop.haplos = {Mosaic({Seg(0, 4, 0), Seg(4, 8, 5)}), Mosaic({Seg(0, 8, 3)}),
                  Mosaic({Seg(0, 2, 4), Seg(2, 2, 1), Seg(2, 8, 2)})};
    SNPData out;
    pop.CreateSNPData(out);
    // The new data set points at the founders' profile instead of owning one, so the profile must
    // outlive it.
    EXPECT_EQ(out.profile, &f.p.profile);
    // The founders' two populations are not carried over: every generated haplotype goes into one
    // population with index 0.
    ASSERT_EQ(out.num_pops, 1);
    EXPECT_EQ(out.pops[0].label, "");
    ASSERT_EQ(out.num_haplos, 3);
    EXPECT_EQ(out.num_diplos, 0);
    const char* expected[3] = {"01232233", "02020202", "32330000"};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(Alleles(out.haplos[(size_t)k].data), expected[k]);
        EXPECT_EQ(out.haplos[(size_t)k].pop, 0);
        EXPECT_EQ(out.haplos[(size_t)k].label, "");
        EXPECT_EQ(out.haplos[(size_t)k].sry, 0);
    }

    // Into the founder data set itself: the alleles are read before it is replaced.
    pop.CreateSNPData(f.p.data);
    // From here on pop should not be used to generate again: its segments name founders such as 5,
    // while the data set it is bound to now has just three haplotypes.
    ASSERT_EQ(f.p.data.num_haplos, 3);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(Alleles(f.p.data.haplos[(size_t)k].data), expected[k]);

    Simulate::HaploPop none;
    none.SetSNPData(out);
    // Source and target are again the same data set, this time with no members. The result still
    // has its one population but no haplotypes.
    none.CreateSNPData(out);
    EXPECT_EQ(out.num_pops, 1);
    EXPECT_EQ(out.num_haplos, 0);
}

TEST(Populations, DiploPopCreateSNPDataAndCreateHaploPop) {
    Founders f;
    Simulate::DiploPop pop;
    pop.SetSNPData(f.p.data);
    // Member 0: 11112222 and 020|03210 (haplotypes 3 then 4), SRY on haplotype 1; member 1 is
    // founder 1 (33330000, 02020202, SRY on haplotype 1).
    Simulate::Diplo m0 = Individual({Seg(0, 8, 1)}, {Seg(0, 3, 3), Seg(3, 8, 4)});
    // The flag is set before SetGender is called, so that the gender can follow from it.
    m0.haplo_sry[1] = 1;
    m0.SetGender();
    pop.diplos = {m0, Simulate::Diplo(f.p.data, 1)};
    SNPData out;
    pop.CreateSNPData(out);
    ASSERT_EQ(out.num_diplos, 2);
    ASSERT_EQ(out.num_haplos, 4);
    // Member k fills haplotypes 2k and 2k + 1, in the order of its own two haplotypes.
    const char* expected[4] = {"11112222", "02003210", "33330000", "02020202"};
    const char* labels[4] = {"_0", "_1", "_0", "_1"};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(Alleles(out.haplos[(size_t)k].data), expected[k]);
        EXPECT_EQ(out.haplos[(size_t)k].label, labels[k]);
        // Both members carry SRY on their second haplotype, hence the odd positions.
        EXPECT_EQ(out.haplos[(size_t)k].sry, k % 2);
    }
    EXPECT_EQ(out.diplos[0].label, "");
    // Member 1 comes from founder population 1 but is placed in population 0, the only one in the
    // new data set.
    EXPECT_EQ(out.diplos[1].pop, 0);

    Simulate::HaploPop haplos;
    pop.CreateHaploPop(haplos);
    EXPECT_EQ(haplos.data, &f.p.data);
    ASSERT_EQ(haplos.haplos.size(), 4u);
    // Segments are copied as they are and still refer to the founders, which is why the haplotype
    // population is bound to the founder data set and not to a generated one.
    EXPECT_EQ(haplos.haplos[1].sources, m0.haplos[1].sources);
    EXPECT_EQ(haplos.haplos[3].sources, (std::vector<SourceSegment>{Seg(0, 8, 3)}));

    pop.CreateSNPData(f.p.data);  // the founder data set itself
    ASSERT_EQ(f.p.data.num_haplos, 4);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Alleles(f.p.data.haplos[(size_t)k].data), expected[k]);
}

TEST(PopulationFiles, BytesWrittenAndReadBack) {
    Founders f;
    // Every population file starts with the profile's hash, which ties the founder ids and locus
    // ranges in it to a matching panel.
    const std::string hash = LE32((int)f.p.profile.ComputeHash());

    Simulate::HaploPop hpop;
    hpop.SetSNPData(f.p.data);
    hpop.haplos = {Mosaic({Seg(0, 4, 0), Seg(4, 8, 5)}), Mosaic({Seg(0, 8, 3)})};
    // After the hash come the member count and, for each member, its segment count followed by its
    // segments. That makes 4 + 4 + (4 + 24) + (4 + 12) = 52 bytes here.
    const std::string hbytes =
        hash + LE32(2) + LE32(2) + SegBytes(0, 4, 0) + SegBytes(4, 8, 5) + LE32(1) + SegBytes(0, 8, 3);
    std::ostringstream hout;
    Write(hout, hpop);
    EXPECT_EQ(hout.str(), hbytes);

    Simulate::HaploPop hread;
    hread.SetSNPData(f.p.data);
    hread.haplos.assign(5, Mosaic({Seg(0, 8, 1)}));  // members beyond the count go
    std::istringstream hin(hbytes);
    Read(hin, hread);
    ASSERT_EQ(hread.haplos.size(), 2u);
    EXPECT_EQ(hread.haplos[0].sources, hpop.haplos[0].sources);
    EXPECT_EQ(hread.haplos[1].sources, hpop.haplos[1].sources);

    // A member whose stored gender disagrees with its flags keeps it.
    Simulate::DiploPop dpop;
    dpop.SetSNPData(f.p.data);
    Simulate::Diplo m = Individual({Seg(0, 8, 1)}, {Seg(0, 8, 2)});
    m.haplo_sry[1] = 1;
    m.gender = 0;
    dpop.diplos = {m};
    // An individual's record holds the segment list of each haplotype and then three integers for
    // the SRY flags and the gender, 44 bytes here after the 8 bytes of hash and count. Its pop and
    // index are not stored.
    const std::string dbytes = hash + LE32(1) + LE32(1) + SegBytes(0, 8, 1) + LE32(1) + SegBytes(0, 8, 2) + LE32(0) +
                               LE32(1) + LE32(0);
    std::ostringstream dout;
    dpop.WriteBin(dout);
    EXPECT_EQ(dout.str(), dbytes);

    // Two records; the first member was there before the read and keeps its pop and index.
    const std::string two = hash + LE32(2) + dbytes.substr(8) + dbytes.substr(8);
    Simulate::DiploPop dread;
    dread.SetSNPData(f.p.data);
    dread.SetPop(1);  // founder 1: pop 1, index 1
    std::istringstream din(two);
    dread.ReadBin(din);
    ASSERT_EQ(dread.diplos.size(), 2u);
    for (const Simulate::Diplo& r : dread.diplos) {
        EXPECT_EQ(r.haplos[0].sources, m.haplos[0].sources);
        EXPECT_EQ(r.haplos[1].sources, m.haplos[1].sources);
        EXPECT_EQ(r.haplo_sry[1], 1);
        // The stored gender is taken as it is and not worked out again from the flags, which would
        // give 1.
        EXPECT_EQ(r.gender, 0);
    }
    // Since the file has no pop or index, the member that existed before keeps its old values and
    // the one added by the read has the default -1.
    EXPECT_EQ(dread.diplos[0].pop, 1);
    EXPECT_EQ(dread.diplos[0].index, 1);
    EXPECT_EQ(dread.diplos[1].pop, -1);
    EXPECT_EQ(dread.diplos[1].index, -1);
}

TEST(PopulationFiles, PlainGzipAndBzip2ByName) {
    Founders f;
    std::string dir = TestDir("population_files");
    Simulate::DiploPop dpop;
    dpop.SetSNPData(f.p.data);
    dpop.SetAll();
    srand(5);
    dpop.DerivePop(dpop, 4);
    Simulate::HaploPop hpop;
    dpop.CreateHaploPop(hpop);
    std::ostringstream dplain, hplain;
    dpop.WriteBin(dplain);
    hpop.WriteBin(hplain);

    // The ending of the name picks the format: .gz and .Z both give gzip data, .bz2 gives bzip2,
    // and .bin stays plain.
    struct Case {
        std::string name;
        std::string magic;  // first bytes of the file on disk
    } cases[] = {{"pop.bin", ""}, {"pop.gz", "\x1f\x8b"}, {"pop.Z", "\x1f\x8b"}, {"pop.bz2", "BZh"}};
    for (const Case& c : cases) {
        std::string dname = dir + "/d_" + c.name, hname = dir + "/h_" + c.name;
        dpop.WriteBin(dname);
        hpop.WriteBin(hname);
        std::string raw = ReadBytes(dname);
        // A plain file must match the stream output byte for byte. For compressed files only the
        // leading bytes are compared, as the rest depends on the compression library; reading the
        // file back below checks the content.
        if (c.magic.empty())
            EXPECT_EQ(raw, dplain.str());
        else
            EXPECT_EQ(raw.substr(0, c.magic.size()), c.magic) << c.name;

        Simulate::DiploPop dread;
        dread.SetSNPData(f.p.data);
        dread.ReadBin(dname);
        ASSERT_EQ(dread.diplos.size(), dpop.diplos.size()) << c.name;
        for (size_t k = 0; k < dpop.diplos.size(); ++k) {
            EXPECT_EQ(dread.diplos[k].haplos[0].sources, dpop.diplos[k].haplos[0].sources);
            EXPECT_EQ(dread.diplos[k].haplos[1].sources, dpop.diplos[k].haplos[1].sources);
            EXPECT_EQ(dread.diplos[k].haplo_sry[1], dpop.diplos[k].haplo_sry[1]);
            EXPECT_EQ(dread.diplos[k].gender, dpop.diplos[k].gender);
        }
        Simulate::HaploPop hread;
        hread.SetSNPData(f.p.data);
        hread.ReadBin(hname);
        // Writing the population read back to a plain stream compares all its members and segments
        // at once.
        std::ostringstream again;
        hread.WriteBin(again);
        EXPECT_EQ(again.str(), hplain.str()) << c.name;
    }
}

TEST(PopulationFiles, Failures) {
    // Has the same chromosome lengths as the panel used by the calls below, so that the hash
    // matches. Otherwise the damaged files would fail at the hash check and never reach the checks
    // they are meant for.
    FixturePanel panel({5, 3});
    const std::string hash = LE32((int)panel.profile.ComputeHash());
    const std::string other = LE32((int)(panel.profile.ComputeHash() + 1));
    std::string dir = TestDir("population_file_failures");
    const std::string cond_hash = "profile_hash == data->profile->ComputeHash()";

    // Another panel's hash fails before the (missing) count is read.
    WriteBytes(dir + "/other.bin", other);
    // The founders' populations read from a file, with the count of members printed.
    auto readHaplos = [](const std::string& path) {
        return InChild([path](PopulationFixture& f) {
            f.hpop.SetSNPData(f.data);
            f.hpop.ReadBin(path);
            std::cout << f.hpop.haplos.size() << std::endl;
        });
    };
    auto readDiplos = [](const std::string& path) {
        return InChild([path](PopulationFixture& f) {
            f.dpop.SetSNPData(f.data);
            f.dpop.ReadBin(path);
            std::cout << f.dpop.diplos.size() << std::endl;
        });
    };
    ExpectReport(readHaplos(dir + "/other.bin"), cond_hash, "Simulate.cpp");
    ExpectReport(readDiplos(dir + "/other.bin"), cond_hash, "Simulate.cpp");

    // The hash is valid, so the read gets as far as the count and must refuse it before reading a
    // member.
    WriteBytes(dir + "/negative.bin", hash + LE32(-1));
    ExpectReport(readDiplos(dir + "/negative.bin"), "(n) >= (0)", "Utility.cpp",
                  "Negative count or length in binary data: -1");
    // Two members announced, one complete record present.
    WriteBytes(dir + "/short.bin", hash + LE32(2) + LE32(1) + SegBytes(0, 8, 0));
    ExpectReport(readHaplos(dir + "/short.bin"), "(got) == (size)", "Utility.cpp",
                  "Unexpected end of data: 4 bytes requested, 0 read");
    // A count of two thousand million members with nothing behind it fails on the missing bytes.
    WriteBytes(dir + "/huge.bin", hash + LE32(2000000000));
    ExpectReport(readHaplos(dir + "/huge.bin"), "(got) == (size)", "Utility.cpp",
                  "Unexpected end of data: 4 bytes requested, 0 read");

    ExpectReport(readHaplos(dir + "/missing.bin"), "in", "Simulate.cpp", dir + "/missing.bin");
    const std::string nodir = dir + "/no/such/dir/pop.bin";
    ExpectReport(InChild([&](PopulationFixture& f) {
                     f.dpop.SetSNPData(f.data);
                     f.dpop.SetAll();
                     f.dpop.WriteBin(nodir);
                 }),
                 "out", "Simulate.cpp", nodir);
    // A plain file cut short by the file-size limit (512 bytes) is reported and removed.
    // Many members, so that the limit cuts the file short.
    RunResult cut = InChild(
        [&](PopulationFixture& f) {
            f.hpop.SetSNPData(f.data);
            // Each member takes 16 bytes, so the file would have 8 + 200 * 16 = 3208 bytes, well
            // past the limit. With 31 members it would be 504 bytes and fit.
            for (int k = 0; k < 200; ++k) f.hpop.haplos.push_back(Mosaic({Seg(0, 8, k % 6)}));
            f.hpop.WriteBin(dir + "/cut.bin");
        },
        1);
    ExpectReport(cut, "written", "Utility.cpp", "Unable to create file \"" + dir + "/cut.bin\"");
    // A truncated file must not stay behind, where it could be mistaken for a complete population.
    EXPECT_FALSE(FileExists(dir + "/cut.bin"));
}

TEST(Populations, Failures) {
    using F = PopulationFixture;
    struct Case {
        const char* what;
        PopulationUse use;
        const char* cond;
        std::optional<std::string> msg;
    };
    // Each case is set up to pass the checks that come before the one it names, so that the
    // reported condition is the intended one.
    const std::vector<Case> cases = {
        {"haplopop unbound", [](F& f) { f.hpop.SetAll(); }, "data", std::nullopt},
        {"diplopop unbound write", [](F& f) { f.dpop.WriteBin(std::cout); }, "data", std::nullopt},
        {"haplopop without profile",
         [](F& f) {
             // Binding a data set without a profile is accepted; the failure comes only when new
             // data is to be generated from it.
             SNPData bare;
             f.hpop.SetSNPData(bare);
             f.hpop.CreateSNPData(bare);
         },
         "data->profile", std::nullopt},
        {"derive from unbound sources", [](F& f) { f.dpop.DerivePop(Simulate::DiploPop(), 1); }, "sources.data",
         std::nullopt},
        {"haplopop set size",
         [](F& f) {
             f.hpop.SetSNPData(f.data);
             f.hpop.Set(std::vector<int>(5, 1));
         },
         "select.size() == data->num_haplos", std::nullopt},
        {"diplopop set size",
         [](F& f) {
             f.dpop.SetSNPData(f.data);
             // Six flags would fit the haplotypes but not the three individuals, so a check
             // against the wrong count would let this through.
             f.dpop.Set(std::vector<int>(6, 1));
         },
         "select.size() == data->num_diplos", std::nullopt},
        {"diplopop setpops size",
         [](F& f) {
             f.dpop.SetSNPData(f.data);
             // Three flags fit the individuals but not the two populations.
             f.dpop.SetPops(std::vector<int>(3, 1));
         },
         "select.size() == data->num_pops", std::nullopt},
        {"haplopop setpop range",
         [](F& f) {
             f.hpop.SetSNPData(f.data);
             // The populations are 0 and 1, so 2 is the first index past the end.
             f.hpop.SetPop(2);
         },
         "(pop >= 0) && (pop < data->num_pops)", std::nullopt},
        {"haplopop derive empty",
         [](F& f) {
             f.hpop.SetSNPData(f.data);
             Simulate::Haplo child;
             f.hpop.Derive(child);
         },
         "!haplos.empty()", "No member to derive a haplotype from"},
        {"diplopop derive without male",
         [](F& f) {
             f.dpop.SetSNPData(f.data);
             f.dpop.SetPop(0);  // F0 and F2, both female
             // Parents are redrawn until the sex fits, so without a check beforehand the search
             // for a father would never end.
             f.dpop.DerivePop(f.dpop, 1);
         },
         "female && male", "A population needs a female and a male member to derive a child (2 members)"},
        {"derivepop negative",
         [](F& f) {
             f.hpop.SetSNPData(f.data);
             f.hpop.SetAll();
             f.hpop.DerivePop(f.hpop, -1);
         },
         "count >= 0", "Negative member count -1"},
        {"diplopop derive two SRY",
         [](F& f) {
             f.dpop.SetSNPData(f.data);
             f.dpop.SetAll();
             // Individual 1 is still the only possible father, so the parents are found and the
             // failure comes from the meiosis.
             f.dpop.diplos[1].haplo_sry[0] = 1;  // gender stays 1: the father now carries SRY twice
             Simulate::Diplo child;
             f.dpop.Derive(child);
         },
         "(parent.haplo_sry[0] == 0) || (parent.haplo_sry[1] == 0)", std::nullopt},
        {"haplo sample size",
         [](F& f) {
             Simulate::Haplo h;
             h.Sample(f.data, std::vector<int>(5, 1));
         },
         "select.size() == data.num_haplos", std::nullopt},
        {"diplo sample size",
         [](F& f) {
             Simulate::Diplo d;
             d.Sample(f.data, std::vector<int>(2, 1));
         },
         "select.size() == data.num_diplos", std::nullopt},
        {"sample none",
         [](F& f) {
             Simulate::Diplo d;
             // The list has the right length but leaves no candidate, and picking by the remainder
             // of the draw would then divide by zero.
             d.Sample(f.data, std::vector<int>(3, 0));
         },
         "count > 0", std::nullopt},
        {"samplepops size",
         [](F& f) {
             Simulate::Haplo h;
             h.SamplePops(f.data, std::vector<int>(1, 1));
         },
         "select.size() == data.num_pops", std::nullopt},
        {"samplepop range",
         [](F& f) {
             Simulate::Diplo d;
             d.SamplePop(f.data, -1);
         },
         "(pop >= 0) && (pop <data.num_pops)", std::nullopt},
        {"samplepop empty",
         [](F& f) {
             f.p.data.pops.resize(3);  // a third population without members
             // Brings the derived counts up to date with the added population. Index 2 then passes
             // the range check, and the case reaches the check for an empty choice.
             f.p.data.ComputeDerived();
             Simulate::Haplo h;
             h.SamplePop(f.p.data, 2);
         },
         "count > 0", std::nullopt},
        {"sample empty data",
         [](F& f) {
             // Has a profile but no haplotypes, which is refused by a check of its own, separate
             // from the one for an empty selection.
             SNPData empty(f.p.profile);
             Simulate::Haplo h;
             h.Sample(empty);
         },
         "data.num_haplos > 0", "No haplotype to sample from"},
    };
    for (const Case& c : cases) {
        // All cases share the one assertion below, so the trace is what names the failing case.
        SCOPED_TRACE(c.what);
        ExpectReport(InChild(c.use), c.cond, "Simulate.cpp", c.msg);
    }
}
