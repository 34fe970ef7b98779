// DemoData: writes a reproducible demonstration set for the four programs, and cuts whole-genome
// pair files into the per-chromosome pair files that the chromosome-by-chromosome programs read.
// It is a helper of the demonstration and the tests, not one of the programs: everything it writes
// goes through the library's own writers, so the files are exactly what the programs expect.
//
//   DemoData panel DIR SEED FOUNDERS LOCI_PER_MORGAN
//       DIR/reference.snpprofiledata.bin             the whole-genome reference panel (22 autosomes)
//       DIR/Cleared_chrom<i>.snpprofiledata.bin      the panel of chromosome i, same founders
//       DIR/Pruned_Cleared_chrom<i>_select           the loci of chromosome i kept by LD pruning
//       DIR/Pruned_Cleared_chrom<i>.snpprofiledata.bin  chromosome i restricted to those loci
//   DemoData pairs DIR SEED NUMMRCAS GENA GENB COUNT OUTPREF
//       COUNT pairs of known relatives simulated from DIR/reference.snpprofiledata.bin (triple
//       0 0 0: two distinct founders), pair k written per chromosome as OUTPREF<k>chrom<i>_cleared
//   DemoData split DIR PAIRFILE OUTPREF
//       the whole-genome pair file PAIRFILE, made against DIR/reference.snpprofiledata.bin, cut
//       into OUTPREF chrom<i>_cleared, i = 1 to 22
//   DemoData best LOGPROB...
//       sums the log-likelihoods of the given log-probability files (one per chromosome, same
//       hypotheses) and prints one line: the label of the largest sum, that sum, and the margin to
//       the runner-up
//
// The same SEED and sizes give the same files byte for byte: the panel draws come from a generator
// whose sequence the C++ standard fixes, turned into numbers without the standard library's
// distributions (whose algorithms vary between implementations); the relatives come from the C
// library's generator seeded with SEED, as the simulator draws from it, so they repeat wherever the
// C library is the same.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "RelationshipUtils.h"
#include "SNPData.h"
#include "Simulate.h"
#include "System.h"
#include "Utility.h"

namespace {

const int numChroms = 22;

// Sex-averaged genetic lengths (centiMorgans) and physical lengths (megabases) of the human
// autosomes, rounded: they give the demo panel a realistic spread of chromosome sizes.
const double chromCM[numChroms] = {286, 269, 223, 214, 204, 192, 187, 168, 167, 181, 158,
                                   175, 126, 119, 141, 134, 128, 117, 108, 108, 62,  74};
const double chromMb[numChroms] = {249, 242, 198, 190, 181, 171, 159, 145, 138, 134, 135,
                                   133, 114, 107, 102, 90,  83,  80,  59,  64,  47,  51};

const char* const usage =
    "Usage: DemoData panel DIR SEED FOUNDERS LOCI_PER_MORGAN\n"
    "       DemoData pairs DIR SEED NUMMRCAS GENA GENB COUNT OUTPREF   (reads DIR/reference.snpprofiledata.bin)\n"
    "       DemoData split DIR PAIRFILE OUTPREF   (reads DIR/reference.snpprofiledata.bin)\n"
    "       DemoData best LOGPROB...";

class Random {
public:
    explicit Random(unsigned long long seed) : gen(seed) {}
    // Uniform on [0, 1) from the top 53 bits.
    double Uniform() { return (double)(gen() >> 11) * (1.0 / 9007199254740992.0); }
    // Uniform integer in [0, n).
    int Below(int n) { return (int)(Uniform() * n); }
    double Normal() {
        double u1 = Uniform(), u2 = Uniform();
        return std::sqrt(-2.0 * std::log(1.0 - u1)) * std::cos(6.283185307179586 * u2);
    }

private:
    std::mt19937_64 gen;
};

int IntArg(const std::string& word, const std::string& name) {
    int value = 0;
    CHECK_MSG(ReadArgument(word, value, true), ArgumentMessage(usage, name, "an integer", word));
    return value;
}

std::string ChromName(int i) { return ToString(i + 1); }

// One chromosome of the demo panel: loci, three maps, and the founders' alleles.
class DemoChrom {
public:
    std::vector<int> genomic;
    std::vector<double> genetic, female, male;       // Morgans, from 0 at the chromosome's start
    std::vector<std::vector<signed char>> alleles;  // [founder haplotype][locus]
    std::vector<int> selected;
};

// Positions and maps. The local recombination rate varies from megabase to megabase (a log-normal
// factor), and the female map runs longer than the male map by a share that drifts along the
// chromosome, so the two sex-specific maps differ a little, as they do in people.
void MakeMaps(Random& rnd, int c, int n, DemoChrom& chrom) {
    const int bp = (int)(chromMb[c] * 1e6);
    chrom.genomic.resize((size_t)n);
    for (int k = 0; k < n; ++k) chrom.genomic[(size_t)k] = 1 + rnd.Below(bp);
    std::sort(chrom.genomic.begin(), chrom.genomic.end());
    for (int k = 1; k < n; ++k)  // strictly increasing
        if (chrom.genomic[(size_t)k] <= chrom.genomic[(size_t)k - 1])
            chrom.genomic[(size_t)k] = chrom.genomic[(size_t)k - 1] + 1;

    std::vector<double> binRate((size_t)(chromMb[c] + 2));
    for (double& r : binRate) r = std::exp(0.7 * rnd.Normal());
    const double phase = 6.283185307179586 * rnd.Uniform();

    std::vector<double> step((size_t)n, 0.0), femaleShare((size_t)n, 0.0);
    double total = 0.0;
    for (int k = 1; k < n; ++k) {
        double gap = (double)(chrom.genomic[(size_t)k] - chrom.genomic[(size_t)k - 1]);
        step[(size_t)k] = gap * binRate[(size_t)(chrom.genomic[(size_t)k] / 1000000)];
        total += step[(size_t)k];
        femaleShare[(size_t)k] =
            0.15 + 0.1 * std::sin(phase + 6.283185307179586 * chrom.genomic[(size_t)k] / (double)bp);
    }
    const double scale = total > 0 ? chromCM[c] / 100.0 / total : 0.0;
    chrom.genetic.assign((size_t)n, 0.0);
    chrom.female.assign((size_t)n, 0.0);
    chrom.male.assign((size_t)n, 0.0);
    for (int k = 1; k < n; ++k) {
        double d = step[(size_t)k] * scale;
        chrom.genetic[(size_t)k] = chrom.genetic[(size_t)k - 1] + d;
        chrom.female[(size_t)k] = chrom.female[(size_t)k - 1] + d * (1.0 + femaleShare[(size_t)k]);
        chrom.male[(size_t)k] = chrom.male[(size_t)k - 1] + d * (1.0 - femaleShare[(size_t)k]);
    }
}

// Founder haplotypes with linkage disequilibrium: each is a mosaic copied from a few ancestral
// haplotypes, switching ancestor along the map (tracts of about a tenth of a centiMorgan, some
// hundred kilobases) with a little mutation, so neighbouring loci are correlated and distant ones
// are not.
void MakeAlleles(Random& rnd, int numHaplos, DemoChrom& chrom) {
    const int n = (int)chrom.genomic.size();
    const int numAncestors = 20;
    const double switchRate = 1000.0;  // per Morgan
    const double mutation = 0.02;
    std::vector<signed char> letterA((size_t)n), letterB((size_t)n);
    std::vector<std::vector<signed char>> ancestors((size_t)numAncestors, std::vector<signed char>((size_t)n));
    for (int k = 0; k < n; ++k) {
        letterA[(size_t)k] = (signed char)rnd.Below(4);
        letterB[(size_t)k] = (signed char)((letterA[(size_t)k] + 1 + rnd.Below(3)) % 4);
        double p = 0.05 + 0.45 * rnd.Uniform();
        for (auto& a : ancestors) a[(size_t)k] = rnd.Uniform() < p ? letterB[(size_t)k] : letterA[(size_t)k];
    }
    chrom.alleles.assign((size_t)numHaplos, std::vector<signed char>((size_t)n));
    for (auto& h : chrom.alleles) {
        int from = rnd.Below(numAncestors);
        for (int k = 0; k < n; ++k) {
            if (k > 0 && rnd.Uniform() < 1.0 - std::exp(-switchRate * (chrom.genetic[(size_t)k] -
                                                                       chrom.genetic[(size_t)k - 1])))
                from = rnd.Below(numAncestors);
            signed char a = ancestors[(size_t)from][(size_t)k];
            if (rnd.Uniform() < mutation) a = a == letterA[(size_t)k] ? letterB[(size_t)k] : letterA[(size_t)k];
            h[(size_t)k] = a;
        }
    }
}

// LD pruning: walking along the chromosome, a locus is kept when its minor allele is common enough
// and its r² with every kept locus less than half a centiMorgan before it is small, so that the
// kept loci are close to independent, as the models assume.
void Prune(DemoChrom& chrom) {
    const int n = (int)chrom.genomic.size();
    const double numHaplos = (double)chrom.alleles.size();
    const double window = 0.005;  // Morgans
    chrom.selected.assign((size_t)n, 0);
    std::vector<int> kept;
    for (int k = 0; k < n; ++k) {
        const signed char ref = chrom.alleles[0][(size_t)k];
        double p = 0;
        for (auto& h : chrom.alleles) p += h[(size_t)k] != ref;
        p /= numHaplos;
        if (std::min(p, 1.0 - p) < 0.05) continue;
        bool linked = false;
        for (size_t j = kept.size(); j-- > 0 && !linked;) {
            const int l = kept[j];
            if (chrom.genetic[(size_t)k] - chrom.genetic[(size_t)l] >= window) break;
            const signed char ref2 = chrom.alleles[0][(size_t)l];
            double q = 0, pq = 0;
            for (auto& h : chrom.alleles) {
                bool x = h[(size_t)k] != ref, y = h[(size_t)l] != ref2;
                q += y;
                pq += x && y;
            }
            q /= numHaplos;
            pq /= numHaplos;
            double D = pq - p * q;
            linked = D * D / (p * (1 - p) * q * (1 - q)) >= 0.1;
        }
        if (linked) continue;
        chrom.selected[(size_t)k] = 1;
        kept.push_back(k);
    }
}

// The whole-genome panel, genetic positions cumulative over it, and a data set of all founders.
// Every per-chromosome file is cut from it with the library's restriction, so haplotype k is the
// same founder haplotype in every file and a pair made against one restores against the others.
void BuildPanel(const std::vector<DemoChrom>& chroms, SNPProfile& profile, SNPData& data) {
    profile.Clear();
    double offset[3] = {0, 0, 0};
    for (size_t c = 0; c < chroms.size(); ++c) {
        const DemoChrom& ch = chroms[c];
        SNPProfile::Chrom chrom;
        chrom.name = ChromName((int)c);
        int left = (int)profile.loci.size();
        for (size_t k = 0; k < ch.genomic.size(); ++k) {
            SNPProfile::Locus locus;
            locus.name = "rs" + ToString(c + 1) + "_" + ToString(ch.genomic[k]);
            locus.chrom = (int)c;
            locus.genomic_pos = ch.genomic[k];
            locus.genetic_pos = offset[0] + ch.genetic[k];
            locus.gender_genetic_pos[0] = offset[1] + ch.female[k];
            locus.gender_genetic_pos[1] = offset[2] + ch.male[k];
            profile.loci.push_back(locus);
        }
        chrom.range = TSegment<int>(left, (int)profile.loci.size());
        profile.chroms.push_back(chrom);
        offset[0] += ch.genetic.back();
        offset[1] += ch.female.back();
        offset[2] += ch.male.back();
    }
    profile.ComputeDerived();

    data.SetProfile(profile);
    data.Clear();
    SNPData::Pop pop;
    pop.label = "demo";
    data.pops.push_back(pop);
    const size_t numHaplos = chroms[0].alleles.size();
    for (size_t f = 0; f + 1 < numHaplos; f += 2) {
        std::vector<signed char> h[2];
        for (const DemoChrom& ch : chroms) {
            h[0].insert(h[0].end(), ch.alleles[f].begin(), ch.alleles[f].end());
            h[1].insert(h[1].end(), ch.alleles[f + 1].begin(), ch.alleles[f + 1].end());
        }
        // Every second founder is male: the sex-specific maps then both serve the panel's own
        // phase-switch codes.
        int male = (int)(f / 2) % 2;
        data.AddDiplo(h[0], h[1], 0.0, 0, "founder" + ToString(f / 2), 0, male);
    }
    data.ComputeDerived();
}

void WriteSelection(const std::string& name, const std::vector<int>& flags) {
    std::ofstream f;
    OpenOutput(f, name, std::ios::out | std::ios::binary | std::ios::trunc);
    WriteBin(f, flags);
    CloseOutput(f, name);
}

int MakePanel(const std::vector<std::string>& args) {
    CHECK_MSG(args.size() == 6, usage);
    const std::string dir = args[2] + "/";
    const int seed = IntArg(args[3], "SEED");
    const int founders = IntArg(args[4], "FOUNDERS");
    const int lociPerMorgan = IntArg(args[5], "LOCI_PER_MORGAN");
    CHECK_MSG(founders >= 2, "FOUNDERS must be at least 2, not " + ToString(founders));
    CHECK_MSG(lociPerMorgan >= 1, "LOCI_PER_MORGAN must be at least 1, not " + ToString(lociPerMorgan));

    Random rnd((unsigned long long)seed);
    std::vector<DemoChrom> chroms((size_t)numChroms);
    for (int c = 0; c < numChroms; ++c) {
        int n = std::max(10, (int)std::lround(lociPerMorgan * chromCM[c] / 100.0));
        MakeMaps(rnd, c, n, chroms[(size_t)c]);
        MakeAlleles(rnd, 2 * founders, chroms[(size_t)c]);
        Prune(chroms[(size_t)c]);
    }

    SNPProfile profile;
    SNPData data;
    BuildPanel(chroms, profile, data);
    WriteBinSNPProfileData(dir + "reference.snpprofiledata.bin", data);
    std::cerr << "reference panel: " << data.num_diplos << " founders, " << profile.seq_len << " loci on "
              << profile.num_chroms << " chromosomes, " << profile.locus_genetic_pos[(size_t)profile.seq_len - 1]
              << " Morgans" << std::endl;
    int totalSelected = 0;
    for (int c = 0; c < numChroms; ++c) {
        const std::string i = ToString(c + 1);
        SNPProfile chromProfile;
        SNPData chromData;
        chromProfile.CopyRestrictChrom(profile, c);
        chromData.CopyRestrictChrom(data, c);
        chromData.SetProfile(chromProfile);
        WriteBinSNPProfileData(dir + "Cleared_chrom" + i + ".snpprofiledata.bin", chromData);
        const std::vector<int>& selected = chroms[(size_t)c].selected;
        WriteSelection(dir + "Pruned_Cleared_chrom" + i + "_select", selected);
        SNPProfile prunedProfile;
        SNPData prunedData;
        prunedProfile.CopyRestrictLoci(chromProfile, selected);
        prunedData.CopyRestrictLoci(chromData, selected);
        prunedData.SetProfile(prunedProfile);
        WriteBinSNPProfileData(dir + "Pruned_Cleared_chrom" + i + ".snpprofiledata.bin", prunedData);
        totalSelected += prunedProfile.seq_len;
    }
    std::cerr << "selected " << totalSelected << " loci by LD pruning" << std::endl;
    return 0;
}

// The whole-genome reference panel that pairs are made against and cut by. A missing panel is
// named the way the programs name an input they cannot open, before the reader gets to it.
void ReadPanel(const std::string& dir, SNPProfile& profile, SNPData& data) {
    const std::string name = dir + "reference.snpprofiledata.bin";
    std::ifstream f;
    OpenInput(f, name, std::ios::in | std::ios::binary);
    f.close();
    ReadBinSNPProfileData(name, profile, data);
}

// The loci of chromosome c of the panel, as a selection.
std::vector<int> ChromSelection(const SNPProfile& profile, int c) {
    std::vector<int> select((size_t)profile.seq_len, 0);
    for (int k = profile.chroms[(size_t)c].range.left(); k < profile.chroms[(size_t)c].range.right(); ++k)
        select[(size_t)k] = 1;
    return select;
}

void WriteChromPairs(const SNPProfile& profile, const Simulate::Diplo& a, double probA, const std::string& labelA,
                     const Simulate::Diplo& b, double probB, const std::string& labelB, const std::string& outPref) {
    CHECK_MSG(profile.num_chroms == numChroms,
              "the reference panel holds " + ToString(profile.num_chroms) + " chromosomes, not " + ToString(numChroms));
    for (int c = 0; c < numChroms; ++c) {
        const std::vector<int> select = ChromSelection(profile, c);
        Simulate::Diplo ca = a, cb = b;
        std::vector<int> kept;
        ca.RestrictDiplo(select, kept);
        cb.RestrictDiplo(select, kept);
        const std::string name = outPref + "chrom" + ToString(c + 1) + "_cleared";
        std::ofstream f;
        OpenOutput(f, name, std::ios::out | std::ios::binary | std::ios::trunc);
        storeIndividual(ca, probA, labelA, f);
        storeIndividual(cb, probB, labelB, f);
        CloseOutput(f, name);
    }
}

int MakePairs(const std::vector<std::string>& args) {
    CHECK_MSG(args.size() == 9, usage);
    const std::string dir = args[2] + "/";
    const int seed = IntArg(args[3], "SEED");
    const int numMRCAs = IntArg(args[4], "NUMMRCAS");
    const int genA = IntArg(args[5], "GENA");
    const int genB = IntArg(args[6], "GENB");
    const int count = IntArg(args[7], "COUNT");
    const std::string outPref = args[8];

    SNPProfile profile;
    SNPData data;
    ReadPanel(dir, profile, data);
    srand((unsigned int)seed);
    for (int k = 0; k < count; ++k) {
        Simulate::Diplo a, b;
        a.SetGender();
        b.SetGender();
        if (numMRCAs == 0) {
            CHECK_MSG(data.num_diplos >= 2, "two founders are needed for an unrelated pair");
            int x = rand() % data.num_diplos, y;
            do y = rand() % data.num_diplos; while (y == x);
            a.Set(data, x);
            b.Set(data, y);
        } else {
            createRelatives(profile, data, a, b, numMRCAs, genA, genB, data.num_diplos, false, false);
        }
        WriteChromPairs(profile, a, 0.0, "indivA", b, 0.0, "indivB", outPref + ToString(k));
    }
    return 0;
}

int SplitPair(const std::vector<std::string>& args) {
    CHECK_MSG(args.size() == 5, usage);
    const std::string dir = args[2] + "/";
    SNPProfile profile;
    SNPData data;
    ReadPanel(dir, profile, data);
    std::ifstream in;
    OpenInput(in, args[3], std::ios::in | std::ios::binary);
    Simulate::Diplo a, b;
    double probA = 0, probB = 0;
    int popA = 0, popB = 0;
    std::string labelA, labelB;
    restoreIndividual(a, in, probA, popA, labelA);
    restoreIndividual(b, in, probB, popB, labelB);
    a.pop = popA;
    b.pop = popB;
    // The whole-genome mosaics must fit the panel before they are cut.
    a.haplos[0].CheckSources(data);
    a.haplos[1].CheckSources(data);
    b.haplos[0].CheckSources(data);
    b.haplos[1].CheckSources(data);
    WriteChromPairs(profile, a, probA, labelA, b, probB, labelB, args[4]);
    return 0;
}

int Best(const std::vector<std::string>& args) {
    CHECK_MSG(args.size() >= 3, usage);
    std::vector<std::string> labels;
    std::vector<double> sums;
    for (size_t f = 2; f < args.size(); ++f) {
        std::ifstream in;
        OpenInput(in, args[f]);
        std::string line, header, values;
        for (int n = 0; std::getline(in, line); ++n) {
            if (n == 2) header = line;
            if (n == 3) values = line;
        }
        CHECK_MSG(header.size() > 1 && header[0] == '#', "no hypotheses in \"" + args[f] + "\"");
        std::vector<std::string> names, numbers;
        SplitTabFields(header.substr(1), names);
        SplitTabFields(values, numbers);
        CHECK_MSG(numbers.size() == names.size(), "\"" + args[f] + "\" holds " + ToString(numbers.size()) +
                                                      " values for " + ToString(names.size()) + " hypotheses");
        if (labels.empty()) {
            labels = names;
            sums.assign(names.size(), 0.0);
        }
        CHECK_MSG(names == labels, "\"" + args[f] + "\" lists other hypotheses than \"" + args[2] + "\"");
        for (size_t k = 0; k < numbers.size(); ++k) sums[k] += std::atof(numbers[k].c_str());
    }
    size_t best = 0;
    for (size_t k = 1; k < sums.size(); ++k)
        if (sums[k] > sums[best]) best = k;
    double second = -HUGE_VAL;
    for (size_t k = 0; k < sums.size(); ++k)
        if (k != best && sums[k] > second) second = sums[k];
    std::cout.setf(std::ios::fixed);
    std::cout.precision(1);
    std::cout << labels[best] << "\t" << sums[best] << "\t";
    if (sums.size() > 1) std::cout << sums[best] - second;
    else std::cout << "-";
    std::cout << std::endl;
    return 0;
}

}  // namespace

int Main(std::vector<std::string> args) {
    CHECK_MSG(args.size() >= 2, usage);
    const std::string mode = args[1];
    if (mode == "panel") return MakePanel(args);
    if (mode == "pairs") return MakePairs(args);
    if (mode == "split") return SplitPair(args);
    if (mode == "best") return Best(args);
    CHECK_MSG(false, usage);
    return 1;
}
