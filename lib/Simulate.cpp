#include "Simulate.h"

#include <cmath>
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

// ---- recombination and mating ----------------------------------------------------

namespace Simulate {

void GenerateRecombs(const SNPProfile& profile, std::vector<int>& recombs, int /*gender*/) {
    const double* pos = profile.locus_genetic_pos.data();
    std::vector<int> list;
    for (const SNPProfile::Chrom& chrom : profile.chroms) {
        int L = chrom.range.left(), R = chrom.range.right();
        // The start coin decides the parental haplotype the chromosome begins on; it is drawn for
        // every chromosome, also an empty one, so that the sequence of draws depends only on the
        // number of chromosomes and intervals.
        if (rand() & 1) list.push_back(L);
        if (R == L) continue;
        double len = pos[R - 1] - pos[L];
        if (len == 0) continue;
        // One uniform per interval, also after a crossover has been found: the draws stay aligned
        // with the intervals whatever the outcome.
        size_t before = list.size();
        for (int j = L + 1; j < R; ++j) {
            double d = pos[j] - pos[j - 1];
            double u = drand();
            if (u < 0.5 * (1 - std::exp(-2 * d))) list.push_back(j);
        }
        if (list.size() == before) {
            // Obligate crossover: the first locus at or beyond a point drawn uniformly along the
            // chromosome. drand can return exactly 1.0, and the sum can then round past the last
            // position, hence the clamp. The predicate is written as "not >=" so that a point that
            // is not a number finds nothing instead of the first locus.
            double u = drand();
            double x = pos[L] + u * len;
            if (x > pos[R - 1]) x = pos[R - 1];
            const double* end = pos + R;
            const double* find = std::partition_point(pos + L, end, [x](double v) { return !(v >= x); });
            CHECK(find != end);
            list.push_back((int)(find - pos));
        }
    }
    recombs.swap(list);
}

int GenerateRecombs(const SNPProfile& profile, std::vector<TSegment<int>>& segs0, std::vector<TSegment<int>>& segs1,
                    int gender) {
    std::vector<int> recombs;
    GenerateRecombs(profile, recombs, gender);
    size_t n = recombs.size();
    segs0.reserve(segs0.size() + n / 2 + 1);
    segs1.reserve(segs1.size() + (n + 1) / 2);
    int result = -1;
    int sry_pos = profile.sry_pos;
    // Range i (from 1) runs from bound i-1 to bound i and goes to list 0 when i is odd; an empty
    // range (two equal crossovers) appends nothing but still switches the list.
    int left = 0;
    for (size_t i = 1; i <= n + 1; ++i) {
        int right = i <= n ? recombs[i - 1] : profile.seq_len;
        bool odd = (i & 1) != 0;
        if (left <= sry_pos && sry_pos < right) result = odd ? 0 : 1;
        if (left < right) (odd ? segs0 : segs1).push_back(TSegment<int>(left, right));
        left = right;
    }
    // A map that does not start at 0 leaves room before the first locus for a crossover that the
    // chromosome coins do not cover; one more coin decides it.
    if (profile.seq_len > 0 && profile.loci[0].genetic_pos != 0) {
        if (rand() & 1) {
            segs0.swap(segs1);
            if (result != -1) result = 1 - result;
        }
    }
    return result;
}

void RecombineHaplos(const SNPProfile& profile, const Haplo& h0, const Haplo& h1, Haplo& out) {
    std::vector<TSegment<int>> segs0, segs1;
    GenerateRecombs(profile, segs0, segs1, -1);
    std::vector<SourceSegment> piece0, piece1;
    Intersect(h0.sources, segs0, piece0);
    Intersect(h1.sources, segs1, piece1);
    // Both pieces are cut before out is emptied, so out may be h0 or h1.
    out.sources.clear();
    Merge(piece0, piece1, out.sources);
}

void MateDiplos(const SNPProfile& profile, const Diplo& p0, const Diplo& p1, Diplo& child, int gender) {
    if (p0.gender == 0 && p1.gender == 0) CHECK(gender != 1);
    // A son needs an SRY flag on some parental haplotype. Parents whose gender disagrees with
    // their flags could otherwise keep the retry loop below running for ever.
    CHECK_MSG((gender != 1) || (p0.haplo_sry[0] != 0) || (p0.haplo_sry[1] != 0) || (p1.haplo_sry[0] != 0) ||
                  (p1.haplo_sry[1] != 0),
              "A son was requested but no parental haplotype carries SRY (parent genders " + ToString(p0.gender) +
                  " and " + ToString(p1.gender) + ")");
    std::vector<TSegment<int>> segs0, segs1;
    std::vector<SourceSegment> piece0, piece1;
    while (true) {
        for (int k = 0; k < 2; ++k) {
            const Diplo& parent = k == 0 ? p0 : p1;
            CHECK((parent.haplo_sry[0] == 0) || (parent.haplo_sry[1] == 0));
            segs0.clear();
            segs1.clear();
            int sry_list = GenerateRecombs(profile, segs0, segs1, parent.gender);
            piece0.clear();
            piece1.clear();
            Intersect(parent.haplos[0].sources, segs0, piece0);
            Intersect(parent.haplos[1].sources, segs1, piece1);
            std::vector<SourceSegment>& out = child.haplos[k].sources;
            out.clear();
            Merge(piece0, piece1, out);
            // Without an SRY locus in the drawn ranges, a coin chooses the flag passed on.
            if (sry_list == -1)
                child.haplo_sry[k] = parent.haplo_sry[rand() & 1];
            else
                child.haplo_sry[k] = parent.haplo_sry[sry_list];
        }
        if (child.haplo_sry[0] != 0 && child.haplo_sry[1] != 0) continue;
        child.SetGender();
        if (gender == -1 || gender == child.gender) break;
    }
}

}  // namespace Simulate
