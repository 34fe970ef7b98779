/*
 * Tests simulated individuals whose two haplotypes are mosaics: lists of half-open segments [left,
 * right), each with the id of the panel haplotype it is copied from. Hand-worked examples pin down
 * exact results for building, renumbering, restricting, and reading and writing such mosaics, and
 * for the intersect, merge and assign steps that recombine them. Random trials then compare the
 * restriction and the segment algebra with slow reference answers, mostly by expanding lists to
 * one id per locus. Calls expected to stop with a report go through RunInChild, and ExpectReport
 * is given the condition text and source file to look for. Random generators have fixed seeds, so
 * a failing trial can be repeated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>

#include "PanelFixture.h"
#include "Simulate.h"
#include "TestUtil.h"

namespace {

using Segs = std::vector<TSegment<int>>;
using Sources = std::vector<SourceSegment>;

// The range is half-open: Seg(0, 3, id) covers loci 0, 1 and 2, and l == r makes an empty segment.
// Nothing is checked here, so the failure cases can also build reversed or out-of-range pieces.
SourceSegment Seg(int l, int r, int id) { return SourceSegment(TSegment<int>(l, r), id); }

// The panel of the failure cases: the founders over 8 loci, ids 0 to 5.
struct Founders {
    FixturePanel p{{5, 3}};
    // Individual d owns haplotypes 2d and 2d + 1, so individual 1 has ids 2 and 3, and individual
    // 2 has ids 4 and 5.
    Founders() { AddFounders(p); }
};

// Sets the list directly, with no validation, so that malformed mosaics reach the method under
// test unchanged.
Simulate::Haplo Mosaic(const Sources& segs) {
    Simulate::Haplo h;
    h.sources = segs;
    return h;
}

// The alleles a mosaic generates from the founders, as digits on standard output.
void Generate(const Sources& segs) {
    Founders f;
    std::vector<signed char> out;
    Mosaic(segs).Generate(f.p.data, out);
    // The cast to int prints a code such as 2 as the digit "2"; streamed as a signed char it would
    // come out as a raw control byte. Printing starts only after the whole haplotype has been
    // generated, so a call that stops inside Generate leaves no digits on standard output.
    for (signed char c : out) std::cout << (int)c;
    std::cout << std::endl;
}

// Turns codes into text for readable comparisons, so {0, 2, 0} becomes "020". One character per
// code holds only for codes 0 to 9.
std::string Alleles(const std::vector<signed char>& codes) {
    std::string s;
    for (signed char c : codes) s += (char)('0' + c);
    return s;
}

// ---- random lists for the brute-force comparisons ----------------------------------

// Ascending, non-overlapping segments inside [0, len), with gaps, touching neighbours and empty
// segments.
Segs RandomList(std::mt19937& g, int len) {
    // Steps a gap of 0 to 2 and a width of 0 to 4 at a time and stops at the first segment that
    // would pass len, so the tail of the range may stay uncovered. From pos 4, gap 1 and width 3
    // give [5, 8) and move pos to 8. A gap of 0 makes neighbours touch, and a width of 0 gives an
    // empty segment, which can even occur when len is 0.
    Segs out;
    int pos = 0;
    for (;;) {
        int gap = (int)(g() % 3), width = (int)(g() % 5);
        if (pos + gap + width > len) break;
        out.push_back(TSegment<int>(pos + gap, pos + gap + width));
        pos += gap + width;
    }
    return out;
}

// Ids run from 0 to 6 and repeat often. They are never negative, which keeps them distinct from
// the -1 that Expand uses for an uncovered locus.
Sources Label(std::mt19937& g, const Segs& segs) {
    Sources out;
    for (const TSegment<int>& s : segs) out.push_back(SourceSegment(s, (int)(g() % 7)));
    return out;
}

// A complete mosaic of [0, len): contiguous from 0 to len, with empty segments and runs of equal ids.
Sources RandomMosaic(std::mt19937& g, int len) {
    Sources out;
    int pos = 0;
    while (pos < len) {
        // A width of 0 adds an empty segment without advancing pos, so the loop simply draws
        // again. The cap at len - pos makes the last non-empty segment end exactly at len.
        int width = std::min((int)(g() % 5), len - pos);
        // With just three ids, neighbours often share one, which gives the restriction tests runs
        // to fold together.
        out.push_back(Seg(pos, pos + width, (int)(g() % 3)));
        pos += width;
    }
    // Half of the mosaics end in an empty piece with id 9, an id the loop above cannot draw. If 9
    // showed up in an expanded result, an empty segment would have been treated as covering a
    // locus.
    if (g() % 2) out.push_back(Seg(len, len, 9));
    return out;
}

// Per locus: the id of the covering segment, -1 where none covers it.
std::vector<int> Expand(const Sources& s, int len) {
    // The reference form for the random tests: [0, 2) with id 7 and len 3 gives {7, 7, -1}. Empty
    // segments write nothing, and on overlap the later segment wins. Segments must lie within [0,
    // len), because the indexing below has no bounds check.
    std::vector<int> ids((size_t)len, -1);
    for (const SourceSegment& seg : s)
        for (int j = seg.first.left(); j < seg.first.right(); ++j) ids[(size_t)j] = seg.second;
    return ids;
}

// Gives unlabelled segments the id 1, so the result is 1 where a locus is covered and -1 where it
// is not.
std::vector<int> Expand(const Segs& s, int len) {
    Sources labelled;
    for (const TSegment<int>& seg : s) labelled.push_back(SourceSegment(seg, 1));
    return Expand(labelled, len);
}

// Stricter than what RandomMosaic produces: empty segments are rejected here. The test for an
// empty list has to come first, since front() and back() need an element. With len 0 the answer is
// false for any list.
bool IsCompleteMosaic(const Sources& s, int len) {
    if (s.empty() || s.front().first.left() != 0 || s.back().first.right() != len) return false;
    for (size_t k = 0; k < s.size(); ++k) {
        if (s[k].first.empty()) return false;
        if (k > 0 && s[k].first.left() != s[k - 1].first.right()) return false;
    }
    return true;
}

// ---- founders and bookkeeping --------------------------------------------------------

TEST(SimulateDiplo, FounderFromDataSet) {
    FixturePanel p({5, 3});
    AddFounders(p);
    // Individual 1 is the second founder, so its haplotypes are 2 and 3, each as a single segment
    // over all 8 loci. Its flags 0 and 1 give gender 1.
    Simulate::Diplo male(p.data, 1);
    EXPECT_EQ(male.haplos[0].sources, Sources({Seg(0, 8, 2)}));
    EXPECT_EQ(male.haplos[1].sources, Sources({Seg(0, 8, 3)}));
    EXPECT_EQ(male.haplo_sry[0], 0);
    EXPECT_EQ(male.haplo_sry[1], 1);
    EXPECT_EQ(male.gender, 1);
    EXPECT_EQ(male.pop, 1);
    EXPECT_EQ(male.index, 1);

    Simulate::Diplo female;
    // Set on a default-constructed object must give the same kind of record as the constructor
    // that takes the data set.
    female.Set(p.data, 2);
    EXPECT_EQ(female.haplos[0].sources, Sources({Seg(0, 8, 4)}));
    EXPECT_EQ(female.haplos[1].sources, Sources({Seg(0, 8, 5)}));
    EXPECT_EQ(female.gender, 0);
    EXPECT_EQ(female.pop, 0);
    EXPECT_EQ(female.index, 2);

    // The founder mosaics reproduce the founders' alleles.
    std::vector<signed char> out;
    // The same vector receives both results, so the second call also shows that earlier contents
    // are replaced rather than extended.
    male.haplos[1].Generate(p.data, out);
    EXPECT_EQ(Alleles(out), "02020202");
    female.haplos[0].Generate(p.data, out);
    EXPECT_EQ(Alleles(out), "32103210");

    Simulate::Haplo h;
    h.sources = {Seg(3, 4, 1), Seg(5, 6, 2)};
    h.Set(p.data, 77);  // replaces the list, no check on the id
    EXPECT_EQ(h.sources, Sources({Seg(0, 8, 77)}));
}

TEST(SimulateDiplo, ConstructionCopyClearFreeSwap) {
    Simulate::Diplo empty;
    EXPECT_TRUE(empty.haplos[0].sources.empty());
    EXPECT_TRUE(empty.haplos[1].sources.empty());
    EXPECT_EQ(empty.haplo_sry[0], 0);
    EXPECT_EQ(empty.haplo_sry[1], 0);
    // A new object starts with gender 0, whereas clear and Free leave -1, as checked further down.
    EXPECT_EQ(empty.gender, 0);

    FixturePanel p({5, 3});
    AddFounders(p);
    Simulate::Diplo male(p.data, 1), female(p.data, 2);
    Simulate::Diplo copy(male);
    EXPECT_EQ(copy.haplos[0].sources, male.haplos[0].sources);
    EXPECT_EQ(copy.haplos[1].sources, male.haplos[1].sources);
    EXPECT_EQ(copy.haplo_sry[1], 1);
    EXPECT_EQ(copy.gender, 1);
    EXPECT_EQ(copy.pop, 1);
    EXPECT_EQ(copy.index, 1);
    copy.haplos[0].sources[0].second = 42;  // deep copy
    EXPECT_EQ(male.haplos[0].sources[0].second, 2);

    // swap exchanges lists and SRY flags, recomputes both genders, keeps pop and index.
    male.swap(female);
    // The object called male now holds haplotypes 4 and 5 and two zero flags, so its gender
    // becomes 0, while its pop and index still describe the place it occupies.
    EXPECT_EQ(male.haplos[0].sources, Sources({Seg(0, 8, 4)}));
    EXPECT_EQ(female.haplos[1].sources, Sources({Seg(0, 8, 3)}));
    EXPECT_EQ(male.gender, 0);
    EXPECT_EQ(female.gender, 1);
    EXPECT_EQ(male.pop, 1);
    EXPECT_EQ(male.index, 1);
    EXPECT_EQ(female.pop, 0);
    EXPECT_EQ(female.index, 2);

    female.clear();
    EXPECT_TRUE(female.haplos[0].sources.empty());
    EXPECT_GT(female.haplos[0].sources.capacity(), 0u);  // storage kept for reuse
    EXPECT_EQ(female.haplo_sry[0], 0);
    EXPECT_EQ(female.haplo_sry[1], 0);
    EXPECT_EQ(female.gender, -1);
    EXPECT_EQ(female.pop, 0);
    EXPECT_EQ(female.index, 2);

    copy.Free();
    // A capacity of 0 is what separates Free from clear: both empty the lists, but only Free gives
    // up the storage.
    EXPECT_EQ(copy.haplos[0].sources.capacity(), 0u);
    EXPECT_EQ(copy.haplos[1].sources.capacity(), 0u);
    EXPECT_EQ(copy.gender, -1);
    EXPECT_EQ(copy.haplo_sry[1], 0);
    EXPECT_EQ(copy.index, 1);
}

TEST(SimulateDiplo, BookkeepingFailures) {
    Founders f;
    const SNPData& data = f.p.data;
    // With three founders the valid indices are 0 to 2, so num_diplos is the first one too high
    // and -1 the first one too low.
    ExpectReport(RunInChild([&] { Simulate::Diplo d(data, data.num_diplos); }), "(d >= 0) && (d < data.num_diplos)",
                 "Simulate.cpp");
    ExpectReport(RunInChild([&] { Simulate::Diplo d(data, -1); }), "(d >= 0) && (d < data.num_diplos)",
                 "Simulate.cpp");
    ExpectReport(RunInChild([&] {
                     // The added individual comes fourth, hence index 3. Both of its haplotypes
                     // carry the SRY flag, which the constructor refuses because at most one may.
                     f.p.Add("00000000", "11111111", 0, "XY", 1, 1);
                     Simulate::Diplo d(f.p.data, 3);
                 }),
                 "(haplo_sry[0] == 0) || (haplo_sry[1] == 0)", "Simulate.cpp");
    // The same rule applies when the flags are set by hand and the gender is then derived from
    // them.
    ExpectReport(RunInChild([&] {
                     Simulate::Diplo d;
                     d.haplo_sry[0] = d.haplo_sry[1] = 1;
                     d.SetGender();
                 }),
                 "(haplo_sry[0] == 0) || (haplo_sry[1] == 0)", "Simulate.cpp");
}

// ---- alleles ----------------------------------------------------------------------------

TEST(SimulateHaplo, GenerateCopiesSegmentsAndPassesOverEmptyOnes) {
    FixturePanel p({5, 3});
    AddFounders(p);
    Simulate::Haplo h;
    // An empty piece first and one between two segments (as phase switches leave them), one
    // whose id names no haplotype, and one at the very end.
    h.sources = {Seg(0, 0, 3), Seg(0, 3, 4), Seg(3, 3, 99), Seg(3, 6, 1), Seg(6, 8, 2), Seg(8, 8, -5)};
    std::vector<signed char> out(3, 9);  // resized, every locus overwritten
    h.Generate(p.data, out);
    // haplotype 4 = 32103210, 1 = 11112222, 2 = 33330000
    EXPECT_EQ(Alleles(out), "32112200");

    std::vector<int> wide;  // other element types convert each code
    h.Generate(p.data, wide);
    EXPECT_EQ(wide, std::vector<int>({3, 2, 1, 1, 2, 2, 0, 0}));

    // The same tolerance seen through a separate run: status 0 shows that the id 99 on the empty
    // segment [4, 4) raised no report.
    RunResult r = RunInChild([] { Generate({Seg(0, 4, 0), Seg(4, 4, 99), Seg(4, 8, 5)}); });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "01232233\n");  // haplotype 0 then 5
}

TEST(SimulateHaplo, GenerateFailures) {
    // The mosaic is printed ahead of the report when it does not start at locus 0.
    ExpectReport(RunInChild([] { Generate({}); }), "!sources.empty() & (sources[0].first.left() == 0)",
                 "Simulate.h", std::nullopt, "Sources:\n");
    ExpectReport(RunInChild([] { Generate({Seg(1, 5, 0), Seg(5, 8, 3)}); }),
                 "!sources.empty() & (sources[0].first.left() == 0)", "Simulate.h", std::nullopt,
                 "Sources:\n[1, 5) => 0\n[5, 8) => 3\n");
    // The first segment is correct, so this list gets past the start check and stops at the one on
    // the right end, with both numbers in the message.
    ExpectReport(RunInChild([] { Generate({Seg(0, 5, 0), Seg(5, 7, 3)}); }),
                 "sources.back().first.right() == data.seq_len", "Simulate.h", "7 != 8");

    // Faults between a correct first and last segment stop before anything is copied.
    struct Case {
        // Each mosaic in the table starts at 0 and ends at 8, so it passes the checks on both ends
        // and must be caught segment by segment. Id 6 is one past the last haplotype, 5. In the
        // third case [5, 3) even joins its neighbours exactly, so a test for contiguity alone
        // would accept it.
        Sources mosaic;
        const char* cond;
        const char* msg;
    } cases[] = {
        {{Seg(0, 4, 0), Seg(4, 8, 6)}, "(l == r) || ((0 <= s.second) && (s.second < data.num_haplos))",
         "Source id 6 of segment [4, 8) is not a haplotype index (6 haplotypes)"},
        {{Seg(0, 4, -1), Seg(4, 8, 1)}, "(l == r) || ((0 <= s.second) && (s.second < data.num_haplos))",
         "Source id -1 of segment [0, 4) is not a haplotype index (6 haplotypes)"},
        {{Seg(0, 5, 0), Seg(5, 3, 1), Seg(3, 8, 2)}, "(0 <= l) && (l <= r) && (r <= data.seq_len)",
         "Source segment [5, 3) is not a range within [0, 8)"},
        {{Seg(0, 3, 0), Seg(3, 12, 1), Seg(7, 8, 2)}, "(0 <= l) && (l <= r) && (r <= data.seq_len)",
         "Source segment [3, 12) is not a range within [0, 8)"},
        {{Seg(0, 3, 0), Seg(-2, 5, 1), Seg(5, 8, 2)}, "(0 <= l) && (l <= r) && (r <= data.seq_len)",
         "Source segment [-2, 5) is not a range within [0, 8)"},
    };
    for (const Case& c : cases) {
        // Adds the expected message to a failure inside the loop, which shows which case it came
        // from.
        SCOPED_TRACE(c.msg);
        RunResult r = RunInChild([&] { Generate(c.mosaic); });
        EXPECT_EQ(r.out, "");
        ExpectReport(r, c.cond, "Simulate.h", c.msg);
    }
}

// ---- renumbering ------------------------------------------------------------------------

TEST(SimulateHaplo, MapSources) {
    Simulate::Diplo d;
    d.haplos[0].sources = {Seg(0, 3, 5), Seg(3, 3, 2), Seg(3, 8, 5)};
    d.haplos[1].sources = {Seg(0, 8, 2)};
    // Each id is looked up once, in its original form: 5 becomes 0 and 2 becomes 7. The empty
    // segment [3, 3) is renumbered too, so its id also needs an entry, while the unused entry for
    // 9 does no harm.
    d.MapSources(std::map<int, int>{{5, 0}, {2, 7}, {9, 9}});
    EXPECT_EQ(d.haplos[0].sources, Sources({Seg(0, 3, 0), Seg(3, 3, 7), Seg(3, 8, 0)}));
    EXPECT_EQ(d.haplos[1].sources, Sources({Seg(0, 8, 7)}));
    // A vector maps an id by position: id 0 becomes element 0, which is 3, and id 7 becomes
    // element 7, which is 6.
    d.MapSources(std::vector<int>{3, 1, 4, 1, 5, 9, 2, 6});
    EXPECT_EQ(d.haplos[0].sources, Sources({Seg(0, 3, 3), Seg(3, 3, 6), Seg(3, 8, 3)}));
    EXPECT_EQ(d.haplos[1].sources, Sources({Seg(0, 8, 6)}));

    Founders f;
    ExpectReport(RunInChild([&] {
                     Simulate::Diplo d(f.p.data, 1);  // ids 2 and 3
                     // Id 2 has an entry but id 3 has none, so the second haplotype triggers the
                     // report.
                     d.MapSources(std::map<int, int>{{2, 20}});
                 }),
                 "find != mapping.end()", "Simulate.cpp");
    ExpectReport(RunInChild([&] {
                     Simulate::Diplo d(f.p.data, 2);  // ids 4 and 5
                     // Five elements cover ids 0 to 4. Id 4 is mapped, and id 5 is the first one
                     // beyond the end.
                     d.MapSources(std::vector<int>{0, 1, 2, 3, 4});
                 }),
                 "(k >= 0) && (k < mapping.size())", "Simulate.cpp");
    // Covers the lower bound: a negative id must be refused before it is used as an index.
    ExpectReport(RunInChild([] { Mosaic({Seg(0, 8, -1)}).MapSources(std::vector<int>{0, 1}); }),
                 "(k >= 0) && (k < mapping.size())", "Simulate.cpp");
}

// ---- restriction ------------------------------------------------------------------------

TEST(SimulateHaplo, RestrictHaploExamples) {
    Simulate::Haplo h;
    h.sources = {Seg(0, 3, 7), Seg(3, 6, 9)};
    std::vector<int> kept{42};
    // Loci 0, 2 and 5 survive and are renumbered 0, 1 and 2. Segment [0, 3) keeps two of them and
    // becomes [0, 2); [3, 6) keeps one and becomes [2, 3). The kept list holds the old positions,
    // and the 42 it started with is gone.
    h.RestrictHaplo({1, 0, 1, 0, 0, 1}, kept);
    EXPECT_EQ(kept, std::vector<int>({0, 2, 5}));
    EXPECT_EQ(h.sources, Sources({Seg(0, 2, 7), Seg(2, 3, 9)}));

    h.sources = {Seg(0, 3, 7), Seg(3, 6, 9)};
    // When nothing is selected both lists end up empty; no zero-length segment is left behind.
    h.RestrictHaplo(std::vector<int>(6, 0), kept);
    EXPECT_TRUE(kept.empty());
    EXPECT_TRUE(h.sources.empty());

    // Neighbours with the same id, and empty pieces, fold into one segment.
    h.sources = {Seg(0, 0, 1), Seg(0, 2, 4), Seg(2, 2, 8), Seg(2, 5, 4), Seg(5, 6, 3)};
    // Dropping locus 2 leaves ids 4, 4, 4, 4, 3, hence [0, 4) with id 4 and [4, 5) with id 3. The
    // empty piece with id 8 between the two runs of 4 must not keep them apart.
    h.RestrictHaplo({1, 1, 0, 1, 1, 1}, kept);
    EXPECT_EQ(kept, std::vector<int>({0, 1, 3, 4, 5}));
    EXPECT_EQ(h.sources, Sources({Seg(0, 4, 4), Seg(4, 5, 3)}));

    Founders f;
    std::vector<int> sel;
    // The selection needs one entry per locus: 7 entries against 8 loci is refused. The next case
    // has the right length but holds a 2, and only 0 and 1 are accepted.
    ExpectReport(RunInChild([&] { Simulate::Diplo(f.p.data, 0).RestrictDiplo(std::vector<int>(7, 1), sel); }),
                 "select.size()==currentSources.size()", "Simulate.cpp");
    ExpectReport(RunInChild([&] { Simulate::Diplo(f.p.data, 0).RestrictDiplo({1, 0, 2, 1, 1, 1, 1, 1}, sel); }),
                 "select.at(idx)==0 || select.at(idx)==1", "Simulate.cpp");
}

TEST(SimulateHaplo, RestrictHaploMatchesPerLocusSelection) {
    std::mt19937 g(11);
    for (int trial = 0; trial < 300; ++trial) {
        int len = 1 + (int)(g() % 40);
        Sources mosaic = RandomMosaic(g, len);
        std::vector<int> select((size_t)len);
        for (int& f : select) f = (g() % 3 == 0) ? 0 : 1;
        std::vector<int> ids = Expand(mosaic, len);

        // The reference answer works on single loci: each selected position is recorded along with
        // the id that covered it, in ascending order.
        std::vector<int> expected_kept, expected_ids;
        for (int j = 0; j < len; ++j)
            if (select[(size_t)j] == 1) {
                expected_kept.push_back(j);
                expected_ids.push_back(ids[(size_t)j]);
            }

        Simulate::Haplo h;
        h.sources = mosaic;
        std::vector<int> kept;
        h.RestrictHaplo(select, kept);
        ASSERT_EQ(kept, expected_kept);
        int n = (int)expected_ids.size();
        ASSERT_EQ(Expand(h.sources, n), expected_ids);
        // If no locus was selected the list is empty, which IsCompleteMosaic rejects, so
        // completeness is checked only for n above 0.
        if (n > 0) {
            ASSERT_TRUE(IsCompleteMosaic(h.sources, n));
        }
        // Neighbours with equal ids would expand to the same loci and slip past the comparison
        // above, so the folding is checked separately. Starting at 1 also handles an empty list.
        for (size_t k = 1; k < h.sources.size(); ++k) ASSERT_NE(h.sources[k].second, h.sources[k - 1].second);
    }
}

TEST(SimulateDiplo, RestrictDiploRestrictsBothHaplotypes) {
    Simulate::Diplo d;
    d.haplos[0].sources = {Seg(0, 2, 1), Seg(2, 5, 2)};
    d.haplos[1].sources = {Seg(0, 4, 3), Seg(4, 4, 0), Seg(4, 5, 4)};
    std::vector<int> kept;
    // Loci 1, 3 and 4 are kept. The first haplotype has one of them in [0, 2) and two in [2, 5);
    // the second has two in [0, 4) and one in [4, 5). Both share one selection, so the kept list
    // has three entries, not six.
    d.RestrictDiplo({0, 1, 0, 1, 1}, kept);
    EXPECT_EQ(kept, std::vector<int>({1, 3, 4}));
    EXPECT_EQ(d.haplos[0].sources, Sources({Seg(0, 1, 1), Seg(1, 3, 2)}));
    EXPECT_EQ(d.haplos[1].sources, Sources({Seg(0, 2, 3), Seg(2, 3, 4)}));
}

// ---- segment algebra --------------------------------------------------------------------

TEST(SegmentAlgebra, IntersectExamples) {
    Segs out{TSegment<int>(-5, -4)};  // appended to, never cleared
    // The return value tells whether this call appended anything, not whether the output list is
    // non-empty.
    EXPECT_TRUE(Simulate::Intersect(Segs{{0, 10}}, Segs{{5, 15}}, out));
    EXPECT_EQ(out, Segs({{-5, -4}, {5, 10}}));

    out.clear();
    // Touching segments share no locus because the right end is excluded, so nothing is added and
    // the result is false.
    EXPECT_FALSE(Simulate::Intersect(Segs{{0, 5}}, Segs{{5, 10}}, out));
    EXPECT_TRUE(out.empty());

    out = {TSegment<int>(1, 2)};
    EXPECT_FALSE(Simulate::Intersect(Segs{}, Segs{{0, 10}}, out));
    EXPECT_FALSE(Simulate::Intersect(Segs{{0, 10}}, Segs{}, out));
    EXPECT_EQ(out, Segs({{1, 2}}));

    out.clear();
    EXPECT_TRUE(Simulate::Intersect(Segs{{0, 10}}, Segs{{2, 4}, {6, 8}}, out));
    EXPECT_EQ(out, Segs({{2, 4}, {6, 8}}));

    // Runs of empty segments in either list yield no empty pieces.
    out.clear();
    EXPECT_FALSE(Simulate::Intersect(Segs{{5, 5}, {5, 5}, {7, 7}}, Segs{{0, 10}}, out));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(Simulate::Intersect(Segs{{0, 10}}, Segs{{3, 3}, {3, 3}, {3, 4}}, out));
    EXPECT_EQ(out, Segs({{3, 4}}));

    Sources labelled;
    // With labelled input the id comes from the first list. [2, 6) is split at 4 into a piece with
    // id 7 and one with id 8, and [8, 12) is cut to [8, 9) where the first list ends.
    EXPECT_TRUE(Simulate::Intersect(Sources{Seg(0, 4, 7), Seg(4, 4, 1), Seg(4, 9, 8)}, Segs{{2, 6}, {8, 12}},
                                    labelled));
    EXPECT_EQ(labelled, Sources({Seg(2, 4, 7), Seg(4, 6, 8), Seg(8, 9, 8)}));
}

TEST(SegmentAlgebra, IntersectMatchesBruteForce) {
    std::mt19937 g(5);
    for (int trial = 0; trial < 500; ++trial) {
        int len = (int)(g() % 30);
        Sources a = Label(g, RandomList(g, len));
        Segs a_plain;
        for (const SourceSegment& s : a) a_plain.push_back(s.first);
        Segs b = RandomList(g, len);

        // Every non-empty pairwise intersection, in ascending order.
        Sources expected;
        for (const SourceSegment& sa : a)
            for (const TSegment<int>& sb : b) {
                // The overlap runs from the larger left end to the smaller right end and is
                // non-empty only if l < r. For [0, 4) and [2, 6) that is [2, 4). Since neither
                // list overlaps itself, these pieces have distinct left ends and the sort below
                // has a single possible result.
                int l = std::max(sa.first.left(), sb.left()), r = std::min(sa.first.right(), sb.right());
                if (l < r) expected.push_back(Seg(l, r, sa.second));
            }
        std::sort(expected.begin(), expected.end(),
                  [](const SourceSegment& x, const SourceSegment& y) { return x.first.left() < y.first.left(); });

        // The segment placed here in advance must still be in front afterwards, which shows that
        // results are appended. It has to be erased before the expansion, because its loci are
        // negative and would index outside the vector.
        Sources got{Seg(-3, -2, 0)};
        bool found = Simulate::Intersect(a, b, got);
        ASSERT_EQ(found, !expected.empty());
        ASSERT_EQ(got.front(), Seg(-3, -2, 0));
        got.erase(got.begin());
        ASSERT_EQ(got, expected);

        // Per locus: covered by the result exactly where both cover it, with a's id.
        std::vector<int> ea = Expand(a, len), eb = Expand(b, len), eg = Expand(got, len);
        for (int j = 0; j < len; ++j) ASSERT_EQ(eg[(size_t)j], (ea[(size_t)j] >= 0 && eb[(size_t)j] >= 0) ? ea[(size_t)j] : -1);

        // The version without labels must find the same pieces in the same order and return the
        // same answer.
        Segs plain;
        ASSERT_EQ(Simulate::Intersect(a_plain, b, plain), found);
        ASSERT_EQ(plain.size(), got.size());
        for (size_t k = 0; k < plain.size(); ++k) ASSERT_EQ(plain[k], got[k].first);
    }
}

TEST(SegmentAlgebra, MergeExamples) {
    Sources out;
    // Merging only interleaves: overlapping segments are neither cut nor joined. On equal left
    // ends the segment of the first list comes first, although it is the longer one here.
    Simulate::Merge(Sources{Seg(0, 5, 1)}, Sources{Seg(0, 3, 2)}, out);
    EXPECT_EQ(out, Sources({Seg(0, 5, 1), Seg(0, 3, 2)}));

    out.clear();
    Simulate::Merge(Sources{}, Sources{Seg(4, 4, 2)}, out);
    EXPECT_TRUE(out.empty());
    Simulate::Merge(Sources{Seg(3, 3, 1)}, Sources{}, out);
    EXPECT_TRUE(out.empty());

    out = {Seg(-2, -1, 0)};
    // The gaps of one list are filled by the other, giving contiguous cover from 0 to 9. The empty
    // pieces with id 9 vanish, and the segment already in the output stays in front.
    Simulate::Merge(Sources{Seg(0, 2, 1), Seg(2, 2, 9), Seg(5, 7, 1)}, Sources{Seg(2, 5, 2), Seg(7, 7, 9), Seg(7, 9, 2)},
                    out);
    EXPECT_EQ(out, Sources({Seg(-2, -1, 0), Seg(0, 2, 1), Seg(2, 5, 2), Seg(5, 7, 1), Seg(7, 9, 2)}));
}

TEST(SegmentAlgebra, MergeMatchesBruteForce) {
    std::mt19937 g(7);
    for (int trial = 0; trial < 500; ++trial) {
        int len = (int)(g() % 30);
        Sources a = Label(g, RandomList(g, len)), b = Label(g, RandomList(g, len));
        // The non-empty segments of both, by left end, a's first on equal left ends.
        Sources expected;
        for (const SourceSegment& s : a)
            if (!s.first.empty()) expected.push_back(s);
        for (const SourceSegment& s : b)
            if (!s.first.empty()) expected.push_back(s);
        // The sort must be stable: a's segments were added first, so they stay ahead of b's when
        // left ends are equal. The two lists are drawn independently, so overlaps and such ties do
        // occur.
        std::stable_sort(expected.begin(), expected.end(),
                         [](const SourceSegment& x, const SourceSegment& y) { return x.first.left() < y.first.left(); });
        Sources got;
        Simulate::Merge(a, b, got);
        ASSERT_EQ(got, expected);
    }
}

// One meiosis by hand: two parental mosaics cut by complementary lists and merged again give a
// complete mosaic that takes each locus from the parent its list assigns.
TEST(SegmentAlgebra, IntersectAndMergeMakeARecombinant) {
    std::mt19937 g(3);
    for (int trial = 0; trial < 300; ++trial) {
        int len = 1 + (int)(g() % 40);
        Sources h0 = RandomMosaic(g, len), h1 = RandomMosaic(g, len);
        // Shifts the second parent's ids to 10 and above, so they cannot equal one of the first
        // parent's and each locus of the child reveals its origin.
        for (SourceSegment& s : h1) s.second += 10;
        Segs segs[2];
        int start = 0, side = (int)(g() % 2);
        while (start < len) {
            // Pieces are 0 to 5 loci wide and switch sides every time, even after an empty one.
            // The two lists together cover [0, len) exactly once.
            int end = std::min(len, start + (int)(g() % 6));
            segs[side].push_back(TSegment<int>(start, end));  // may be empty
            side = 1 - side;
            start = end;
        }
        Sources piece0, piece1, child;
        Simulate::Intersect(h0, segs[0], piece0);
        Simulate::Intersect(h1, segs[1], piece1);
        Simulate::Merge(piece0, piece1, child);
        ASSERT_TRUE(IsCompleteMosaic(child, len));
        // from0 is 1 where the first list covers a locus and -1 elsewhere. Those remaining loci
        // belong to the second list, so this one vector decides which parent to expect.
        std::vector<int> e0 = Expand(h0, len), e1 = Expand(h1, len), from0 = Expand(segs[0], len);
        std::vector<int> ec = Expand(child, len);
        for (int j = 0; j < len; ++j) ASSERT_EQ(ec[(size_t)j], from0[(size_t)j] >= 0 ? e0[(size_t)j] : e1[(size_t)j]);
    }
}

TEST(SegmentAlgebra, Assign) {
    Sources out{Seg(0, 1, 3)};
    // Every non-empty segment gets the id 5 and is appended after the existing entry; the empty
    // [4, 4) is left out. The empty list that follows therefore leaves the size at 3.
    Simulate::Assign(Segs{{1, 4}, {4, 4}, {6, 9}}, 5, out);
    EXPECT_EQ(out, Sources({Seg(0, 1, 3), Seg(1, 4, 5), Seg(6, 9, 5)}));
    Simulate::Assign(Segs{}, 5, out);
    EXPECT_EQ(out.size(), 3u);
}

// ---- Haplo and Diplo records --------------------------------------------------------------

TEST(SimulateRecords, DiploRecordBytes) {
    Simulate::Diplo d;
    d.haplos[0].sources = {Seg(0, 3, 4), Seg(3, 3, 0), Seg(3, 8, 1)};
    d.haplos[1].sources = {Seg(0, 8, 2)};
    d.haplo_sry[0] = 0;
    d.haplo_sry[1] = 1;
    d.gender = 0;  // written as held, even when it disagrees with the flags
    d.pop = 5;
    d.index = 6;
    std::ostringstream out;
    d.WriteBin(out);
    // The record is a run of 32-bit little-endian values: for each haplotype the number of
    // segments, then left, right and id per segment, followed by the two SRY flags and the gender.
    // Here that makes 10 + 4 + 3 = 17 values. The empty segment is written like the others, and
    // pop and index have no place in the record.
    std::string expected = LE32(3) + LE32(0) + LE32(3) + LE32(4) + LE32(3) + LE32(3) + LE32(0) + LE32(3) + LE32(8) +
                           LE32(1) + LE32(1) + LE32(0) + LE32(8) + LE32(2) + LE32(0) + LE32(1) + LE32(0);
    EXPECT_EQ(out.str(), expected);

    std::ostringstream forwarded;
    Write(forwarded, d);
    EXPECT_EQ(forwarded.str(), expected);
    std::ostringstream haplo;
    Write(haplo, d.haplos[1]);
    EXPECT_EQ(haplo.str(), LE32(1) + LE32(0) + LE32(8) + LE32(2));

    // Reading takes every field as stored and leaves pop and index alone.
    Simulate::Diplo back;
    // Old contents and distinct pop and index values are set beforehand, to show that reading
    // replaces the lists but leaves those two fields alone.
    back.haplos[0].sources = {Seg(0, 1, 1)};
    back.pop = 8;
    back.index = 9;
    std::istringstream in(expected);
    back.ReadBin(in);
    EXPECT_EQ(back.haplos[0].sources, d.haplos[0].sources);
    EXPECT_EQ(back.haplos[1].sources, d.haplos[1].sources);
    EXPECT_EQ(back.haplo_sry[1], 1);
    // The stored 0 is kept although the flags read just before would give 1, so reading does not
    // derive the gender again.
    EXPECT_EQ(back.gender, 0);
    EXPECT_EQ(back.pop, 8);
    EXPECT_EQ(back.index, 9);

    Simulate::Haplo h;
    // Two segments, the second with id -1: reading accepts an id that names no haplotype, so range
    // checks are left to later steps such as Generate.
    std::istringstream hin(LE32(2) + LE32(0) + LE32(2) + LE32(7) + LE32(2) + LE32(5) + LE32(-1));
    Read(hin, h);
    EXPECT_EQ(h.sources, Sources({Seg(0, 2, 7), Seg(2, 5, -1)}));
    Simulate::Diplo fwd;
    std::istringstream din(expected);
    Read(din, fwd);
    EXPECT_EQ(fwd.haplos[0].sources, d.haplos[0].sources);
}

}  // namespace
