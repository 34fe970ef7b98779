// Makes and reads profile-data files for the reading benchmark (bench/snpdata_read.sh).
//   SNPDataReadBench gen FILE HAPLOS LOCI [DIPLOS]   writes a panel of LOCI loci on 22 chromosomes and
//                                                   HAPLOS random haplotypes, the first 2*DIPLOS paired
//   SNPDataReadBench read FILE                      reads it and prints: seconds, peak resident bytes,
//                                                   bytes the data set holds in memory
//   SNPDataReadBench touch HAPLOS LOCI              fills the same per-haplotype storage once, with no
//                                                   file: the floor of the plain read
#include <sys/resource.h>

#include <cstdlib>
#include <iostream>

#include "SNPData.h"

static int Generate(const std::string& file, int num_haplos, int num_loci, int num_diplos) {
    SNPProfile panel;
    const int num_chroms = 22;
    panel.chroms.resize(num_chroms);
    panel.loci.resize(num_loci);
    for (int c = 0; c < num_chroms; c++) {
        panel.chroms[c].name = std::to_string(c + 1);
        panel.chroms[c].range = TSegment<int>((long long)num_loci * c / num_chroms,
                                              (long long)num_loci * (c + 1) / num_chroms);
    }
    for (int c = 0; c < num_chroms; c++) {
        for (int i = panel.chroms[c].range.left(); i < panel.chroms[c].range.right(); i++) {
            SNPProfile::Locus& locus = panel.loci[i];
            locus.name = "rs" + std::to_string(1000000 + i);
            locus.chrom = c;
            locus.genomic_pos = 1000 * (i + 1);
            locus.genetic_pos = locus.gender_genetic_pos[0] = locus.gender_genetic_pos[1] = 1e-5 * i;
        }
    }
    panel.ComputeDerived();
    SNPData data(panel);
    data.pops.resize(1);
    data.pops[0].label = "panel";
    std::vector<signed char> a(num_loci), b(num_loci);
    srand(1);
    int k = 0;
    for (int d = 0; d < num_diplos && k + 1 < num_haplos; d++, k += 2) {
        for (int i = 0; i < num_loci; i++) {
            a[i] = (signed char)(rand() % 4);
            b[i] = (signed char)(rand() % 4);
        }
        data.AddDiplo(a, b, 0.001, 0, "ind" + std::to_string(d), 0, 0);
    }
    for (; k < num_haplos; k++) {
        for (int i = 0; i < num_loci; i++) a[i] = (signed char)(rand() % 4);
        data.AddHaplo(a, 0, "hap" + std::to_string(k), 0);
    }
    data.ComputeDerived();
    WriteBinSNPProfileData(file, data);
    return 0;
}

// Bytes the panel and the data set hold in memory: records, codes, names and the derived arrays.
static long long Footprint(const SNPProfile& p, const SNPData& d) {
    long long bytes = (long long)p.loci.capacity() * sizeof(SNPProfile::Locus);
    for (const SNPProfile::Locus& l : p.loci) bytes += l.name.capacity() > 15 ? l.name.capacity() : 0;
    bytes += (long long)p.seq_len * (4 + 4 + 8 + 8 + 8);
    bytes += (long long)d.haplos.capacity() * sizeof(SNPData::Haplo);
    for (const SNPData::Haplo& h : d.haplos) bytes += h.data.capacity();
    bytes += (long long)d.diplos.capacity() * sizeof(SNPData::Diplo);
    for (const SNPData::Diplo& x : d.diplos) bytes += x.switches.capacity();
    bytes += (long long)d.num_haplos * (4 + 8) + (long long)d.num_diplos * (4 + 8);
    return bytes;
}

int Main(std::vector<std::string> args) {
    if (args.size() >= 5 && args[1] == "gen")
        return Generate(args[2], atoi(args[3].c_str()), atoi(args[4].c_str()),
                        args.size() >= 6 ? atoi(args[5].c_str()) : 0);
    if (args.size() == 3 && args[1] == "read") {
        double start = WallClock();
        SNPProfile panel;
        SNPData data;
        ReadBinSNPProfileData(args[2], panel, data);
        double seconds = WallClock() - start;
        rusage usage;
        getrusage(RUSAGE_SELF, &usage);
        std::cout << seconds << " " << (long long)usage.ru_maxrss * 1024 << " " << Footprint(panel, data) << std::endl;
        return 0;
    }
    if (args.size() == 4 && args[1] == "touch") {
        // The floor of any reader that holds the alleles: the same fresh per-haplotype storage,
        // obtained and written once, with no file at all.
        int haplos = atoi(args[2].c_str()), loci = atoi(args[3].c_str());
        std::vector<std::vector<signed char>> storage((size_t)haplos);
        for (auto& h : storage) h.assign((size_t)loci, 1);
        std::cout << (int)storage.back().back() << std::endl;
        return 0;
    }
    std::cerr << "usage: SNPDataReadBench gen FILE HAPLOS LOCI [DIPLOS] | read FILE | touch HAPLOS LOCI" << std::endl;
    return 2;
}
