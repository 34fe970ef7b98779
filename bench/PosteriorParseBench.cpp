// Speed of reading posterior IBD files into indicator rows, and the peak memory of whole Tallowin
// runs over 22 chromosomes.
//   PosteriorParseBench parse DIR MB RUNS
//       writes MB megabytes of five-value and of six-value posterior text into DIR and prints the
//       best reading speed of RUNS runs of each, in MB/s, with its ratio to 100 MB/s; also the
//       speed of plain word-by-word stream extraction on the first part of the file.
//   PosteriorParseBench memory DIR TALLOWIN LOCI HAPLOS
//       writes two sets of 22 chromosomes (every chromosome LOCI loci x HAPLOS haplotypes; only
//       chromosome 1 that size and the others tiny), runs TALLOWIN on each and prints the ratio of
//       the two peak resident sizes: about 1 when each chromosome is released before the next.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "QuenmarkUtils.h"
#include "RelationshipUtils.h"
#include "SNPData.h"
#include "Simulate.h"

namespace {

unsigned int lcg = 2463534242u;
unsigned int Next() {
    lcg = lcg * 1103515245u + 12345u;
    return lcg >> 8;
}

// One posterior line as the likelihood program writes it: log-posteriors in the default format,
// tab-separated. Most loci are clearly IBD or not; some values sit at the floor.
std::string PosteriorLine(int values) {
    char buf[64];
    std::string line;
    for (int v = 0; v < values; ++v) {
        unsigned int r = Next();
        double x;
        if (r % 10 == 0)
            x = -708.3964185322641;
        else if (r % 3 == 0)
            x = -(double)(r % 1000000) / 1e7;
        else
            x = -(double)(r % 1000000) / 3e4;
        snprintf(buf, sizeof buf, "%g", x);
        line += buf;
        line += v + 1 < values ? '\t' : '\n';
    }
    return line;
}

long long WritePosterior(const std::string& name, long long bytes, int values, int& lines) {
    std::ofstream f(name, std::ios::binary | std::ios::trunc);
    long long written = 0;
    lines = 0;
    std::string chunk;
    while (written < bytes) {
        std::string line = PosteriorLine(values);
        chunk += line;
        written += (long long)line.size();
        ++lines;
        if (chunk.size() > (1 << 20)) {
            f << chunk;
            chunk.clear();
        }
    }
    f << chunk;
    return written;
}

double BestParse(const std::string& name, int lines, bool twoIBD, int runs) {
    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
        double t0 = WallClock();
        std::ifstream f(name, std::ios::binary);
        std::vector<std::vector<int>> rows((size_t)lines, std::vector<int>(ind_width, 0));
        int read = readPosteriorIndicators(f, twoIBD, std::log(0.9), std::log(0.1), std::log(0.5), rows);
        double t = WallClock() - t0;
        if (read != lines) {
            std::cerr << "read " << read << " of " << lines << " lines" << std::endl;
            exit(1);
        }
        if (t < best) best = t;
    }
    return best;
}

// The same text through plain word extraction into a string and a string stream per word.
double StreamParse(const std::string& name, long long words) {
    double t0 = WallClock();
    std::ifstream f(name, std::ios::binary);
    std::string word;
    double sum = 0.0;
    long long bytes = 0;
    for (long long k = 0; k < words && f >> word; ++k) {
        std::istringstream in(word);
        double v = 0.0;
        in >> v;
        sum += v;
        bytes += (long long)word.size() + 1;
    }
    double t = WallClock() - t0;
    if (sum == 1.0) std::cerr << "";
    return (double)bytes / t / 1e6;
}

int Parse(const std::string& dir, double mb, int runs) {
    mkdir(dir.c_str(), 0777);
    long long bytes = (long long)(mb * 1e6);
    for (int values : {5, 6}) {
        std::string name = dir + "/bench" + std::to_string(values) + ".postibd";
        int lines = 0;
        long long size = WritePosterior(name, bytes, values, lines);
        double t = BestParse(name, lines, values == 6, runs);
        double speed = (double)size / t / 1e6;
        printf("%d values per line: %lld bytes, %d lines, best %.4f s: %.0f MB/s (ratio to 100 MB/s: %.2f)\n",
               values, size, lines, t, speed, speed / 100.0);
        if (values == 5)
            printf("  plain word-by-word stream extraction on the first 2000000 words: %.0f MB/s\n",
                   StreamParse(name, 2000000));
        std::remove(name.c_str());
    }
    return 0;
}

// ---- peak memory of whole runs -------------------------------------------------

void WriteChromosome(const std::string& dir, int chr, int loci, int haplos) {
    std::string c = std::to_string(chr);
    SNPProfile profile;
    profile.loci.assign((size_t)loci, SNPProfile::Locus());
    for (int k = 0; k < loci; ++k) {
        profile.loci[k].name = "rs" + std::to_string(k);
        profile.loci[k].genomic_pos = 1000 + 100 * k;
        profile.loci[k].genetic_pos = 1e-5 * k;
        profile.loci[k].gender_genetic_pos[0] = profile.loci[k].gender_genetic_pos[1] = 1e-5 * k;
    }
    profile.chroms.assign(1, SNPProfile::Chrom());
    profile.chroms[0].name = c;
    profile.chroms[0].range = TSegment<int>(0, loci);
    profile.ComputeDerived();
    SNPData data(profile);
    data.pops.resize(1);
    data.pops[0].label = "pop";
    std::vector<unsigned char> switches((size_t)(loci - 1), 0);
    for (int d = 0; d < haplos / 2; ++d) {
        std::vector<signed char> h0((size_t)loci), h1((size_t)loci);
        for (int k = 0; k < loci; ++k) {
            h0[k] = (signed char)(Next() % 4);
            h1[k] = (signed char)(Next() % 4);
        }
        data.AddDiplo(h0, h1, switches, 0, "d" + std::to_string(d), 0, 0);
    }
    data.ComputeDerived();
    WriteBinSNPProfileData(dir + "/pchrom" + c + ".snpprofiledata.bin", data);

    std::vector<int> select((size_t)loci, 0);
    int selected = 0;
    for (int k = 0; k < loci; k += 2) select[k] = 1, ++selected;
    {
        std::ofstream f(dir + "/pPruned_chrom" + c + "_select", std::ios::binary);
        WriteBin(f, select);
    }
    {
        Simulate::Diplo a(data, 0), b(data, 1);
        std::ofstream f(dir + "/pairchrom" + c, std::ios::binary);
        storeIndividual(a, 0.0, "A", f);
        storeIndividual(b, 0.0, "B", f);
    }
    // Long stretches of one class, with an IBD stretch every 2000 lines.
    std::ofstream f(dir + "/postchr" + c + "_1_0_0.postibd");
    for (int z = 0; z < selected; ++z) {
        bool ibd = (z / 1000) % 2 == 1;
        f << (ibd ? "-0.001" : "-9") << "\t-5\t-5\t" << (ibd ? "-0.002" : "-9") << "\t-9\n";
    }
}

long PeakKb(const std::string& tallowin, const std::string& dir) {
    std::vector<std::string> args = {tallowin, dir + "/p", dir + "/p", dir + "/pair", dir + "/post", "",
                                      dir + "/rels.txt", dir + "/out_", "10", "0.9", "0.1", "0.5", "0"};
    pid_t pid = fork();
    if (pid == 0) {
        freopen("/dev/null", "w", stderr);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage ru;
    wait4(pid, &status, 0, &ru);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << "Tallowin failed in " << dir << std::endl;
        exit(1);
    }
    return ru.ru_maxrss;
}

int Memory(const std::string& dir, const std::string& tallowin, int loci, int haplos) {
    std::string all = dir + "/all", one = dir + "/one";
    for (const std::string& d : {dir, all, one}) mkdir(d.c_str(), 0777);
    for (const std::string& d : {all, one}) {
        std::ofstream f(d + "/rels.txt");
        f << "1 0 0\n";
    }
    for (int i = 1; i <= 22; ++i) {
        WriteChromosome(all, i, loci, haplos);
        WriteChromosome(one, i, i == 1 ? loci : 10, i == 1 ? haplos : 4);
    }
    double t0 = WallClock();
    long peakAll = PeakKb(tallowin, all);
    double t = WallClock() - t0;
    long peakOne = PeakKb(tallowin, one);
    printf("22 chromosomes of %d loci x %d haplotypes: peak %ld kB in %.2f s; only chromosome 1 that size: "
           "peak %ld kB\n",
           loci, haplos, peakAll, t, peakOne);
    printf("peak memory, 22 large chromosomes / 1 large chromosome: %.2f (about 1 when each chromosome is "
           "released before the next)\n",
           (double)peakAll / (double)peakOne);
    return 0;
}

}  // namespace

int Main(std::vector<std::string> args) {
    if (args.size() == 5 && args[1] == "parse") return Parse(args[2], atof(args[3].c_str()), atoi(args[4].c_str()));
    if (args.size() == 6 && args[1] == "memory")
        return Memory(args[2], args[3], atoi(args[4].c_str()), atoi(args[5].c_str()));
    std::cerr << "usage: PosteriorParseBench parse DIR MB RUNS | memory DIR TALLOWIN LOCI HAPLOS" << std::endl;
    return 2;
}
