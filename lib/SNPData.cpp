// The SNP panel, the genotype data set, phase-switch codes and the profile-data file.
#include "SNPData.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <utility>

// ==== SNP panel ===========================================================

const unsigned int SNPProfile::magic = 0xCAFEBEEF;
bool SNPProfile::status_output = true;

SNPProfile::SNPProfile()
    : sry_genomic_pos(-1), extra_int(0), seq_len(0), num_chroms(0), sry_pos(-1), sex_chrom(-1) {}

SNPProfile::SNPProfile(const std::string& filename) : SNPProfile() { ReadBin(filename); }

SNPProfile::~SNPProfile() {}

void SNPProfile::ComputeDerived() {
    seq_len = (int)loci.size();
    num_chroms = (int)chroms.size();

    // The first Y-specific locus at or beyond the SRY position; the lowest index among equals.
    sry_pos = -1;
    int y_begin = std::max(y_nonpar_range.left(), 0);
    int y_end = std::min(y_nonpar_range.right(), seq_len);
    for (int i = y_begin; i < y_end; i++) {
        if (loci[i].genomic_pos >= sry_genomic_pos &&
            (sry_pos < 0 || loci[i].genomic_pos < loci[sry_pos].genomic_pos))
            sry_pos = i;
    }

    locus_chrom.resize(seq_len);
    locus_genomic_pos.resize(seq_len);
    locus_genetic_pos.resize(seq_len);
    gender_locus_genetic_pos.resize(2);
    gender_locus_genetic_pos[0].resize(seq_len);
    gender_locus_genetic_pos[1].resize(seq_len);
    for (int i = 0; i < seq_len; i++) {
        const Locus& locus = loci[i];
        locus_chrom[i] = locus.chrom;
        locus_genomic_pos[i] = locus.genomic_pos;
        locus_genetic_pos[i] = locus.genetic_pos;
        gender_locus_genetic_pos[0][i] = locus.gender_genetic_pos[0];
        gender_locus_genetic_pos[1][i] = locus.gender_genetic_pos[1];
    }

    sex_range = TSegment<int>(std::min(par1_range.left(), par2_range.left()),
                              std::max(par1_range.right(), par2_range.right()));
    sex_chrom = -1;
    for (int c = 0; c < num_chroms; c++) {
        if (chroms[c].range.left() <= sex_range.left() && chroms[c].range.right() >= sex_range.right()) {
            sex_chrom = c;
            break;
        }
    }
}

// Mixes one value into the layout hash.
static inline unsigned int HashMix(unsigned int h, unsigned int x) { return ((h << 7) | (h >> 25)) + x; }

unsigned int SNPProfile::ComputeHash() const {
    // Only the layout counts: two panels that differ in per-locus contents stay compatible.
    unsigned int h = (unsigned int)loci.size();
    h = HashMix(h, (unsigned int)sry_genomic_pos);
    h = HashMix(h, (unsigned int)extra_int);
    h = HashMix(h, (unsigned int)chroms.size());
    for (const Chrom& chrom : chroms) {
        h = HashMix(h, (unsigned int)chrom.name.size());
        // Name bytes are taken as signed, so bytes from 0x80 up extend to 0xFFFFFFxx.
        for (char ch : chrom.name) h = HashMix(h, (unsigned int)(int)(signed char)ch);
        h = HashMix(h, (unsigned int)chrom.range.left());
        h = HashMix(h, (unsigned int)chrom.range.right());
    }
    const TSegment<int>* ranges[5] = {&par1_range, &par2_range, &x_nonpar_range, &y_nonpar_range, &mito_range};
    for (const TSegment<int>* range : ranges) {
        h = HashMix(h, (unsigned int)range->left());
        h = HashMix(h, (unsigned int)range->right());
    }
    return h;
}

bool SNPProfile::Compatible(const SNPProfile& other) const { return ComputeHash() == other.ComputeHash(); }

void SNPProfile::Clear() {
    std::vector<Locus>().swap(loci);
    std::vector<Chrom>().swap(chroms);
    sry_genomic_pos = -1;
    extra_int = 0;
    par1_range = par2_range = x_nonpar_range = y_nonpar_range = mito_range = TSegment<int>();
    seq_len = 0;
    num_chroms = 0;
    sry_pos = -1;
    std::vector<int>().swap(locus_chrom);
    std::vector<int>().swap(locus_genomic_pos);
    std::vector<double>().swap(locus_genetic_pos);
    std::vector<std::vector<double> >().swap(gender_locus_genetic_pos);
    ComputeDerived();
}

void SNPProfile::Copy(const SNPProfile& other) {
    if (&other != this) {
        loci = other.loci;
        sry_genomic_pos = other.sry_genomic_pos;
        extra_int = other.extra_int;
        chroms = other.chroms;
        par1_range = other.par1_range;
        par2_range = other.par2_range;
        x_nonpar_range = other.x_nonpar_range;
        y_nonpar_range = other.y_nonpar_range;
        mito_range = other.mito_range;
    }
    ComputeDerived();
}

void SNPProfile::Swap(SNPProfile& other) {
    if (&other != this) {
        loci.swap(other.loci);
        std::swap(sry_genomic_pos, other.sry_genomic_pos);
        std::swap(extra_int, other.extra_int);
        chroms.swap(other.chroms);
        std::swap(par1_range, other.par1_range);
        std::swap(par2_range, other.par2_range);
        std::swap(x_nonpar_range, other.x_nonpar_range);
        std::swap(y_nonpar_range, other.y_nonpar_range);
        std::swap(mito_range, other.mito_range);
    }
    ComputeDerived();
    other.ComputeDerived();
}

// ==== genotype data set ===================================================

std::vector<double> SNPData::switch_code;
const unsigned int SNPData::magic = 0xCAFEBEEF;
bool SNPData::status_output = true;

// Position of k in an ascending list, -1 when absent.
static int AscendingIndex(const std::vector<int>& list, int k) {
    std::vector<int>::const_iterator it = std::lower_bound(list.begin(), list.end(), k);
    if (it != list.end() && *it == k) return (int)(it - list.begin());
    return -1;
}

int SNPData::Pop::haplo_index(int k) const { return AscendingIndex(haplos, k); }

int SNPData::Pop::diplo_index(int d) const { return AscendingIndex(diplos, d); }

SNPData::SNPData()
    : profile(nullptr), seq_len(0), num_chroms(0), loci(nullptr), chroms(nullptr), locus_chrom(nullptr),
      locus_genomic_pos(nullptr), locus_genetic_pos(nullptr), gender_locus_genetic_pos(nullptr), sry_pos(-1),
      num_pops(0), num_haplos(0), num_diplos(0) {
    Init();
}

SNPData::SNPData(const SNPProfile& profile) : SNPData() { SetProfile(&profile); }

SNPData::SNPData(const SNPProfile& profile, const std::string& filename) : SNPData() {
    SetProfile(&profile);
    ReadBin(filename);
}

SNPData::SNPData(const SNPData& other, bool copy_data) : SNPData() { Copy(other, copy_data); }

SNPData::~SNPData() {}

void SNPData::SetProfile(const SNPProfile* p) {
    profile = p;
    if (p) {
        seq_len = p->seq_len;
        num_chroms = p->num_chroms;
        sry_pos = p->sry_pos;
        loci = p->loci.data();
        chroms = p->chroms.data();
        locus_chrom = p->locus_chrom.data();
        locus_genomic_pos = p->locus_genomic_pos.data();
        locus_genetic_pos = p->locus_genetic_pos.data();
        gender_locus_genetic_pos = p->gender_locus_genetic_pos.data();
    } else {
        seq_len = 0;
        num_chroms = 0;
        sry_pos = -1;
        loci = nullptr;
        chroms = nullptr;
        locus_chrom = nullptr;
        locus_genomic_pos = nullptr;
        locus_genetic_pos = nullptr;
        gender_locus_genetic_pos = nullptr;
    }
}

void SNPData::SetProfile(const SNPProfile& p) { SetProfile(&p); }

// The adding operations build every new record completely before touching the lists, so that a
// source inside this data set (its own haplotype, codes or diplotype) is read before any list grows
// and moves it.

int SNPData::AddHaplo(const std::vector<signed char>& data, int pop, const std::string& label, int sry) {
    Haplo h;
    h.label = label;
    h.pop = pop;
    h.sry = sry;
    h.data = data;
    haplos.push_back(std::move(h));
    return (int)haplos.size() - 1;
}

int SNPData::AddHaplo(const Haplo& haplo, int pop, const std::string& label) {
    Haplo h;
    h.label = label == "~" ? haplo.label : label;
    h.pop = pop == INT_MIN ? haplo.pop : pop;
    h.sry = haplo.sry;
    h.data = haplo.data;
    haplos.push_back(std::move(h));
    return (int)haplos.size() - 1;
}

int SNPData::AddHaplo(const SNPData& other, int k, int pop, const std::string& label) {
    return AddHaplo(other.haplos[k], pop, label);
}

int SNPData::AddDiplo(const std::vector<signed char>& haplo0, const std::vector<signed char>& haplo1,
                      const std::vector<unsigned char>& switches, int pop, const std::string& label, int sry0,
                      int sry1) {
    Haplo h0, h1;
    h0.label = label + "_0";
    h0.pop = pop;
    h0.sry = sry0;
    h0.data = haplo0;
    h1.label = label + "_1";
    h1.pop = pop;
    h1.sry = sry1;
    h1.data = haplo1;
    Diplo d;
    d.label = label;
    d.switches = switches;
    haplos.push_back(std::move(h0));
    haplos.push_back(std::move(h1));
    d.haplos[0] = (int)haplos.size() - 2;
    d.haplos[1] = (int)haplos.size() - 1;
    diplos.push_back(std::move(d));
    return (int)diplos.size() - 1;
}

int SNPData::AddDiplo(const std::vector<signed char>& haplo0, const std::vector<signed char>& haplo1,
                      double switch_prob, int pop, const std::string& label, int sry0, int sry1) {
    // The codes are placed from the given allele lists before anything is appended; the result is
    // the one the new haplotypes would give, and a failed check leaves the lists untouched.
    std::vector<unsigned char> switches(seq_len > 0 ? seq_len - 1 : 0, switch_encode(0));
    SetDiploSwitch(haplo0, haplo1, (sry0 || sry1) ? 1 : 0, switches, switch_encode(switch_prob));
    return AddDiplo(haplo0, haplo1, switches, pop, label, sry0, sry1);
}

int SNPData::AddDiplo(const std::vector<signed char>& haplo0, const std::vector<signed char>& haplo1,
                      const std::vector<double>& switch_probs, int pop, const std::string& label, int sry0,
                      int sry1) {
    std::vector<unsigned char> switches(switch_probs.size());
    for (size_t j = 0; j < switch_probs.size(); j++) switches[j] = switch_encode(switch_probs[j]);
    return AddDiplo(haplo0, haplo1, switches, pop, label, sry0, sry1);
}

int SNPData::AddDiplo(const SNPData& other, int d, int pop, const std::string& label) {
    const Diplo& src = other.diplos[d];
    const Haplo& src0 = other.haplos[src.haplos[0]];
    const Haplo& src1 = other.haplos[src.haplos[1]];
    return AddDiplo(src0.data, src1.data, src.switches, pop == INT_MIN ? src.pop : pop,
                    label == "~" ? src.label : label, src0.sry, src1.sry);
}

void SNPData::Clear() {
    std::vector<Pop>().swap(pops);
    std::vector<Haplo>().swap(haplos);
    std::vector<Diplo>().swap(diplos);
    ComputeDerived();
}

void SNPData::ClearDiploPairing() {
    std::vector<Diplo>().swap(diplos);
    ComputeDerived();
}

void SNPData::Copy(const SNPData& other, bool copy_data) {
    if (&other == this) {
        // Copying a data set onto itself keeps its lists; without the lists it empties itself.
        if (!copy_data) Clear();
        else ComputeDerived();
        return;
    }
    SetProfile(other.profile);
    Clear();
    if (copy_data) {
        pops = other.pops;
        haplos = other.haplos;
        diplos = other.diplos;
        ComputeDerived();
    }
}

void SNPData::Swap(SNPData& other) {
    if (&other != this) {
        std::swap(profile, other.profile);
        std::swap(seq_len, other.seq_len);
        std::swap(num_chroms, other.num_chroms);
        std::swap(loci, other.loci);
        std::swap(chroms, other.chroms);
        std::swap(locus_chrom, other.locus_chrom);
        std::swap(locus_genomic_pos, other.locus_genomic_pos);
        std::swap(locus_genetic_pos, other.locus_genetic_pos);
        std::swap(gender_locus_genetic_pos, other.gender_locus_genetic_pos);
        std::swap(sry_pos, other.sry_pos);
        pops.swap(other.pops);
        haplos.swap(other.haplos);
        diplos.swap(other.diplos);
    }
    ComputeDerived();
    other.ComputeDerived();
}

void SNPData::ComputeDerived() {
    num_pops = (int)pops.size();
    num_haplos = (int)haplos.size();
    num_diplos = (int)diplos.size();

    for (Haplo& h : haplos) {
        h.diplo = -1;
        h.diplo_pair = -1;
    }
    for (int d = 0; d < num_diplos; d++) {
        int h0 = diplos[d].haplos[0];
        int h1 = diplos[d].haplos[1];
        diplos[d].pop = haplos[h0].pop;
        CHECK_MSG((diplos[d].pop) == (haplos[diplos[d].haplos[1]].pop),
                  ToString(diplos[d].pop) + " != " + ToString(haplos[diplos[d].haplos[1]].pop));
        diplos[d].gender = haplos[h0].sry ? 1 : (haplos[h1].sry ? 1 : 0);
        haplos[h0].diplo = d;
        haplos[h0].diplo_pair = h1;
        haplos[h1].diplo = d;
        haplos[h1].diplo_pair = h0;
    }

    // One pass over the members fills every population's lists in ascending order; members whose
    // population lies outside the list are in none.
    for (Pop& p : pops) {
        p.haplos.clear();
        p.diplos.clear();
    }
    for (int k = 0; k < num_haplos; k++) {
        int p = haplos[k].pop;
        if (p >= 0 && p < num_pops) pops[p].haplos.push_back(k);
    }
    for (int d = 0; d < num_diplos; d++) {
        int p = diplos[d].pop;
        if (p >= 0 && p < num_pops) pops[p].diplos.push_back(d);
    }

    haplo_pop.resize(num_haplos);
    haplo_data.resize(num_haplos);
    for (int k = 0; k < num_haplos; k++) {
        haplo_pop[k] = haplos[k].pop;
        haplo_data[k] = haplos[k].data.empty() ? nullptr : haplos[k].data.data();
    }
    diplo_pop.resize(num_diplos);
    diplo_switches.resize(num_diplos);
    for (int d = 0; d < num_diplos; d++) {
        diplo_pop[d] = diplos[d].pop;
        diplo_switches[d] = diplos[d].switches.empty() ? nullptr : diplos[d].switches.data();
    }
}

bool SNPData::Compatible(const SNPData& other) const {
    CHECK(profile);
    CHECK(other.profile);
    return profile->ComputeHash() == other.profile->ComputeHash();
}

// ==== phase-switch codes ==================================================

void SNPData::Init() {
    if (!switch_code.empty()) return;
    switch_code.resize(256);
    switch_code[0] = 0.0;
    // Written exactly so: the product (255-i) * -0.1 rounds differently from -(255-i)/10.0 for many
    // entries, and switch_encode's ties depend on the last bit.
    for (int i = 1; i < 255; i++) switch_code[i] = 0.5 * exp((255 - i) * -0.1);
    switch_code[255] = 0.5;
}

void SNPData::SetDiploSwitch(const std::vector<signed char>& haplo0, const std::vector<signed char>& haplo1,
                             int gender, std::vector<unsigned char>& switches, unsigned char code) const {
    CHECK(seq_len > 0);
    CHECK_TEXT((long long)haplo0.size() >= seq_len, "haplo0.size() >= seq_len");
    CHECK_TEXT((long long)haplo1.size() >= seq_len, "haplo1.size() >= seq_len");
    // Only two sex-specific maps exist; a larger gender would read past them.
    CHECK_MSG(gender <= 1, ToString(gender));
    switches.resize(seq_len - 1);

    const double* map = gender < 0 ? locus_genetic_pos : gender_locus_genetic_pos[gender].data();
    const signed char* a = haplo0.data();
    const signed char* b = haplo1.data();
    // Homozygous: the same allele on both haplotypes and not missing; everything else is informative.
    auto informative = [a, b](int i) { return a[i] != b[i] || a[i] == 4; };

    const unsigned char no_switch = switch_encode(0.0);
    const unsigned char independent = switch_encode(0.5);
    const int last_pair = seq_len - 2;
    for (int j = 0; j <= last_pair; j++) {
        if (loci[j].chrom != loci[j + 1].chrom) {
            switches[j] = independent;
            continue;
        }
        if (!informative(j) || j == last_pair) {
            switches[j] = no_switch;
            continue;
        }
        // The partner is the next informative locus, searched no further than the last pair's left
        // locus. Each search ends at the next informative locus, where the next search starts, so the
        // whole pass stays linear.
        int l = j + 1;
        if (!informative(l)) {
            l = j + 2;
            while (l <= last_pair && !informative(l)) l++;
            if (l > last_pair || loci[l].chrom != loci[j].chrom) {
                switches[j] = no_switch;
                continue;
            }
        }
        switches[j] = !(map[j] == map[l]) ? code : no_switch;
    }
}

void SNPData::SetDiploSwitch(int d, unsigned char code) {
    Diplo& diplo = diplos[d];
    const Haplo& h0 = haplos[diplo.haplos[0]];
    const Haplo& h1 = haplos[diplo.haplos[1]];
    SetDiploSwitch(h0.data, h1.data, (h0.sry || h1.sry) ? 1 : 0, diplo.switches, code);
}

void SNPData::SetAllDiploSwitch(unsigned char code) {
    for (int d = 0; d < num_diplos; d++) SetDiploSwitch(d, code);
}

// ==== records and the profile-data file ===================================

// Reads `total` entries into an emptied list, growing it in bounded steps so that a corrupt count
// runs into the end of the data before the memory it names is committed.
template <class T, class ReadEntry>
static void ReadEntries(std::vector<T>& list, long long total, ReadEntry read_entry) {
    std::vector<T>().swap(list);
    long long have = 0;
    while (have < total) {
        long long next = NextFrameStep(have, total, (long long)sizeof(T));
        list.reserve((size_t)next);
        list.resize((size_t)next);
        for (long long i = have; i < next; i++) read_entry(list[(size_t)i], i);
        have = next;
    }
}

// A range that code may walk: inside the panel's loci and not reversed.
static void CheckLoadedRange(const TSegment<int>& range, int n, const std::string& what) {
    CHECK_MSG((range.left() >= 0) && (range.left() <= range.right()) && (range.right() <= n),
              what + " [" + ToString(range.left()) + ", " + ToString(range.right()) + ") !in [0, " +
                  ToString(n) + "]");
}

// Closes a file made by OutFileStream. A compressed stream checks its own writes when it is deleted
// and removes a failed file; a plain file is checked here the same way, so that a full disk never
// leaves a truncated profile-data file behind as if it had been written.
static void FinishOutput(std::ostream* out, const std::string& filename) {
    std::ofstream* plain = dynamic_cast<std::ofstream*>(out);
    bool written = true;
    if (plain) {
        plain->flush();
        written = plain->good();
        plain->close();
        written = written && !plain->fail();
    }
    delete out;
    if (!written) std::remove(filename.c_str());
    CHECK_MSG(written, "Unable to create file \"" + filename + "\"");
}

void SNPProfile::WriteBin(std::ostream& out) const {
    Write(out, (int)loci.size());
    for (const Locus& locus : loci) {
        Write(out, locus.name);
        Write(out, locus.extra_byte);
        Write(out, locus.chrom);
        Write(out, locus.genomic_pos);
        Write(out, locus.genetic_pos);
        Write(out, locus.gender_genetic_pos[0]);
        Write(out, locus.gender_genetic_pos[1]);
    }
    Write(out, sry_genomic_pos);
    Write(out, extra_int);
    Write(out, (int)chroms.size());
    for (const Chrom& chrom : chroms) {
        Write(out, chrom.name);
        Write(out, chrom.range.left());
        Write(out, chrom.range.right());
    }
    const TSegment<int>* ranges[5] = {&par1_range, &par2_range, &x_nonpar_range, &y_nonpar_range, &mito_range};
    for (const TSegment<int>* range : ranges) {
        Write(out, range->left());
        Write(out, range->right());
    }
    Write(out, magic);
}

void SNPProfile::ReadBin(std::istream& in) {
    int n = ReadCount(in);
    ReadEntries(loci, n, [&in](Locus& locus, long long) {
        Read(in, locus.name);
        Read(in, locus.extra_byte);
        Read(in, locus.chrom);
        Read(in, locus.genomic_pos);
        Read(in, locus.genetic_pos);
        Read(in, locus.gender_genetic_pos[0]);
        Read(in, locus.gender_genetic_pos[1]);
    });
    Read(in, sry_genomic_pos);
    Read(in, extra_int);
    int m = ReadCount(in);
    ReadEntries(chroms, m, [&in](Chrom& chrom, long long) {
        Read(in, chrom.name);
        Read(in, chrom.range.left());
        Read(in, chrom.range.right());
    });
    TSegment<int>* ranges[5] = {&par1_range, &par2_range, &x_nonpar_range, &y_nonpar_range, &mito_range};
    for (TSegment<int>* range : ranges) {
        Read(in, range->left());
        Read(in, range->right());
    }
    unsigned int read_magic = 0;
    Read(in, read_magic);
    CHECK_MSG(read_magic == magic, ToHexString(read_magic) + " != " + ToHexString(magic));

    // Every later user walks these ranges and indexes chromosomes by locus without checking, so a
    // record that would send it outside the panel is refused here.
    for (int c = 0; c < m; c++) CheckLoadedRange(chroms[c].range, n, "chromosome " + ToString(c) + " range");
    CheckLoadedRange(par1_range, n, "par1_range");
    CheckLoadedRange(par2_range, n, "par2_range");
    CheckLoadedRange(x_nonpar_range, n, "x_nonpar_range");
    CheckLoadedRange(y_nonpar_range, n, "y_nonpar_range");
    CheckLoadedRange(mito_range, n, "mito_range");
    for (int i = 0; i < n; i++) {
        CHECK_MSG((loci[i].chrom >= 0) && (loci[i].chrom < m),
                  "locus " + ToString(i) + ": chromosome " + ToString(loci[i].chrom) + " !in [0, " + ToString(m) +
                      ")");
    }
    ComputeDerived();
}

void SNPProfile::WriteBin(const std::string& filename) const {
    std::ostream* out = OutFileStream(filename);
    CHECK_MSG(out, filename);
    WriteBin(*out);
    FinishOutput(out, filename);
}

void SNPProfile::ReadBin(const std::string& filename) {
    std::istream* in = InFileStream(filename);
    CHECK_MSG(in, filename);
    ReadBin(*in);
    delete in;
}

void SNPData::Pop::WriteBin(std::ostream& out) const { Write(out, label); }

void SNPData::Pop::ReadBin(std::istream& in) { Read(in, label); }

void SNPData::Haplo::WriteBin(std::ostream& out) const {
    Write(out, label);
    Write(out, pop);
    Write(out, sry);
    ::WriteBin(out, data);
}

void SNPData::Haplo::ReadBin(std::istream& in) {
    Read(in, label);
    Read(in, pop);
    Read(in, sry);
    ::ReadBin(in, data);  // releases the old codes, then reads the counted block
}

void SNPData::Diplo::WriteBin(std::ostream& out) const {
    Write(out, label);
    Write(out, haplos[0]);
    Write(out, haplos[1]);
    ::WriteBin(out, switches);
}

void SNPData::Diplo::ReadBin(std::istream& in) {
    Read(in, label);
    Read(in, haplos[0]);
    Read(in, haplos[1]);
    ::ReadBin(in, switches);
}

void SNPData::WriteBin(std::ostream& out) const {
    CHECK(profile);
    Write(out, profile->ComputeHash());
    Write(out, (int)pops.size());
    for (const Pop& p : pops) p.WriteBin(out);
    Write(out, (int)haplos.size());
    for (const Haplo& h : haplos) h.WriteBin(out);
    Write(out, (int)diplos.size());
    for (const Diplo& d : diplos) d.WriteBin(out);
    Write(out, magic);
}

void SNPData::ReadBin(std::istream& in) {
    CHECK(profile);
    unsigned int profile_hash = 0;
    Read(in, profile_hash);
    CHECK_MSG(profile_hash == profile->ComputeHash(),
              "Incompatible SNP profiles: " + ToHexString(profile_hash) + " != " + ToHexString(profile->ComputeHash()));

    // The models, the simulator and the switch placement index every haplotype over all loci and every
    // diplotype's codes over all pairs, so entries too short for the panel are refused as they arrive.
    const long long loci_needed = seq_len;
    const long long pairs_needed = (long long)seq_len - 1;
    int p = ReadCount(in);
    ReadEntries(pops, p, [&in](Pop& pop, long long) { pop.ReadBin(in); });
    int h = ReadCount(in);
    ReadEntries(haplos, h, [&in, loci_needed](Haplo& haplo, long long k) {
        haplo.ReadBin(in);
        CHECK_MSG((long long)haplo.data.size() >= loci_needed,
                  "haplotype " + ToString((int)k) + ": " + ToString(haplo.data.size()) + " allele codes < " +
                      ToString((int)loci_needed) + " loci");
    });
    int d = ReadCount(in);
    ReadEntries(diplos, d, [&in, h, pairs_needed](Diplo& diplo, long long i) {
        diplo.ReadBin(in);
        CHECK_MSG((long long)diplo.switches.size() >= pairs_needed,
                  "diplotype " + ToString((int)i) + ": " + ToString(diplo.switches.size()) + " switch codes < " +
                      ToString((int)pairs_needed) + " pairs");
        for (int slot = 0; slot < 2; slot++) {
            CHECK_MSG((diplo.haplos[slot] >= 0) && (diplo.haplos[slot] < h),
                      "diplotype " + ToString((int)i) + ": haplotype " + ToString(diplo.haplos[slot]) +
                          " !in [0, " + ToString(h) + ")");
        }
    });
    unsigned int read_magic = 0;
    Read(in, read_magic);
    CHECK_MSG(read_magic == magic, ToHexString(read_magic) + " != " + ToHexString(magic));
    ComputeDerived();
}

void SNPData::WriteBin(const std::string& filename) const {
    std::ostream* out = OutFileStream(filename);
    CHECK_MSG(out, filename);
    WriteBin(*out);
    FinishOutput(out, filename);
}

void SNPData::ReadBin(const std::string& filename) {
    std::istream* in = InFileStream(filename);
    CHECK_MSG(in, filename);
    ReadBin(*in);
    delete in;
}

void WriteBinSNPProfileData(std::ostream& out, const SNPData& data) {
    CHECK(data.profile);
    data.profile->WriteBin(out);
    data.WriteBin(out);
}

void WriteBinSNPProfileData(const std::string& filename, const SNPData& data) {
    std::ostream* out = OutFileStream(filename);
    CHECK_MSG(out, filename);
    WriteBinSNPProfileData(*out, data);
    FinishOutput(out, filename);
}

void ReadBinSNPProfileData(std::istream& in, SNPProfile& profile, SNPData& data) {
    profile.ReadBin(in);
    data.SetProfile(profile);
    data.ReadBin(in);
}

void ReadBinSNPProfileData(const std::string& filename, SNPProfile& profile, SNPData& data) {
    std::istream* in = InFileStream(filename);
    CHECK_MSG(in, filename);
    ReadBinSNPProfileData(*in, profile, data);
    delete in;
}

template <>
void Write<SNPProfile>(std::ostream& out, const SNPProfile& value) {
    value.WriteBin(out);
}

template <>
void Read<SNPProfile>(std::istream& in, SNPProfile& value) {
    value.ReadBin(in);
}

template <>
void Write<SNPData>(std::ostream& out, const SNPData& value) {
    value.WriteBin(out);
}

template <>
void Read<SNPData>(std::istream& in, SNPData& value) {
    value.ReadBin(in);
}
