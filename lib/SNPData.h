// The SNP panel (SNPProfile), the genotype data set laid over it (SNPData), the phase-switch codes
// of diploid individuals, and the binary records of the profile-data file.
#ifndef SNPDATA_H
#define SNPDATA_H

#include <climits>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "System.h"
#include "Utility.h"

// ---- SNP panel -----------------------------------------------------------

class SNPProfile {
public:
    class Locus {
    public:
        std::string name;
        unsigned char extra_byte;  // carried and copied, never interpreted
        int chrom;                 // index into chroms
        int genomic_pos;           // base-pair position on the chromosome
        double genetic_pos;        // sex-averaged map, Morgans, cumulative over the panel
        double gender_genetic_pos[2];  // [0] female map, [1] male map

        Locus() : extra_byte(0), chrom(0), genomic_pos(0), genetic_pos(0.0), gender_genetic_pos{0.0, 0.0} {}
    };

    class Chrom {
    public:
        std::string name;
        TSegment<int> range;  // the loci the chromosome occupies
    };

    // Stored members: what the profile record carries.
    std::vector<Locus> loci;
    int sry_genomic_pos;
    int extra_int;
    std::vector<Chrom> chroms;
    TSegment<int> par1_range;
    TSegment<int> par2_range;
    TSegment<int> x_nonpar_range;
    TSegment<int> y_nonpar_range;
    TSegment<int> mito_range;

    // Derived members, rebuilt by ComputeDerived. Data sets cache pointers into these arrays.
    int seq_len;
    int num_chroms;
    int sry_pos;
    std::vector<int> locus_chrom;
    std::vector<int> locus_genomic_pos;
    std::vector<double> locus_genetic_pos;
    std::vector<std::vector<double> > gender_locus_genetic_pos;  // two rows, indexed by gender
    int sex_chrom;
    TSegment<int> sex_range;

    static const unsigned int magic;
    static bool status_output;

    SNPProfile();
    explicit SNPProfile(const std::string& filename);
    ~SNPProfile();

    void ComputeDerived();
    unsigned int ComputeHash() const;
    bool Compatible(const SNPProfile& other) const;
    void Clear();
    void Copy(const SNPProfile& other);
    void Swap(SNPProfile& other);

    // The SNP profile record.
    void WriteBin(std::ostream& out) const;
    void ReadBin(std::istream& in);
    void WriteBin(const std::string& filename) const;
    void ReadBin(const std::string& filename);

    // Restriction to a subset of loci: this panel is rebuilt from init (which may be this panel)
    // with the loci whose flag is non-zero, renumbered in order; chromosomes left without a locus
    // are dropped and the later ones move down.
    void CopyRestrictLoci(const SNPProfile& init, const std::vector<int>& select);
    void CopyRestrictChrom(const SNPProfile& init, int chrom);

    // Self-check of every structural invariant; the process ends at the first one that fails.
    void Validate() const;
};

// ---- genotype data set ---------------------------------------------------

class SNPData {
public:
    class Pop {
    public:
        std::string label;
        std::vector<int> haplos;  // derived: member haplotypes, ascending
        std::vector<int> diplos;  // derived: member diplotypes, ascending

        int haplo_index(int k) const;
        int diplo_index(int d) const;

        void WriteBin(std::ostream& out) const;
        void ReadBin(std::istream& in);
    };

    class Haplo {
    public:
        std::string label;
        int pop;
        int sry;
        std::vector<signed char> data;  // one allele code per locus: 0..3 ACGT, 4 missing
        int diplo;       // derived
        int diplo_pair;  // derived

        Haplo() : pop(0), sry(0), diplo(-1), diplo_pair(-1) {}

        signed char& operator[](int i) { return data[i]; }
        const signed char& operator[](int i) const { return data[i]; }

        void WriteBin(std::ostream& out) const;
        void ReadBin(std::istream& in);
    };

    class Diplo {
    public:
        std::string label;
        int haplos[2];                        // phase order
        std::vector<unsigned char> switches;  // one phase-switch code per adjacent locus pair
        int pop;     // derived
        int gender;  // derived

        Diplo() : haplos{-1, -1}, pop(-1), gender(-1) {}

        void WriteBin(std::ostream& out) const;
        void ReadBin(std::istream& in);
    };

    // Binding to the panel (not owned) and its cached views.
    const SNPProfile* profile;
    int seq_len;
    int num_chroms;
    const SNPProfile::Locus* loci;
    const SNPProfile::Chrom* chroms;
    const int* locus_chrom;
    const int* locus_genomic_pos;
    const double* locus_genetic_pos;
    const std::vector<double>* gender_locus_genetic_pos;
    int sry_pos;

    // Stored lists.
    std::vector<Pop> pops;
    std::vector<Haplo> haplos;
    std::vector<Diplo> diplos;

    // Derived members, rebuilt by ComputeDerived.
    int num_pops;
    int num_haplos;
    int num_diplos;
    std::vector<int> haplo_pop;
    std::vector<const signed char*> haplo_data;
    std::vector<int> diplo_pop;
    std::vector<const unsigned char*> diplo_switches;

    static std::vector<double> switch_code;  // probability of a phase switch per code
    static const unsigned int magic;
    static bool status_output;

    SNPData();
    explicit SNPData(const SNPProfile& profile);
    SNPData(const SNPProfile& profile, const std::string& filename);
    SNPData(const SNPData& other, bool copy_data);
    ~SNPData();

    void SetProfile(const SNPProfile* profile);
    void SetProfile(const SNPProfile& profile);

    // Editing; the caller runs ComputeDerived after the last change.
    int AddHaplo(const std::vector<signed char>& data, int pop, const std::string& label, int sry);
    int AddHaplo(const Haplo& haplo, int pop, const std::string& label);
    int AddHaplo(const SNPData& other, int k, int pop, const std::string& label);
    int AddDiplo(const std::vector<signed char>& haplo0, const std::vector<signed char>& haplo1,
                 const std::vector<unsigned char>& switches, int pop, const std::string& label,
                 int sry0, int sry1);
    int AddDiplo(const std::vector<signed char>& haplo0, const std::vector<signed char>& haplo1,
                 double switch_prob, int pop, const std::string& label, int sry0, int sry1);
    int AddDiplo(const std::vector<signed char>& haplo0, const std::vector<signed char>& haplo1,
                 const std::vector<double>& switch_probs, int pop, const std::string& label,
                 int sry0, int sry1);
    int AddDiplo(const SNPData& other, int d, int pop, const std::string& label);
    void Clear();
    void ClearDiploPairing();
    void Copy(const SNPData& other, bool copy_data);
    void Swap(SNPData& other);
    void ComputeDerived();
    bool Compatible(const SNPData& other) const;

    // Phase-switch codes.
    static void Init();
    static unsigned char switch_encode(double value);
    void SetDiploSwitch(const std::vector<signed char>& haplo0, const std::vector<signed char>& haplo1,
                        int gender, std::vector<unsigned char>& switches, unsigned char code) const;
    void SetDiploSwitch(int d, unsigned char code);
    void SetAllDiploSwitch(unsigned char code);

    // The SNP data record, read against the bound panel.
    void WriteBin(std::ostream& out) const;
    void ReadBin(std::istream& in);
    void WriteBin(const std::string& filename) const;
    void ReadBin(const std::string& filename);

    // Restriction to subsets. A selection holds one flag per item (non-zero keeps it); kept items
    // keep their order and are renumbered, and a diplotype stays only with both its haplotypes.
    // Populations are never removed. The Copy forms fill this data set from init, which is only
    // read (and may be this data set).
    void RestrictHaplos(const std::vector<int>& select);
    void RestrictPops(const std::vector<int>& select);
    void RestrictPop(int pop);
    void RestrictPops(unsigned long long mask);  // bit p selects population p
    void RestrictDiplos(const std::vector<int>& select);
    void CopyRestrictHaplos(const SNPData& init, const std::vector<int>& select);
    void CopyRestrictPops(const SNPData& init, const std::vector<int>& select);
    void CopyRestrictPop(const SNPData& init, int pop);
    void CopyRestrictPops(const SNPData& init, unsigned long long mask);
    void CopyRestrictDiplos(const SNPData& init, const std::vector<int>& select);
    // Keeps every haplotype and diplotype over the selected loci of init's panel, merging the
    // switch codes of the dropped pairs; the binding stays, so the caller binds this data set to
    // the panel restricted with the same selection.
    void CopyRestrictLoci(const SNPData& init, const std::vector<int>& select);
    void CopyRestrictChrom(const SNPData& init, int chrom);

    // Population mapping, merging and concatenation. The joins append all haplotypes and
    // diplotypes of a data set over a compatible panel (this data set itself included).
    void MapPops(const std::vector<int>& pop_map);  // entry p: the new index of population p
    void Concat(const SNPData& other);              // other's populations appended as new ones
    void MergePopIndex(const SNPData& other);       // populations matched by index
    void MergePopLabel(const SNPData& other);       // populations matched by label

    // Self-check of every structural invariant against the bound panel; the process ends at the
    // first one that fails.
    void Validate() const;
};

// Nearest code of a switch probability; an exact tie between two entries goes to the higher code.
inline unsigned char SNPData::switch_encode(double value) {
    CHECK_MSG(value >= 0.0, ToString(value));
    if (value == 0.0) return 0;
    if (value >= 0.5) return 255;
    Init();
    // Entry c is 0.5*exp(-0.1*(255-c)), so k = 255 - c is about -10*ln(2v); c and c+1 enclose v.
    double k = std::ceil(-10.0 * std::log(2.0 * value));
    int c = k >= 255.0 ? 0 : 255 - (int)k;
    if (std::fabs(switch_code[c + 1] - value) > std::fabs(switch_code[c] - value)) return (unsigned char)c;
    return (unsigned char)(c + 1);
}

// ---- the profile-data file -----------------------------------------------

void WriteBinSNPProfileData(std::ostream& out, const SNPData& data);
void WriteBinSNPProfileData(const std::string& filename, const SNPData& data);
void ReadBinSNPProfileData(std::istream& in, SNPProfile& profile, SNPData& data);
void ReadBinSNPProfileData(const std::string& filename, SNPProfile& profile, SNPData& data);

template <>
void Write<SNPProfile>(std::ostream& out, const SNPProfile& value);
template <>
void Read<SNPProfile>(std::istream& in, SNPProfile& value);
template <>
void Write<SNPData>(std::ostream& out, const SNPData& value);
template <>
void Read<SNPData>(std::istream& in, SNPData& value);

#endif
