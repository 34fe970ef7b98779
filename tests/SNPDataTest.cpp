#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <optional>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <random>
#include <regex>
#include <sstream>

#include "PanelFixture.h"
#include "SNPData.h"
#include "TestUtil.h"

namespace {

// A profile-data file read whole in a child of the test, summarised on standard output.
RunResult Read(const std::string& path) {
    return RunInChild([&] {
        SNPProfile panel;
        SNPData data;
        ReadBinSNPProfileData(path, panel, data);
        std::cout << panel.seq_len << " loci, " << panel.num_chroms << " chromosomes, " << data.num_pops
                  << " populations, " << data.num_haplos << " haplotypes, " << data.num_diplos << " diplotypes"
                  << std::endl;
    });
}

// The six-locus panel with `count` individuals written by one of the writers, in a child of the
// test under the given file-size limit.
enum class Writer { File, Profile, Data };
RunResult Write(Writer writer, const std::string& path, int count, long long limit_blocks = 0) {
    RunOptions options;
    options.file_size_limit_blocks = limit_blocks;
    return RunInChild(
        [&] {
            SNPProfile panel;
            SixLocusPanel(panel);
            SNPData data;
            SixLocusData(panel, data, count);
            if (writer == Writer::File) WriteBinSNPProfileData(path, data);
            if (writer == Writer::Profile) panel.WriteBin(path);
            if (writer == Writer::Data) data.WriteBin(path);
        },
        options);
}

// SetDiploSwitch on allele lists of the given lengths, with the six-locus panel bound or not.
RunResult SetSwitch(bool bound, int gender, int length0, int length1) {
    return RunInChild([=] {
        SNPProfile panel;
        SNPData data;
        if (bound) {
            SixLocusPanel(panel);
            data.SetProfile(panel);
        }
        std::vector<signed char> h0((size_t)length0), h1((size_t)length1);
        std::vector<unsigned char> codes;
        data.SetDiploSwitch(h0, h1, gender, codes, 200);
        std::cout << codes.size() << " codes" << std::endl;
    });
}

std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += (char)(unsigned char)b;
    return s;
}

const std::string kMagic = Bytes({0xEF, 0xBE, 0xFE, 0xCA});

// The report of a failed check in SNPData, with its message or without one.
void ExpectFailure(const RunResult& r, const std::string& condition, const std::string& message,
                   const std::string& file = "SNPData.cpp") {
    ExpectReport(r, condition, file, message);
}

void ExpectPlainFailure(const RunResult& r, const std::string& condition) { ExpectReport(r, condition, "SNPData.cpp"); }

// ---- a profile-data file written byte by byte ------------------------------

// Every field of the fixture; the bytes are produced from it by hand below, never by the library.
struct LocusFields {
    std::string name;
    int extra_byte, chrom, genomic_pos;
    double genetic, female, male;
};
struct ChromFields {
    std::string name;
    int left, right;
};
struct HaploFields {
    std::string label;
    int pop, sry;
    std::string codes;
    std::optional<int> count;  // the code count written in place of the number of codes
};
struct DiploFields {
    std::string label;
    int h0, h1;
    std::string codes;
    std::optional<int> count;
};
struct Fixture {
    std::vector<LocusFields> loci;
    int sry_genomic_pos, extra_int;
    std::vector<ChromFields> chroms;
    int ranges[10];  // par1, par2, x_nonpar, y_nonpar, mito; left before right
    unsigned int hash;
    std::vector<std::string> pops;
    std::vector<HaploFields> haplos;
    std::vector<DiploFields> diplos;
    // Counts written in place of the list sizes.
    std::optional<int> n_count, m_count, p_count, h_count, d_count;
};

// Four loci on chromosomes "1" and "X" with a Y-specific and an X-specific block, two populations,
// one individual and one unpaired haplotype.
Fixture MakeFixture() {
    Fixture f;
    f.loci = {{"rs1", 7, 0, 1000, 0.0, 0.0, 0.0},
              {"rs2", 0, 0, 2000, 0.01, 0.015, 0.005},
              {"", 0xFF, 1, 500, 0.5, 0.6, 0.4},
              {"snp\xE9", 1, 1, 900, 0.75, 0.8, 0.7}};
    f.sry_genomic_pos = 400;
    f.extra_int = 42;
    f.chroms = {{"1", 0, 2}, {"X", 2, 4}};
    int ranges[10] = {2, 2, 4, 4, 3, 4, 2, 3, 0, 0};
    std::copy(ranges, ranges + 10, f.ranges);
    // Layout hash, mixing h = rotl(h, 7) + x from h = 4 over 400, 42, 2, then 1, '1', 0, 2, then
    // 1, 'X', 2, 4, then the ten range ends (worked out separately).
    f.hash = 0xD0B31661u;
    f.pops = {"EUR", "AFR"};
    f.haplos = {{"ind_0", 1, 0, Bytes({0, 1, 2, 3}), {}},
                {"ind_1", 1, 1, Bytes({3, 2, 4, 0}), {}},
                {"lone", 0, 0, Bytes({1, 1, 1, 1, 2}), {}}};  // longer than the panel: allowed
    f.diplos = {{"ind", 0, 1, Bytes({10, 255, 0}), {}}};
    return f;
}

std::string PanelBytes(const Fixture& f) {
    std::string s = LE32(f.n_count ? *f.n_count : (int)f.loci.size());
    for (const LocusFields& l : f.loci)
        s += CountedString(l.name) + (char)(unsigned char)l.extra_byte + LE32(l.chrom) + LE32(l.genomic_pos) +
             LEDouble(l.genetic) + LEDouble(l.female) + LEDouble(l.male);
    s += LE32(f.sry_genomic_pos) + LE32(f.extra_int);
    s += LE32(f.m_count ? *f.m_count : (int)f.chroms.size());
    for (const ChromFields& c : f.chroms) s += CountedString(c.name) + LE32(c.left) + LE32(c.right);
    for (int r : f.ranges) s += LE32(r);
    return s + kMagic;
}

std::string DataBytes(const Fixture& f) {
    std::string s = LE32((int)f.hash);
    s += LE32(f.p_count ? *f.p_count : (int)f.pops.size());
    for (const std::string& p : f.pops) s += CountedString(p);
    s += LE32(f.h_count ? *f.h_count : (int)f.haplos.size());
    for (const HaploFields& h : f.haplos)
        s += CountedString(h.label) + LE32(h.pop) + LE32(h.sry) +
             LE32(h.count ? *h.count : (int)h.codes.size()) + h.codes;
    s += LE32(f.d_count ? *f.d_count : (int)f.diplos.size());
    for (const DiploFields& d : f.diplos)
        s += CountedString(d.label) + LE32(d.h0) + LE32(d.h1) +
             LE32(d.count ? *d.count : (int)d.codes.size()) + d.codes;
    return s + kMagic;
}

std::string FileBytes(const Fixture& f) { return PanelBytes(f) + DataBytes(f); }

std::string WrittenBytes(const SNPData& data) {
    std::ostringstream out;
    WriteBinSNPProfileData(out, data);
    return out.str();
}

void ReadFromBytes(const std::string& bytes, SNPProfile& panel, SNPData& data) {
    std::istringstream in(bytes);
    ReadBinSNPProfileData(in, panel, data);
}

// Every field of the fixture as read back, derived members included.
void ExpectFixture(const SNPProfile& p, const SNPData& d) {
    Fixture f = MakeFixture();
    ASSERT_EQ(p.loci.size(), 4u);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(p.loci[i].name, f.loci[i].name);
        EXPECT_EQ(p.loci[i].extra_byte, f.loci[i].extra_byte);
        EXPECT_EQ(p.loci[i].chrom, f.loci[i].chrom);
        EXPECT_EQ(p.loci[i].genomic_pos, f.loci[i].genomic_pos);
        EXPECT_EQ(p.loci[i].genetic_pos, f.loci[i].genetic);
        EXPECT_EQ(p.loci[i].gender_genetic_pos[0], f.loci[i].female);
        EXPECT_EQ(p.loci[i].gender_genetic_pos[1], f.loci[i].male);
        EXPECT_EQ(p.locus_chrom[i], f.loci[i].chrom);
        EXPECT_EQ(p.locus_genomic_pos[i], f.loci[i].genomic_pos);
        EXPECT_EQ(p.locus_genetic_pos[i], f.loci[i].genetic);
        EXPECT_EQ(p.gender_locus_genetic_pos[0][i], f.loci[i].female);
        EXPECT_EQ(p.gender_locus_genetic_pos[1][i], f.loci[i].male);
    }
    EXPECT_EQ(p.sry_genomic_pos, 400);
    EXPECT_EQ(p.extra_int, 42);
    ASSERT_EQ(p.chroms.size(), 2u);
    EXPECT_EQ(p.chroms[1].name, "X");
    EXPECT_EQ(p.chroms[1].range, TSegment<int>(2, 4));
    EXPECT_EQ(p.par1_range, TSegment<int>(2, 2));
    EXPECT_EQ(p.par2_range, TSegment<int>(4, 4));
    EXPECT_EQ(p.x_nonpar_range, TSegment<int>(3, 4));
    EXPECT_EQ(p.y_nonpar_range, TSegment<int>(2, 3));
    EXPECT_EQ(p.mito_range, TSegment<int>(0, 0));
    EXPECT_EQ(p.seq_len, 4);
    EXPECT_EQ(p.num_chroms, 2);
    EXPECT_EQ(p.sry_pos, 2);  // the only Y-specific locus, at 500 >= 400
    EXPECT_EQ(p.sex_range, TSegment<int>(2, 4));
    EXPECT_EQ(p.sex_chrom, 1);
    EXPECT_EQ(p.ComputeHash(), f.hash);

    EXPECT_EQ(d.profile, &p);
    EXPECT_EQ(d.seq_len, 4);
    EXPECT_EQ(d.sry_pos, 2);
    ASSERT_EQ(d.num_pops, 2);
    ASSERT_EQ(d.num_haplos, 3);
    ASSERT_EQ(d.num_diplos, 1);
    EXPECT_EQ(d.pops[0].label, "EUR");
    EXPECT_EQ(d.pops[1].label, "AFR");
    EXPECT_EQ(d.pops[0].haplos, std::vector<int>({2}));
    EXPECT_EQ(d.pops[1].haplos, std::vector<int>({0, 1}));
    EXPECT_TRUE(d.pops[0].diplos.empty());
    EXPECT_EQ(d.pops[1].diplos, std::vector<int>({0}));
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(d.haplos[k].label, f.haplos[k].label);
        EXPECT_EQ(d.haplos[k].pop, f.haplos[k].pop);
        EXPECT_EQ(d.haplos[k].sry, f.haplos[k].sry);
        EXPECT_EQ(std::string(d.haplos[k].data.begin(), d.haplos[k].data.end()), f.haplos[k].codes);
        EXPECT_EQ(d.haplo_pop[k], f.haplos[k].pop);
        EXPECT_EQ(d.haplo_data[k], d.haplos[k].data.data());
    }
    EXPECT_EQ(d.haplos[1][2], 4);
    EXPECT_EQ(d.haplos[0].diplo, 0);
    EXPECT_EQ(d.haplos[0].diplo_pair, 1);
    EXPECT_EQ(d.haplos[1].diplo_pair, 0);
    EXPECT_EQ(d.haplos[2].diplo, -1);
    EXPECT_EQ(d.haplos[2].diplo_pair, -1);
    EXPECT_EQ(d.diplos[0].label, "ind");
    EXPECT_EQ(d.diplos[0].switches, std::vector<unsigned char>({10, 255, 0}));
    EXPECT_EQ(d.diplos[0].pop, 1);
    EXPECT_EQ(d.diplos[0].gender, 1);  // haplotype 1 carries SRY
    EXPECT_EQ(d.diplo_pop[0], 1);
    EXPECT_EQ(d.diplo_switches[0], d.diplos[0].switches.data());
}

// A panel of n loci on one chromosome named "1", all regions empty.
void OneChromPanel(SNPProfile& p, int n) {
    p.Clear();
    p.loci.resize(n);
    for (int i = 0; i < n; i++) {
        p.loci[i].name = "rs" + std::to_string(i);
        p.loci[i].genomic_pos = i + 1;
        p.loci[i].genetic_pos = p.loci[i].gender_genetic_pos[0] = p.loci[i].gender_genetic_pos[1] = 0.01 * i;
    }
    p.chroms.resize(1);
    p.chroms[0].name = "1";
    p.chroms[0].range = TSegment<int>(0, n);
    p.ComputeDerived();
}

// ---- SNP panel ---------------------------------------------------------------

TEST(SNPProfile, DefaultAndClearedState) {
    SNPProfile p;
    EXPECT_EQ(p.seq_len, 0);
    EXPECT_EQ(p.num_chroms, 0);
    EXPECT_EQ(p.sry_pos, -1);
    EXPECT_EQ(p.sex_chrom, -1);
    EXPECT_EQ(p.sry_genomic_pos, -1);
    EXPECT_EQ(p.extra_int, 0);
    EXPECT_TRUE(p.gender_locus_genetic_pos.empty());
    EXPECT_EQ(SNPProfile::magic, 0xCAFEBEEFu);
    OneChromPanel(p, 3);
    p.Clear();
    EXPECT_TRUE(p.loci.empty());
    EXPECT_TRUE(p.chroms.empty());
    EXPECT_EQ(p.seq_len, 0);
    ASSERT_EQ(p.gender_locus_genetic_pos.size(), 2u);
    EXPECT_TRUE(p.gender_locus_genetic_pos[0].empty());
    EXPECT_TRUE(p.gender_locus_genetic_pos[1].empty());
    EXPECT_EQ(p.sex_chrom, -1);
    EXPECT_EQ(p.sry_pos, -1);
}

TEST(SNPProfile, DerivedSexLayout) {
    // Without a sex chromosome the empty span [0, 0) lies in the first chromosome starting at 0.
    SNPProfile p;
    OneChromPanel(p, 3);
    EXPECT_EQ(p.sex_range, TSegment<int>(0, 0));
    EXPECT_EQ(p.sex_chrom, 0);
    EXPECT_EQ(p.sry_pos, -1);

    // Loci 2..5 on chromosome 1: Y-specific 2..3 at positions 50 and 40 (decreasing), X-specific 4..5.
    SNPProfile q;
    OneChromPanel(q, 6);
    q.chroms[0].range = TSegment<int>(0, 2);
    q.chroms.push_back(SNPProfile::Chrom());
    q.chroms[1].range = TSegment<int>(2, 6);
    q.par1_range = TSegment<int>(2, 2);
    q.y_nonpar_range = TSegment<int>(2, 4);
    q.x_nonpar_range = TSegment<int>(4, 6);
    q.par2_range = TSegment<int>(6, 6);
    q.loci[2].genomic_pos = 50;
    q.loci[3].genomic_pos = 40;
    struct Case {
        int sry_genomic_pos, sry_pos;
    };
    for (Case c : std::vector<Case>{{-1, 3}, {40, 3}, {41, 2}, {50, 2}, {51, -1}}) {
        q.sry_genomic_pos = c.sry_genomic_pos;
        q.ComputeDerived();
        EXPECT_EQ(q.sry_pos, c.sry_pos) << c.sry_genomic_pos;
    }
    q.loci[3].genomic_pos = 50;  // equal positions: the lower index wins
    q.sry_genomic_pos = 0;
    q.ComputeDerived();
    EXPECT_EQ(q.sry_pos, 2);
    EXPECT_EQ(q.sex_range, TSegment<int>(2, 6));
    EXPECT_EQ(q.sex_chrom, 1);
    q.y_nonpar_range = TSegment<int>(4, 9);  // past the loci: only indices below seq_len are visited
    q.ComputeDerived();
    EXPECT_EQ(q.sry_pos, 4);
}

TEST(SNPProfile, HashExamples) {
    SNPProfile p;
    p.Clear();
    EXPECT_EQ(p.ComputeHash(), 0xFFFFFFFFu);
    OneChromPanel(p, 3);
    EXPECT_EQ(p.ComputeHash(), 0x0C8F00C4u);

    // No loci, one chromosome named by the single byte 0x80 with range [0, 0): h = 0; +(-1) gives
    // FFFFFFFF, which rotation keeps; +0; +1 (one chromosome) gives 0; +1 (name length) gives 1;
    // rotl gives 0x80, plus the byte sign-extended to FFFFFF80 gives 0; the twelve zeros keep 0.
    // Taken unsigned the byte would give 0x100, rotated twelve times to 0x10000000.
    SNPProfile s;
    s.Clear();
    s.chroms.resize(1);
    s.chroms[0].name = "\x80";
    EXPECT_EQ(s.ComputeHash(), 0x00000000u);
}

TEST(SNPProfile, CompatibilityFollowsTheLayoutOnly) {
    SNPProfile a, b;
    OneChromPanel(a, 3);
    OneChromPanel(b, 3);
    b.loci[1].name = "other";
    b.loci[2].genomic_pos = 999;
    b.loci[0].genetic_pos = 0.5;
    EXPECT_TRUE(a.Compatible(b));
    b.chroms[0].name = "2";
    EXPECT_FALSE(a.Compatible(b));
    OneChromPanel(b, 3);
    b.mito_range = TSegment<int>(0, 1);
    EXPECT_FALSE(a.Compatible(b));
}

TEST(SNPProfile, CopyAndSwapRecomputeDerived) {
    SNPProfile a, b;
    OneChromPanel(a, 3);
    OneChromPanel(b, 5);
    b.chroms[0].name = "22";
    b.sry_genomic_pos = 7;
    unsigned int ha = a.ComputeHash(), hb = b.ComputeHash();
    a.Swap(b);
    EXPECT_EQ(a.seq_len, 5);
    EXPECT_EQ(a.locus_chrom.size(), 5u);
    EXPECT_EQ(a.gender_locus_genetic_pos[1].size(), 5u);
    EXPECT_EQ(a.chroms[0].name, "22");
    EXPECT_EQ(a.ComputeHash(), hb);
    EXPECT_EQ(b.seq_len, 3);
    EXPECT_EQ(b.locus_genetic_pos.size(), 3u);
    EXPECT_EQ(b.ComputeHash(), ha);

    SNPProfile c;
    c.Copy(a);
    EXPECT_EQ(c.ComputeHash(), a.ComputeHash());
    EXPECT_EQ(c.seq_len, 5);
    EXPECT_EQ(c.loci[4].name, "rs4");
    c.Copy(c);  // from itself: nothing lost
    EXPECT_EQ(c.seq_len, 5);
    EXPECT_EQ(c.loci[4].name, "rs4");
    c.Swap(c);
    EXPECT_EQ(c.seq_len, 5);
}

// ---- genotype data set ---------------------------------------------------------

TEST(SNPData, ConstructionAndBinding) {
    SNPData unbound;
    EXPECT_EQ(unbound.profile, nullptr);
    EXPECT_EQ(unbound.seq_len, 0);
    EXPECT_EQ(unbound.num_chroms, 0);
    EXPECT_EQ(unbound.sry_pos, -1);
    EXPECT_EQ(unbound.loci, nullptr);
    EXPECT_EQ(unbound.gender_locus_genetic_pos, nullptr);
    EXPECT_EQ(unbound.num_pops + unbound.num_haplos + unbound.num_diplos, 0);
    EXPECT_EQ(SNPData::switch_code.size(), 256u);

    SNPProfile p;
    OneChromPanel(p, 4);
    SNPData bound(p);
    EXPECT_EQ(bound.profile, &p);
    EXPECT_EQ(bound.seq_len, 4);
    EXPECT_EQ(bound.num_chroms, 1);
    EXPECT_EQ(bound.loci, p.loci.data());
    EXPECT_EQ(bound.chroms, p.chroms.data());
    EXPECT_EQ(bound.locus_chrom, p.locus_chrom.data());
    EXPECT_EQ(bound.locus_genomic_pos, p.locus_genomic_pos.data());
    EXPECT_EQ(bound.locus_genetic_pos, p.locus_genetic_pos.data());
    EXPECT_EQ(bound.gender_locus_genetic_pos[1].data(), p.gender_locus_genetic_pos[1].data());
    bound.SetProfile(nullptr);
    EXPECT_EQ(bound.seq_len, 0);
    EXPECT_EQ(bound.sry_pos, -1);
    EXPECT_EQ(bound.locus_chrom, nullptr);
}

TEST(SNPData, AddingKeepsIndividualsOnConsecutiveHaplotypes) {
    SNPProfile p;
    OneChromPanel(p, 4);
    SNPData data(p);
    data.pops.resize(2);
    std::vector<signed char> a{0, 1, 2, 3}, b{3, 2, 1, 0};
    EXPECT_EQ(data.AddDiplo(a, b, std::vector<unsigned char>{1, 2, 3}, 1, "A", 0, 1), 0);
    EXPECT_EQ(data.AddDiplo(b, a, std::vector<unsigned char>{4, 5, 6}, 0, "B", 0, 0), 1);
    EXPECT_EQ(data.haplos[0].diplo, -1);  // derived members wait for ComputeDerived
    data.ComputeDerived();
    ASSERT_EQ(data.num_haplos, 4);
    EXPECT_EQ(data.haplos[0].label, "A_0");
    EXPECT_EQ(data.haplos[1].label, "A_1");
    EXPECT_EQ(data.haplos[2].label, "B_0");
    EXPECT_EQ(data.haplos[3].label, "B_1");
    EXPECT_EQ(data.haplos[1].sry, 1);
    EXPECT_EQ(data.diplos[1].haplos[0], 2);
    EXPECT_EQ(data.diplos[1].haplos[1], 3);
    EXPECT_EQ(data.diplos[0].gender, 1);
    EXPECT_EQ(data.diplos[1].gender, 0);
    EXPECT_EQ(data.diplos[1].switches, std::vector<unsigned char>({4, 5, 6}));
    EXPECT_EQ(data.haplos[2].diplo_pair, 3);
    EXPECT_EQ(data.pops[0].diplos, std::vector<int>({1}));
    EXPECT_EQ(data.pops[1].haplos, std::vector<int>({0, 1}));
    EXPECT_EQ(data.pops[1].haplo_index(1), 1);
    EXPECT_EQ(data.pops[1].haplo_index(2), -1);
    EXPECT_EQ(data.pops[0].diplo_index(1), 0);
    EXPECT_EQ(data.pops[0].diplo_index(0), -1);

    // One probability per pair is encoded code by code, keeping the list's length.
    int d = data.AddDiplo(a, b, std::vector<double>{0.0, 0.05, 0.7, 0.01, 0.001}, 0, "C", 0, 0);
    EXPECT_EQ(data.diplos[d].switches, std::vector<unsigned char>({0, 232, 255, 216, 193}));
}

TEST(SNPData, AddHaploSourcesAndKeepRules) {
    SNPProfile p;
    OneChromPanel(p, 2);
    SNPData src(p), data(p);
    src.pops.resize(4);
    src.AddHaplo(std::vector<signed char>{1, 2}, 3, "src", 1);
    struct Case {
        int pop;
        std::string label;
        int want_pop;
        std::string want_label;
    };
    for (const Case& c : std::vector<Case>{{INT_MIN, "~", 3, "src"}, {0, "~", 0, "src"}, {INT_MIN, "new", 3, "new"},
                                           {-1, "~~", -1, "~~"}}) {
        int k = data.AddHaplo(src.haplos[0], c.pop, c.label);
        int k2 = data.AddHaplo(src, 0, c.pop, c.label);
        for (int i : {k, k2}) {
            EXPECT_EQ(data.haplos[i].pop, c.want_pop);
            EXPECT_EQ(data.haplos[i].label, c.want_label);
            EXPECT_EQ(data.haplos[i].sry, 1);
            EXPECT_EQ(data.haplos[i].data, std::vector<signed char>({1, 2}));
        }
    }
    data.pops.resize(1);
    data.ComputeDerived();
    // Out-of-range populations are listed nowhere; unpaired haplotypes keep -1 links.
    EXPECT_EQ(data.pops[0].haplos, std::vector<int>({2, 3}));
    EXPECT_EQ(data.haplos[7].diplo, -1);
    EXPECT_EQ(data.haplo_pop[6], -1);
}

TEST(SNPData, AddDiploFromAnotherDataSet) {
    SNPProfile p;
    OneChromPanel(p, 3);
    SNPData src(p), data(p);
    src.pops.resize(3);
    src.AddHaplo(std::vector<signed char>{0, 0, 0}, 2, "pad", 0);
    src.AddDiplo(std::vector<signed char>{1, 2, 3}, std::vector<signed char>{3, 2, 1}, std::vector<unsigned char>{7, 8},
                 2, "X", 1, 0);
    src.ComputeDerived();
    data.pops.resize(3);
    int d0 = data.AddDiplo(src, 0, INT_MIN, "~");
    int d1 = data.AddDiplo(src, 0, 1, "Y");
    data.ComputeDerived();
    EXPECT_EQ(data.diplos[d0].label, "X");
    EXPECT_EQ(data.diplos[d0].pop, 2);
    EXPECT_EQ(data.haplos[0].label, "X_0");
    EXPECT_EQ(data.haplos[0].data, std::vector<signed char>({1, 2, 3}));
    EXPECT_EQ(data.haplos[1].data, std::vector<signed char>({3, 2, 1}));
    EXPECT_EQ(data.diplos[d0].gender, 1);
    EXPECT_EQ(data.diplos[d1].label, "Y");
    EXPECT_EQ(data.diplos[d1].pop, 1);
    EXPECT_EQ(data.haplos[3].label, "Y_1");
    EXPECT_EQ(data.diplos[d1].switches, std::vector<unsigned char>({7, 8}));
}

// Operations whose source is the data set itself read the source before any list grows.
TEST(SNPData, SelfSourcedOperationsKeepTheData) {
    SNPProfile p;
    OneChromPanel(p, 4);
    SNPData data(p);
    data.pops.resize(2);
    data.AddDiplo(std::vector<signed char>{0, 1, 2, 3}, std::vector<signed char>{3, 2, 1, 0},
                  std::vector<unsigned char>{9, 8, 7}, 1, "A", 1, 0);
    data.ComputeDerived();
    // Full lists, so that every append moves the records.
    data.haplos.shrink_to_fit();
    data.diplos.shrink_to_fit();
    int k = data.AddHaplo(data, 0, INT_MIN, "~");
    EXPECT_EQ(data.haplos[k].label, "A_0");
    EXPECT_EQ(data.haplos[k].data, std::vector<signed char>({0, 1, 2, 3}));
    data.haplos.shrink_to_fit();
    k = data.AddHaplo(data.haplos[1], 0, "copy");
    EXPECT_EQ(data.haplos[k].data, std::vector<signed char>({3, 2, 1, 0}));
    data.haplos.shrink_to_fit();
    data.ComputeDerived();
    int d = data.AddDiplo(data, 0, INT_MIN, "~");
    EXPECT_EQ(data.diplos[d].label, "A");
    EXPECT_EQ(data.diplos[d].switches, std::vector<unsigned char>({9, 8, 7}));
    data.haplos.shrink_to_fit();
    data.diplos.shrink_to_fit();
    d = data.AddDiplo(data.haplos[1].data, data.haplos[0].data, data.diplos[0].switches, 1, "B", 0, 1);
    data.ComputeDerived();
    EXPECT_EQ(data.haplos[data.diplos[d].haplos[0]].data, std::vector<signed char>({3, 2, 1, 0}));
    EXPECT_EQ(data.haplos[data.diplos[d].haplos[1]].data, std::vector<signed char>({0, 1, 2, 3}));
    EXPECT_EQ(data.diplos[d].switches, std::vector<unsigned char>({9, 8, 7}));
    data.haplos.shrink_to_fit();
    d = data.AddDiplo(data.haplos[0].data, data.haplos[1].data, 0.5, 1, "C", 0, 0);
    EXPECT_EQ(data.haplos[data.haplos.size() - 1].data, std::vector<signed char>({3, 2, 1, 0}));

    std::string before = WrittenBytes(data);
    data.Copy(data, true);
    EXPECT_EQ(WrittenBytes(data), before);
    data.Swap(data);
    EXPECT_EQ(WrittenBytes(data), before);
    data.Copy(data, false);  // asked to keep no lists
    EXPECT_EQ(data.num_haplos, 0);
    EXPECT_EQ(data.profile, &p);
}

TEST(SNPData, ClearCopySwap) {
    SNPProfile p, q;
    OneChromPanel(p, 3);
    OneChromPanel(q, 5);
    SNPData a(p), b(q);
    a.pops.resize(1);
    a.AddDiplo(std::vector<signed char>{0, 1, 2}, std::vector<signed char>{2, 1, 0}, std::vector<unsigned char>{1, 1},
               0, "A", 0, 0);
    a.AddHaplo(std::vector<signed char>{0, 0, 0}, 0, "h", 0);
    a.ComputeDerived();

    SNPData empty_copy(a, false);
    EXPECT_EQ(empty_copy.profile, &p);
    EXPECT_EQ(empty_copy.num_pops + empty_copy.num_haplos + empty_copy.num_diplos, 0);
    SNPData full_copy(a, true);
    EXPECT_EQ(WrittenBytes(full_copy), WrittenBytes(a));
    EXPECT_EQ(full_copy.haplo_data[0], full_copy.haplos[0].data.data());  // views into the copy's own lists

    b.pops.resize(2);
    a.Swap(b);
    EXPECT_EQ(a.profile, &q);
    EXPECT_EQ(a.seq_len, 5);
    EXPECT_EQ(a.num_pops, 2);
    EXPECT_EQ(a.num_haplos, 0);
    EXPECT_EQ(b.profile, &p);
    EXPECT_EQ(b.seq_len, 3);
    EXPECT_EQ(b.num_haplos, 3);
    EXPECT_EQ(b.haplos[1].diplo, 0);
    EXPECT_TRUE(b.Compatible(full_copy));
    EXPECT_FALSE(a.Compatible(b));

    b.ClearDiploPairing();
    EXPECT_EQ(b.num_diplos, 0);
    EXPECT_EQ(b.num_haplos, 3);
    for (const SNPData::Haplo& h : b.haplos) {
        EXPECT_EQ(h.diplo, -1);
        EXPECT_EQ(h.diplo_pair, -1);
    }
    EXPECT_TRUE(b.pops[0].diplos.empty());
    b.Clear();
    EXPECT_EQ(b.num_pops + b.num_haplos + b.num_diplos, 0);
    EXPECT_EQ(b.profile, &p);
    EXPECT_TRUE(b.haplo_data.empty());
}

TEST(SNPData, DiplotypeAcrossPopulationsFails) {
    // A diplotype whose haplotypes lie in populations 0 and 1.
    RunResult r = RunInChild([] {
        SNPProfile panel;
        SixLocusPanel(panel);
        SNPData data(panel);
        data.pops.resize(2);
        data.AddHaplo(std::vector<signed char>(6, 0), 0, "a", 0);
        data.AddHaplo(std::vector<signed char>(6, 0), 1, "b", 0);
        SNPData::Diplo d;
        d.label = "ab";
        d.haplos[0] = 0;
        d.haplos[1] = 1;
        d.switches.assign(5, 0);
        data.diplos.push_back(d);
        data.ComputeDerived();
    });
    ExpectFailure(r, "(diplos[d].pop) == (haplos[diplos[d].haplos[1]].pop)", "0 != 1");
}

// ---- phase-switch codes --------------------------------------------------------

TEST(SwitchCodes, TableAsWritten) {
    SNPData data;
    const std::vector<double>& t = SNPData::switch_code;
    ASSERT_EQ(t.size(), 256u);
    EXPECT_EQ(t[0], 0.0);
    EXPECT_EQ(t[255], 0.5);
    int rewrite_differs = 0;
    for (int i = 1; i < 255; i++) {
        EXPECT_EQ(t[i], 0.5 * exp((255 - i) * -0.1)) << i;
        if (t[i] != 0.5 * exp(-(255 - i) / 10.0)) rewrite_differs++;
    }
    EXPECT_GT(rewrite_differs, 0);  // the form of the product matters to the last bit
    for (int i = 1; i < 256; i++) EXPECT_LT(t[i - 1], t[i]) << i;
    EXPECT_NEAR(t[1], 4.65e-12, 0.01e-12);
    EXPECT_NEAR(t[245], 0.184, 0.001);
    EXPECT_NEAR(t[254], 0.452, 0.001);
}

TEST(SwitchCodes, EncodeNearestCode) {
    SNPData data;
    struct Case {
        double value;
        int code;
    };
    for (Case c : std::vector<Case>{{0.0, 0}, {0.5, 255}, {0.7, 255}, {1.0, 255}, {0.05, 232}, {0.01, 216},
                                    {0.001, 193}, {4e-12, 1}, {2e-12, 0}, {1e-300, 0}, {4.9e-324, 0}})
        EXPECT_EQ((int)SNPData::switch_encode(c.value), c.code) << c.value;
    for (int i = 0; i < 256; i++) EXPECT_EQ((int)SNPData::switch_encode(SNPData::switch_code[i]), i);

    // Against a search over the whole table: the nearest entry, an exact tie going to the higher code.
    auto nearest = [](double v) {
        int best = 0;
        for (int i = 1; i < 256; i++)
            if (std::fabs(SNPData::switch_code[i] - v) <= std::fabs(SNPData::switch_code[best] - v)) best = i;
        return best;
    };
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> exponent(-13.0, 0.0);
    for (int n = 0; n < 20000; n++) {
        double v = std::pow(10.0, exponent(gen));
        ASSERT_EQ((int)SNPData::switch_encode(v), nearest(v)) << v;
    }
    int ties = 0;
    for (int i = 0; i < 255; i++) {
        double lo = SNPData::switch_code[i], hi = SNPData::switch_code[i + 1];
        double mid = lo + (hi - lo) / 2;
        if (std::fabs(hi - mid) != std::fabs(mid - lo)) continue;
        ties++;
        EXPECT_EQ((int)SNPData::switch_encode(mid), i + 1) << i;
    }
    EXPECT_GT(ties, 0);
}

TEST(SwitchCodes, EncodeRejectsNegativeAndNaN) {
    ExpectFailure(RunInChild([] { SNPData::switch_encode(-0.25); }), "value >= 0.0", "-0.25", "SNPData.h");
    ExpectFailure(RunInChild([] { SNPData::switch_encode(std::nan("")); }), "value >= 0.0", "nan", "SNPData.h");
    EXPECT_EQ((int)SNPData::switch_encode(0.05), 232);
}

// Two chromosomes: loci 0..9 and 10..14. Sex-averaged and female maps step by 0.01 except that loci
// 0 and 1 share a position; the male map separates them.
struct PlacementPanel {
    SNPProfile p;
    PlacementPanel() {
        p.loci.resize(15);
        for (int i = 0; i < 15; i++) {
            SNPProfile::Locus& l = p.loci[i];
            l.chrom = i < 10 ? 0 : 1;
            l.genomic_pos = 10 * i + 10;
            l.genetic_pos = l.gender_genetic_pos[0] = l.gender_genetic_pos[1] = i == 0 ? 0.01 : 0.01 * i;
        }
        p.loci[0].gender_genetic_pos[1] = 0.0;
        p.chroms.resize(2);
        p.chroms[0].range = TSegment<int>(0, 10);
        p.chroms[1].range = TSegment<int>(10, 15);
        p.ComputeDerived();
    }
};

// Haplotypes from a pattern: 'h' homozygous, 'i' heterozygous, 'm' one allele missing, 'M' both missing.
void Pair(const std::string& pattern, std::vector<signed char>& a, std::vector<signed char>& b) {
    a.assign(pattern.size(), 0);
    b.assign(pattern.size(), 0);
    for (size_t i = 0; i < pattern.size(); i++) {
        switch (pattern[i]) {
            case 'h': a[i] = b[i] = (signed char)(i % 4); break;
            case 'i': a[i] = 1; b[i] = 2; break;
            case 'm': a[i] = 3; b[i] = 4; break;
            case 'M': a[i] = b[i] = 4; break;
        }
    }
}

TEST(SwitchCodes, PlacementRules) {
    PlacementPanel panel;
    SNPData data(panel.p);
    const int C = 200;  // the code placed
    struct Case {
        const char* what;
        std::string pattern;  // loci 0..14, chromosome boundary between 9 and 10
        int gender;
        std::vector<int> codes;  // pairs 0..13
    };
    std::vector<Case> cases = {
        // 0,1 informative at one map position: 0. 1 pairs with 3 across homozygous 2. 3 pairs with 7
        // across 4..6. 7 (both alleles missing) pairs with 9. Pair 9 crosses chromosomes. 10 finds no
        // partner: the search stops at locus 13 and never reaches the last locus 14.
        {"partners", "iihihhhMhi" "ihhhi", 0, {0, C, 0, C, 0, 0, 0, C, 0, 255, 0, 0, 0, 0}},
        // An informative run to the end: every pair carries the code except the equal map positions,
        // the chromosome boundary and the last pair.
        {"all informative", "iiiiiiiiii" "iiiii", 0, {0, C, C, C, C, C, C, C, C, 255, C, C, C, 0}},
        {"male map", "iiiiiiiiii" "iiiii", 1, {C, C, C, C, C, C, C, C, C, 255, C, C, C, 0}},
        {"sex-averaged map", "iiiiiiiiii" "iiiii", -1, {0, C, C, C, C, C, C, C, C, 255, C, C, C, 0}},
        // A partner found past the chromosome's end does not count (7 finds 10); 10 pairs with 13.
        {"partner on the next chromosome", "hhhhhhhmhh" "ihhih", 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 255, C, 0, 0, 0}},
        {"homozygous everywhere", "hhhhhhhhhh" "hhhhh", 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<signed char> a, b;
        Pair(c.pattern, a, b);
        std::vector<unsigned char> codes(3, 99);  // resized to the pairs
        data.SetDiploSwitch(a, b, c.gender, codes, C);
        EXPECT_EQ(std::vector<int>(codes.begin(), codes.end()), c.codes) << c.what;
    }

    // One chromosome homozygous everywhere: only code 0.
    SNPProfile one;
    OneChromPanel(one, 5);
    SNPData single(one);
    std::vector<signed char> a, b;
    Pair("hhhhh", a, b);
    std::vector<unsigned char> codes;
    single.SetDiploSwitch(a, b, 0, codes, C);
    EXPECT_EQ(codes, std::vector<unsigned char>(4, 0));
}

// The codes of one pair, straight from the placement rule: a forward search per pair.
std::vector<int> BruteForceCodes(const SNPProfile& p, const std::vector<signed char>& a,
                                 const std::vector<signed char>& b, const std::vector<double>& map, int code) {
    const int n = p.seq_len;
    auto informative = [&](int i) { return !(a[i] == b[i] && a[i] != 4); };
    std::vector<int> codes;
    for (int j = 0; j + 1 < n; j++) {
        if (p.loci[j].chrom != p.loci[j + 1].chrom) {
            codes.push_back(255);
            continue;
        }
        if (!informative(j) || j + 1 == n - 1) {
            codes.push_back(0);
            continue;
        }
        int l = -1;
        for (int k = j + 1; k <= n - 2 && l < 0; k++)
            if (informative(k)) l = k;
        bool placed = l >= 0 && p.loci[l].chrom == p.loci[j].chrom && !(map[j] == map[l]);
        codes.push_back(placed ? code : 0);
    }
    return codes;
}

TEST(SwitchCodes, RandomPairsFollowThePlacementRule) {
    std::mt19937 rng(31);
    for (int round = 0; round < 200; round++) {
        // Up to six chromosomes of 1 to 40 loci; about a third of the map steps are zero, and the
        // three maps step apart so that each gender sees its own zero-distance pairs.
        SNPProfile p;
        int chroms = 1 + (int)(rng() % 6);
        p.chroms.resize(chroms);
        double pos[3] = {0, 0, 0};
        for (int c = 0; c < chroms; c++) {
            int size = 1 + (int)(rng() % 40);
            int first = (int)p.loci.size();
            for (int i = 0; i < size; i++) {
                SNPProfile::Locus l;
                l.chrom = c;
                l.genomic_pos = 100 * (i + 1);
                for (double& x : pos)
                    if (rng() % 3 != 0) x += 0.001 * (1 + rng() % 5);
                l.genetic_pos = pos[0];
                l.gender_genetic_pos[0] = pos[1];
                l.gender_genetic_pos[1] = pos[2];
                p.loci.push_back(l);
            }
            p.chroms[c].range = TSegment<int>(first, first + size);
        }
        p.ComputeDerived();
        SNPData data(p);
        // Alleles 0..3 and the missing code 4, homozygous with a probability that varies per round,
        // so that runs of homozygous loci are long in some rounds and absent in others.
        const int n = p.seq_len;
        const unsigned homozygous = rng() % 100;
        std::vector<signed char> a((size_t)n), b((size_t)n);
        for (int i = 0; i < n; i++) {
            a[i] = (signed char)(rng() % 5);
            b[i] = rng() % 100 < homozygous ? a[i] : (signed char)(rng() % 5);
        }
        const int code = 1 + (int)(rng() % 254);
        for (int gender = -1; gender <= 1; gender++) {
            std::vector<double> map((size_t)n);
            for (int i = 0; i < n; i++)
                map[i] = gender < 0 ? p.loci[i].genetic_pos : p.loci[i].gender_genetic_pos[gender];
            std::vector<unsigned char> codes(7, 99);
            data.SetDiploSwitch(a, b, gender, codes, (unsigned char)code);
            ASSERT_EQ(std::vector<int>(codes.begin(), codes.end()), BruteForceCodes(p, a, b, map, code))
                << "round " << round << ", gender " << gender;
        }
    }
}

TEST(SwitchCodes, PlacementOnDiplotypesByGender) {
    PlacementPanel panel;
    SNPData data(panel.p);
    data.pops.resize(1);
    std::vector<signed char> a, b;
    Pair("iiiiiiiiii" "iiiii", a, b);
    // With a probability the codes are placed at once; gender comes from the SRY flags.
    int female = data.AddDiplo(a, b, 0.05, 0, "F", 0, 0);
    int male = data.AddDiplo(a, b, 0.05, 0, "M", 0, 1);
    EXPECT_EQ(data.diplos[female].switches[0], 0);
    EXPECT_EQ(data.diplos[male].switches[0], 232);
    EXPECT_EQ(data.diplos[male].switches[9], 255);
    EXPECT_EQ(data.diplos[male].switches[13], 0);
    data.ComputeDerived();
    data.SetAllDiploSwitch(216);
    EXPECT_EQ(data.diplos[female].switches[0], 0);
    EXPECT_EQ(data.diplos[female].switches[1], 216);
    EXPECT_EQ(data.diplos[male].switches[0], 216);
    data.SetDiploSwitch(male, 193);
    EXPECT_EQ(data.diplos[male].switches[0], 193);
    EXPECT_EQ(data.diplos[female].switches[1], 216);
}

TEST(SwitchCodes, PlacementChecks) {
    ExpectPlainFailure(SetSwitch(false, 0, 6, 6), "seq_len > 0");
    // A switch probability needs loci to place its code on.
    ExpectPlainFailure(RunInChild([] {
                           SNPData data;
                           data.AddDiplo(std::vector<signed char>(), std::vector<signed char>(), 0.01, 0, "x", 0, 0);
                       }),
                       "seq_len > 0");
    ExpectPlainFailure(SetSwitch(true, 0, 5, 6), "haplo0.size() >= seq_len");
    ExpectPlainFailure(SetSwitch(true, 0, 6, 5), "haplo1.size() >= seq_len");
    ExpectFailure(SetSwitch(true, 2, 6, 6), "gender <= 1", "2");
    EXPECT_EQ(SetSwitch(true, 0, 7, 6).out, "5 codes\n");
}

// ---- records and the profile-data file ----------------------------------------

TEST(ProfileData, EmptyRecordsAreEightyBytes) {
    SNPProfile p;
    p.Clear();
    SNPData d(p);
    std::string want = LE32(0) + LE32(-1) + LE32(0) + LE32(0) + std::string(40, '\0') + kMagic +  // panel
                       LE32(-1) + LE32(0) + LE32(0) + LE32(0) + kMagic;                            // data
    EXPECT_EQ(WrittenBytes(d), want);
    SNPProfile p2;
    OneChromPanel(p2, 3);
    SNPData d2(p2);
    d2.pops.resize(2);
    d2.AddHaplo(std::vector<signed char>{1, 1, 1}, 0, "x", 0);
    d2.ComputeDerived();
    ReadFromBytes(want, p2, d2);
    EXPECT_EQ(p2.seq_len, 0);
    EXPECT_EQ(p2.num_chroms, 0);
    EXPECT_EQ(d2.num_pops + d2.num_haplos + d2.num_diplos, 0);
}

TEST(ProfileData, HandWrittenFixtureReadsAndWritesBack) {
    std::string bytes = FileBytes(MakeFixture());
    SNPProfile p;
    OneChromPanel(p, 9);  // held more loci before: exactly the record's remain
    SNPData d;
    ReadFromBytes(bytes, p, d);
    ExpectFixture(p, d);
    EXPECT_EQ(WrittenBytes(d), bytes);

    // The records one by one and through the framing templates.
    std::istringstream in(bytes);
    SNPProfile p2;
    Read(in, p2);
    SNPData d2(p2);
    Read(in, d2);
    ExpectFixture(p2, d2);
    std::ostringstream out;
    Write(out, p2);
    Write(out, d2);
    EXPECT_EQ(out.str(), bytes);
}

TEST(ProfileData, CompressedByName) {
    std::string dir = TestDir("snpdata_compressed");
    std::string bytes = FileBytes(MakeFixture());
    WriteBytes(dir + "/plain.snpprofiledata.bin", bytes);
    // The system's tools compress; the name chooses how the file is read.
    ASSERT_EQ(RunToFile({"gzip", "-c", dir + "/plain.snpprofiledata.bin"}, dir + "/f.gz"), 0);
    ASSERT_EQ(RunProgram({"cp", dir + "/f.gz", dir + "/f.Z"}).status, 0);
    ASSERT_EQ(RunToFile({"bzip2", "-c", dir + "/plain.snpprofiledata.bin"}, dir + "/f.bz2"), 0);
    ASSERT_EQ(RunProgram({"cp", dir + "/f.bz2", dir + "/f.BZ"}).status, 0);
    for (std::string name : {"plain.snpprofiledata.bin", "f.gz", "f.Z", "f.bz2", "f.BZ"}) {
        SNPProfile p;
        SNPData d;
        ReadBinSNPProfileData(dir + "/" + name, p, d);
        ExpectFixture(p, d);
        EXPECT_EQ(WrittenBytes(d), bytes) << name;
        SNPProfile p2(dir + "/" + name);
        EXPECT_EQ(p2.ComputeHash(), MakeFixture().hash);
    }
    // The library compresses; the system's tools give the same bytes back.
    SNPProfile p;
    SNPData d;
    ReadFromBytes(bytes, p, d);
    for (std::string ext : {".gz", ".bz2"}) {
        std::string name = dir + "/ours" + ext;
        WriteBinSNPProfileData(name, d);
        std::string tool = ext == ".gz" ? "gzip" : "bzip2";
        ASSERT_EQ(RunToFile({tool, "-dc", name}, dir + "/back"), 0);
        EXPECT_EQ(ReadBytes(dir + "/back"), bytes) << ext;
    }
    // The single-record writers and readers through files.
    p.WriteBin(dir + "/panel.gz");
    d.WriteBin(dir + "/data.bz2");
    SNPProfile p3;
    p3.ReadBin(dir + "/panel.gz");
    SNPData d3(p3, dir + "/data.bz2");
    ExpectFixture(p3, d3);
}

TEST(ProfileData, HaplotypeWithoutCodesOnAnEmptyPanel) {
    Fixture f = MakeFixture();
    f.loci.clear();
    f.chroms.clear();
    std::fill(f.ranges, f.ranges + 10, 0);
    f.sry_genomic_pos = -1;
    f.extra_int = 0;
    f.hash = 0xFFFFFFFFu;
    f.haplos = {{"empty", 0, 0, "", {}}};
    f.diplos = {{"d", 0, 0, "", {}}};
    SNPProfile p;
    SNPData d;
    ReadFromBytes(FileBytes(f), p, d);
    ASSERT_EQ(d.num_haplos, 1);
    EXPECT_TRUE(d.haplos[0].data.empty());
    EXPECT_EQ(d.haplo_data[0], nullptr);
    EXPECT_EQ(d.diplo_switches[0], nullptr);
}

TEST(ProfileData, PanelMustMatchTheDataRecord) {
    std::string dir = TestDir("snpdata_hash");
    // Another chromosome name: refused.
    Fixture f = MakeFixture();
    f.chroms[1].name = "Y";
    WriteBytes(dir + "/renamed", FileBytes(f));
    RunResult r = Read(dir + "/renamed");
    SNPProfile renamed;
    std::istringstream panel_in(PanelBytes(f));
    renamed.ReadBin(panel_in);
    ExpectFailure(r, "profile_hash == profile->ComputeHash()",
                  "Incompatible SNP profiles: D0B31661 != " + ToHexString(renamed.ComputeHash()));
    EXPECT_NE(renamed.ComputeHash(), 0xD0B31661u);

    // Other locus names and positions: accepted.
    f = MakeFixture();
    f.loci[0].name = "other";
    f.loci[2].genomic_pos = 12345;
    f.loci[3].genetic = 0.9;
    WriteBytes(dir + "/relabelled", FileBytes(f));
    EXPECT_EQ(Read(dir + "/relabelled").out,
              "4 loci, 2 chromosomes, 2 populations, 3 haplotypes, 1 diplotypes\n");
}

TEST(ProfileData, WrongMagicIsReported) {
    std::string dir = TestDir("snpdata_magic");
    std::string bad = Bytes({0xEE, 0xBE, 0xFE, 0xCA});
    Fixture f = MakeFixture();
    std::string panel = PanelBytes(f), data = DataBytes(f);
    WriteBytes(dir + "/panel", panel.substr(0, panel.size() - 4) + bad + data);
    ExpectFailure(Read(dir + "/panel"), "read_magic == magic", "CAFEBEEE != CAFEBEEF");
    WriteBytes(dir + "/data", panel + data.substr(0, data.size() - 4) + bad);
    ExpectFailure(Read(dir + "/data"), "read_magic == magic", "CAFEBEEE != CAFEBEEF");
}

TEST(ProfileData, ContentsOutsideThePanelAreRefusedAtLoad) {
    std::string dir = TestDir("snpdata_bounds");
    const std::string range_text = "(range.left() >= 0) && (range.left() <= range.right()) && (range.right() <= n)";
    const std::string chrom_text = "(loci[i].chrom >= 0) && (loci[i].chrom < m)";
    const std::string haplo_text = "codes >= loci_needed";
    const std::string diplo_text = "codes >= pairs_needed";
    const std::string slot_text = "(diplo.haplos[slot] >= 0) && (diplo.haplos[slot] < h)";
    struct Case {
        const char* what;
        void (*change)(Fixture&);
        std::string condition, message;
    };
    std::vector<Case> cases = {
        {"short haplotype", [](Fixture& f) { f.haplos[1].codes = Bytes({0, 1, 2}); }, haplo_text,
         "haplotype 1: 3 allele codes < 4 loci"},
        {"short switch list", [](Fixture& f) { f.diplos[0].codes = Bytes({0, 0}); }, diplo_text,
         "diplotype 0: 2 switch codes < 3 pairs"},
        {"haplotype past the list", [](Fixture& f) { f.diplos[0].h1 = 3; }, slot_text,
         "diplotype 0: haplotype 3 !in [0, 3)"},
        {"negative haplotype", [](Fixture& f) { f.diplos[0].h0 = -1; }, slot_text,
         "diplotype 0: haplotype -1 !in [0, 3)"},
        {"chromosome past the loci", [](Fixture& f) { f.chroms[1].right = 5; }, range_text,
         "chromosome 1 range [2, 5) !in [0, 4]"},
        {"reversed chromosome", [](Fixture& f) { f.chroms[0].left = 3; }, range_text,
         "chromosome 0 range [3, 2) !in [0, 4]"},
        {"PAR1 before 0", [](Fixture& f) { f.ranges[0] = -1; }, range_text, "par1_range [-1, 2) !in [0, 4]"},
        {"PAR2 past the loci", [](Fixture& f) { f.ranges[3] = 5; }, range_text, "par2_range [4, 5) !in [0, 4]"},
        {"X past the loci", [](Fixture& f) { f.ranges[5] = 7; }, range_text, "x_nonpar_range [3, 7) !in [0, 4]"},
        {"Y reversed", [](Fixture& f) { f.ranges[6] = 3, f.ranges[7] = 2; }, range_text,
         "y_nonpar_range [3, 2) !in [0, 4]"},
        {"mito past the loci", [](Fixture& f) { f.ranges[9] = 100; }, range_text, "mito_range [0, 100) !in [0, 4]"},
        {"locus on a missing chromosome", [](Fixture& f) { f.loci[3].chrom = 2; }, chrom_text,
         "locus 3: chromosome 2 !in [0, 2)"},
        {"negative chromosome", [](Fixture& f) { f.loci[0].chrom = -1; }, chrom_text,
         "locus 0: chromosome -1 !in [0, 2)"},
    };
    for (const Case& c : cases) {
        Fixture f = MakeFixture();
        c.change(f);
        SCOPED_TRACE(c.what);
        WriteBytes(dir + "/f", FileBytes(f));
        ExpectFailure(Read(dir + "/f"), c.condition, c.message);
    }
}

// A plain file is read from its descriptor, a compressed one through the decompressing stream. Both
// must end the same way on the same bytes.
RunResult ReadThroughStream(const std::string& plain) {
    EXPECT_EQ(RunToFile({"gzip", "-c", plain}, plain + ".gz"), 0);
    return Read(plain + ".gz");
}

TEST(ProfileData, TruncationAtEveryOffsetEndsWithStatusOne) {
    std::string dir = TestDir("snpdata_truncated");
    std::string bytes = FileBytes(MakeFixture());
    for (size_t n = 0; n < bytes.size(); n++) {
        WriteBytes(dir + "/f", bytes.substr(0, n));
        RunResult r = Read(dir + "/f");
        ASSERT_EQ(r.status, 1) << n << "\n" << r.err;
        ASSERT_FALSE(r.signaled) << n;
        ASSERT_EQ(r.err.rfind("Assertion \"", 0), 0u) << n << "\n" << r.err;
        RunResult s = ReadThroughStream(dir + "/f");
        ASSERT_EQ(s.status, 1) << n;
        ASSERT_EQ(s.err, r.err) << n;
    }
    WriteBytes(dir + "/f", bytes + "trailing bytes are not read");
    EXPECT_EQ(Read(dir + "/f").status, 0);
}

TEST(ProfileData, CorruptCountsEndWithStatusOne) {
    std::string dir = TestDir("snpdata_counts");
    struct Case {
        const char* what;
        void (*set)(Fixture&, int);
    };
    std::vector<Case> cases = {
        {"loci", [](Fixture& f, int v) { f.n_count = v; }},
        {"chromosomes", [](Fixture& f, int v) { f.m_count = v; }},
        {"populations", [](Fixture& f, int v) { f.p_count = v; }},
        {"haplotypes", [](Fixture& f, int v) { f.h_count = v; }},
        {"diplotypes", [](Fixture& f, int v) { f.d_count = v; }},
        {"allele codes", [](Fixture& f, int v) { f.haplos[2].count = v; }},
        {"switch codes", [](Fixture& f, int v) { f.diplos[0].count = v; }},
    };
    for (const Case& c : cases) {
        for (int v : {INT_MAX, INT_MAX / 2, -1, INT_MIN}) {
            Fixture f = MakeFixture();
            c.set(f, v);
            std::string bytes = FileBytes(f);
            // A huge count must fail on the missing bytes, not on the memory it names.
            WriteBytes(dir + "/f", bytes);
            RunResult r = Read(dir + "/f");
            EXPECT_EQ(r.status, 1) << c.what << " " << v << "\n" << r.err;
            EXPECT_FALSE(r.signaled) << c.what << " " << v;
            EXPECT_EQ(r.err.rfind("Assertion \"", 0), 0u) << c.what << " " << v << "\n" << r.err;
            EXPECT_EQ(ReadThroughStream(dir + "/f").err, r.err) << c.what << " " << v;
        }
    }
}

// A panel of `n` loci on two chromosomes with `individuals` diplotypes and `lone` haplotypes of
// pseudo-random codes (a fixed linear congruential sequence, so every run sees the same data).
void LargeData(SNPProfile& p, SNPData& d, int n, int individuals, int lone) {
    p.Clear();
    p.loci.resize(n);
    for (int i = 0; i < n; i++) {
        p.loci[i].name = "rs" + std::to_string(i);
        p.loci[i].chrom = i < n / 2 ? 0 : 1;
        p.loci[i].genomic_pos = i + 1;
        p.loci[i].genetic_pos = p.loci[i].gender_genetic_pos[0] = p.loci[i].gender_genetic_pos[1] = 1e-6 * i;
    }
    p.chroms.resize(2);
    p.chroms[0].name = "1";
    p.chroms[0].range = TSegment<int>(0, n / 2);
    p.chroms[1].name = "2";
    p.chroms[1].range = TSegment<int>(n / 2, n);
    p.ComputeDerived();
    d.SetProfile(p);
    d.pops.resize(2);
    d.pops[0].label = "A";
    d.pops[1].label = "B";
    unsigned int x = 12345;
    auto next = [&x]() { return (x = x * 1103515245u + 12345u) >> 16; };
    std::vector<signed char> a((size_t)n), b((size_t)n);
    std::vector<unsigned char> sw((size_t)n - 1);
    for (int k = 0; k < individuals; k++) {
        for (int i = 0; i < n; i++) a[i] = (signed char)(next() % 5), b[i] = (signed char)(next() % 5);
        for (int i = 0; i + 1 < n; i++) sw[i] = (unsigned char)(next() % 256);
        d.AddDiplo(a, b, sw, k % 2, "ind" + std::to_string(k), 0, (int)(next() % 2));
    }
    for (int k = 0; k < lone; k++) {
        for (int i = 0; i < n; i++) a[i] = (signed char)(next() % 5);
        d.AddHaplo(a, k % 2, "hap" + std::to_string(k), 0);
    }
    d.ComputeDerived();
}

void ExpectSameData(const SNPData& got, const SNPData& want) {
    ASSERT_EQ(got.num_haplos, want.num_haplos);
    ASSERT_EQ(got.num_diplos, want.num_diplos);
    for (int k = 0; k < want.num_haplos; k++) {
        EXPECT_EQ(got.haplos[k].label, want.haplos[k].label);
        EXPECT_EQ(got.haplos[k].pop, want.haplos[k].pop);
        EXPECT_EQ(got.haplos[k].sry, want.haplos[k].sry);
        EXPECT_TRUE(got.haplos[k].data == want.haplos[k].data) << "haplotype " << k;
        EXPECT_EQ(got.haplos[k].data.capacity(), got.haplos[k].data.size()) << "haplotype " << k;
        EXPECT_EQ(got.haplo_data[k], got.haplos[k].data.data());
    }
    for (int i = 0; i < want.num_diplos; i++) {
        EXPECT_EQ(got.diplos[i].label, want.diplos[i].label);
        EXPECT_EQ(got.diplos[i].haplos[0], want.diplos[i].haplos[0]);
        EXPECT_EQ(got.diplos[i].haplos[1], want.diplos[i].haplos[1]);
        EXPECT_TRUE(got.diplos[i].switches == want.diplos[i].switches) << "diplotype " << i;
        EXPECT_EQ(got.diplo_switches[i], got.diplos[i].switches.data());
    }
}

TEST(ProfileData, LargePlainFileMatchesTheStream) {
    // 250,000 loci x 50 haplotypes and 20 switch lists: about 17 MB of codes, each block far longer
    // than the read buffer, from the plain file and from the compressed copy.
    std::string dir = TestDir("snpdata_large");
    SNPProfile p;
    SNPData d;
    LargeData(p, d, 250000, 20, 10);
    WriteBinSNPProfileData(dir + "/f.snpprofiledata.bin", d);
    ASSERT_EQ(RunToFile({"gzip", "-1", "-c", dir + "/f.snpprofiledata.bin"}, dir + "/f.gz"), 0);
    for (std::string name : {"f.snpprofiledata.bin", "f.gz"}) {
        SCOPED_TRACE(name);
        SNPProfile p2;
        SNPData d2;
        ReadBinSNPProfileData(dir + "/" + name, p2, d2);
        EXPECT_EQ(p2.seq_len, 250000);
        EXPECT_EQ(p2.loci[123456].name, "rs123456");
        EXPECT_EQ(p2.loci[249999].genetic_pos, 1e-6 * 249999);
        EXPECT_EQ(p2.ComputeHash(), p.ComputeHash());
        ExpectSameData(d2, d);
    }
    // The data record alone, read against the panel.
    d.WriteBin(dir + "/data.bin");
    SNPData d3(p, dir + "/data.bin");
    ExpectSameData(d3, d);
}

TEST(ProfileData, TruncatedLargeBlocksFailAsOnTheStream) {
    // Blocks of 70,000 codes over a panel of 5,000 loci (longer lists are allowed): longer than the
    // read buffer, so a plain file reads them straight into their storage. Cut the file around every
    // record of the data set and inside its blocks; the plain file must report exactly what the
    // compressed stream reports.
    std::string dir = TestDir("snpdata_large_truncated");
    SNPProfile p;
    SNPData d;
    LargeData(p, d, 5000, 1, 1);
    for (SNPData::Haplo& h : d.haplos) h.data.resize(70000, 3);
    for (SNPData::Diplo& x : d.diplos) x.switches.resize(70000, 7);
    WriteBinSNPProfileData(dir + "/whole", d);
    std::string bytes = ReadBytes(dir + "/whole");
    std::ostringstream panel;
    p.WriteBin(panel);
    // Where each record of the data set starts and its block begins, from the field sizes.
    long long at = (long long)panel.str().size() + 4 + 4 + (4 + 1) * 2 + 4;
    std::vector<std::pair<long long, long long>> records;  // record start, block start
    for (const SNPData::Haplo& h : d.haplos) {
        long long block = at + 4 + (long long)h.label.size() + 4 + 4 + 4;
        records.push_back({at, block});
        at = block + (long long)h.data.size();
    }
    at += 4;
    for (const SNPData::Diplo& x : d.diplos) {
        long long block = at + 4 + (long long)x.label.size() + 4 + 4 + 4;
        records.push_back({at, block});
        at = block + (long long)x.switches.size();
    }
    ASSERT_EQ(at + 4, (long long)bytes.size());
    std::vector<long long> cuts;
    for (auto& r : records) {
        for (long long n = r.first - 2; n <= r.second + 2; n++) cuts.push_back(n);
        cuts.push_back(r.second + 65536);
    }
    for (long long n = (long long)bytes.size() - 6; n < (long long)bytes.size(); n++) cuts.push_back(n);
    for (long long n : cuts) {
        WriteBytes(dir + "/f", bytes.substr(0, (size_t)n));
        RunResult r = Read(dir + "/f");
        ASSERT_EQ(r.status, 1) << n << "\n" << r.err;
        ASSERT_EQ(r.err.rfind("Assertion \"", 0), 0u) << n << "\n" << r.err;
        ASSERT_EQ(ReadThroughStream(dir + "/f").err, r.err) << n;
    }
    // Cut 65,536 bytes into the first block: its 70,000 codes are asked for in one read.
    WriteBytes(dir + "/f", bytes.substr(0, (size_t)(records[0].second + 65536)));
    ExpectFailure(Read(dir + "/f"), "(got) == (size)",
                  "Unexpected end of data: 70000 bytes requested, 65536 read", "Utility.cpp");
    WriteBytes(dir + "/f", bytes);
    EXPECT_EQ(Read(dir + "/f").out, "5000 loci, 2 chromosomes, 2 populations, 3 haplotypes, 1 diplotypes\n");
}

// Writes `bytes` into the named pipe at `path` from a child process that exits once all are written.
// The child gives up after a minute, so a reader that never opens the pipe leaves nothing behind.
pid_t WriteIntoPipe(const std::string& path, const std::string& bytes) {
    pid_t pid = fork();
    if (pid == 0) {
        alarm(60);
        int fd = open(path.c_str(), O_WRONLY);
        size_t done = 0;
        while (fd >= 0 && done < bytes.size()) {
            ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += (size_t)n;
        }
        _exit(fd >= 0 && done == bytes.size() && close(fd) == 0 ? 0 : 1);
    }
    return pid;
}

TEST(ProfileData, NamedPipeReadsAsTheRegularFile) {
    // A writer that writes the whole file and exits: the small file fits in the pipe, so the writer
    // is gone before the reader is done; the large one has blocks far longer than the pipe holds.
    // Plain and compressed names alike must give what the regular file gives.
    std::string dir = TestDir("snpdata_pipe");
    SNPProfile p;
    SNPData d;
    LargeData(p, d, 100000, 3, 2);
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases = {{"small", FileBytes(MakeFixture())}, {"large", WrittenBytes(d)}};
    // A reader that waits for a second writer, or for bytes that never come, ends the test here.
    struct Deadline {
        Deadline() { alarm(120); }
        ~Deadline() { alarm(0); }
    } deadline;
    for (const Case& c : cases) {
        WriteBytes(dir + "/regular", c.bytes);
        ASSERT_EQ(RunToFile({"gzip", "-1", "-c", dir + "/regular"}, dir + "/regular.gz"), 0);
        ASSERT_EQ(RunToFile({"bzip2", "-1", "-c", dir + "/regular"}, dir + "/regular.bz2"), 0);
        SNPProfile want_p;
        SNPData want_d;
        ReadBinSNPProfileData(dir + "/regular", want_p, want_d);
        std::string want = WrittenBytes(want_d);
        for (std::string ext : {"", ".gz", ".bz2"}) {
            std::string name = "x.snpprofiledata.bin" + ext;
            SCOPED_TRACE(std::string(c.what) + " " + name);
            std::string path = dir + "/" + name;
            unlink(path.c_str());
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            pid_t writer = WriteIntoPipe(path, ReadBytes(dir + "/regular" + ext));
            ASSERT_GT(writer, 0);
            SNPProfile got_p;
            SNPData got_d;
            ReadBinSNPProfileData(path, got_p, got_d);
            int status = 0;
            ASSERT_EQ(waitpid(writer, &status, 0), writer);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            EXPECT_EQ(got_p.ComputeHash(), want_p.ComputeHash());
            EXPECT_EQ(WrittenBytes(got_d), want);
            ExpectSameData(got_d, want_d);
        }
    }
}

TEST(ProfileData, NamesLongerThanTheReadBufferArePlain) {
    // A locus, a population and a haplotype named by 100,000 bytes: longer than any buffer of the
    // plain-file path, so each is read past it.
    Fixture f = MakeFixture();
    f.loci[1].name = std::string(100000, 'L');
    f.pops[0] = std::string(100000, 'P');
    f.haplos[2].label = std::string(100000, 'H');
    std::string dir = TestDir("snpdata_long_names");
    WriteBytes(dir + "/f.snpprofiledata.bin", FileBytes(f));
    SNPProfile p;
    SNPData d;
    ReadBinSNPProfileData(dir + "/f.snpprofiledata.bin", p, d);
    EXPECT_EQ(p.loci[1].name, f.loci[1].name);
    EXPECT_EQ(p.loci[2].name, f.loci[2].name);
    EXPECT_EQ(p.loci[3].genomic_pos, f.loci[3].genomic_pos);
    EXPECT_EQ(d.pops[0].label, f.pops[0]);
    EXPECT_EQ(d.haplos[2].label, f.haplos[2].label);
    EXPECT_EQ(std::string(d.haplos[2].data.begin(), d.haplos[2].data.end()), f.haplos[2].codes);
    EXPECT_EQ(d.diplos[0].switches, std::vector<unsigned char>({10, 255, 0}));
    EXPECT_EQ(WrittenBytes(d), FileBytes(f));
}

TEST(ProfileData, OpenAndCreateFailures) {
    std::string dir = TestDir("snpdata_files");
    std::string missing = dir + "/missing.snpprofiledata.bin";
    ExpectFailure(Read(missing), "in", missing);
    ExpectFailure(Read(dir + "/missing.gz"), "in", dir + "/missing.gz");
    ExpectFailure(RunInChild([&] { SNPProfile panel(missing); }), "in", missing);
    // A data record alone is read against the six-locus panel.
    auto readData = [](const std::string& path) {
        return RunInChild([path] {
            SNPProfile panel;
            SixLocusPanel(panel);
            SNPData data(panel, path);
            std::cout << data.num_haplos << " haplotypes" << std::endl;
        });
    };
    ExpectFailure(readData(missing), "in", missing);
    std::string nodir = dir + "/nodir/out.bin";
    ExpectFailure(Write(Writer::File, nodir, 1), "out", nodir);
    ExpectFailure(Write(Writer::Profile, nodir, 1), "out", nodir);
    ExpectFailure(Write(Writer::Data, nodir, 1), "out", nodir);

    // The data record reads back against its own panel.
    EXPECT_EQ(Write(Writer::Data, dir + "/data.bin", 2).status, 0);
    EXPECT_EQ(readData(dir + "/data.bin").out, "4 haplotypes\n");
}

TEST(ProfileData, FailedWriteLeavesNoFile) {
    std::string dir = TestDir("snpdata_full");
    // 20,000 individuals make well over a megabyte, and still kilobytes compressed; a limit of one
    // 512-byte block cuts either file short.
    for (std::string name : {"out.snpprofiledata.bin", "out.gz"}) {
        std::string path = dir + "/" + name;
        RunResult ok = Write(Writer::File, path, 20000);
        ASSERT_EQ(ok.status, 0) << ok.err;
        RunResult r = Write(Writer::File, path, 20000, 1);
        EXPECT_EQ(r.status, 1) << name << "\n" << r.err;
        EXPECT_FALSE(FileExists(path)) << name;
        if (name == "out.gz") continue;  // the compressed stream reports its own message
        ExpectFailure(r, "written", "Unable to create file \"" + path + "\"", "Utility.cpp");
    }
}

}  // namespace
