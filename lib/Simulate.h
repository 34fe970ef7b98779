// Simulated haplotypes and individuals as mosaics of founder segments, and the segment algebra
// on which meiosis rests. No alleles are stored here: they are copied out of the founder data set
// on demand (Generate).
#ifndef SIMULATE_H
#define SIMULATE_H

#include <algorithm>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "SNPData.h"
#include "System.h"
#include "Utility.h"

namespace Simulate {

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

#endif
