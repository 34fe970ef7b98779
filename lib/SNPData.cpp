// The SNP panel, the genotype data set, phase-switch codes and the profile-data file.
#include "SNPData.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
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
    const int* chrom = locus_chrom;
    unsigned char* out = switches.data();

    // Homozygous: the same allele on both haplotypes and not missing; everything else is informative.
    // The partner of an informative locus is the next informative one, searched no further than the
    // last pair's left locus; it counts only on the same chromosome and at another map position.
    // Plain loops over the flat locus arrays, none branching on the alleles, whose pattern is random:
    // the code of every pair as if without a partner (255 across chromosomes, else 0) beside the
    // informative flags, the informative loci listed in order, and each listed locus paired with the
    // one after it. This runs over every individual twice in a run of Varnock.
    const unsigned char no_switch = switch_encode(0.0);
    const unsigned char independent = switch_encode(0.5);
    const int last_pair = seq_len - 2;
    std::unique_ptr<unsigned char[]> informative(new unsigned char[(size_t)seq_len]);
    for (int j = 0; j <= last_pair; j++) {
        out[j] = chrom[j] != chrom[j + 1] ? independent : no_switch;
        informative[j] = (unsigned char)((a[j] != b[j]) | (a[j] == 4));
    }
    std::unique_ptr<int[]> listed(new int[(size_t)seq_len]);
    int count = 0;
    for (int j = 0; j <= last_pair; j++) {
        listed[count] = j;
        count += informative[j];
    }
    for (int k = 0; k + 1 < count; k++) {
        const int j = listed[k], l = listed[k + 1];
        const bool placed = chrom[l] == chrom[j] && !(map[l] == map[j]);
        out[j] = chrom[j] != chrom[j + 1] ? independent : placed ? code : no_switch;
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

// ---- the input of a profile-data file -------------------------------------------

// A profile-data file opened once by name and read front to back: a plain name from the descriptor
// through the buffer below, a compressed name through the zlib or bzip2 stream over the same open
// file. Nothing reopens the file or reads it out of order, so a named pipe, or a path that another
// process streams into, reads as a regular file does.
class ProfileDataInput : public std::streambuf {
public:
    explicit ProfileDataInput(const std::string& filename);
    ~ProfileDataInput() override;
    // The file's stream; null when the file cannot be opened.
    std::istream* stream() { return opened ? &in : nullptr; }
    // Bytes still to come from a regular plain file; -1 when that is not known.
    long long remaining() const { return size < 0 ? -1 : size - consumed + (egptr() - gptr()); }

protected:
    int_type underflow() override;
    std::streamsize xsgetn(char* s, std::streamsize n) override;

private:
    // Up to n bytes from the descriptor, retrying short reads; fewer only at the end or on an error,
    // which the caller's check of the count reports.
    long long ReadFd(char* dest, long long n);

    bool opened;
    int fd;
    FILE* file;  // a compressed name's open file, under its decompressing buffer
    gzstreambuf gz;
    bz2streambuf bz2;
    long long size;      // of a regular plain file, else -1
    long long consumed;  // bytes taken from the descriptor
    std::vector<char> buf;
    std::istream in;
};

ProfileDataInput::ProfileDataInput(const std::string& filename)
    : opened(false), fd(-1), file(nullptr), size(-1), consumed(0), in(nullptr) {
    fd = open(filename.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    opened = true;
    const bool gzip = GZExtension(filename), bzip2 = BZ2Extension(filename);
    if (gzip || bzip2) {
        file = fdopen(fd, "rb");
        CHECK_MSG(file, filename);
        fd = -1;  // closed with the file
        if (bzip2) {
            bz2.Init(file, false);
            CHECK_TEXT_MSG(!bz2.error, "false", "bz2istream: Unable to decompress file \"" + filename + "\"");
            in.rdbuf(&bz2);
        } else {
            gz.Init(file, false);
            CHECK_TEXT_MSG(!gz.error, "false", "gzistream: Unable to decompress file \"" + filename + "\"");
            in.rdbuf(&gz);
        }
        return;
    }
    struct stat st;
    if ((fstat(fd, &st) == 0) && S_ISREG(st.st_mode)) size = (long long)st.st_size;
    // Small: the buffer holds the records around the blocks of codes, and the part of a block it
    // holds is copied twice, while the rest of a block goes straight to its storage.
    buf.resize(8192);
    setg(buf.data(), buf.data(), buf.data());
    in.rdbuf(this);
}

ProfileDataInput::~ProfileDataInput() {
    if (file) {
        if (in.rdbuf() == &gz) gz.Done();
        else bz2.Done();
        fclose(file);
    }
    if (fd >= 0) close(fd);
}

long long ProfileDataInput::ReadFd(char* dest, long long n) {
    long long done = 0;
    while (done < n) {
        ssize_t got = read(fd, dest + done, (size_t)std::min(n - done, frame_block));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += got;
    }
    consumed += done;
    return done;
}

ProfileDataInput::int_type ProfileDataInput::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    long long got = ReadFd(buf.data(), (long long)buf.size());
    setg(buf.data(), buf.data(), buf.data() + got);
    if (got <= 0) return traits_type::eof();
    return traits_type::to_int_type(*gptr());
}

std::streamsize ProfileDataInput::xsgetn(char* s, std::streamsize n) {
    // Most calls take one small field of a record, all in the buffer.
    if (egptr() - gptr() >= n) {
        memcpy(s, gptr(), (size_t)n);
        gbump((int)n);
        return n;
    }
    std::streamsize done = 0;
    while (done < n) {
        std::streamsize avail = egptr() - gptr();
        if (avail > 0) {
            std::streamsize take = std::min(avail, n - done);
            memcpy(s + done, gptr(), (size_t)take);
            gbump((int)take);
            done += take;
        } else if (n - done >= (std::streamsize)buf.size()) {
            // A block of codes goes from the file straight to its storage.
            return done + ReadFd(s + done, n - done);
        } else if (traits_type::eq_int_type(underflow(), traits_type::eof())) {
            break;
        }
    }
    return done;
}

// Bytes still to come from the input under `in`; -1 when that is not known.
static long long BytesLeft(std::istream& in) {
    const ProfileDataInput* file = dynamic_cast<const ProfileDataInput*>(in.rdbuf());
    return file ? file->remaining() : -1;
}

// Fills an emptied list with `total` entries, each at least `min_entry_bytes` long in the file;
// read_range(list, from, to) reads entries [from, to) into place. The list is sized once where the
// rest of a regular file could hold every entry at the larger of its sizes in the file and in
// memory: an entry can take far more memory than file (a population is a 4-byte label length in the
// file and a whole object in memory), so a count bounded by the file bytes alone could commit many
// times the file's size before the read fails. Otherwise the list grows in bounded steps, so that a
// corrupt count runs into the end of the data before the memory it names is committed; a block of
// bytes longer than what is left is sized at once up to the end of the frame in which the file
// ends, whose read reports the missing bytes, without the copies of the steps before it. Every
// step ends on a frame boundary, as the steps over a stream do, so a short read reports the same
// numbers on a plain file as on a stream.
template <class List, class ReadRange>
static void ReadCounted(std::istream& in, List& list, long long total, long long min_entry_bytes,
                        ReadRange read_range) {
    const long long entry_size = (long long)sizeof(typename List::value_type);
    const long long entry_bytes = std::max(min_entry_bytes, entry_size);
    List().swap(list);
    // Within the first step every path sizes the list in one go: short names and lists never ask
    // the file what is left.
    long long next = NextFrameStep(0, total, entry_size);
    const long long left = next < total ? BytesLeft(in) : -1;
    if (left >= 0 && total <= left / entry_bytes) {
        next = total;
    } else if (left >= 0 && entry_size == 1) {
        next = std::min(total, (left / frame_block + 1) * frame_block);
    }
    long long have = 0;
    while (have < total) {
        list.reserve((size_t)next);  // exact capacity: the final list holds no slack
        list.resize((size_t)next);
        read_range(list, have, next);
        have = next;
        next = NextFrameStep(have, total, entry_size);
    }
}

// A list of records, each read by read_entry(entry, index).
template <class T, class ReadEntry>
static void ReadEntries(std::istream& in, std::vector<T>& list, long long total, long long min_entry_bytes,
                        ReadEntry read_entry) {
    ReadCounted(in, list, total, min_entry_bytes, [&read_entry](std::vector<T>& l, long long from, long long to) {
        for (long long i = from; i < to; i++) read_entry(l[(size_t)i], i);
    });
}

// A counted block of bytes read straight into `block` (a list of codes or a name): one bulk read
// where the file is known to hold it.
template <class Bytes>
static void ReadBlock(std::istream& in, Bytes& block) {
    static_assert(sizeof(typename Bytes::value_type) == 1, "a block holds single bytes");
    ReadCounted(in, block, ReadCount(in), 1, [&in](Bytes& b, long long from, long long to) {
        Read(in, reinterpret_cast<char*>(&b[0] + from), to - from);
    });
}

// The counted block of codes that ends a haplotype or diplotype record, read straight into the
// record's own list: one bulk read where the file is known to hold it. The codes are nearly all of a
// file's bytes, and this copies each of them once, from the file into the list that keeps it; what
// is left of the cost is committing the lists' fresh pages. A staging buffer or a second pass over
// the codes would show at once in the read benchmark's ratio to that floor.
template <class T>
static void ReadCodes(std::istream& in, std::vector<T>& codes) {
    static_assert(sizeof(T) == 1, "codes are single bytes");
    ReadBlock(in, codes);
}

// A name or label of a record: its storage follows the same bounds as the codes, so a corrupt
// length commits no more than the rest of the file.
static void ReadName(std::istream& in, std::string& name) { ReadBlock(in, name); }

// A range that code may walk: inside the panel's loci and not reversed.
static void CheckLoadedRange(const TSegment<int>& range, int n, const std::string& what) {
    CHECK_MSG((range.left() >= 0) && (range.left() <= range.right()) && (range.right() <= n),
              what + " [" + ToString(range.left()) + ", " + ToString(range.right()) + ") !in [0, " +
                  ToString(n) + "]");
}

// ---- the SNP profile record --------------------------------------------------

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
    // A locus record: counted name, extra byte, chromosome, position, three map positions.
    ReadEntries(in, loci, n, 4 + 1 + 4 + 4 + 8 + 8 + 8, [&in](Locus& locus, long long) {
        ReadName(in, locus.name);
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
    ReadEntries(in, chroms, m, 4 + 4 + 4, [&in](Chrom& chrom, long long) {
        ReadName(in, chrom.name);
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
    CloseOutFileStream(out, filename);
}

void SNPProfile::ReadBin(const std::string& filename) {
    ProfileDataInput file(filename);
    std::istream* in = file.stream();
    CHECK_MSG(in, filename);
    ReadBin(*in);
}

// ---- the SNP data record -----------------------------------------------------

void SNPData::Pop::WriteBin(std::ostream& out) const { Write(out, label); }

void SNPData::Pop::ReadBin(std::istream& in) { ReadName(in, label); }

void SNPData::Haplo::WriteBin(std::ostream& out) const {
    Write(out, label);
    Write(out, pop);
    Write(out, sry);
    ::WriteBin(out, data);
}

void SNPData::Haplo::ReadBin(std::istream& in) {
    ReadName(in, label);
    Read(in, pop);
    Read(in, sry);
    ReadCodes(in, data);  // releases the old codes, then reads the counted block
}

void SNPData::Diplo::WriteBin(std::ostream& out) const {
    Write(out, label);
    Write(out, haplos[0]);
    Write(out, haplos[1]);
    ::WriteBin(out, switches);
}

void SNPData::Diplo::ReadBin(std::istream& in) {
    ReadName(in, label);
    Read(in, haplos[0]);
    Read(in, haplos[1]);
    ReadCodes(in, switches);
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
    ReadEntries(in, pops, p, 4, [&in](Pop& pop, long long) { pop.ReadBin(in); });
    int h = ReadCount(in);
    ReadEntries(in, haplos, h, 4 + 4 + 4 + 4, [&](Haplo& haplo, long long k) {
        haplo.ReadBin(in);
        long long codes = (long long)haplo.data.size();
        CHECK_MSG(codes >= loci_needed, "haplotype " + ToString((int)k) + ": " + ToString(codes) +
                                            " allele codes < " + ToString((int)loci_needed) + " loci");
    });
    int d = ReadCount(in);
    ReadEntries(in, diplos, d, 4 + 4 + 4 + 4, [&](Diplo& diplo, long long i) {
        diplo.ReadBin(in);
        long long codes = (long long)diplo.switches.size();
        CHECK_MSG(codes >= pairs_needed, "diplotype " + ToString((int)i) + ": " + ToString(codes) +
                                             " switch codes < " + ToString((int)pairs_needed) + " pairs");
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
    CloseOutFileStream(out, filename);
}

void SNPData::ReadBin(const std::string& filename) {
    ProfileDataInput file(filename);
    std::istream* in = file.stream();
    CHECK_MSG(in, filename);
    ReadBin(*in);
}

// ---- the profile-data file -----------------------------------------------------

void WriteBinSNPProfileData(std::ostream& out, const SNPData& data) {
    CHECK(data.profile);
    data.profile->WriteBin(out);
    data.WriteBin(out);
}

void WriteBinSNPProfileData(const std::string& filename, const SNPData& data) {
    std::ostream* out = OutFileStream(filename);
    CHECK_MSG(out, filename);
    WriteBinSNPProfileData(*out, data);
    CloseOutFileStream(out, filename);
}

void ReadBinSNPProfileData(std::istream& in, SNPProfile& profile, SNPData& data) {
    profile.ReadBin(in);
    data.SetProfile(profile);
    data.ReadBin(in);
}

void ReadBinSNPProfileData(const std::string& filename, SNPProfile& profile, SNPData& data) {
    ProfileDataInput file(filename);
    std::istream* in = file.stream();
    CHECK_MSG(in, filename);
    ReadBinSNPProfileData(*in, profile, data);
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

// ==== restriction to subsets ==============================================
//
// Every form builds the new lists completely from its source before it replaces its own, so a
// source that is the object being filled is read whole first, and a failed check leaves the object
// as it was.

// New index of every source locus, new(i) = kept loci before i, with one entry more for the end:
// new(n) is the kept count, so a half-open range [l, r) maps to [new(l), new(r)).
static void LocusIndexMap(const std::vector<int>& select, std::vector<int>& kept, std::vector<int>& new_index) {
    kept.clear();
    new_index.assign(select.size() + 1, 0);
    for (size_t i = 0; i < select.size(); i++) {
        new_index[i] = (int)kept.size();
        if (select[i]) kept.push_back((int)i);
    }
    new_index[select.size()] = (int)kept.size();
}

// The flags of a chromosome's loci, for the chromosome forms.
static std::vector<int> ChromSelection(const TSegment<int>& range, int n) {
    std::vector<int> select((size_t)n, 0);
    for (int i = std::max(range.left(), 0); i < std::min(range.right(), n); i++) select[(size_t)i] = 1;
    return select;
}

void SNPProfile::CopyRestrictLoci(const SNPProfile& init, const std::vector<int>& select) {
    CHECK_MSG((select.size()) == (init.loci.size()), ToString(select.size()) + " != " + ToString(init.loci.size()));
    const int n = (int)init.loci.size();
    const int m = (int)init.chroms.size();
    std::vector<int> kept, new_index;
    LocusIndexMap(select, kept, new_index);

    // The ranges index the locus map; a hand-made panel is held to what the reader enforces.
    for (int c = 0; c < m; c++) CheckLoadedRange(init.chroms[c].range, n, "chromosome " + ToString(c) + " range");
    const TSegment<int>* init_ranges[5] = {&init.par1_range, &init.par2_range, &init.x_nonpar_range,
                                           &init.y_nonpar_range, &init.mito_range};
    const char* range_names[5] = {"par1_range", "par2_range", "x_nonpar_range", "y_nonpar_range", "mito_range"};
    for (int r = 0; r < 5; r++) CheckLoadedRange(*init_ranges[r], n, range_names[r]);

    std::vector<Chrom> new_chroms;
    std::vector<int> chrom_index((size_t)m, -1);
    for (int c = 0; c < m; c++) {
        const Chrom& chrom = init.chroms[c];
        int l = new_index[(size_t)chrom.range.left()], r = new_index[(size_t)chrom.range.right()];
        if (l < r) {
            chrom_index[(size_t)c] = (int)new_chroms.size();
            Chrom kept_chrom;
            kept_chrom.name = chrom.name;
            kept_chrom.range = TSegment<int>(l, r);
            new_chroms.push_back(kept_chrom);
        }
    }

    std::vector<Locus> new_loci;
    new_loci.reserve(kept.size());
    for (int i : kept) {
        Locus locus = init.loci[(size_t)i];
        // A chromosome index outside the source panel has no new index either.
        locus.chrom = (locus.chrom >= 0 && locus.chrom < m) ? chrom_index[(size_t)locus.chrom] : -1;
        CHECK_TEXT_MSG((locus.chrom >= 0) && (locus.chrom < (int)new_chroms.size()),
                       "((loci[i].chrom) >= (0)) && ((loci[i].chrom) < (chroms.size()))",
                       ToString(locus.chrom) + " !in [0, " + ToString(new_chroms.size()) + ")");
        new_loci.push_back(std::move(locus));
    }

    TSegment<int> new_ranges[5];
    for (int r = 0; r < 5; r++)
        new_ranges[r] = TSegment<int>(new_index[(size_t)init_ranges[r]->left()],
                                      new_index[(size_t)init_ranges[r]->right()]);
    const int new_sry_genomic_pos = init.sry_genomic_pos;
    const int new_extra_int = init.extra_int;

    Clear();
    loci.swap(new_loci);
    chroms.swap(new_chroms);
    sry_genomic_pos = new_sry_genomic_pos;
    extra_int = new_extra_int;
    par1_range = new_ranges[0];
    par2_range = new_ranges[1];
    x_nonpar_range = new_ranges[2];
    y_nonpar_range = new_ranges[3];
    mito_range = new_ranges[4];
    ComputeDerived();
}

void SNPProfile::CopyRestrictChrom(const SNPProfile& init, int chrom) {
    CHECK_TEXT_MSG((chrom >= 0) && (chrom < (int)init.chroms.size()),
                   "((chrom) >= (0)) && ((chrom) < (init.chroms.size()))",
                   ToString(chrom) + " !in [0, " + ToString(init.chroms.size()) + ")");
    CopyRestrictLoci(init, ChromSelection(init.chroms[(size_t)chrom].range, (int)init.loci.size()));
}

// The kept allele or switch list of a restriction: moved out of a list that is restricted in
// place, copied from a source that is only read.
template <class T>
static void TakeList(std::vector<T>& dst, std::vector<T>& src) {
    dst.swap(src);
}
template <class T>
static void TakeList(std::vector<T>& dst, const std::vector<T>& src) {
    dst = src;
}

// Haplotype core: keeps the selected haplotypes in order and the diplotypes both of whose
// haplotypes are kept, renumbered. HaploList and DiploList are const for a copying form.
template <class HaploList, class DiploList>
static void RestrictHaploLists(HaploList& haplos, DiploList& diplos, const std::vector<int>& select,
                               std::vector<SNPData::Haplo>& new_haplos, std::vector<SNPData::Diplo>& new_diplos) {
    const size_t h = haplos.size();
    std::vector<int> new_index(h, -1);
    int count = 0;
    for (size_t k = 0; k < h; k++)
        if (select[k]) new_index[k] = count++;
    new_haplos.clear();
    new_haplos.reserve((size_t)count);
    for (size_t k = 0; k < h; k++) {
        if (!select[k]) continue;
        SNPData::Haplo kept;
        kept.label = haplos[k].label;
        kept.pop = haplos[k].pop;
        kept.sry = haplos[k].sry;
        TakeList(kept.data, haplos[k].data);
        new_haplos.push_back(std::move(kept));
    }
    new_diplos.clear();
    for (auto& src : diplos) {
        int h0 = new_index[(size_t)src.haplos[0]], h1 = new_index[(size_t)src.haplos[1]];
        if (h0 < 0 || h1 < 0) continue;
        SNPData::Diplo kept;
        kept.label = src.label;
        kept.haplos[0] = h0;
        kept.haplos[1] = h1;
        TakeList(kept.switches, src.switches);
        new_diplos.push_back(std::move(kept));
    }
}

// Per haplotype, the flag of its population. The population forms index the selection by `pop`,
// so a haplotype outside the population list is refused rather than read past the selection.
static std::vector<int> PopSelection(const std::vector<SNPData::Haplo>& haplos, const std::vector<int>& pop_select) {
    std::vector<int> select(haplos.size(), 0);
    const int p = (int)pop_select.size();
    for (size_t k = 0; k < haplos.size(); k++) {
        const int pop = haplos[k].pop;
        CHECK_MSG((pop >= 0) && (pop < p),
                  "haplotype " + ToString(k) + ": population " + ToString(pop) + " !in [0, " + ToString(p) + ")");
        select[k] = pop_select[(size_t)pop];
    }
    return select;
}

// Bit p of a population mask; populations from 64 on have no bit and are never selected.
static std::vector<int> MaskSelection(unsigned long long mask, size_t pop_count) {
    std::vector<int> select(pop_count, 0);
    for (size_t p = 0; p < pop_count && p < 64; p++) select[p] = (int)((mask >> p) & 1ULL);
    return select;
}

// Per haplotype, 1 when it belongs to a selected diplotype.
static std::vector<int> DiploSelection(const std::vector<SNPData::Diplo>& diplos, size_t haplo_count,
                                       const std::vector<int>& diplo_select) {
    std::vector<int> select(haplo_count, 0);
    for (size_t d = 0; d < diplos.size(); d++) {
        if (!diplo_select[d]) continue;
        select[(size_t)diplos[d].haplos[0]] = 1;
        select[(size_t)diplos[d].haplos[1]] = 1;
    }
    return select;
}

void SNPData::RestrictHaplos(const std::vector<int>& select) {
    num_pops = (int)pops.size();
    num_haplos = (int)haplos.size();
    num_diplos = (int)diplos.size();
    CHECK_TEXT(select.size() == (size_t)num_haplos, "select.size() == num_haplos");
    std::vector<Haplo> new_haplos;
    std::vector<Diplo> new_diplos;
    RestrictHaploLists(haplos, diplos, select, new_haplos, new_diplos);
    haplos.swap(new_haplos);
    diplos.swap(new_diplos);
    ComputeDerived();
}

void SNPData::RestrictPops(const std::vector<int>& select) {
    num_pops = (int)pops.size();
    num_haplos = (int)haplos.size();
    num_diplos = (int)diplos.size();
    CHECK_TEXT(select.size() == (size_t)num_pops, "select.size() == num_pops");
    RestrictHaplos(PopSelection(haplos, select));
}

void SNPData::RestrictPop(int pop) {
    num_pops = (int)pops.size();
    CHECK((pop >= 0) && (pop < num_pops));
    std::vector<int> select((size_t)num_pops, 0);
    select[(size_t)pop] = 1;
    RestrictPops(select);
}

void SNPData::RestrictPops(unsigned long long mask) {
    num_pops = (int)pops.size();
    RestrictPops(MaskSelection(mask, pops.size()));
}

void SNPData::RestrictDiplos(const std::vector<int>& select) {
    num_pops = (int)pops.size();
    num_haplos = (int)haplos.size();
    num_diplos = (int)diplos.size();
    CHECK_TEXT(select.size() == (size_t)num_diplos, "select.size() == num_diplos");
    RestrictHaplos(DiploSelection(diplos, haplos.size(), select));
}

void SNPData::CopyRestrictHaplos(const SNPData& init, const std::vector<int>& select) {
    CHECK_TEXT(select.size() == init.haplos.size(), "select.size() == init.haplos.size()");
    std::vector<Haplo> new_haplos;
    std::vector<Diplo> new_diplos;
    RestrictHaploLists(init.haplos, init.diplos, select, new_haplos, new_diplos);  // copies: init is only read
    std::vector<Pop> new_pops = init.pops;
    SetProfile(init.profile);
    pops.swap(new_pops);
    haplos.swap(new_haplos);
    diplos.swap(new_diplos);
    ComputeDerived();
}

void SNPData::CopyRestrictPops(const SNPData& init, const std::vector<int>& select) {
    CHECK_TEXT(select.size() == init.pops.size(), "select.size() == init.pops.size()");
    CopyRestrictHaplos(init, PopSelection(init.haplos, select));
}

void SNPData::CopyRestrictPop(const SNPData& init, int pop) {
    CHECK_TEXT((pop >= 0) && (pop < (int)init.pops.size()), "(pop >= 0) && (pop < init.pops.size())");
    std::vector<int> select(init.pops.size(), 0);
    select[(size_t)pop] = 1;
    CopyRestrictPops(init, select);
}

void SNPData::CopyRestrictPops(const SNPData& init, unsigned long long mask) {
    CopyRestrictPops(init, MaskSelection(mask, init.pops.size()));
}

void SNPData::CopyRestrictDiplos(const SNPData& init, const std::vector<int>& select) {
    CHECK_TEXT(select.size() == init.diplos.size(), "select.size() == init.diplos.size()");
    CopyRestrictHaplos(init, DiploSelection(init.diplos, init.haplos.size(), select));
}

void SNPData::CopyRestrictLoci(const SNPData& init, const std::vector<int>& select) {
    CHECK(init.profile);
    CHECK_MSG((select.size()) == (init.profile->loci.size()),
              ToString(select.size()) + " != " + ToString(init.profile->loci.size()));
    const long long n = (long long)select.size();
    std::vector<int> kept, new_index;
    LocusIndexMap(select, kept, new_index);
    const size_t k = kept.size();

    std::vector<Pop> new_pops = init.pops;
    std::vector<Haplo> new_haplos(init.haplos.size());
    for (size_t h = 0; h < init.haplos.size(); h++) {
        const Haplo& src = init.haplos[h];
        CHECK_TEXT_MSG((long long)src.data.size() >= n, "src.data.size() >= select.size()",
                       "haplotype " + ToString(h) + ": " + ToString(src.data.size()) + " allele codes < " +
                           ToString(n) + " loci");
        Haplo& dst = new_haplos[h];
        dst.label = src.label;
        dst.pop = src.pop;
        dst.sry = src.sry;
        dst.data.resize(k);
        for (size_t j = 0; j < k; j++) dst.data[j] = src.data[(size_t)kept[j]];
    }

    // New pair j joins kept loci a < b and stands for the source pairs a .. b-1: its probability is
    // their sum, added in pair order, so a pair that crosses a chromosome boundary stays at 255.
    std::vector<Diplo> new_diplos(init.diplos.size());
    for (size_t d = 0; d < init.diplos.size(); d++) {
        const Diplo& src = init.diplos[d];
        CHECK_TEXT_MSG((long long)src.switches.size() >= n - 1, "src.switches.size() + 1 >= select.size()",
                       "diplotype " + ToString(d) + ": " + ToString(src.switches.size()) + " switch codes < " +
                           ToString(n - 1) + " pairs");
        Diplo& dst = new_diplos[d];
        dst.label = src.label;
        dst.haplos[0] = src.haplos[0];
        dst.haplos[1] = src.haplos[1];
        dst.switches.resize(k > 1 ? k - 1 : 0);
        for (size_t j = 0; j + 1 < k; j++) {
            double sum = 0.0;
            for (int q = kept[j]; q < kept[j + 1]; q++) sum += switch_code[src.switches[(size_t)q]];
            dst.switches[j] = sum > 0.5 ? (unsigned char)255 : switch_encode(sum);
        }
    }

    pops.swap(new_pops);
    haplos.swap(new_haplos);
    diplos.swap(new_diplos);
    ComputeDerived();
}

void SNPData::CopyRestrictChrom(const SNPData& init, int chrom) {
    CHECK(init.profile);
    CHECK_TEXT_MSG((chrom >= 0) && (chrom < (int)init.profile->chroms.size()),
                   "((chrom) >= (0)) && ((chrom) < (init.profile->chroms.size()))",
                   ToString(chrom) + " !in [0, " + ToString(init.profile->chroms.size()) + ")");
    CopyRestrictLoci(init, ChromSelection(init.profile->chroms[(size_t)chrom].range, (int)init.profile->loci.size()));
}

// ==== population mapping, merging and concatenation =======================

void SNPData::MapPops(const std::vector<int>& pop_map) {
    num_pops = (int)pops.size();
    CHECK_TEXT(pop_map.size() == (size_t)num_pops, "pop_map.size() == num_pops");
    int m = 0;
    for (int pop = 0; pop < num_pops; pop++) {
        CHECK(pop_map[pop] >= 0);
        m = std::max(m, pop_map[pop]);
    }
    // Every haplotype is mapped through its population's entry, so each must have one.
    for (size_t k = 0; k < haplos.size(); k++) {
        const int pop = haplos[k].pop;
        CHECK_MSG((pop >= 0) && (pop < num_pops), "haplotype " + ToString(k) + ": population " + ToString(pop) +
                                                      " !in [0, " + ToString(num_pops) + ")");
    }

    std::vector<Pop> new_pops((size_t)m + 1);
    std::vector<int> sources((size_t)m + 1, 0);
    for (int pop = 0; pop < num_pops; pop++) sources[(size_t)pop_map[pop]]++;
    for (size_t t = 0; t < new_pops.size(); t++)
        if (sources[t] >= 2) new_pops[t].label = "{";
    for (int pop = 0; pop < num_pops; pop++) {
        const size_t t = (size_t)pop_map[pop];
        if (sources[t] >= 2) new_pops[t].label += " " + pops[(size_t)pop].label;
        else new_pops[t].label = pops[(size_t)pop].label;
    }
    for (size_t t = 0; t < new_pops.size(); t++)
        if (sources[t] >= 2) new_pops[t].label += " }";

    // The haplotype list itself is walked: num_haplos may be stale after edits.
    for (Haplo& h : haplos) h.pop = pop_map[(size_t)h.pop];
    pops.swap(new_pops);
    ComputeDerived();
}

namespace {

enum class PopMatch { none, index, label };

}  // namespace

// The joins: other's populations matched as asked, then its haplotypes and diplotypes appended.
// Joining a data set with itself reads a copy of its lists, so the appended records come from the
// lists as they were and the loops end.
static void JoinData(SNPData& data, const SNPData& other, PopMatch match) {
    CHECK_TEXT(data.Compatible(other), "Compatible(other)");
    std::vector<SNPData::Pop> own_pops;
    std::vector<SNPData::Haplo> own_haplos;
    std::vector<SNPData::Diplo> own_diplos;
    const std::vector<SNPData::Pop>* other_pops = &other.pops;
    const std::vector<SNPData::Haplo>* other_haplos = &other.haplos;
    const std::vector<SNPData::Diplo>* other_diplos = &other.diplos;
    if (&other == &data) {
        own_pops = data.pops;
        own_haplos = data.haplos;
        own_diplos = data.diplos;
        other_pops = &own_pops;
        other_haplos = &own_haplos;
        other_diplos = &own_diplos;
    }

    data.num_pops = (int)data.pops.size();
    data.num_haplos = (int)data.haplos.size();
    data.num_diplos = (int)data.diplos.size();
    const int P = data.num_pops, H = data.num_haplos;
    const int other_p = (int)other_pops->size();

    // By label the match is looked up by population, so every population must be one of other's;
    // checked before anything is appended.
    if (match == PopMatch::label) {
        for (size_t k = 0; k < other_haplos->size(); k++) {
            const int pop = (*other_haplos)[k].pop;
            CHECK_MSG((pop >= 0) && (pop < other_p), "haplotype " + ToString(k) + ": population " + ToString(pop) +
                                                         " !in [0, " + ToString(other_p) + ")");
        }
    }

    std::vector<int> pop_target;  // by label: other's population -> this data set's population
    if (match == PopMatch::none) {
        data.pops.insert(data.pops.end(), other_pops->begin(), other_pops->end());
    } else if (match == PopMatch::index) {
        for (int p = P; p < other_p; p++) data.pops.push_back((*other_pops)[(size_t)p]);
    } else {
        for (const SNPData::Pop& pop : *other_pops) {
            int t = 0;
            while (t < (int)data.pops.size() && data.pops[(size_t)t].label != pop.label) t++;
            if (t == (int)data.pops.size()) data.pops.push_back(pop);
            pop_target.push_back(t);
        }
    }

    data.haplos.reserve(data.haplos.size() + other_haplos->size());
    for (size_t k = 0; k < other_haplos->size(); k++) {
        SNPData::Haplo h = (*other_haplos)[k];
        if (match == PopMatch::none) {
            h.pop = P + h.pop;
        } else if (match == PopMatch::label) {
            h.pop = pop_target[(size_t)h.pop];
        }
        data.haplos.push_back(std::move(h));
    }
    data.diplos.reserve(data.diplos.size() + other_diplos->size());
    for (const SNPData::Diplo& src : *other_diplos) {
        SNPData::Diplo d = src;
        d.haplos[0] += H;
        d.haplos[1] += H;
        data.diplos.push_back(std::move(d));
    }
    data.ComputeDerived();
}

void SNPData::Concat(const SNPData& other) { JoinData(*this, other, PopMatch::none); }

void SNPData::MergePopIndex(const SNPData& other) { JoinData(*this, other, PopMatch::index); }

void SNPData::MergePopLabel(const SNPData& other) { JoinData(*this, other, PopMatch::label); }

// ==== validation ==========================================================
//
// Every check reads only, in an order that range-checks each index before it is used to reach
// another list. The messages give the values compared, in the shape of the condition.

template <class A, class B>
static std::string NotEqual(const A& a, const B& b) {
    return ToString(a) + " != " + ToString(b);
}

template <class V, class L, class H>
static std::string NotIn(const V& v, const L& lo, const H& hi) {
    return ToString(v) + " !in [" + ToString(lo) + ", " + ToString(hi) + ")";
}

// The start of a list's storage as the flat views hold it: null for an empty list, which has no
// first element to take the address of.
template <class T>
static const T* ListStart(const std::vector<T>& v) {
    return v.empty() ? nullptr : v.data();
}

// A range that lies inside [0, seq_len) and is not reversed; `name` is the range as the condition
// names it. A macro, so that each check reports its own line.
#define CHECK_SEGMENT(seg, name)                                                                         \
    CHECK_TEXT_MSG(((seg).left() >= 0) && ((seg).left() <= (seg).right()) && ((seg).right() <= seq_len), \
                   "((" name ").left() >= (0)) && ((" name ").left() <= (" name ").right()) && ((" name   \
                   ").right() <= (seq_len))",                                                             \
                   "[" + ToString((seg).left()) + ", " + ToString((seg).right()) + ") !in [0, " +         \
                       ToString(seq_len) + ")")

void SNPProfile::Validate() const {
    CHECK(!(loci).empty());
    CHECK(!(chroms).empty());
    if (status_output)
        std::cerr << "Validating SNP profile: " << loci.size() << " SNPs, " << chroms.size() << " chromosomes, "
                  << loci.back().genetic_pos - loci.front().genetic_pos << " Morgans" << std::flush;

    CHECK_MSG((seq_len) > (0), ToString(seq_len) + " <= 0");
    CHECK_TEXT_MSG((long long)seq_len <= (long long)loci.size(), "(seq_len) <= (loci.size())",
                   ToString(seq_len) + " > " + ToString(loci.size()));
    CHECK_TEXT_MSG((long long)num_chroms == (long long)chroms.size(), "(num_chroms) == (chroms.size())",
                   NotEqual(num_chroms, chroms.size()));
    for (int chrom = 0; chrom < num_chroms; chrom++) CHECK_SEGMENT(chroms[chrom].range, "chroms[chrom].range");
    CHECK_SEGMENT(par1_range, "par1_range");
    CHECK_SEGMENT(par2_range, "par2_range");
    CHECK_SEGMENT(x_nonpar_range, "x_nonpar_range");
    CHECK_SEGMENT(y_nonpar_range, "y_nonpar_range");
    CHECK_SEGMENT(mito_range, "mito_range");
    CHECK_SEGMENT(sex_range, "sex_range");
    CHECK_MSG(((sex_chrom) >= (-1)) && ((sex_chrom) < (num_chroms)), NotIn(sex_chrom, -1, num_chroms));
    CHECK_MSG((par1_range.right()) == (y_nonpar_range.left()), NotEqual(par1_range.right(), y_nonpar_range.left()));
    CHECK_MSG((y_nonpar_range.right()) == (x_nonpar_range.left()),
              NotEqual(y_nonpar_range.right(), x_nonpar_range.left()));
    CHECK_MSG((x_nonpar_range.right()) == (par2_range.left()), NotEqual(x_nonpar_range.right(), par2_range.left()));
    CHECK_MSG(((sry_pos) >= (-1)) && ((sry_pos) < (seq_len + 1)), NotIn(sry_pos, -1, seq_len + 1));

    CHECK_TEXT_MSG((long long)locus_chrom.size() >= seq_len, "(locus_chrom.size()) >= (seq_len)",
                   ToString(locus_chrom.size()) + " < " + ToString(seq_len));
    CHECK_TEXT_MSG((long long)locus_genomic_pos.size() >= seq_len, "(locus_genomic_pos.size()) >= (seq_len)",
                   ToString(locus_genomic_pos.size()) + " < " + ToString(seq_len));
    CHECK_TEXT_MSG((long long)locus_genetic_pos.size() >= seq_len, "(locus_genetic_pos.size()) >= (seq_len)",
                   ToString(locus_genetic_pos.size()) + " < " + ToString(seq_len));
    CHECK_MSG((gender_locus_genetic_pos.size()) >= (2), ToString(gender_locus_genetic_pos.size()) + " < 2");
    CHECK_TEXT_MSG((long long)gender_locus_genetic_pos[0].size() >= seq_len,
                   "(gender_locus_genetic_pos[0].size()) >= (seq_len)",
                   ToString(gender_locus_genetic_pos[0].size()) + " < " + ToString(seq_len));
    CHECK_TEXT_MSG((long long)gender_locus_genetic_pos[1].size() >= seq_len,
                   "(gender_locus_genetic_pos[1].size()) >= (seq_len)",
                   ToString(gender_locus_genetic_pos[1].size()) + " < " + ToString(seq_len));

    // Three passes: the derived arrays, then the chromosome indices, then the order along the panel.
    // Doubles are compared exactly, so a NaN fails.
    for (int i = 0; i < seq_len; i++) {
        CHECK_MSG((locus_chrom[i]) == (loci[i].chrom), NotEqual(locus_chrom[i], loci[i].chrom));
        CHECK_MSG((locus_genomic_pos[i]) == (loci[i].genomic_pos), NotEqual(locus_genomic_pos[i], loci[i].genomic_pos));
        CHECK_MSG((locus_genetic_pos[i]) == (loci[i].genetic_pos), NotEqual(locus_genetic_pos[i], loci[i].genetic_pos));
        CHECK_MSG((gender_locus_genetic_pos[0][i]) == (loci[i].gender_genetic_pos[0]),
                  NotEqual(gender_locus_genetic_pos[0][i], loci[i].gender_genetic_pos[0]));
        CHECK_MSG((gender_locus_genetic_pos[1][i]) == (loci[i].gender_genetic_pos[1]),
                  NotEqual(gender_locus_genetic_pos[1][i], loci[i].gender_genetic_pos[1]));
    }
    for (int i = 0; i < seq_len; i++)
        CHECK_MSG(((loci[i].chrom) >= (0)) && ((loci[i].chrom) < (num_chroms)), NotIn(loci[i].chrom, 0, num_chroms));
    for (int i = 1; i < seq_len; i++) {
        // Positions restart where the X-specific block follows the Y-specific one.
        if (loci[i].chrom == loci[i - 1].chrom && i != x_nonpar_range.left() &&
            !(loci[i].genomic_pos > loci[i - 1].genomic_pos)) {
            // The sex-chromosome layout and the two loci, written whatever the status flag says.
            std::cerr << std::endl;
            const TSegment<int>* ranges[4] = {&par1_range, &par2_range, &x_nonpar_range, &y_nonpar_range};
            for (const TSegment<int>* range : ranges) std::cerr << range->left() << ", " << range->right() << std::endl;
            std::cerr << i << std::endl;
            std::cerr << loci[i - 1].chrom << ", " << loci[i - 1].genomic_pos << std::endl;
            std::cerr << loci[i].chrom << ", " << loci[i].genomic_pos << std::endl;
            CHECK_MSG((loci[i].genomic_pos) > (loci[i - 1].genomic_pos),
                      ToString(loci[i].genomic_pos) + " <= " + ToString(loci[i - 1].genomic_pos));
        }
        CHECK_MSG((loci[i].genetic_pos) >= (loci[i - 1].genetic_pos),
                  ToString(loci[i].genetic_pos) + " < " + ToString(loci[i - 1].genetic_pos));
        CHECK_MSG((loci[i].gender_genetic_pos[0]) >= (loci[i - 1].gender_genetic_pos[0]),
                  ToString(loci[i].gender_genetic_pos[0]) + " < " + ToString(loci[i - 1].gender_genetic_pos[0]));
        CHECK_MSG((loci[i].gender_genetic_pos[1]) >= (loci[i - 1].gender_genetic_pos[1]),
                  ToString(loci[i].gender_genetic_pos[1]) + " < " + ToString(loci[i - 1].gender_genetic_pos[1]));
    }
    if (status_output) std::cerr << ": Valid!" << std::endl;
}

void SNPData::Validate() const {
    CHECK(!(switch_code).empty());
    CHECK(profile);
    CHECK(loci);
    CHECK(chroms);
    CHECK(locus_chrom);
    CHECK(locus_genomic_pos);
    CHECK(locus_genetic_pos);
    CHECK(gender_locus_genetic_pos);
    CHECK_MSG(((sry_pos) >= (-1)) && ((sry_pos) < (profile->seq_len + 1)), NotIn(sry_pos, -1, profile->seq_len + 1));
    if (status_output)
        std::cerr << "Validating SNP data: " << seq_len << " SNPs, " << num_chroms << " chromosomes, " << num_pops
                  << " populations, " << num_haplos << " haplotypes, " << num_diplos << " diploid" << std::flush;

    CHECK_MSG((seq_len) > (0), ToString(seq_len) + " <= 0");
    CHECK_MSG((seq_len) <= (profile->seq_len), ToString(seq_len) + " > " + ToString(profile->seq_len));
    CHECK_MSG((num_chroms) == (profile->num_chroms), NotEqual(num_chroms, profile->num_chroms));
    CHECK_TEXT_MSG((long long)num_pops == (long long)pops.size(), "(num_pops) == (pops.size())",
                   NotEqual(num_pops, pops.size()));
    CHECK_TEXT_MSG((long long)num_haplos == (long long)haplos.size(), "(num_haplos) == (haplos.size())",
                   NotEqual(num_haplos, haplos.size()));
    CHECK_TEXT_MSG((long long)num_diplos == (long long)diplos.size(), "(num_diplos) == (diplos.size())",
                   NotEqual(num_diplos, diplos.size()));
    CHECK_MSG(((num_pops) >= (1)) && ((num_pops) < (65)), NotIn(num_pops, 1, 65));
    CHECK_MSG((num_haplos) > (0), ToString(num_haplos) + " <= 0");
    CHECK_MSG((num_diplos) >= (0), ToString(num_diplos) + " < 0");

    for (int pop = 0; pop < num_pops; pop++) {
        for (int i = 0; i < (int)pops[pop].haplos.size(); i++) {
            CHECK_MSG(((pops[pop].haplos[i]) >= (0)) && ((pops[pop].haplos[i]) < (num_haplos)),
                      NotIn(pops[pop].haplos[i], 0, num_haplos));
            CHECK_MSG((haplos[pops[pop].haplos[i]].pop) == (pop), NotEqual(haplos[pops[pop].haplos[i]].pop, pop));
            if (i > 0)
                CHECK_MSG((pops[pop].haplos[i]) > (pops[pop].haplos[i - 1]),
                          ToString(pops[pop].haplos[i]) + " <= " + ToString(pops[pop].haplos[i - 1]));
        }
        for (int i = 0; i < (int)pops[pop].diplos.size(); i++) {
            CHECK_MSG(((pops[pop].diplos[i]) >= (0)) && ((pops[pop].diplos[i]) < (num_diplos)),
                      NotIn(pops[pop].diplos[i], 0, num_diplos));
            CHECK_MSG((diplos[pops[pop].diplos[i]].pop) == (pop), NotEqual(diplos[pops[pop].diplos[i]].pop, pop));
            if (i > 0)
                CHECK_MSG((pops[pop].diplos[i]) > (pops[pop].diplos[i - 1]),
                          ToString(pops[pop].diplos[i]) + " <= " + ToString(pops[pop].diplos[i - 1]));
        }
    }

    for (int k = 0; k < num_haplos; k++) {
        CHECK_MSG(((haplos[k].pop) >= (0)) && ((haplos[k].pop) < (num_pops)), NotIn(haplos[k].pop, 0, num_pops));
        CHECK_MSG((pops[haplos[k].pop].haplo_index(k)) >= (0), ToString(pops[haplos[k].pop].haplo_index(k)) + " < 0");
        CHECK_MSG(((haplos[k].sry) >= (0)) && ((haplos[k].sry) < (2)), NotIn(haplos[k].sry, 0, 2));
        CHECK_TEXT_MSG((long long)haplos[k].data.size() >= seq_len, "(haplos[k].data.size()) >= (seq_len)",
                       ToString(haplos[k].data.size()) + " < " + ToString(seq_len));
        for (int i = 0; i < seq_len; i++)
            CHECK_MSG(((haplos[k][i]) >= (0)) && ((haplos[k][i]) < (5)), NotIn((int)haplos[k][i], 0, 5));
        const int d = haplos[k].diplo;
        const int kp = haplos[k].diplo_pair;
        if (d != -1) {
            CHECK_MSG(((d) >= (0)) && ((d) < (num_diplos)), NotIn(d, 0, num_diplos));
            CHECK_MSG(((kp) >= (0)) && ((kp) < (num_haplos)), NotIn(kp, 0, num_haplos));
            CHECK(((diplos[d].haplos[0] == k) && (diplos[d].haplos[1] == kp)) ||
                  ((diplos[d].haplos[0] == kp) && (diplos[d].haplos[1] == k)));
        } else {
            CHECK_MSG((kp) == (-1), NotEqual(kp, -1));
        }
    }

    std::vector<bool> referenced((size_t)num_haplos, false);
    for (int d = 0; d < num_diplos; d++) {
        for (int p = 0; p < 2; p++) {
            const int k = diplos[d].haplos[p];
            CHECK_MSG(((k) >= (0)) && ((k) < (num_haplos)), NotIn(k, 0, num_haplos));
            CHECK(!referenced[k]);
            referenced[k] = true;
            CHECK_MSG((haplos[k].diplo) == (d), NotEqual(haplos[k].diplo, d));
            CHECK_MSG((haplos[k].diplo_pair) == (diplos[d].haplos[1 - p]),
                      NotEqual(haplos[k].diplo_pair, diplos[d].haplos[1 - p]));
            CHECK_MSG((haplos[k].pop) == (diplos[d].pop), NotEqual(haplos[k].pop, diplos[d].pop));
        }
        CHECK_TEXT_MSG((long long)diplos[d].switches.size() >= (long long)seq_len - 1,
                       "(diplos[d].switches.size()) >= (seq_len - 1)",
                       ToString(diplos[d].switches.size()) + " < " + ToString(seq_len - 1));
        CHECK_MSG(((diplos[d].gender) >= (0)) && ((diplos[d].gender) < (2)), NotIn(diplos[d].gender, 0, 2));
        CHECK(!(haplos[diplos[d].haplos[0]].sry && haplos[diplos[d].haplos[1]].sry));
        if (haplos[diplos[d].haplos[0]].sry || haplos[diplos[d].haplos[1]].sry)
            CHECK_MSG((diplos[d].gender) == (1), NotEqual(diplos[d].gender, 1));
        else
            CHECK_MSG((diplos[d].gender) == (0), NotEqual(diplos[d].gender, 0));
    }

    CHECK_TEXT_MSG((long long)haplo_pop.size() == num_haplos, "(haplo_pop.size()) == (num_haplos)",
                   NotEqual(haplo_pop.size(), num_haplos));
    CHECK_TEXT_MSG((long long)haplo_data.size() == num_haplos, "(haplo_data.size()) == (num_haplos)",
                   NotEqual(haplo_data.size(), num_haplos));
    for (int k = 0; k < num_haplos; k++) {
        CHECK_MSG((haplo_pop[k]) == (haplos[k].pop), NotEqual(haplo_pop[k], haplos[k].pop));
        CHECK_TEXT_MSG(haplo_data[k] == ListStart(haplos[k].data), "(haplo_data[k]) == (&(haplos[k].data[0]))",
                       NotEqual(haplo_data[k], ListStart(haplos[k].data)));
    }
    CHECK_TEXT_MSG((long long)diplo_pop.size() == num_diplos, "(diplo_pop.size()) == (num_diplos)",
                   NotEqual(diplo_pop.size(), num_diplos));
    CHECK_TEXT_MSG((long long)diplo_switches.size() == num_diplos, "(diplo_switches.size()) == (num_diplos)",
                   NotEqual(diplo_switches.size(), num_diplos));
    for (int d = 0; d < num_diplos; d++) {
        CHECK_MSG((diplo_pop[d]) == (diplos[d].pop), NotEqual(diplo_pop[d], diplos[d].pop));
        // A one-locus data set has no switch codes: its view is null, as ComputeDerived sets it.
        CHECK_TEXT_MSG(diplo_switches[d] == ListStart(diplos[d].switches),
                       "(diplo_switches[d]) == (&(diplos[d].switches[0]))",
                       NotEqual(diplo_switches[d], ListStart(diplos[d].switches)));
    }
    if (status_output) std::cerr << ": Valid!" << std::endl;
}

#undef CHECK_SEGMENT
