#include "Simulate.h"

#include <utility>

namespace Simulate {

// ---- Haplo -----------------------------------------------------------------------

void Haplo::Set(const SNPData& data, int h) {
    sources.clear();
    sources.push_back(SourceSegment(TSegment<int>(0, data.seq_len), h));
}

void Haplo::MapSources(const std::map<int, int>& mapping) {
    for (SourceSegment& s : sources) {
        std::map<int, int>::const_iterator find = mapping.find(s.second);
        CHECK(find != mapping.end());
        s.second = find->second;
    }
}

void Haplo::MapSources(const std::vector<int>& mapping) {
    for (SourceSegment& s : sources) {
        int k = s.second;
        CHECK_TEXT((k >= 0) && ((size_t)k < mapping.size()), "(k >= 0) && (k < mapping.size())");
        s.second = mapping[(size_t)k];
    }
}

void Haplo::RestrictHaplo(const std::vector<int>& select, std::vector<int>& kept) {
    kept.clear();
    std::vector<int> currentSources;
    for (const SourceSegment& s : sources)
        for (int j = s.first.left(); j < s.first.right(); ++j) currentSources.push_back(s.second);
    CHECK(select.size()==currentSources.size());
    std::vector<SourceSegment> rebuilt;
    int p = 0;  // position among the kept loci
    for (size_t idx = 0; idx < select.size(); ++idx) {
        CHECK(select.at(idx)==0 || select.at(idx)==1);
        if (select[idx] != 1) continue;
        kept.push_back((int)idx);
        int id = currentSources[idx];
        if (rebuilt.empty() || rebuilt.back().second != id)
            rebuilt.push_back(SourceSegment(TSegment<int>(p, p + 1), id));
        else
            ++rebuilt.back().first.right();
        ++p;
    }
    sources.swap(rebuilt);
}

void Haplo::WriteBin(std::ostream& out) const { ::WriteBin(out, sources); }

void Haplo::ReadBin(std::istream& in) { ::ReadBin(in, sources); }

// ---- Diplo -----------------------------------------------------------------------

// pop and index have no meaning before Set, mate or a restore; -1 keeps them defined.
Diplo::Diplo() : haplo_sry{0, 0}, gender(-1), pop(-1), index(-1) { SetGender(); }

Diplo::Diplo(const SNPData& data, int d) : haplo_sry{0, 0}, gender(-1), pop(-1), index(-1) { Set(data, d); }

void Diplo::SetGender() {
    CHECK((haplo_sry[0] == 0) || (haplo_sry[1] == 0));
    gender = (haplo_sry[0] != 0 || haplo_sry[1] != 0) ? 1 : 0;
}

void Diplo::clear() {
    haplos[0].sources.clear();
    haplos[1].sources.clear();
    haplo_sry[0] = haplo_sry[1] = 0;
    gender = -1;
}

void Diplo::Free() {
    std::vector<SourceSegment>().swap(haplos[0].sources);
    std::vector<SourceSegment>().swap(haplos[1].sources);
    haplo_sry[0] = haplo_sry[1] = 0;
    gender = -1;
}

void Diplo::swap(Diplo& other) {
    haplos[0].sources.swap(other.haplos[0].sources);
    haplos[1].sources.swap(other.haplos[1].sources);
    std::swap(haplo_sry[0], other.haplo_sry[0]);
    std::swap(haplo_sry[1], other.haplo_sry[1]);
    SetGender();
    other.SetGender();
}

void Diplo::Set(const SNPData& data, int d) {
    CHECK((d >= 0) && (d < data.num_diplos));
    const SNPData::Diplo& diplo = data.diplos[(size_t)d];
    for (int k = 0; k < 2; ++k) {
        haplos[k].Set(data, diplo.haplos[k]);
        haplo_sry[k] = data.haplos[(size_t)diplo.haplos[k]].sry;
    }
    CHECK((haplo_sry[0] == 0) || (haplo_sry[1] == 0));
    index = d;
    pop = diplo.pop;
    SetGender();
}

void Diplo::MapSources(const std::map<int, int>& mapping) {
    haplos[0].MapSources(mapping);
    haplos[1].MapSources(mapping);
}

void Diplo::MapSources(const std::vector<int>& mapping) {
    haplos[0].MapSources(mapping);
    haplos[1].MapSources(mapping);
}

void Diplo::RestrictDiplo(const std::vector<int>& select, std::vector<int>& kept) {
    std::vector<int> scratch;
    haplos[0].RestrictHaplo(select, scratch);
    haplos[1].RestrictHaplo(select, kept);
}

void Diplo::WriteBin(std::ostream& out) const {
    haplos[0].WriteBin(out);
    haplos[1].WriteBin(out);
    Write(out, haplo_sry[0]);
    Write(out, haplo_sry[1]);
    Write(out, gender);
}

void Diplo::ReadBin(std::istream& in) {
    haplos[0].ReadBin(in);
    haplos[1].ReadBin(in);
    Read(in, haplo_sry[0]);
    Read(in, haplo_sry[1]);
    Read(in, gender);
}

// ---- segment algebra -------------------------------------------------------------
//
// Single linear sweeps: mosaics are short, so no sorting or searching, and the output grows by
// one reservation. A segment whose right end does not exceed its left end is passed over.

namespace {

inline const TSegment<int>& Seg(const TSegment<int>& s) { return s; }
inline const TSegment<int>& Seg(const SourceSegment& s) { return s.first; }

inline void AppendPiece(const TSegment<int>&, const TSegment<int>& piece, std::vector<TSegment<int>>& out) {
    out.push_back(piece);
}
inline void AppendPiece(const SourceSegment& from, const TSegment<int>& piece, std::vector<SourceSegment>& out) {
    out.push_back(SourceSegment(piece, from.second));
}

// The intersection sweep shared by the plain and the labelled form; pieces of the labelled form
// carry the id of the segment of a they were cut from.
template <class A, class Out>
bool IntersectSweep(const std::vector<A>& a, const std::vector<TSegment<int>>& b, std::vector<Out>& out) {
    if (a.empty() || b.empty()) return false;
    out.reserve(out.size() + std::max(a.size(), b.size()));
    bool found = false;
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const TSegment<int>& sa = Seg(a[i]);
        const TSegment<int>& sb = b[j];
        if (sa.empty()) { ++i; continue; }
        if (sb.empty()) { ++j; continue; }
        if (sa.right() <= sb.left()) {
            ++i;
        } else if (sb.right() <= sa.left()) {
            ++j;
        } else {
            AppendPiece(a[i], TSegment<int>(std::max(sa.left(), sb.left()), std::min(sa.right(), sb.right())), out);
            found = true;
            if (sb.right() < sa.right())
                ++j;
            else
                ++i;
        }
    }
    return found;
}

}  // namespace

bool Intersect(const std::vector<TSegment<int>>& a, const std::vector<TSegment<int>>& b,
               std::vector<TSegment<int>>& out) {
    return IntersectSweep(a, b, out);
}

bool Intersect(const std::vector<std::pair<TSegment<int>, int>>& a, const std::vector<TSegment<int>>& b,
               std::vector<std::pair<TSegment<int>, int>>& out) {
    return IntersectSweep(a, b, out);
}

void Merge(const std::vector<std::pair<TSegment<int>, int>>& a, const std::vector<std::pair<TSegment<int>, int>>& b,
           std::vector<std::pair<TSegment<int>, int>>& out) {
    out.reserve(out.size() + a.size() + b.size());
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].first.empty()) { ++i; continue; }
        if (b[j].first.empty()) { ++j; continue; }
        // On equal left ends the segment of a comes first.
        if (b[j].first.left() < a[i].first.left())
            out.push_back(b[j++]);
        else
            out.push_back(a[i++]);
    }
    for (; i < a.size(); ++i)
        if (a[i].first.right() > a[i].first.left()) out.push_back(a[i]);
    for (; j < b.size(); ++j)
        if (b[j].first.right() > b[j].first.left()) out.push_back(b[j]);
}

void Assign(const std::vector<TSegment<int>>& segs, int id, std::vector<std::pair<TSegment<int>, int>>& out) {
    out.reserve(out.size() + segs.size());
    for (const TSegment<int>& s : segs)
        if (s.right() > s.left()) out.push_back(SourceSegment(s, id));
}

}  // namespace Simulate

template <>
void Write<Simulate::Haplo>(std::ostream& out, const Simulate::Haplo& haplo) {
    haplo.WriteBin(out);
}

template <>
void Read<Simulate::Haplo>(std::istream& in, Simulate::Haplo& haplo) {
    haplo.ReadBin(in);
}

template <>
void Write<Simulate::Diplo>(std::ostream& out, const Simulate::Diplo& indiv) {
    indiv.WriteBin(out);
}

template <>
void Read<Simulate::Diplo>(std::istream& in, Simulate::Diplo& indiv) {
    indiv.ReadBin(in);
}
