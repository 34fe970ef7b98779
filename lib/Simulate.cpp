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

// ---- sampling from a founder data set ------------------------------------------------
//
// Every draw is one irand() value taken modulo the number of candidates, so a seeded run repeats
// itself whatever the candidates are.

namespace Simulate {

namespace {

// Index of the (r+1)-th non-zero flag.
int NthSelected(const std::vector<int>& select, int r) {
    for (size_t k = 0; k < select.size(); ++k)
        if (select[k] != 0 && r-- == 0) return (int)k;
    return -1;  // not reached: r is below the count of flags
}

int CountSelected(const std::vector<int>& select) {
    int count = 0;
    for (int flag : select)
        if (flag != 0) ++count;
    return count;
}

// Population flags from a mask: bit p flags population p; bits beyond the data set's populations
// (and beyond the 64 a mask holds) have no effect.
std::vector<int> MaskFlags(int num_pops, unsigned long long mask) {
    std::vector<int> flags((size_t)(num_pops > 0 ? num_pops : 0), 0);
    for (int p = 0; p < num_pops && p < 64; ++p) flags[(size_t)p] = (int)((mask >> p) & 1ULL);
    return flags;
}

// Flags of the haplotypes (byDiplo false) or individuals of data whose population is flagged.
std::vector<int> MemberFlags(const SNPData& data, const std::vector<int>& popFlags, bool byDiplo) {
    int n = byDiplo ? data.num_diplos : data.num_haplos;
    std::vector<int> flags((size_t)n, 0);
    for (int k = 0; k < n; ++k) {
        int pop = byDiplo ? data.diplos[(size_t)k].pop : data.haplos[(size_t)k].pop;
        CHECK_MSG((pop >= 0) && (pop < data.num_pops),
                  std::string(byDiplo ? "Individual " : "Haplotype ") + ToString(k) + " has population " +
                      ToString(pop) + " of " + ToString(data.num_pops));
        flags[(size_t)k] = popFlags[(size_t)pop] != 0 ? 1 : 0;
    }
    return flags;
}

}  // namespace

void Haplo::Sample(const SNPData& data) {
    CHECK_MSG(data.num_haplos > 0, "No haplotype to sample from");
    Set(data, irand() % data.num_haplos);
}

void Haplo::Sample(const SNPData& data, const std::vector<int>& select) {
    CHECK_TEXT(select.size() == (size_t)data.num_haplos, "select.size() == data.num_haplos");
    int count = CountSelected(select);
    CHECK(count > 0);
    Set(data, NthSelected(select, irand() % count));
}

void Haplo::SamplePops(const SNPData& data, const std::vector<int>& select) {
    CHECK_TEXT(select.size() == (size_t)data.num_pops, "select.size() == data.num_pops");
    Sample(data, MemberFlags(data, select, false));
}

void Haplo::SamplePops(const SNPData& data, unsigned long long mask) {
    SamplePops(data, MaskFlags(data.num_pops, mask));
}

void Haplo::SamplePop(const SNPData& data, int pop) {
    CHECK((pop >= 0) && (pop <data.num_pops));
    std::vector<int> flags((size_t)data.num_pops, 0);
    flags[(size_t)pop] = 1;
    SamplePops(data, flags);
}

void Diplo::Sample(const SNPData& data) {
    CHECK_MSG(data.num_diplos > 0, "No individual to sample from");
    Set(data, irand() % data.num_diplos);
}

void Diplo::Sample(const SNPData& data, const std::vector<int>& select) {
    CHECK_TEXT(select.size() == (size_t)data.num_diplos, "select.size() == data.num_diplos");
    int count = CountSelected(select);
    CHECK(count > 0);
    Set(data, NthSelected(select, irand() % count));
}

void Diplo::SamplePops(const SNPData& data, const std::vector<int>& select) {
    CHECK_TEXT(select.size() == (size_t)data.num_pops, "select.size() == data.num_pops");
    Sample(data, MemberFlags(data, select, true));
}

void Diplo::SamplePops(const SNPData& data, unsigned long long mask) {
    SamplePops(data, MaskFlags(data.num_pops, mask));
}

void Diplo::SamplePop(const SNPData& data, int pop) {
    CHECK((pop >= 0) && (pop <data.num_pops));
    std::vector<int> flags((size_t)data.num_pops, 0);
    flags[(size_t)pop] = 1;
    SamplePops(data, flags);
}

// ---- founder populations ---------------------------------------------------------------


void HaploPop::swap(HaploPop& other) {
    std::swap(data, other.data);
    haplos.swap(other.haplos);
}

void HaploPop::SetSNPData(const SNPData& founders) {
    data = &founders;
    haplos.clear();
}

void HaploPop::MapSources(const std::map<int, int>& mapping) {
    for (Haplo& h : haplos) h.MapSources(mapping);
}

void HaploPop::MapSources(const std::vector<int>& mapping) {
    for (Haplo& h : haplos) h.MapSources(mapping);
}

void HaploPop::Set(const std::vector<int>& select) {
    CHECK(data);
    CHECK_TEXT(select.size() == (size_t)data->num_haplos, "select.size() == data->num_haplos");
    haplos.clear();
    for (int k = 0; k < data->num_haplos; ++k) {
        if (select[(size_t)k] == 0) continue;
        haplos.push_back(Haplo());
        haplos.back().Set(*data, k);
    }
}

void HaploPop::SetPops(const std::vector<int>& select) {
    CHECK(data);
    CHECK_TEXT(select.size() == (size_t)data->num_pops, "select.size() == data->num_pops");
    Set(MemberFlags(*data, select, false));
}

void HaploPop::SetPops(unsigned long long mask) {
    CHECK(data);
    SetPops(MaskFlags(data->num_pops, mask));
}

void HaploPop::SetPop(int pop) {
    CHECK(data);
    CHECK((pop >= 0) && (pop < data->num_pops));
    std::vector<int> flags((size_t)data->num_pops, 0);
    flags[(size_t)pop] = 1;
    SetPops(flags);
}

void HaploPop::SetAll() {
    CHECK(data);
    Set(std::vector<int>((size_t)data->num_haplos, 1));
}

void HaploPop::Derive(Haplo& child) const {
    CHECK(data);
    CHECK(data->profile);
    CHECK_MSG(!haplos.empty(), "No member to derive a haplotype from");
    int n = (int)haplos.size();
    int a = irand() % n;
    int b = irand() % n;
    RecombineHaplos(*data->profile, haplos[(size_t)a], haplos[(size_t)b], child);
}

void HaploPop::DerivePop(const HaploPop& sources, int count) {
    CHECK(sources.data);
    CHECK_MSG(count >= 0, "Negative member count " + ToString(count));
    // The children are made apart and moved in at the end: sources may be this population, which
    // must not be emptied before they are drawn from it.
    std::vector<Haplo> children((size_t)count);
    for (Haplo& child : children) sources.Derive(child);
    data = sources.data;
    haplos.swap(children);
}

void HaploPop::CreateSNPData(SNPData& out) const {
    CHECK(data);
    CHECK(data->profile);
    // Built apart and swapped in: out may be the founder data set that the alleles come from.
    SNPData made;
    made.SetProfile(data->profile);
    made.Clear();
    made.pops.resize(1);
    made.pops[0].label = "";
    std::vector<signed char> sequence;
    for (const Haplo& h : haplos) {
        h.Generate(*data, sequence);
        made.AddHaplo(sequence, 0, "", 0);
    }
    made.ComputeDerived();
    out.Swap(made);
}

namespace {

// The population files of both kinds: the founder panel's hash, then the members' records.
template <class Member>
void WritePopMembers(std::ostream& out, const SNPData* data, const std::vector<Member>& members) {
    CHECK(data);
    CHECK(data->profile);
    Write(out, data->profile->ComputeHash());
    Write(out, (int)members.size());
    for (const Member& m : members) m.WriteBin(out);
}

// Members grow one record at a time, so a corrupt count fails on the missing bytes before the memory
// it names is committed. Members kept from before the read keep what the record does not carry.
template <class Member>
void ReadPopMembers(std::istream& in, const SNPData* data, std::vector<Member>& members) {
    CHECK(data);
    CHECK(data->profile);
    unsigned int profile_hash = 0;
    Read(in, profile_hash);
    CHECK(profile_hash == data->profile->ComputeHash());
    size_t count = (size_t)ReadCount(in);
    if (members.size() > count) members.resize(count);
    for (size_t k = 0; k < count; ++k) {
        if (k == members.size()) members.push_back(Member());
        members[k].ReadBin(in);
    }
}

template <class Pop>
void WritePopFile(const Pop& pop, const std::string& filename) {
    std::ostream* out = OutFileStream(filename);
    CHECK_MSG(out, filename);
    pop.WriteBin(*out);
    CloseOutFileStream(out, filename);
}

template <class Pop>
void ReadPopFile(Pop& pop, const std::string& filename) {
    std::istream* in = InFileStream(filename);
    CHECK_MSG(in, filename);
    pop.ReadBin(*in);
    delete in;
}

}  // namespace

void HaploPop::WriteBin(std::ostream& out) const { WritePopMembers(out, data, haplos); }
void HaploPop::ReadBin(std::istream& in) { ReadPopMembers(in, data, haplos); }
void HaploPop::WriteBin(const std::string& filename) const { WritePopFile(*this, filename); }
void HaploPop::ReadBin(const std::string& filename) { ReadPopFile(*this, filename); }

void DiploPop::swap(DiploPop& other) {
    std::swap(data, other.data);
    diplos.swap(other.diplos);
}

void DiploPop::SetSNPData(const SNPData& founders) {
    data = &founders;
    diplos.clear();
}

void DiploPop::MapSources(const std::map<int, int>& mapping) {
    for (Diplo& d : diplos) d.MapSources(mapping);
}

void DiploPop::MapSources(const std::vector<int>& mapping) {
    for (Diplo& d : diplos) d.MapSources(mapping);
}

void DiploPop::Set(const std::vector<int>& select) {
    CHECK(data);
    CHECK_TEXT(select.size() == (size_t)data->num_diplos, "select.size() == data->num_diplos");
    diplos.clear();
    for (int i = 0; i < data->num_diplos; ++i)
        if (select[(size_t)i] != 0) diplos.push_back(Diplo(*data, i));
}

void DiploPop::SetPops(const std::vector<int>& select) {
    CHECK(data);
    CHECK_TEXT(select.size() == (size_t)data->num_pops, "select.size() == data->num_pops");
    Set(MemberFlags(*data, select, true));
}

void DiploPop::SetPops(unsigned long long mask) {
    CHECK(data);
    SetPops(MaskFlags(data->num_pops, mask));
}

void DiploPop::SetPop(int pop) {
    CHECK(data);
    CHECK((pop >= 0) && (pop < data->num_pops));
    std::vector<int> flags((size_t)data->num_pops, 0);
    flags[(size_t)pop] = 1;
    SetPops(flags);
}

void DiploPop::SetAll() {
    CHECK(data);
    Set(std::vector<int>((size_t)data->num_diplos, 1));
}

namespace {

// The rejection draws need a member of each sex, or they would never end.
void CheckParentsAvailable(const std::vector<Diplo>& diplos) {
    bool female = false, male = false;
    for (const Diplo& d : diplos) {
        female = female || d.gender == 0;
        male = male || d.gender == 1;
    }
    CHECK_MSG(female && male, "A population needs a female and a male member to derive a child (" +
                                  ToString(diplos.size()) + " members)");
}

// Derive without the precondition test, for callers that made it once.
void DeriveChild(const SNPProfile& profile, const std::vector<Diplo>& diplos, Diplo& child) {
    int n = (int)diplos.size();
    int mother = irand() % n;
    while (diplos[(size_t)mother].gender != 0) mother = irand() % n;
    int father = irand() % n;
    while (diplos[(size_t)father].gender != 1) father = irand() % n;
    MateDiplos(profile, diplos[(size_t)mother], diplos[(size_t)father], child, -1);
}

}  // namespace

void DiploPop::Derive(Diplo& child) const {
    CHECK(data);
    CHECK(data->profile);
    CheckParentsAvailable(diplos);
    DeriveChild(*data->profile, diplos, child);
}

void DiploPop::DerivePop(const DiploPop& sources, int count) {
    CHECK(sources.data);
    CHECK_MSG(count >= 0, "Negative member count " + ToString(count));
    std::vector<Diplo> children((size_t)count);
    if (count > 0) {
        CHECK(sources.data->profile);
        CheckParentsAvailable(sources.diplos);
    }
    // Made apart and moved in at the end: sources may be this population.
    for (Diplo& child : children) DeriveChild(*sources.data->profile, sources.diplos, child);
    data = sources.data;
    diplos.swap(children);
}

void DiploPop::CreateSNPData(SNPData& out) const {
    CHECK(data);
    CHECK(data->profile);
    SNPData made;  // swapped in at the end: out may be the founder data set
    made.SetProfile(data->profile);
    made.Clear();
    made.pops.resize(1);
    made.pops[0].label = "";
    std::vector<signed char> sequence0, sequence1;
    for (const Diplo& d : diplos) {
        d.haplos[0].Generate(*data, sequence0);
        d.haplos[1].Generate(*data, sequence1);
        made.AddDiplo(sequence0, sequence1, 0.0, 0, "", d.haplo_sry[0], d.haplo_sry[1]);
    }
    made.ComputeDerived();
    out.Swap(made);
}

void DiploPop::CreateHaploPop(HaploPop& out) const {
    std::vector<Haplo> haplos;
    haplos.reserve(2 * diplos.size());
    for (const Diplo& d : diplos) {
        haplos.push_back(d.haplos[0]);
        haplos.push_back(d.haplos[1]);
    }
    out.data = data;
    out.haplos.swap(haplos);
}

void DiploPop::WriteBin(std::ostream& out) const { WritePopMembers(out, data, diplos); }
void DiploPop::ReadBin(std::istream& in) { ReadPopMembers(in, data, diplos); }
void DiploPop::WriteBin(const std::string& filename) const { WritePopFile(*this, filename); }
void DiploPop::ReadBin(const std::string& filename) { ReadPopFile(*this, filename); }

}  // namespace Simulate

template <>
void Write<Simulate::HaploPop>(std::ostream& out, const Simulate::HaploPop& pop) {
    pop.WriteBin(out);
}

template <>
void Read<Simulate::HaploPop>(std::istream& in, Simulate::HaploPop& pop) {
    pop.ReadBin(in);
}

template <>
void Write<Simulate::DiploPop>(std::ostream& out, const Simulate::DiploPop& pop) {
    pop.WriteBin(out);
}

template <>
void Read<Simulate::DiploPop>(std::istream& in, Simulate::DiploPop& pop) {
    pop.ReadBin(in);
}

// ---- composite ancestry ----------------------------------------------------------------
//
// Each input segment is resolved through the source list of the member that its id names: the
// member segments that cover it are found by binary search (member lists are sorted and
// contiguous), the first and the last are clipped to the input range and those between are copied
// whole. Pieces are not joined. The result is built apart and moved in at the end, so the input
// may be the object called or one of the members.

namespace Simulate {

namespace {

typedef std::vector<SourceSegment>::const_iterator SegIter;

// [the larger left, the smaller right); true when it is not empty.
bool Intersect(const TSegment<int>& a, const TSegment<int>& b, TSegment<int>& out) {
    out = TSegment<int>(std::max(a.left(), b.left()), std::min(a.right(), b.right()));
    return out.left() < out.right();
}

// begin: the first member segment that ends after s starts; end: the first that starts at or after
// s's end.
void FindCover(const std::vector<SourceSegment>& member, const TSegment<int>& s, SegIter& begin, SegIter& end) {
    begin = std::partition_point(member.begin(), member.end(),
                                 [&s](const SourceSegment& m) { return m.first.right() <= s.left(); });
    end = std::partition_point(begin, member.end(),
                               [&s](const SourceSegment& m) { return m.first.left() < s.right(); });
}

// Appends the pieces of [begin, end) inside s; intersectText is the condition reported when a
// clipped piece comes out empty.
void AppendPieces(SegIter begin, SegIter end, const TSegment<int>& s, const char* intersectText,
                  std::vector<SourceSegment>& out) {
    TSegment<int> intersection;
    CHECK_TEXT(Intersect(begin->first, s, intersection), intersectText);
    out.push_back(SourceSegment(intersection, begin->second));
    if (end - begin > 1) {
        SegIter last = end - 1;
        for (SegIter m = begin + 1; m != last; ++m) out.push_back(*m);
        CHECK_TEXT(Intersect(last->first, s, intersection), intersectText);
        out.push_back(SourceSegment(intersection, last->second));
    }
}

const char* const haplo_intersect_text = "Intersect(begin->first, haplo.sources[i].first, intersection)";
const char* const diplo_intersect_text = "Intersect(begin->first, diplo.haplos[a].sources[i].first, intersection)";

// The members of a population list are addressed by the high bits of an id (sign kept, so a
// negative id names no population) and the low 16 bits.
inline int PopOfId(int id) { return id >> 16; }

}  // namespace

void Haplo::Composite(const HaploPop& pop, const Haplo& haplo) {
    std::vector<SourceSegment> result;
    for (size_t i = 0; i < haplo.sources.size(); ++i) {
        const SourceSegment& s = haplo.sources[i];
        if (s.first.empty()) continue;
        int k = s.second;
        CHECK_TEXT((k >= 0) && ((size_t)k < pop.haplos.size()), "(k >= 0) && (k < pop.haplos.size())");
        SegIter begin, end;
        FindCover(pop.haplos[(size_t)k].sources, s.first, begin, end);
        CHECK(begin != end);
        AppendPieces(begin, end, s.first, haplo_intersect_text, result);
    }
    sources.swap(result);
}

void Haplo::Composite(const std::vector<HaploPop>& pops, const Haplo& haplo) {
    std::vector<SourceSegment> result;
    for (size_t i = 0; i < haplo.sources.size(); ++i) {
        const SourceSegment& s = haplo.sources[i];
        if (s.first.empty()) continue;
        int p = PopOfId(s.second), k = s.second & 0xFFFF;
        CHECK_TEXT((p >= 0) && ((size_t)p < pops.size()), "(p >= 0) && (p < pops.size())");
        CHECK_TEXT((k >= 0) && ((size_t)k < pops[(size_t)p].haplos.size()), "(k >= 0) && (k < pops[p].haplos.size())");
        SegIter begin, end;
        FindCover(pops[(size_t)p].haplos[(size_t)k].sources, s.first, begin, end);
        CHECK(begin != end);
        AppendPieces(begin, end, s.first, haplo_intersect_text, result);
    }
    sources.swap(result);
}

void Diplo::Composite(const DiploPop& pop, const Diplo& diplo) {
    std::vector<SourceSegment> result[2];
    for (int a = 0; a < 2; ++a) {
        for (size_t i = 0; i < diplo.haplos[a].sources.size(); ++i) {
            const SourceSegment& s = diplo.haplos[a].sources[i];
            if (s.first.empty()) continue;
            // Shift and mask: a negative id gives a negative d and fails the check below.
            int d = s.second >> 1, h = s.second & 1;
            CHECK_TEXT((d >= 0) && ((size_t)d < pop.diplos.size()), "(d >= 0) && (d < pop.diplos.size())");
            SegIter begin, end;
            FindCover(pop.diplos[(size_t)d].haplos[h].sources, s.first, begin, end);
            CHECK(begin != end);
            AppendPieces(begin, end, s.first, diplo_intersect_text, result[a]);
        }
    }
    int sry[2] = {diplo.haplo_sry[0], diplo.haplo_sry[1]};
    for (int a = 0; a < 2; ++a) {
        haplos[a].sources.swap(result[a]);
        haplo_sry[a] = sry[a];
    }
    SetGender();
}

namespace {

// Written to standard error when an input segment of the individual composite over a list finds no
// member segment: the segment, its decoded id, and the member with its neighbours.
void ReportCompositeFailure(const std::vector<DiploPop>& pops, const TSegment<int>& s, int p, int d, int h) {
    std::cerr << "Failure:" << std::endl;
    std::cerr << "[" << s.left() << ", " << s.right() << ") => " << p << ", " << d << ", " << h << std::endl;
    std::cerr << "num_pops = " << pops.size() << std::endl;
    const std::vector<Diplo>& members = pops[(size_t)p].diplos;
    std::cerr << "num_diplos = " << members.size() << std::endl;
    const struct {
        int offset;
        const char* prefix;
    } rows[3] = {{0, ""}, {-1, "-1 "}, {1, "+1 "}};
    for (const auto& row : rows) {
        long long m = (long long)d + row.offset;
        if (m < 0 || m >= (long long)members.size()) continue;
        for (int k = 0; k < 2; ++k) {
            std::cerr << row.prefix << "Haplotype " << k << ":" << std::endl;
            members[(size_t)m].haplos[k].DebugDisplay(std::cerr);
        }
    }
}

}  // namespace

void Diplo::Composite(const std::vector<DiploPop>& pops, const Diplo& diplo) {
    std::vector<SourceSegment> result[2];
    for (int a = 0; a < 2; ++a) {
        for (size_t i = 0; i < diplo.haplos[a].sources.size(); ++i) {
            const SourceSegment& s = diplo.haplos[a].sources[i];
            if (s.first.empty()) continue;
            int p = PopOfId(s.second), d = (s.second >> 1) & 0x7FFF, h = s.second & 1;
            CHECK_TEXT((p >= 0) && ((size_t)p < pops.size()), "(p >= 0) && (p < pops.size())");
            const std::vector<Diplo>& members = pops[(size_t)p].diplos;
            CHECK_TEXT((d >= 0) && ((size_t)d < members.size()), "(d >= 0) && (d < pops[p].diplos.size())");
            SegIter begin, end;
            FindCover(members[(size_t)d].haplos[h].sources, s.first, begin, end);
            if (begin == end) ReportCompositeFailure(pops, s.first, p, d, h);
            CHECK(begin != end);
            AppendPieces(begin, end, s.first, diplo_intersect_text, result[a]);
        }
    }
    int sry[2] = {diplo.haplo_sry[0], diplo.haplo_sry[1]};
    for (int a = 0; a < 2; ++a) {
        haplos[a].sources.swap(result[a]);
        haplo_sry[a] = sry[a];
    }
    SetGender();
}

void Haplo::DebugDisplay(std::ostream& out) const {
    out << "Sources (" << sources.size() << "):" << std::endl;
    for (size_t k = 0; k < sources.size(); ++k) {
        const SourceSegment& s = sources[k];
        bool broken = k + 1 < sources.size() && sources[k + 1].first.left() != s.first.right();
        out << "  [" << s.first.left() << ", " << s.first.right() << ")" << (broken ? "*" : "") << " => " << s.second
            << std::endl;
    }
}

// ---- full pedigrees ----------------------------------------------------------------------
//
// The recursion follows one ancestral line per branch: a meiosis splits the loci still in question
// between the meiosing ancestor's two haplotypes, and each part is followed one generation further
// up with one more path bit. Draws are depth first: a level's meiosis, then all of its first
// branch, then all of its second.

namespace {

// Path ids are built in an int: one bit per meiosis, and for an individual one more for its own
// haplotype.
const int max_path_bits = 31;

}  // namespace

void Haplo::SetFullTree(const SNPProfile& profile, int num_gens) {
    CHECK(num_gens >= 1);
    CHECK_MSG(num_gens <= max_path_bits, "Path ids of " + ToString(num_gens) + " generations do not fit in " +
                                             ToString(max_path_bits) + " bits");
    std::vector<TSegment<int>> restrict(1, TSegment<int>(0, profile.seq_len));
    sources.clear();
    SetFullTreeRecurse(profile, num_gens, restrict, sources, 0);
}

void Haplo::SetFullTreeRecurse(const SNPProfile& profile, int levels, const std::vector<TSegment<int>>& restrict,
                               std::vector<SourceSegment>& output, int path) {
    CHECK(!restrict.empty());
    if (levels == 0) {
        Assign(restrict, path, output);
        return;
    }
    std::vector<TSegment<int>> first, second;
    GenerateRecombs(profile, first, second, -1);
    std::vector<TSegment<int>> part;
    std::vector<SourceSegment> out0, out1;
    if (Intersect(restrict, first, part)) SetFullTreeRecurse(profile, levels - 1, part, out0, 2 * path);
    part.clear();
    if (Intersect(restrict, second, part)) SetFullTreeRecurse(profile, levels - 1, part, out1, 2 * path + 1);
    Merge(out0, out1, output);
}

void Diplo::SetFullTree(const SNPProfile& profile, int num_gens) {
    CHECK(num_gens >= 1);
    CHECK_MSG(num_gens + 1 <= max_path_bits, "Path ids of " + ToString(num_gens) +
                                                 " generations of an individual do not fit in " +
                                                 ToString(max_path_bits) + " bits");
    std::vector<TSegment<int>> restrict(1, TSegment<int>(0, profile.seq_len));
    haplos[0].sources.clear();
    haplos[1].sources.clear();
    haplo_sry[0] = 0;
    haplo_sry[1] = rand() & 1;  // drawn before any meiosis
    SetFullTreeRecurse(profile, num_gens - 1, restrict, haplos[0].sources, 0, 0);
    SetFullTreeRecurse(profile, num_gens - 1, restrict, haplos[1].sources, 1, 1);
    SetGender();
}

void Diplo::SetFullTreeRecurse(const SNPProfile& profile, int levels, const std::vector<TSegment<int>>& restrict,
                               std::vector<SourceSegment>& output, int sex, int path) {
    CHECK(!restrict.empty());
    std::vector<TSegment<int>> first, second;
    int sry_list = GenerateRecombs(profile, first, second, sex);
    // The part that holds the SRY locus came from the ancestor's father: it goes second.
    if (sry_list == 0 || (sry_list == -1 && (rand() & 1) == 1)) first.swap(second);
    int q = 2 * path;
    std::vector<TSegment<int>> part;
    std::vector<SourceSegment> out0, out1;
    if (Intersect(restrict, first, part)) {
        if (levels > 0)
            SetFullTreeRecurse(profile, levels - 1, part, out0, 0, q);
        else
            Assign(part, q, out0);
    }
    part.clear();
    if (Intersect(restrict, second, part)) {
        if (levels > 0)
            SetFullTreeRecurse(profile, levels - 1, part, out1, 1, q + 1);
        else
            Assign(part, q + 1, out1);
    }
    Merge(out0, out1, output);
}

// ---- source compaction -------------------------------------------------------------------

namespace {

// An edge is kept once, in the list of its smaller vertex, until the lists are made symmetric.
inline void RecordEdge(std::vector<GraphColoring::Vertex>& vertices, int v, int w) {
    if (v == w) return;
    if (v > w) std::swap(v, w);
    vertices[(size_t)v].neighbours.push_back(w);
}

}  // namespace

void GraphColoring::Set(const std::vector<Haplo>& haplos, std::map<int, int>& mapping) {
    mapping.clear();
    for (const Haplo& h : haplos)
        for (const SourceSegment& s : h.sources) mapping[s.second] = 0;
    int next = 0;
    for (std::map<int, int>::iterator it = mapping.begin(); it != mapping.end(); ++it) it->second = next++;
    vertices.assign((size_t)next, Vertex());

    std::vector<std::vector<TSegment<int>>> ranges(haplos.size());
    std::vector<std::vector<int>> ids(haplos.size());  // vertex of every segment
    for (size_t l = 0; l < haplos.size(); ++l) {
        for (const SourceSegment& s : haplos[l].sources) {
            ranges[l].push_back(s.first);
            ids[l].push_back(mapping[s.second]);
        }
    }

    std::vector<std::pair<int, int>> pairs;
    for (size_t l = 0; l < haplos.size(); ++l) {
        const std::vector<SourceSegment>& segs = haplos[l].sources;
        // Neighbouring segments meet. An empty piece between two segments copies nothing, so the
        // segments on either side of it meet as well.
        int lastFull = -1;
        for (size_t x = 0; x < segs.size(); ++x) {
            if (x > 0) RecordEdge(vertices, ids[l][x - 1], ids[l][x]);
            if (segs[x].first.empty()) continue;
            if (lastFull >= 0 && (size_t)lastFull + 1 != x) RecordEdge(vertices, ids[l][(size_t)lastFull], ids[l][x]);
            lastFull = (int)x;
        }
        for (size_t m = l + 1; m < haplos.size(); ++m) {
            GetTSegmentPairOverlaps(ranges[l], ranges[m], pairs);
            for (const std::pair<int, int>& xy : pairs)
                RecordEdge(vertices, ids[l][(size_t)xy.first], ids[m][(size_t)xy.second]);
        }
    }

    // Symmetric lists: entries appended on the way are visited too (indices, not iterators, since
    // the lists grow); the repeats that this makes go with the sort below.
    for (size_t v = 0; v < vertices.size(); ++v)
        for (size_t e = 0; e < vertices[v].neighbours.size(); ++e)
            vertices[(size_t)vertices[v].neighbours[e]].neighbours.push_back((int)v);
    for (Vertex& vertex : vertices) {
        std::sort(vertex.neighbours.begin(), vertex.neighbours.end());
        vertex.neighbours.erase(std::unique(vertex.neighbours.begin(), vertex.neighbours.end()),
                                vertex.neighbours.end());
    }
}

int GraphColoring::GreedyColor() {
    for (Vertex& v : vertices) v.color = -1;
    std::vector<int> order;
    SortOrder(vertices.begin(), vertices.end(), order, VertexDegreeDecreasing());
    size_t uncoloured = vertices.size();
    int c = 0;
    while (uncoloured > 0) {
        for (int v : order) {
            Vertex& vertex = vertices[(size_t)v];
            if (vertex.color != -1) continue;
            bool free = true;
            for (int w : vertex.neighbours)
                if (vertices[(size_t)w].color == c) {
                    free = false;
                    break;
                }
            if (!free) continue;
            vertex.color = c;
            --uncoloured;
        }
        ++c;
    }
    return c;
}

namespace {

int CompactHaplos(const std::vector<Haplo>& list, std::map<int, int>& mapping) {
    GraphColoring graph;
    graph.Set(list, mapping);
    int colours = graph.GreedyColor();
    for (std::map<int, int>::iterator it = mapping.begin(); it != mapping.end(); ++it)
        it->second = graph.vertices[(size_t)it->second].color;
    return colours;
}

}  // namespace

int HaploPop::CompactSources() {
    std::map<int, int> mapping;
    int colours = CompactHaplos(haplos, mapping);
    MapSources(mapping);
    return colours;
}

int DiploPop::CompactSources() {
    std::vector<Haplo> list;
    list.reserve(2 * diplos.size());
    for (const Diplo& d : diplos) {
        list.push_back(d.haplos[0]);
        list.push_back(d.haplos[1]);
    }
    std::map<int, int> mapping;
    int colours = CompactHaplos(list, mapping);
    MapSources(mapping);
    return colours;
}

}  // namespace Simulate
