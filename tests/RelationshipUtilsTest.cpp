/*
 * Tests the helpers under the relationship models against hand-worked numbers: storing and
 * restoring pairs of individuals as bytes, sums in log space, allele access, letter-frequency and
 * recombination tables, the Pascal triangle, the error function, and the parsing and labelling of
 * relationship hypotheses. The pair-file tests build records byte by byte and restore them against
 * a small founder panel, whose haplotype indices are the source ids inside the records. Restoring
 * appends to the target data set, so the order of the restores decides the indices that come back.
 * Calls expected to fail a check run in a child process, and the parent compares its exit status
 * and output with the expected report.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <random>
#include <regex>
#include <sstream>

#include "PanelFixture.h"
#include "RelationshipUtils.h"
#include "TestUtil.h"

namespace {

using Sources = std::vector<SourceSegment>;
using Table = std::vector<std::vector<double>>;

// The range is half open, so neighbouring pieces share a boundary number: [0, 3) and [3, 8) cover
// eight loci, and l == r is an empty piece.
SourceSegment Seg(int l, int r, int id) { return SourceSegment(TSegment<int>(l, r), id); }

const double kFloor = -708.3964185322641;  // ln(DBL_MIN)
const double kLn2 = 0.6931471805599453;

// The founders of the pair-file tests with one more locus on the second chromosome.
void AddLongFounders(FixturePanel& p) {
    // Nine loci match a panel built with {5, 4}. The first eight digits of each haplotype equal
    // those of the eight-locus founders, so only the length differs.
    p.Add("012301230", "111122221", 0, "F0");
    p.Add("333300002", "020202023", 1, "F1", 0, 1);
    p.Add("321032103", "001122330", 0, "F2");
}

// Restores A and B of a pair file from `source` into `target` and prints their indices.
void RestorePair(SNPData& source, SNPData& target, const std::string& path) {
    // Both records come from one stream, so A must be read before B. The indices are printed after
    // both restores have succeeded; a failure in either one therefore leaves standard output
    // empty, which the failure tests rely on.
    std::ifstream in(path.c_str(), std::ios::binary);
    CHECK_MSG(in.is_open(), "Unable to open file \"" + path + "\"");
    Simulate::Diplo a, b;
    int idxA = restoreIndividual(source, target, a, in);
    int idxB = restoreIndividual(source, target, b, in);
    std::cout << idxA << " " << idxB << std::endl;
}

// A pair file restored against the founders, in a child of the test.
RunResult Restore(const std::string& path) {
    // A failed check ends the process with status 1, so the restore runs in a child and the parent
    // reads the status and the captured text. The panel is built inside the child and each call
    // starts from three fresh founders.
    return RunInChild([&] {
        FixturePanel p({5, 3});
        AddFounders(p);
        RestorePair(p.data, p.data, path);
    });
}

// A routine given the founders' data set, in a child of the test.
RunResult WithFounders(const std::function<void(SNPData&)>& call) {
    // The callback may overwrite alleles to set up a bad state, because the panel belongs to the
    // child and is gone when it ends.
    return RunInChild([&] {
        FixturePanel p({5, 3});
        AddFounders(p);
        call(p.data);
    });
}

// Source file that a report must name when the check sits in the helpers themselves; checks on the
// mosaics report "Simulate.h" instead.
const char* kUtils = "RelationshipUtils.cpp";

// Takes a haplotype index, not a diplotype index: the haplotypes of diplotype d are 2d and 2d + 1.
// Code 0 becomes '0', so the result compares directly with the digit strings the founders are
// written in.
std::string Alleles(const SNPData& data, int h) {
    std::string s;
    for (int i = 0; i < data.seq_len; ++i) s += (char)('0' + data.haplos[(size_t)h].data[(size_t)i]);
    return s;
}

// ---- the pair file --------------------------------------------------------------------

// Individual A over the founders of AddFounders: haplotype 0 is [0,3) of founder haplotype 4, an
// empty piece, then [3,8) of haplotype 1; haplotype 1 is [0,5) of 3 and [5,8) of 5. SRY on
// haplotype 1 but a stored gender of 0; probability 0, population 1, label "A".
std::string RecordA() {
    // For each haplotype a segment count comes first, followed by left end, right end and source
    // id per segment. Two SRY flags, the gender, the probability as a double, the population, the
    // label length and the label bytes follow. The tests that patch bytes compute their offsets
    // from this layout.
    return LE32(3) + LE32(0) + LE32(3) + LE32(4) + LE32(3) + LE32(3) + LE32(0) + LE32(3) + LE32(8) + LE32(1) +
           LE32(2) + LE32(0) + LE32(5) + LE32(3) + LE32(5) + LE32(8) + LE32(5) +  //
           LE32(0) + LE32(1) + LE32(0) +                                          // sry 0, sry 1, gender
           LEDouble(0.0) + LE32(1) + LE32(1) + "A";
}
// Individual B: haplotype 0 is founder haplotype 0; haplotype 1 is [0,2) of 5, [2,6) of 2, [6,8)
// of 4. No SRY, gender 0, probability 0.01, population 0, label "Bee".
std::string RecordB() {
    // Same layout as A's record, but with unequal segment counts, a nonzero probability and a
    // longer label, so a reader that assumed A's sizes would lose its place.
    return LE32(1) + LE32(0) + LE32(8) + LE32(0) +  //
           LE32(3) + LE32(0) + LE32(2) + LE32(5) + LE32(2) + LE32(6) + LE32(2) + LE32(6) + LE32(8) + LE32(4) +
           LE32(0) + LE32(0) + LE32(0) +  //
           LEDouble(0.01) + LE32(0) + LE32(3) + "Bee";
}
// Alleles by hand from the founders 0: 01230123, 1: 11112222, 2: 33330000, 3: 02020202,
// 4: 32103210, 5: 00112233.
const char* kA0 = "32112222";  // 321 from 4, 12222 from 1
const char* kA1 = "02020233";  // 02020 from 3, 233 from 5
const char* kB0 = "01230123";
const char* kB1 = "00330010";  // 00 from 5, 3300 from 2, 10 from 4

// Each caller passes its own directory name, since the file inside is called "pair" for all of
// them.
std::string PairFile(const std::string& dir, const std::string& bytes) {
    std::string path = TestDir(dir) + "/pair";
    WriteBytes(path, bytes);
    return path;
}

// Guards the hand-written records themselves: a field missing here would shift the offsets at
// which later tests replace bytes.
TEST(PairFile, RecordSizes) {
    // 4 + 36 + 4 + 24 + 12 + 8 + 4 + 4 + 1 and 4 + 12 + 4 + 36 + 12 + 8 + 4 + 4 + 3.
    EXPECT_EQ(RecordA().size(), 97u);
    EXPECT_EQ(RecordB().size(), 87u);
}

// Restores A and B into the panel that also serves as their source. This works because restored
// individuals are appended: the founders keep haplotype indices 0 to 5, so B's source ids still
// mean the same haplotypes after A has been added.
TEST(PairFile, RestoresBothIndividualsFromHandWrittenBytes) {
    FixturePanel p({5, 3});
    AddFounders(p);
    std::ifstream in(PairFile("pair_restore", RecordA() + RecordB()).c_str(), std::ios::binary);
    Simulate::Diplo a, b;
    int idxA = restoreIndividual(p.data, p.data, a, in);
    // The form with a single data set uses it as both source and target; A went through the longer
    // form with the same set passed twice.
    int idxB = restoreIndividual(p.data, b, in);
    // B's label has no terminator, so its stored length of 3 must end the read exactly at the last
    // byte of the file.
    EXPECT_EQ(in.peek(), EOF);
    // The founders are diplotypes 0 to 2, so the two restored individuals become 3 and 4.
    EXPECT_EQ(idxA, 3);
    EXPECT_EQ(idxB, 4);
    EXPECT_EQ(p.data.num_diplos, 5);
    EXPECT_EQ(p.data.num_haplos, 10);

    const SNPData::Diplo& da = p.data.diplos[3];
    EXPECT_EQ(da.label, "A");
    // Diplotype 3 owns haplotypes 2 * 3 = 6 and 7.
    EXPECT_EQ(da.haplos[0], 6);
    EXPECT_EQ(da.haplos[1], 7);
    EXPECT_EQ(da.pop, 1);
    EXPECT_EQ(da.gender, 0);  // appended female whatever the record's flags
    EXPECT_EQ(p.data.haplos[6].label, "A_0");
    EXPECT_EQ(p.data.haplos[7].label, "A_1");
    // The record has SRY flag 1 for this haplotype, yet the appended haplotype gets 0, in line
    // with the gender 0 of its diplotype.
    EXPECT_EQ(p.data.haplos[7].sry, 0);
    // The empty piece [3, 3) contributes no allele: three loci from haplotype 4 and five from
    // haplotype 1 make up the eight.
    EXPECT_EQ(Alleles(p.data, 6), kA0);
    EXPECT_EQ(Alleles(p.data, 7), kA1);

    const SNPData::Diplo& db = p.data.diplos[4];
    EXPECT_EQ(db.label, "Bee");
    EXPECT_EQ(db.pop, 0);
    EXPECT_EQ(p.data.haplos[8].label, "Bee_0");
    EXPECT_EQ(p.data.haplos[9].label, "Bee_1");
    EXPECT_EQ(Alleles(p.data, 8), kB0);
    EXPECT_EQ(Alleles(p.data, 9), kB1);
    // B's loci 1 and 2 are both heterozygous and genetically apart: they carry the stored rate.
    EXPECT_EQ(db.switches[1], SNPData::switch_encode(0.01));

    // The individuals keep the stored mosaics, flags and gender, and learn where they are.
    EXPECT_EQ(a.haplos[0].sources, Sources({Seg(0, 3, 4), Seg(3, 3, 0), Seg(3, 8, 1)}));
    EXPECT_EQ(a.haplos[1].sources, Sources({Seg(0, 5, 3), Seg(5, 8, 5)}));
    // The flag dropped in the data set survives in the individual, so storing it again would not
    // lose it.
    EXPECT_EQ(a.haplo_sry[1], 1);
    EXPECT_EQ(a.gender, 0);
    EXPECT_EQ(a.pop, 1);
    EXPECT_EQ(a.index, 3);
    EXPECT_EQ(b.pop, 0);
    EXPECT_EQ(b.index, 4);
}

// Source ids are looked up in the source while the new individuals go to the target. Had the ids
// been looked up in the target, whose haplotypes are all 3s and all 2s, the alleles compared below
// would not match.
TEST(PairFile, RestoresIntoAnotherTarget) {
    FixturePanel source({5, 3}), target({5, 3});
    AddFounders(source);
    target.Add("33333333", "22222222", 0, "T");
    std::ifstream in(PairFile("pair_target", RecordA() + RecordB()).c_str(), std::ios::binary);
    Simulate::Diplo a, b;
    // The target already holds one diplotype, so the first restored individual gets index 1 and
    // haplotypes 2 and 3.
    EXPECT_EQ(restoreIndividual(source.data, target.data, a, in), 1);
    EXPECT_EQ(restoreIndividual(source.data, target.data, b, in), 2);
    // The source is only read: it still has its three founders after both restores.
    EXPECT_EQ(source.data.num_diplos, 3);
    EXPECT_EQ(target.data.num_diplos, 3);
    EXPECT_EQ(Alleles(target.data, 2), kA0);
    EXPECT_EQ(Alleles(target.data, 3), kA1);
    EXPECT_EQ(Alleles(target.data, 4), kB0);
    EXPECT_EQ(Alleles(target.data, 5), kB1);
}

// This form needs no data set: it fills the mosaic from the stream and hands probability,
// population and label back through the references.
TEST(PairFile, RecordOnlyForm) {
    std::ifstream in(PairFile("pair_record_only", RecordA() + RecordB()).c_str(), std::ios::binary);
    Simulate::Diplo b;
    // Values that appear in neither record, so the checks at the end can tell that population and
    // index of the individual are left alone.
    b.pop = 7;
    b.index = 8;
    double prob = -1;
    int pop = -1;
    std::string label;
    restoreIndividual(b, in, prob, pop, label);
    EXPECT_EQ(prob, 0.0);
    EXPECT_EQ(pop, 1);
    EXPECT_EQ(label, "A");
    // Reading into the same individual again must replace its segments. If they were appended,
    // haplotype 1 would hold A's two pieces followed by B's three.
    restoreIndividual(b, in, prob, pop, label);
    // Exact comparison is right here, as the double travels as its eight raw bytes and no decimal
    // conversion takes place.
    EXPECT_EQ(prob, 0.01);
    EXPECT_EQ(pop, 0);
    EXPECT_EQ(label, "Bee");
    EXPECT_EQ(b.haplos[1].sources, Sources({Seg(0, 2, 5), Seg(2, 6, 2), Seg(6, 8, 4)}));
    EXPECT_EQ(b.pop, 7);
    EXPECT_EQ(b.index, 8);
}

TEST(PairFile, StoreWritesTheRecordBytes) {
    Simulate::Diplo a, b;
    a.haplos[0].sources = {Seg(0, 3, 4), Seg(3, 3, 0), Seg(3, 8, 1)};
    a.haplos[1].sources = {Seg(0, 5, 3), Seg(5, 8, 5)};
    a.haplo_sry[1] = 1;
    a.gender = 0;
    a.pop = 1;
    // The second individual gets neither SRY flags nor a gender; the expected bytes hold 0 for all
    // three, so these zeros come from construction.
    b.haplos[0].sources = {Seg(0, 8, 0)};
    b.haplos[1].sources = {Seg(0, 2, 5), Seg(2, 6, 2), Seg(6, 8, 4)};
    b.pop = 0;
    std::string path = TestDir("pair_store") + "/pair";
    {
        // The stream lives in its own block so that it is flushed and closed before the file is
        // read back.
        std::ofstream out(path.c_str(), std::ios::binary);
        storeIndividual(a, 0.0, "A", out);
        storeIndividual(b, 0.01, "Bee", out);
    }
    EXPECT_EQ(ReadBytes(path), RecordA() + RecordB());

    // One segment per haplotype, no label, probability 0: 60 bytes.
    Simulate::Diplo small;
    small.haplos[0].sources = {Seg(0, 8, 2)};
    small.haplos[1].sources = {Seg(0, 8, 3)};
    small.pop = 1;
    {
        // Opening the same path again truncates it, so nothing of the earlier 184 bytes can remain
        // behind the 60 new ones.
        std::ofstream out(path.c_str(), std::ios::binary);
        storeIndividual(small, 0.0, "", out);
    }
    EXPECT_EQ(ReadBytes(path), LE32(1) + LE32(0) + LE32(8) + LE32(2) + LE32(1) + LE32(0) + LE32(8) + LE32(3) +
                                   LE32(0) + LE32(0) + LE32(0) + LEDouble(0.0) + LE32(1) + LE32(0));
    // Two haplotypes of 4 + 12 bytes, 12 for flags and gender, 8 for the probability, 4 for the
    // population and 4 for the label length: 32 + 12 + 8 + 4 + 4 = 60.
    EXPECT_EQ(ReadBytes(path).size(), 60u);
}

TEST(PairFile, StoreThenRestoreReproducesTheMosaicsAlleles) {
    FixturePanel p({5, 3});
    AddFounders(p);
    Simulate::Diplo child;
    // The empty piece at the very start and the one-locus piece below test the segment boundaries.
    // By hand the alleles are 333300 + 02 for haplotype 0 and 0 + 2103210 for haplotype 1.
    child.haplos[0].sources = {Seg(0, 0, 5), Seg(0, 6, 2), Seg(6, 8, 3)};
    child.haplos[1].sources = {Seg(0, 1, 0), Seg(1, 8, 4)};
    child.pop = 1;
    std::vector<signed char> g0, g1;
    // The expected alleles are generated straight from the mosaic before it goes through the file,
    // so they do not depend on the store or restore code.
    child.haplos[0].Generate(p.data, g0);
    child.haplos[1].Generate(p.data, g1);
    std::string path = TestDir("pair_roundtrip") + "/pair";
    {
        std::ofstream out(path.c_str(), std::ios::binary);
        storeIndividual(child, 0.0, "kid", out);
    }
    std::ifstream in(path.c_str(), std::ios::binary);
    Simulate::Diplo back;
    int d = restoreIndividual(p.data, back, in);
    EXPECT_EQ(d, 3);
    EXPECT_EQ(p.data.num_diplos - 1, d);
    EXPECT_EQ(p.data.haplos[6].data, g0);
    EXPECT_EQ(p.data.haplos[7].data, g1);
    EXPECT_EQ(p.data.diplos[3].label, "kid");
}

// Cuts the 184 bytes of the two records after each possible length, so the end of the file falls
// inside every field and between fields. A prefix of 97 bytes holds all of A and must still fail,
// at B's first count.
TEST(PairFile, EveryTruncationFails) {
    std::string bytes = RecordA() + RecordB();
    std::string dir = TestDir("pair_truncated");
    // Control run: the whole file restores and prints both indices, so the failures below come
    // from the cut and not from the setup.
    RunResult whole = Restore(PairFile("pair_truncated_whole", bytes));
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(whole.out, "3 4\n");
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::string path = dir + "/pair" + std::to_string(n);
        WriteBytes(path, bytes.substr(0, n));
        RunResult r = Restore(path);
        ASSERT_EQ(r.status, 1) << "prefix of " << n << " bytes: " << r.err;
        // Eleven characters are exactly the word Assertion, a space and the opening quote. The
        // condition that follows differs with the field that was cut and is not compared.
        ASSERT_EQ(r.err.compare(0, 11, "Assertion \""), 0) << r.err;
        ASSERT_EQ(r.out, "");
    }
}

TEST(PairFile, NegativeCountsFail) {
    // The first four bytes are the segment count of haplotype 0.
    std::string negative_segments = LE32(-1) + RecordA().substr(4);
    RunResult r = Restore(PairFile("pair_negative_count", negative_segments + RecordB()));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.compare(0, 11, "Assertion \""), 0) << r.err;
    std::string a = RecordA();
    // The last five bytes of A are the label length and the single label character, so the cut at
    // size - 5 replaces just the length.
    std::string negative_label = a.substr(0, a.size() - 5) + LE32(-1) + "A";
    r = Restore(PairFile("pair_negative_label", negative_label + RecordB()));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.compare(0, 11, "Assertion \""), 0) << r.err;
}

TEST(PairFile, RecordsThatDoNotFitTheDataSet) {
    std::string pair = PairFile("pair_misfit", RecordA() + RecordB());
    // Restored against a data set of another locus count.
    RunResult longer = RunInChild([&] {
        // Source and target are the same nine-locus set and so agree with each other. The stored
        // mosaics end at 8, and the mismatch is reported by the check on the last segment's right
        // end.
        FixturePanel p({5, 4});
        AddLongFounders(p);
        RestorePair(p.data, p.data, pair);
    });
    ExpectReport(longer, "sources.back().first.right() == data.seq_len", "Simulate.h",
                  "8 != 9");
    // Source and target of different locus counts.
    RunResult r = RunInChild([&] {
        FixturePanel source({5, 3}), target({5, 4});
        AddFounders(source);
        AddLongFounders(target);
        RestorePair(source.data, target.data, pair);
    });
    // Here the two sets disagree, and this check reports before the record's own ends are looked
    // at against either of them.
    ExpectReport(r, "(source.seq_len) == (target.seq_len)", kUtils,
                  "Source data set has 8 loci, target data set has 9");
    EXPECT_EQ(r.out, "");

    // A source id beyond the source's haplotypes (the last segment of A's haplotype 1).
    std::string bad_id = RecordA();
    std::string six = LE32(6);
    // The offset skips haplotype 0 (4 + 36), the count of haplotype 1 (4), its first segment (12)
    // and the two ends of its second segment (8), which is byte 64. The id 5 becomes 6, the first
    // index past the six founder haplotypes.
    bad_id.replace(4 + 36 + 4 + 12 + 8, 4, six);
    ExpectReport(Restore(PairFile("pair_bad_id", bad_id + RecordB())),
                  "(l == r) || ((0 <= s.second) && (s.second < data.num_haplos))", "Simulate.h",
                  "Source id 6 of segment [5, 8) is not a haplotype index (6 haplotypes)");
    // A middle segment reaching past the panel (A's empty piece made [3, 12)).
    std::string outside = RecordA();
    std::string twelve = LE32(12);
    // Byte 20 is the right end of the second segment, after the count (4), the first segment (12)
    // and the left end (4). The last segment still ends at 8, so only the range check on each
    // segment can find this.
    outside.replace(4 + 12 + 4, 4, twelve);
    ExpectReport(Restore(PairFile("pair_outside", outside + RecordB())),
                  "(0 <= l) && (l <= r) && (r <= data.seq_len)", "Simulate.h",
                  "Source segment [3, 12) is not a range within [0, 8)");
}

// ---- log-space arithmetic -----------------------------------------------------------------

TEST(LogSpace, CorrectLog) {
    struct Case {
        double x, expected;
    } cases[] = {
        {0.0, kFloor},
        {DBL_MIN, kFloor},
        {DBL_MIN / 4, kFloor},  // subnormal
        {1.0, 0.0},
        {0.5, -kLn2},
        {2.0, kLn2},
        {0.25, -2 * kLn2},
    };
    // Compared exactly: zero and subnormals must land on the same floor as DBL_MIN, not merely
    // near it, and 1 must give exactly 0.
    for (const Case& c : cases) EXPECT_EQ(correctLog(c.x), c.expected) << c.x;
    // The floor is ln(DBL_MIN) itself.
    EXPECT_EQ(kFloor, std::log(DBL_MIN));
    // Small but still well above DBL_MIN, so the plain logarithm is returned and not the floor.
    EXPECT_DOUBLE_EQ(correctLog(1e-300), -690.7755278982137);  // -300 ln 10

    ExpectReport(RunInChild([] { correctLog(-1e-300); }), "badNum >= 0.0", kUtils, "-1e-300");
    // A NaN prints with its sign, which the arithmetic that made it decides.
    double nan = std::numeric_limits<double>::quiet_NaN();
    // Any comparison with NaN is false, so the same condition that stops negative numbers stops
    // NaN too.
    ExpectReport(RunInChild([nan] { correctLog(nan); }), "badNum >= 0.0", kUtils, std::signbit(nan) ? "-nan" : "nan");
}

// Checks ln(e^a + e^b) in both argument orders, at equal terms, and where the terms are too far
// apart or too small to be exponentiated directly.
TEST(LogSpace, SumOfTwo) {
    EXPECT_NEAR(computeLogSumOfTwo(std::log(0.5), std::log(0.5)), 0.0, 1e-15);
    EXPECT_NEAR(computeLogSumOfTwo(kFloor, 0.0), 0.0, 1e-15);
    EXPECT_NEAR(computeLogSumOfTwo(0.0, kFloor), 0.0, 1e-15);
    EXPECT_NEAR(computeLogSumOfTwo(std::log(0.25), std::log(0.5)), std::log(0.75), 1e-15);
    // exp(-1000) underflows to 0, so the sum must be formed from the difference of the two logs: 0
    // here, giving -1000 + ln 2.
    EXPECT_NEAR(computeLogSumOfTwo(-1000.0, -1000.0), -1000.0 + kLn2, 1e-12);
    // exp(-40) = 4.2e-18 is below half an ulp of 1, so exp(d) + 1 rounds to 1 and the sum is
    // exactly the larger term (log1p would give 4.2e-18).
    EXPECT_EQ(computeLogSumOfTwo(0.0, -40.0), 0.0);
    EXPECT_EQ(computeLogSumOfTwo(-40.0, 0.0), 0.0);

    // Minus infinity minus itself is NaN, which the check in correctLog stops. Two zero
    // probabilities must therefore be given as the floor, not as minus infinity.
    double inf = std::numeric_limits<double>::infinity(), difference = -inf - -inf;
    ExpectReport(RunInChild([inf] { computeLogSumOfTwo(-inf, -inf); }), "badNum >= 0.0", kUtils,
                 std::signbit(difference) ? "-nan" : "nan");
}

TEST(LogSpace, SumIsASequentialLeftFold) {
    // A single term comes back unchanged, with no trip through exp and log.
    EXPECT_EQ(computeLogSum({-3.5}), -3.5);
    EXPECT_NEAR(computeLogSum({std::log(0.1), std::log(0.2), std::log(0.3)}), std::log(0.6), 1e-15);
    EXPECT_NEAR(computeLogSum({kFloor, 0.0}), 0.0, 1e-15);

    // 0 followed by a thousand terms of -40: every step adds exp(-40) to 1, which rounds away, so
    // the fold stays exactly 0. The true sum ln(1 + 1000 e^-40) = 4.25e-15, which a sorted or
    // pairwise sum would approach.
    std::vector<double> logs(1001, -40.0);
    logs[0] = 0.0;
    EXPECT_EQ(computeLogSum(logs), 0.0);
    // The same terms with the small ones first do add up: ln(1 + 1000 e^-40) to within the
    // rounding of the last step (one ulp of 1 is 2.2e-16).
    std::vector<double> reversed(logs.rbegin(), logs.rend());
    // The thousand small terms first grow to 1000 e^-40 = 4.25e-15, about 19 ulps of 1, so they
    // survive when the 0 is added last.
    EXPECT_NEAR(computeLogSum(reversed), 1000 * std::exp(-40.0), 3e-16);
    EXPECT_GT(computeLogSum(reversed), 0.0);

    // An empty sum has no finite logarithm and is reported as an error, so callers must pass at
    // least one term.
    ExpectReport(RunInChild([] { computeLogSum(std::vector<double>()); }), "!logs.empty()", kUtils);
}

// ---- allele access ----------------------------------------------------------------------------

TEST(Alleles, GetAllele) {
    FixturePanel p({5, 3});
    AddFounders(p);
    EXPECT_EQ(getAllele(p.data, 0, 3), 3);
    EXPECT_EQ(getAllele(p.data, 4, 0), 3);
    EXPECT_EQ(getAllele(p.data, 5, 7), 3);
    EXPECT_EQ(getAllele(p.data, 2, 7), 0);

    // The founders give six haplotypes and eight loci, so 6 and 8 are the first indices past the
    // end; -1 and -2 cover the other side.
    ExpectReport(WithFounders([](SNPData& d) { getAllele(d, 6, 0); }), "haploIdx < data.num_haplos", kUtils, "Invalid haplo index 6");
    ExpectReport(WithFounders([](SNPData& d) { getAllele(d, -1, 0); }), "haploIdx < data.num_haplos", kUtils, "Invalid haplo index -1");
    ExpectReport(WithFounders([](SNPData& d) { getAllele(d, 0, 8); }), "pos < data.seq_len", kUtils, "Invalid index 8");
    ExpectReport(WithFounders([](SNPData& d) { getAllele(d, 0, -2); }), "pos < data.seq_len", kUtils, "Invalid index -2");
    // A code outside 0..4 in the data.
    ExpectReport(WithFounders([](SNPData& d) {
                     // Both indices are valid here, so the report has to come from the check on
                     // the allele value itself.
                     d.haplos[2].data[6] = 7;
                     getAllele(d, 2, 6);
                 }), "returnValue >= 0 && returnValue < 5", kUtils);
}

TEST(Alleles, AreAllMissing) {
    FixturePanel p({3});
    // Code 4 is a missing allele. Over the four haplotypes locus 0 reads 4, 4, 4, 4 and locus 1
    // reads 0, 1, 4, 0, so one missing allele among known ones is not enough.
    p.Add("404", "414");
    p.Add("444", "404");
    EXPECT_TRUE(areAllMissing(p.data, 0));
    EXPECT_FALSE(areAllMissing(p.data, 1));
    EXPECT_TRUE(areAllMissing(p.data, 2));
    FixturePanel none({3});
    // Without haplotypes no allele contradicts the claim, so the answer is true.
    EXPECT_TRUE(areAllMissing(none.data, 1));

    ExpectReport(WithFounders([](SNPData& d) { areAllMissing(d, 8); }), "snpIdx >= 0 && snpIdx < data.seq_len", kUtils,
                  "SNP index out of range.");
    ExpectReport(WithFounders([](SNPData& d) { areAllMissing(d, -1); }), "snpIdx >= 0 && snpIdx < data.seq_len", kUtils,
                  "SNP index out of range.");
}

// ---- letter frequencies -------------------------------------------------------------------------

// The entries by the definition: per locus, per haplotype in index order, 1/D added to the
// letter's entry, starting from pseudocount / D.
Table SequentialLetterFreq(const SNPData& data, double pc, int size) {
    // The denominator is the pseudocount for each letter plus the haplotype count, so a row sums
    // to 1 up to rounding. The additions are repeated one by one because count / D can differ from
    // them in the last bits. Codes must be below size, as they index the row unchecked.
    double D = size * pc + data.num_haplos;
    Table t((size_t)data.seq_len, std::vector<double>((size_t)size, pc / D));
    for (int i = 0; i < data.seq_len; ++i)
        for (int j = 0; j < data.num_haplos; ++j) t[(size_t)i][(size_t)data.haplos[(size_t)j].data[(size_t)i]] += 1 / D;
    return t;
}

// Compares bytes, which is stricter than ==: 0.0 and -0.0 would differ. The size checks come first
// so that memcmp stays within both rows.
bool BitIdentical(const Table& a, const Table& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].size() != b[i].size()) return false;
        if (std::memcmp(a[i].data(), b[i].data(), a[i].size() * sizeof(double)) != 0) return false;
    }
    return true;
}

TEST(LetterFreq, HandValues) {
    // Locus 0: 3 A and 7 C; locus 1: ten T.
    FixturePanel p({2});
    p.Add("03", "03");
    p.Add("03", "13");
    // With the two diplotypes above this makes ten haplotypes, so D = 4 * 0.01 + 10 = 10.04.
    for (int k = 0; k < 3; ++k) p.Add("13", "13");
    Table t{{1, 2}, {3}, {4}};  // old rows are discarded
    computeLetterFreq(p.data, 0.01, t, 4);
    ASSERT_EQ(t.size(), 2u);
    ASSERT_EQ(t[0].size(), 4u);
    // 3.01 / 10.04, 7.01 / 10.04, 0.01 / 10.04, 0.01 / 10.04
    EXPECT_NEAR(t[0][0], 0.299800796812749, 1e-15);
    EXPECT_NEAR(t[0][1], 0.6982071713147411, 1e-15);
    EXPECT_NEAR(t[0][2], 0.000996015936254980, 1e-17);
    EXPECT_NEAR(t[0][3], 0.000996015936254980, 1e-17);
    EXPECT_NEAR(t[1][3], 10.01 / 10.04, 1e-15);
    // Exact, because such an entry is the result of one division with nothing added to it.
    EXPECT_EQ(t[1][0], 0.01 / 10.04);  // a letter that never occurs keeps exactly pc / D
    EXPECT_TRUE(BitIdentical(t, SequentialLetterFreq(p.data, 0.01, 4)));

    FixturePanel empty({3});
    computeLetterFreq(empty.data, 0.01, t, 4);
    ASSERT_EQ(t.size(), 3u);
    for (const auto& row : t) EXPECT_EQ(row, std::vector<double>(4, 0.25));  // 0.01 / 0.04
}

// Checks panels of many shapes against the one-by-one reference, down to the last bit. A faster
// way of counting is acceptable only if it reproduces the rounding of the repeated additions.
TEST(LetterFreq, BitIdenticalToSequentialSums) {
    // The fixed seed gives the same letters on every run, since the standard defines the output of
    // mt19937.
    std::mt19937 g(17);
    // More than 255 haplotypes and a locus count past one block with a ragged tail.
    struct Case {
        int diplos, loci, size, codes;
    } cases[] = {
        {300, 4096 + 16 + 13, 4, 4}, {2, 37, 4, 4}, {3, 21, 1, 1}, {3, 21, 2, 2},
        {3, 21, 3, 3},               {130, 50, 5, 5}, {3, 21, 6, 5}, {1, 1, 4, 4},
        {300, 40, 4, 1},  // 600 equal codes at every locus
    };
    // In the case with size 6 and five codes the last letter never occurs. In the one with size 5
    // the code 4 for a missing allele is counted like a letter.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.diplos) + " diplotypes, " + std::to_string(c.loci) + " loci, size " +
                     std::to_string(c.size));
        FixturePanel p({c.loci});
        for (int d = 0; d < c.diplos; ++d) {
            std::string h0, h1;
            for (int i = 0; i < c.loci; ++i) {
                // Skewed letters, so that counts of all sizes occur.
                h0 += (char)('0' + (g() % 4 == 0 ? g() % c.codes : 0));
                h1 += (char)('0' + g() % c.codes);
            }
            p.Add(h0, h1);
        }
        Table t;
        computeLetterFreq(p.data, 0.01, t, c.size);
        EXPECT_TRUE(BitIdentical(t, SequentialLetterFreq(p.data, 0.01, c.size)));
        // The table still holds the rows of the first call, so this also shows that they are reset
        // rather than added to.
        computeLetterFreq(p.data, 0.5, t, c.size);
        EXPECT_TRUE(BitIdentical(t, SequentialLetterFreq(p.data, 0.5, c.size)));
    }
}

TEST(LetterFreq, Failures) {
    // The first failure in locus order is the one reported.
    Table freq;
    // A missing allele at locus 1 comes before a code 9 at locus 3 in locus order, although the 9
    // sits on an earlier haplotype.
    ExpectReport(WithFounders([&](SNPData& d) {
                     // Code 4 is a valid allele but has no column in a table of size 4, so this
                     // check differs from the one that a 9 would fail.
                     d.haplos[5].data[1] = 4;
                     d.haplos[0].data[3] = 9;
                     computeLetterFreq(d, 0.01, freq, 4);
                 }), "getAllele(data, j, i) < size", kUtils);
    ExpectReport(WithFounders([&](SNPData& d) {
                     // With size 5 the code 4 would be accepted; -3 is outside the allele range
                     // itself.
                     d.haplos[4].data[7] = -3;
                     computeLetterFreq(d, 0.01, freq, 5);
                 }), "returnValue >= 0 && returnValue < 5", kUtils);
    ExpectReport(WithFounders([&](SNPData& d) { computeLetterFreq(d, 0.01, freq, -1); }), "size >= 0", kUtils, "Invalid alphabet size -1");
}

// ---- recombination tables -------------------------------------------------------------------------

TEST(Recomb, HandValues) {
    // Intervals: 0.01 Morgans, 0.5 Morgans, across chromosomes, zero length.
    FixturePanel p({3, 2}, {0.0, 0.01, 0.51, 1.0, 1.0});
    // Both tables start with stale rows of the wrong shape, which must be replaced.
    Table rec{{9}}, norec{{9}, {9}};
    computeRecomb(p.data, rec, norec, 3);
    // Five loci have four intervals, and three generations give columns 0 to 3.
    ASSERT_EQ(rec.size(), 4u);
    ASSERT_EQ(norec.size(), 4u);
    struct Row {
        double lnR, lnNoR;
    } rows[] = {
        {-4.615153519376977, -0.009950000833311101},  // ln((1 - e^-0.02) / 2), ln((1 + e^-0.02) / 2)
        {-1.1518223259470273, -0.3798854930417224},   // ln((1 - e^-1) / 2), ln((1 + e^-1) / 2)
        {-kLn2, -kLn2},                                // r = 1/2 between chromosomes
        {kFloor - kLn2, 0.0},                          // ln 0 floored, ln 1
    };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(rec[i].size(), 4u);
        ASSERT_EQ(norec[i].size(), 4u);
        // Column 0 is the log of a probability to the power 0, exactly 0 even where recombination
        // has probability 0.
        EXPECT_EQ(rec[i][0], 0.0);
        EXPECT_EQ(norec[i][0], 0.0);
        for (int k = 1; k <= 3; ++k) {
            EXPECT_NEAR(rec[i][(size_t)k], k * rows[i].lnR, 1e-15 * std::fabs(k * rows[i].lnR));
            // The tolerance is relative, which shrinks to zero for the zero-length interval where
            // the log is 0; the added 1e-18 keeps a little room there.
            EXPECT_NEAR(norec[i][(size_t)k], k * rows[i].lnNoR, 1e-15 * std::fabs(k * rows[i].lnNoR) + 1e-18);
        }
    }
    // The floor replaces ln 0 before the factor 1/2 is applied, so the entry lies ln 2 below the
    // floor: -708.396 - 0.693 = -709.090.
    EXPECT_NEAR(rec[3][1], -709.089565712824, 1e-12);

    FixturePanel one({1});
    // One locus has no interval, so both tables end up empty although they held four rows from the
    // call above.
    computeRecomb(one.data, rec, norec, 3);
    EXPECT_TRUE(rec.empty());
    EXPECT_TRUE(norec.empty());
}

TEST(Recomb, Failures) {
    // exp(0.02) = 1.0202013..., so 1 - x is -0.0202013 in six digits.
    Table logRecomb, logNoRecomb;
    // The last two positions run backwards by 0.01, so the exponent is +0.02 instead of -0.02.
    // Positions within a chromosome must not decrease.
    ExpectReport(RunInChild([&] {
                     FixturePanel q({3}, {0.0, 0.02, 0.01});
                     computeRecomb(q.data, logRecomb, logNoRecomb, 2);
                 }), "badNum >= 0.0", kUtils, "-0.0202013");
    ExpectReport(WithFounders([&](SNPData& d) { computeRecomb(d, logRecomb, logNoRecomb, -1); }), "maxGen >= 0", kUtils, "Invalid generation count -1");
}

// ---- Pascal triangle and error function -----------------------------------------------------------

TEST(PascalTri, Rows) {
    std::vector<std::vector<int>> tri;
    // The argument is the last row index, so 3 gives four rows.
    computePascalTri(tri, 3);
    EXPECT_EQ(tri, std::vector<std::vector<int>>({{1}, {1, 1}, {1, 2, 1}, {1, 3, 3, 1}}));
    computePascalTri(tri, 0);
    EXPECT_EQ(tri, std::vector<std::vector<int>>({{1}}));

    // Row 33 is the last that fits: C(33, 16) = 1166803110 is below 2147483647, while C(34, 17) =
    // 2333606220 is above it.
    computePascalTri(tri, 33);
    ASSERT_EQ(tri.size(), 34u);
    for (int n = 0; n <= 33; ++n) {
        ASSERT_EQ(tri[(size_t)n].size(), (size_t)n + 1);
        long long c = 1;  // C(n, k) by the multiplicative formula, exact in 64 bits for n <= 33
        for (int k = 0; k <= n; ++k) {
            ASSERT_EQ(tri[(size_t)n][(size_t)k], c) << n << " " << k;
            // Multiplying before dividing keeps the division exact, because C(n, k) * (n - k) is
            // C(n, k + 1) * (k + 1). For n = 4, k = 1: 4 * 3 / 2 = 6.
            c = c * (n - k) / (k + 1);
        }
    }

    EXPECT_EQ(tri[33][16], 1166803110);  // C(33, 16)
    ExpectReport(RunInChild([&] { computePascalTri(tri, 34); }), "(n >= 0) && (n <= 33)", kUtils,
                  "Pascal triangle of 34 rows requested: rows 0 to 33 fit 32-bit entries");
    ExpectReport(RunInChild([&] { computePascalTri(tri, -1); }), "(n >= 0) && (n <= 33)", kUtils,
                  "Pascal triangle of -1 rows requested: rows 0 to 33 fit 32-bit entries");
}

TEST(ErrorFunction, FiveWayTable) {
    // Starts with the wrong shape and with ones, so the function must resize the table and
    // overwrite it.
    Table e(7, std::vector<double>(2, 1.0));
    initErrorFunction(e);
    ASSERT_EQ(e.size(), 5u);
    for (int t = 0; t < 5; ++t) {
        ASSERT_EQ(e[(size_t)t].size(), 5u);
        double sum = 0;
        for (int o = 0; o < 5; ++o) {
            // Rows are the true letter and columns the observed one, with 4 for missing. Both
            // kinds of row sum to 1: 0.94 + 3 * 0.00333 + 0.05001 and 0.79996 + 4 * 0.05001.
            double expected = t == 4 ? (o == 4 ? 0.79996 : 0.05001) : (o == t ? 0.94 : (o == 4 ? 0.05001 : 0.00333));
            EXPECT_EQ(e[(size_t)t][(size_t)o], expected) << t << " " << o;
            sum += e[(size_t)t][(size_t)o];
        }
        EXPECT_NEAR(sum, 1.0, 1e-12);
    }
}

// ---- relationship hypotheses ------------------------------------------------------------------------

TEST(RelationshipConfig, Tokens) {
    // Words are split at any whitespace, so a triple may span lines. A word starting with 1 or 2
    // opens a triple, one starting with u adds 0 0 0, and others are skipped: in "3 0 1 4 4" the
    // triple is 1 4 4. Numbers are read from the front of a word, so "7x" is 7. The largest
    // generation is never reported below 2.
    struct Case {
        const char* text;
        std::vector<std::vector<int>> triples;
        int maxGen;
    } cases[] = {
        {"1 0 0 2 0 0 u", {{1, 0, 0}, {2, 0, 0}, {0, 0, 0}}, 2},
        {"1 0\n0 2\n0 0 u\n", {{1, 0, 0}, {2, 0, 0}, {0, 0, 0}}, 2},
        {"1 -1 5", {{1, -1, 5}}, 5},
        {"3 0 1 4 4", {{1, 4, 4}}, 4},
        {"# unrelated pairs\n", {{0, 0, 0}}, 2},
        {"", {}, 2},
        {" \n\t \n", {}, 2},
        {"1 0 0\n1 0 0\nunrel u", {{1, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 2},
        {"1x 3 2", {{1, 3, 2}}, 3},
        {"2 1 1\r\n1 -1 0\r\n", {{2, 1, 1}, {1, -1, 0}}, 2},
        {"1 7x +2", {{1, 7, 2}}, 7},
        {"1 -2 -9", {{1, -2, -9}}, 2},
        {"x1 0 0 v 1 9 9", {{1, 9, 9}}, 9},
        {"unrelated\t2 0 0\t1 40 1", {{0, 0, 0}, {2, 0, 0}, {1, 40, 1}}, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::istringstream in(c.text);
        // The 9s must not count towards the largest generation either: several cases expect 2.
        std::vector<int> num{9}, genA{9}, genB{9};  // appended to, not emptied
        int maxGen = readConfig(in, num, genA, genB);
        EXPECT_EQ(maxGen, c.maxGen);
        ASSERT_EQ(num.size(), c.triples.size() + 1);
        ASSERT_EQ(genA.size(), num.size());
        ASSERT_EQ(genB.size(), num.size());
        for (size_t k = 0; k < c.triples.size(); ++k) {
            EXPECT_EQ(num[k + 1], c.triples[k][0]) << k;
            EXPECT_EQ(genA[k + 1], c.triples[k][1]) << k;
            EXPECT_EQ(genB[k + 1], c.triples[k][2]) << k;
        }
    }
}

// Reads a relationship config and prints the labels of its triples and the largest generation.
void Config(const std::string& path) {
    std::ifstream in(path.c_str());
    // A directory gets past this check in the last failure case below; there it is the first read
    // that fails.
    CHECK_MSG(in.is_open(), "Unable to open file \"" + path + "\"");
    std::vector<int> num, genA, genB;
    int maxGen = readConfig(in, num, genA, genB);
    // Labels are printed only after the whole config has been read, so a config that fails halfway
    // prints nothing.
    for (size_t k = 0; k < num.size(); ++k) std::cout << getRelStr(num[k], genA[k], genB[k]) << " ";
    std::cout << maxGen << std::endl;
}

TEST(RelationshipConfig, Failures) {
    std::string dir = TestDir("config_failures");
    // "12" and "20" open a triple by their first digit, but their full value is neither 1 nor 2.
    // "19999999999" does not fit an int. A config may not end before both generation counts are
    // read, and a count must begin with a number.
    struct Case {
        const char* text;
        const char* cond;
        const char* msg;
    } cases[] = {
        {"12 0 0", "isInt && (num == 1 || num == 2)", "Invalid number of common ancestors \"12\" in relationship config"},
        {"1 0 0 20 1 1", "isInt && (num == 1 || num == 2)",
         "Invalid number of common ancestors \"20\" in relationship config"},
        {"19999999999 0 0", "isInt && (num == 1 || num == 2)",
         "Invalid number of common ancestors \"19999999999\" in relationship config"},
        {"1 0", "!in.fail()", "Relationship config ends inside the triple that starts with \"1\""},
        {"2\n", "!in.fail()", "Relationship config ends inside the triple that starts with \"2\""},
        {"1 u 0", "LeadingInt(wordA, a)", "Invalid generation count \"u\" in relationship config"},
        {"2 0 x", "LeadingInt(wordB, b)", "Invalid generation count \"x\" in relationship config"},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string path = dir + "/config" + std::to_string(k++);
        WriteBytes(path, c.text);
        RunResult r = RunInChild([&] { Config(path); });
        EXPECT_EQ(r.out, "");
        ExpectReport(r, c.cond, kUtils, c.msg);
    }
    // A stream that fails for another reason than its end (a directory opened as a file).
    ExpectReport(RunInChild([&] { Config(dir); }), "in.eof() && !in.bad()", kUtils, "Error reading the relationship config");

    // The -1 becomes n1 in its label, and the 3 at the end of the expected output is the largest
    // generation, not a label.
    WriteBytes(dir + "/good", "u 1 -1 3 2 1 1");
    RunResult r = RunInChild([&] { Config(dir + "/good"); });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0_0_0 1_n1_3 2_1_1 3\n");
}

// Each negative generation is written as n1, so -2 and -1 give the same label "1_n1_0"; labels do
// not tell negative values apart.
TEST(RelationshipConfig, Labels) {
    struct Case {
        int num, genA, genB;
        const char* label;
    } cases[] = {
        {1, 2, 2, "1_2_2"},   {1, -1, 3, "1_n1_3"}, {1, 0, -1, "1_0_n1"}, {2, 0, 0, "2_0_0"},
        {1, -2, 0, "1_n1_0"}, {1, -1, 0, "1_n1_0"}, {0, 0, 0, "0_0_0"},   {2, 10, 12, "2_10_12"},
        {1, -1, -7, "1_n1_n1"},
    };
    for (const Case& c : cases) EXPECT_EQ(getRelStr(c.num, c.genA, c.genB), c.label);
}

}  // namespace
