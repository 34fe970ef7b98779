// Letter frequencies over a large panel against one plain pass that sums every allele byte in
// storage order. Prints both times and their ratio, and checks that every entry is bit-identical
// to the locus-by-locus sequential sums.
//   LetterFreqBench [haplotypes [loci [repetitions]]]   (default 2000 100000 5)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "RelationshipUtils.h"
#include "SNPData.h"
#include "System.h"

int Main(std::vector<std::string> args) {
    int num_haplos = args.size() > 1 ? std::atoi(args[1].c_str()) : 2000;
    int seq_len = args.size() > 2 ? std::atoi(args[2].c_str()) : 100000;
    int reps = args.size() > 3 ? std::atoi(args[3].c_str()) : 5;
    if (num_haplos < 2 || num_haplos % 2 != 0 || seq_len < 2 || reps < 1) {
        std::fprintf(stderr, "usage: LetterFreqBench [even haplotypes >= 2 [loci >= 2 [repetitions]]]\n");
        return 2;
    }

    SNPProfile profile;
    profile.loci.resize((size_t)seq_len);
    for (int i = 0; i < seq_len; ++i) profile.loci[(size_t)i].genetic_pos = i * 1e-4;
    SNPProfile::Chrom chrom;
    chrom.name = "1";
    chrom.range = TSegment<int>(0, seq_len);
    profile.chroms.push_back(chrom);
    profile.ComputeDerived();
    SNPData data(profile);
    data.pops.resize(1);

    // Codes 0 to 3 from a fixed linear congruential sequence: the same panel on every run.
    unsigned long long state = 12345;
    std::vector<signed char> h0((size_t)seq_len), h1((size_t)seq_len);
    std::vector<unsigned char> switches((size_t)seq_len - 1, 0);
    for (int d = 0; d < num_haplos / 2; ++d) {
        for (int i = 0; i < seq_len; ++i) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            h0[(size_t)i] = (signed char)((state >> 33) & 3);
            h1[(size_t)i] = (signed char)((state >> 43) & 3);
        }
        data.AddDiplo(h0, h1, switches, 0, "d" + std::to_string(d), 0, 0);
    }
    data.ComputeDerived();

    double best_plain = 1e30, best_freq = 1e30;
    long long checksum = 0;
    std::vector<std::vector<double>> letterFreq;
    for (int rep = 0; rep < reps; ++rep) {
        double t0 = WallClock();
        long long sum = 0;
        for (int h = 0; h < data.num_haplos; ++h) {
            const signed char* codes = data.haplos[(size_t)h].data.data();
            for (int i = 0; i < seq_len; ++i) sum += codes[i];
        }
        double t1 = WallClock();
        computeLetterFreq(data, 0.01, letterFreq, 4);
        double t2 = WallClock();
        checksum += sum;
        best_plain = std::min(best_plain, t1 - t0);
        best_freq = std::min(best_freq, t2 - t1);
    }

    // The reference order: per locus, per haplotype, 1/D added to the letter's entry.
    const double D = 4 * 0.01 + num_haplos;
    std::vector<double> row(4);
    long long mismatches = 0;
    double t_ref = WallClock();
    for (int i = 0; i < seq_len; ++i) {
        for (int c = 0; c < 4; ++c) row[(size_t)c] = 0.01 / D;
        for (int h = 0; h < num_haplos; ++h) row[(size_t)data.haplos[(size_t)h].data[(size_t)i]] += 1 / D;
        for (int c = 0; c < 4; ++c)
            if (std::memcmp(&row[(size_t)c], &letterFreq[(size_t)i][(size_t)c], sizeof(double)) != 0) ++mismatches;
    }
    t_ref = WallClock() - t_ref;

    std::printf("haplotypes %d, loci %d, best of %d (checksum %lld)\n", num_haplos, seq_len, reps, checksum);
    std::printf("plain byte sum:   %.4f s\n", best_plain);
    std::printf("computeLetterFreq: %.4f s\n", best_freq);
    std::printf("ratio: %.3f (target at most 2)\n", best_freq / best_plain);
    std::printf("locus-by-locus reference order, once: %.4f s\n", t_ref);
    std::printf("entries differing from the sequential sums: %lld\n", mismatches);
    return mismatches == 0 ? 0 : 1;
}
