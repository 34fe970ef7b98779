// Simulated haplotypes and individuals as mosaics of founder segments, and the segment algebra
// on which meiosis rests. No alleles are stored here: they are copied out of the founder data set
// on demand (Generate).
#ifndef SIMULATE_H
#define SIMULATE_H

#include <algorithm>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "SNPData.h"
#include "System.h"
#include "Utility.h"

namespace Simulate {

class HaploPop;
class DiploPop;

// One simulated haplotype: source segments in locus order. A complete mosaic starts at locus 0,
// each segment ends where the next starts and the last ends at seq_len; empty segments [x, x)
// may occur anywhere and copy nothing.
class Haplo {
public:
    std::vector<SourceSegment> sources;

    Haplo() = default;
    Haplo(const Haplo&) = default;
    Haplo(Haplo&&) = default;
    Haplo& operator=(const Haplo&) = default;
    Haplo& operator=(Haplo&&) = default;
    ~Haplo() = default;

    // The whole panel copied from haplotype h of data (h is not checked).
    void Set(const SNPData& data, int h);

    // Rejects, before anything is copied, a mosaic that Generate could not turn into alleles of
    // data: wrong ends, segments outside [0, seq_len) or backwards, source ids that are not
    // haplotype indices of data.
    void CheckSources(const SNPData& data) const;

    // Writes the mosaic's alleles (one per locus of data) into out.
    template <class T>
    void Generate(const SNPData& data, std::vector<T>& out) const;

    void MapSources(const std::map<int, int>& mapping);
    void MapSources(const std::vector<int>& mapping);

    // Keeps the loci flagged 1, renumbered 0, 1, ...; kept receives their old indices.
    void RestrictHaplo(const std::vector<int>& select, std::vector<int>& kept);

    void WriteBin(std::ostream& out) const;
    void ReadBin(std::istream& in);

    // -- sampling from a founder data set: each draws exactly one irand() value and makes this
    // haplotype one whole-panel founder segment.
    void Sample(const SNPData& data);
    void Sample(const SNPData& data, const std::vector<int>& select);  // among the flagged haplotypes
    void SamplePops(const SNPData& data, const std::vector<int>& select);  // flags per population
    void SamplePops(const SNPData& data, unsigned long long mask);         // bit p: population p
    void SamplePop(const SNPData& data, int pop);

    // -- composite ancestry: haplo's ids name members of pop (id k: member k) or of pops (id
    // p*65536 + k); this haplotype becomes haplo with every segment resolved into the pieces of the
    // member's own segments, carrying their ids. Empty input segments are passed over.
    void Composite(const HaploPop& pop, const Haplo& haplo);
    void Composite(const std::vector<HaploPop>& pops, const Haplo& haplo);

    // Readable listing of the segments; "*" marks a segment that the next one does not continue.
    void DebugDisplay(std::ostream& out) const;

    // -- full pedigree of num_gens generations: every segment's id is the path, one bit per meiosis
    // (the most significant one the meiosis that produced this haplotype; 0 for the ancestor's
    // haplotype 0, 1 for its haplotype 1), so ids lie in [0, 2^num_gens).
    void SetFullTree(const SNPProfile& profile, int num_gens);
    void SetFullTreeRecurse(const SNPProfile& profile, int levels, const std::vector<TSegment<int>>& restrict,
                            std::vector<SourceSegment>& output, int path);
};

// One simulated diploid individual.
class Diplo {
public:
    Haplo haplos[2];
    int haplo_sry[2];
    int gender;  // -1 unset, 0 female, 1 male; stored, follows haplo_sry only after SetGender
    int pop;
    int index;   // diplotype index in the data set that holds its alleles

    Diplo();
    Diplo(const SNPData& data, int d);
    Diplo(const Diplo& other) = default;
    Diplo(Diplo&& other) = default;
    Diplo& operator=(const Diplo& other) = default;
    Diplo& operator=(Diplo&& other) = default;
    ~Diplo() = default;

    void SetGender();
    void clear();
    void Free();
    void swap(Diplo& other);
    // Founder diplotype d of data: one whole-panel segment per haplotype.
    void Set(const SNPData& data, int d);

    void MapSources(const std::map<int, int>& mapping);
    void MapSources(const std::vector<int>& mapping);
    void RestrictDiplo(const std::vector<int>& select, std::vector<int>& kept);

    void WriteBin(std::ostream& out) const;
    void ReadBin(std::istream& in);

    // -- sampling: as for Haplo, one irand() value each; this becomes the founder individual drawn.
    void Sample(const SNPData& data);
    void Sample(const SNPData& data, const std::vector<int>& select);
    void SamplePops(const SNPData& data, const std::vector<int>& select);
    void SamplePops(const SNPData& data, unsigned long long mask);
    void SamplePop(const SNPData& data, int pop);

    // -- composite ancestry: id 2d + h names haplotype h of member d of pop; over a list, id
    // p*65536 + 2d + h. SRY flags are diplo's, gender follows them; pop and index stay.
    void Composite(const DiploPop& pop, const Diplo& diplo);
    void Composite(const std::vector<DiploPop>& pops, const Diplo& diplo);

    // -- full pedigree of num_gens generations: haplotype 0 from the mother (never SRY), haplotype 1
    // from the father (SRY with probability one half); ids are paths in [0, 2^(num_gens+1)), the top
    // bit the individual's own haplotype, then one bit per meiosis going up, mother before father.
    void SetFullTree(const SNPProfile& profile, int num_gens);
    void SetFullTreeRecurse(const SNPProfile& profile, int levels, const std::vector<TSegment<int>>& restrict,
                            std::vector<SourceSegment>& output, int sex, int path);
};

// Segment algebra. Inputs are ascending, non-overlapping lists; every function appends to out
// and never clears it. Empty segments are passed over.
bool Intersect(const std::vector<TSegment<int>>& a, const std::vector<TSegment<int>>& b,
               std::vector<TSegment<int>>& out);
bool Intersect(const std::vector<std::pair<TSegment<int>, int>>& a, const std::vector<TSegment<int>>& b,
               std::vector<std::pair<TSegment<int>, int>>& out);
void Merge(const std::vector<std::pair<TSegment<int>, int>>& a, const std::vector<std::pair<TSegment<int>, int>>& b,
           std::vector<std::pair<TSegment<int>, int>>& out);
void Assign(const std::vector<TSegment<int>>& segs, int id, std::vector<std::pair<TSegment<int>, int>>& out);

// ---- template members ------------------------------------------------------

template <class T>
void Haplo::Generate(const SNPData& data, std::vector<T>& out) const {
    CheckSources(data);
    out.resize((size_t)data.seq_len);
    // Whole segments are copied from the flat haplotype view; CheckSources has made sure that
    // every non-empty segment lies inside the panel and names an existing haplotype.
    for (const SourceSegment& s : sources) {
        int l = s.first.left(), r = s.first.right();
        if (r <= l) continue;
        const signed char* src = data.haplo_data[(size_t)s.second];
        std::copy(src + l, src + r, out.begin() + l);
    }
}

inline void Haplo::CheckSources(const SNPData& data) const {
    if (sources.empty() || sources[0].first.left() != 0) {
        std::cerr << "Sources:" << std::endl;
        for (const SourceSegment& s : sources)
            std::cerr << "[" << s.first.left() << ", " << s.first.right() << ") => " << s.second << std::endl;
    }
    // The condition is reported in the form users know, with its single '&'; the test itself
    // checks emptiness before the first segment is looked at, so an empty list is never indexed.
    CHECK_TEXT(!sources.empty() && (sources[0].first.left() == 0),
               "!sources.empty() & (sources[0].first.left() == 0)");
    CHECK_MSG(sources.back().first.right() == data.seq_len,
              ToString(sources.back().first.right()) + " != " + ToString(data.seq_len));
    for (const SourceSegment& s : sources) {
        int l = s.first.left(), r = s.first.right();
        CHECK_MSG((0 <= l) && (l <= r) && (r <= data.seq_len),
                  "Source segment [" + ToString(l) + ", " + ToString(r) + ") is not a range within [0, " +
                      ToString(data.seq_len) + ")");
        // An empty segment copies nothing, so its id names nothing that must exist.
        CHECK_MSG((l == r) || ((0 <= s.second) && (s.second < data.num_haplos)),
                  "Source id " + ToString(s.second) + " of segment [" + ToString(l) + ", " + ToString(r) +
                      ") is not a haplotype index (" + ToString(data.num_haplos) + " haplotypes)");
    }
}

// ---- recombination and mating ----------------------------------------------------
//
// One meiosis is drawn along the panel's sex-averaged map; the same map serves both sexes, so the
// gender arguments name the parent but do not enter the draw. The order of the draws is fixed (per
// chromosome: a start coin, one uniform per interval, one more when the obligate crossover is
// forced; then a swap coin when the map does not start at 0), so a run seeded alike repeats itself.

// Crossover loci of one meiosis, ascending, repeats allowed; replaces the contents of recombs.
void GenerateRecombs(const SNPProfile& profile, std::vector<int>& recombs, int gender);
// The same meiosis as alternating locus ranges: segs0 takes the loci from the parent's haplotype 0,
// segs1 those from haplotype 1 (appended). Returns the list (0 or 1) whose ranges hold sry_pos, or
// -1 when none does.
int GenerateRecombs(const SNPProfile& profile, std::vector<TSegment<int>>& segs0, std::vector<TSegment<int>>& segs1,
                    int gender);
// One recombinant of h0 and h1 into out (which may be one of them).
void RecombineHaplos(const SNPProfile& profile, const Haplo& h0, const Haplo& h1, Haplo& out);
// A child of p0 (its haplotype 0) and p1 (its haplotype 1) of the requested gender (-1 either, 0
// female, 1 male); the meioses are drawn anew until the gender fits. child must not be a parent;
// its pop and index are left alone.
void MateDiplos(const SNPProfile& profile, const Diplo& p0, const Diplo& p1, Diplo& child, int gender);

}  // namespace Simulate

// Framing of the Haplo and Diplo records.
template <>
void Write<Simulate::Haplo>(std::ostream& out, const Simulate::Haplo& haplo);
template <>
void Read<Simulate::Haplo>(std::istream& in, Simulate::Haplo& haplo);
template <>
void Write<Simulate::Diplo>(std::ostream& out, const Simulate::Diplo& indiv);
template <>
void Read<Simulate::Diplo>(std::istream& in, Simulate::Diplo& indiv);


// ---- founder populations ---------------------------------------------------------
//
// A population of simulated haplotypes or individuals bound to one founder data set (not owned;
// it must outlive the population) whose haplotypes the members' source ids index. Stored in the
// HaploPop and DiploPop files: the panel's hash (uint32), the member count (int32) and one Haplo or
// Diplo record per member; plain, gzip or bzip2 by file name.

namespace Simulate {

class HaploPop {
public:
    const SNPData* data;
    std::vector<Haplo> haplos;

    HaploPop() : data(nullptr) {}

    void swap(HaploPop& other);
    void SetSNPData(const SNPData& founders);  // binds and removes all members
    void MapSources(const std::map<int, int>& mapping);
    void MapSources(const std::vector<int>& mapping);

    // The members become whole-panel founder haplotypes: the flagged ones (one flag per haplotype
    // of data), those of the flagged populations, of the mask's populations, of one population, all.
    void Set(const std::vector<int>& select);
    void SetPops(const std::vector<int>& select);
    void SetPops(unsigned long long mask);
    void SetPop(int pop);
    void SetAll();

    // One recombinant of two members drawn uniformly (two irand() values, then the meiosis).
    void Derive(Haplo& child) const;
    // count children of sources' members; binds to sources.data. sources may be this population.
    void DerivePop(const HaploPop& sources, int count);
    // out holds the members' alleles: one population "", one haplotype per member. out may be the
    // founder data set itself.
    void CreateSNPData(SNPData& out) const;

    // Renumbers the members' ids onto colours so that ids that meet stay different; returns the
    // number of colours. The ids no longer index data afterwards.
    int CompactSources();

    void WriteBin(std::ostream& out) const;
    void ReadBin(std::istream& in);
    void WriteBin(const std::string& filename) const;
    void ReadBin(const std::string& filename);
};

class DiploPop {
public:
    const SNPData* data;
    std::vector<Diplo> diplos;

    DiploPop() : data(nullptr) {}

    void swap(DiploPop& other);
    void SetSNPData(const SNPData& founders);
    void MapSources(const std::map<int, int>& mapping);
    void MapSources(const std::vector<int>& mapping);

    // The members become founder individuals (Diplo::Set): flags are per individual of data; an
    // individual belongs to the population of its first haplotype.
    void Set(const std::vector<int>& select);
    void SetPops(const std::vector<int>& select);
    void SetPops(unsigned long long mask);
    void SetPop(int pop);
    void SetAll();

    // A child of a mother and a father drawn by rejection among the members (irand() until a female
    // is drawn, then until a male is), mated as MateDiplos does.
    void Derive(Diplo& child) const;
    void DerivePop(const DiploPop& sources, int count);
    // One population "", one diplotype per member with the member's SRY flags.
    void CreateSNPData(SNPData& out) const;
    // out's members become the members' haplotypes: haplotype 2i+h is haplotype h of member i.
    void CreateHaploPop(HaploPop& out) const;

    int CompactSources();

    void WriteBin(std::ostream& out) const;
    void ReadBin(std::istream& in);
    void WriteBin(const std::string& filename) const;
    void ReadBin(const std::string& filename);
};

}  // namespace Simulate

template <>
void Write<Simulate::HaploPop>(std::ostream& out, const Simulate::HaploPop& pop);
template <>
void Read<Simulate::HaploPop>(std::istream& in, Simulate::HaploPop& pop);
template <>
void Write<Simulate::DiploPop>(std::ostream& out, const Simulate::DiploPop& pop);
template <>
void Read<Simulate::DiploPop>(std::istream& in, Simulate::DiploPop& pop);

// ---- overlapping segment pairs -----------------------------------------------------
//
// GetTSegmentPairOverlaps lists the pairs (index in A, index in B) of segments that overlap: B[k]
// starts before A[i] ends and ends after A[i] starts, so ranges that only touch do not pair and an
// empty range pairs only with a segment that holds it strictly inside. A is swept in left-end order
// against an ordered map of B's end points and an ordered set of the B segments open at the sweep
// position, so not every pair is tested. Pairs come grouped by A segment in left-end order, each
// group in ascending B index.

// The B segments whose left end (starts) and whose right end (ends) lie at one coordinate.
class GSPOPoint {
public:
    std::vector<int> starts;
    std::vector<int> ends;
};

template <class T>
class GSPOReorder {
public:
    TSegment<T> seg;
    int index;  // position in A
};

template <class T>
class GSPOReorderLess {
public:
    bool operator()(const GSPOReorder<T>& a, const GSPOReorder<T>& b) const { return a.seg.left() < b.seg.left(); }
};

template <class T>
void GetTSegmentPairOverlaps(const std::vector<TSegment<T>>& A, const std::vector<TSegment<T>>& B,
                             std::vector<std::pair<int, int>>& out) {
    out.clear();
    typedef std::map<T, GSPOPoint> PointMap;
    PointMap points;
    for (size_t k = 0; k < B.size(); ++k) {
        points[B[k].left()].starts.push_back((int)k);
        points[B[k].right()].ends.push_back((int)k);
    }
    std::vector<GSPOReorder<T>> sorted(A.size());
    for (size_t i = 0; i < A.size(); ++i) {
        sorted[i].seg = A[i];
        sorted[i].index = (int)i;
    }
    std::sort(sorted.begin(), sorted.end(), GSPOReorderLess<T>());

    typename PointMap::const_iterator start = points.begin(), end = points.begin();
    std::set<int> active;
    for (const GSPOReorder<T>& a : sorted) {
        const T left = a.seg.left(), right = a.seg.right();
        // Right ends are not sorted along with the left ends: step the start cursor back over the
        // points that this segment ends before, then forward over those it reaches.
        while (start != points.begin() && !(std::prev(start)->first < right)) {
            --start;
            for (int b : start->second.starts) active.erase(b);
        }
        for (; start != points.end() && start->first < right; ++start)
            for (int b : start->second.starts) active.insert(b);
        for (; end != points.end() && !(left < end->first); ++end)
            for (int b : end->second.ends) active.erase(b);
        // A start stepped back over and then reached again comes back into the set even when the
        // end cursor has already passed its end (possible for an empty B range among A segments of
        // equal left ends); the test on the right end keeps such a segment out.
        for (int b : active)
            if (left < B[(size_t)b].right()) out.push_back(std::make_pair(a.index, b));
    }
}

// ---- source compaction ---------------------------------------------------------------

// Fills order with 0 .. n-1 sorted so that the vertices at those positions of [first, last) are in
// the order of comp. The sort is not stable: equal vertices come in no guaranteed order.
template <class Iter, class Compare>
class SortOrderCompare {
public:
    Iter first;
    Compare comp;
    SortOrderCompare(Iter f, Compare c) : first(f), comp(c) {}
    bool operator()(int a, int b) const { return comp(first[a], first[b]); }
};

template <class Iter, class Compare>
void SortOrder(Iter first, Iter last, std::vector<int>& order, Compare comp) {
    order.resize((size_t)(last - first));
    for (size_t k = 0; k < order.size(); ++k) order[k] = (int)k;
    std::sort(order.begin(), order.end(), SortOrderCompare<Iter, Compare>(first, comp));
}

namespace Simulate {

// The conflict graph of a population's source ids: one vertex per id, joined to every id that it
// meets (overlapping segments of two haplotypes, neighbouring segments of one), coloured greedily.
class GraphColoring {
public:
    class Vertex {
    public:
        int color;  // -1 while uncoloured
        std::vector<int> neighbours;  // ascending, no repeats, never the vertex itself
        Vertex() : color(-1) {}
    };

    class VertexDegreeDecreasing {
    public:
        bool operator()(const Vertex& a, const Vertex& b) const { return a.neighbours.size() > b.neighbours.size(); }
    };

    std::vector<Vertex> vertices;  // in ascending order of the id

    // mapping is emptied and then maps every source id to its vertex index.
    void Set(const std::vector<Haplo>& haplos, std::map<int, int>& mapping);
    // Welsh-Powell: by decreasing degree, one pass per colour; returns the number of colours.
    int GreedyColor();
};

}  // namespace Simulate

#endif
