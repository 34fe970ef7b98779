// Varnock end to end on 1,000 haplotypes x 20,000 loci with eight hypotheses and posteriors:
// the share of loading and tables in the run, the peak memory against the tables of the largest
// model plus the data set, and the outputs against the plain per-state form of the passes.
//   VarnockBench VARNOCK_PATH WORK_DIR [loci] [haplotypes]
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../tests/PlainPasses.h"
#include "OneMRCAModel2.h"
#include "RelationshipUtils.h"
#include "SNPData.h"
#include "Simulate.h"
#include "TwoMRCAModel.h"
#include "UnrelatedModel.h"

static double Now() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return tv.tv_sec + tv.tv_usec / 1e6;
}

static const int kChroms = 5;

static void WriteInputs(const std::string& dir, int L, int haplos) {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    SNPProfile p;
    p.loci.resize(L);
    const double step = 0.75 / (L / kChroms);  // 0.75 Morgans per chromosome
    for (int i = 0; i < L; ++i) {
        p.loci[i].name = "rs" + std::to_string(i);
        p.loci[i].chrom = i * kChroms / L;
        p.loci[i].genomic_pos = 100 * i;
        p.loci[i].genetic_pos = p.loci[i].gender_genetic_pos[0] = p.loci[i].gender_genetic_pos[1] = step * i;
    }
    p.chroms.resize(kChroms);
    for (int c = 0; c < kChroms; ++c) {
        p.chroms[c].name = std::to_string(c + 1);
        p.chroms[c].range = TSegment<int>(c * L / kChroms, (c + 1) * L / kChroms);
    }
    p.ComputeDerived();
    SNPData d(p);
    d.pops.resize(1);
    d.pops[0].label = "panel";
    std::vector<double> freq(L);
    for (double& f : freq) f = 0.05 + 0.9 * unit(rng);
    for (int k = 0; k < haplos / 2; ++k) {
        std::vector<signed char> h[2];
        for (auto& x : h) {
            x.resize(L);
            for (int i = 0; i < L; ++i) x[i] = (signed char)((unit(rng) < freq[i] ? 0 : 2) + i % 2);
        }
        d.AddDiplo(h[0], h[1], std::vector<unsigned char>(L - 1, 0), 0, "f" + std::to_string(k), 0, 0);
    }
    d.ComputeDerived();
    d.SetAllDiploSwitch(SNPData::switch_encode(0.01));
    WriteBinSNPProfileData(dir + "/panel.snpprofiledata.bin", d);

    // Two children of founders 0 and 1: crossovers at the map's rate on every chromosome.
    std::ofstream pair(dir + "/sibs.pair", std::ios::binary);
    for (const char* label : {"sibA", "sibB"}) {
        Simulate::Diplo child;
        for (int side = 0; side < 2; ++side) {
            int from = 2 * side + (int)(rng() % 2);
            int left = 0;
            for (int i = 1; i <= L; ++i) {
                bool boundary = i == L || p.loci[i].chrom != p.loci[i - 1].chrom;
                bool cross = !boundary && unit(rng) < step;
                if (boundary || cross) {
                    child.haplos[side].sources.push_back(SourceSegment(TSegment<int>(left, i), from));
                    left = i;
                    from = boundary ? 2 * side + (int)(rng() % 2) : (from ^ 1);
                }
            }
        }
        child.pop = 0;
        storeIndividual(child, 0.0, label, pair);
    }
    std::ofstream config(dir + "/rel.config");
    config << "u\n1 -1 0\n1 0 0\n2 0 0\n1 1 1\n2 1 1\n1 2 2\n2 2 2\n";
}

static std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

static std::string Fmt(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

// The numbers of a tab-separated text; -1 entries when a token is not a number.
static std::vector<double> Numbers(const std::string& text) {
    std::vector<double> v;
    std::istringstream s(text);
    for (std::string line; std::getline(s, line);) {
        if (!line.empty() && line[0] == '#') continue;
        std::istringstream l(line);
        for (std::string tok; std::getline(l, tok, '\t');) v.push_back(std::stod(tok));
    }
    return v;
}

static double After(const std::string& err, const std::string& key) {
    size_t at = err.find(key);
    if (at == std::string::npos) return NAN;
    at = err.find(" (", at);
    return std::stod(err.substr(at + 2));
}

int Main(std::vector<std::string> args) {
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: VarnockBench VARNOCK_PATH WORK_DIR [loci] [haplotypes]\n");
        return 2;
    }
    const std::string varnock = args[1], dir = args[2];
    const int L = args.size() > 3 ? std::stoi(args[3]) : 20000;
    const int H = args.size() > 4 ? std::stoi(args[4]) : 1000;
    WriteInputs(dir, L, H);
    const std::string bin = dir + "/panel.snpprofiledata.bin";

    // The real program, with its peak resident memory from the kernel.
    std::string errPath = dir + "/varnock.err";
    double t0 = Now();
    pid_t pid = fork();
    if (pid == 0) {
        FILE* e = std::freopen(errPath.c_str(), "w", stderr);
        (void)e;
        execl(varnock.c_str(), varnock.c_str(), (dir + "/rel.config").c_str(), bin.c_str(), bin.c_str(),
              (dir + "/sibs.pair").c_str(), (dir + "/run").c_str(), "bench", "1", "0.01", (char*)nullptr);
        _exit(127);
    }
    int status = 0;
    rusage ru;
    wait4(pid, &status, 0, &ru);
    double total = Now() - t0;
    std::string err = ReadFile(errPath);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::printf("Varnock failed:\n%s", err.c_str());
        return 1;
    }
    double load = After(err, "Read individuals from "), tables = After(err, "Created initial data structures");
    std::printf("Varnock, %d haplotypes x %d loci, 8 hypotheses with posteriors: %.3f s\n", H, L, total);
    std::printf("  loading and restore %.3f s + tables %.3f s = %.1f%% of the run (target at most 15%%)\n", load,
                tables, 100 * (load + tables) / total);

    // The tables of the largest model (256 states) and the data set (A and B included).
    const double MB = 1048576.0;
    double passTables = (2.0 * L * 256 + 6.0 * L) * sizeof(double);
    double dataSet = (H + 4.0) * L + (H / 2 + 2.0) * (L - 1);
    std::printf("  peak resident %.1f MB; fwd+bwd+posterior of 256 states %.1f MB + data set %.1f MB = %.1f MB; "
                "ratio %.3f (target at most 1.2)\n",
                ru.ru_maxrss * 1024.0 / MB, passTables / MB, dataSet / MB, (passTables + dataSet) / MB,
                ru.ru_maxrss * 1024.0 / (passTables + dataSet));

    // The same outputs from the plain per-state form.
    SNPProfile p;
    SNPData d;
    ReadBinSNPProfileData(bin, p, d);
    d.SetAllDiploSwitch(SNPData::switch_encode(0.01));
    std::ifstream pair(dir + "/sibs.pair", std::ios::binary);
    Simulate::Diplo a, b;
    int idxA = restoreIndividual(d, d, a, pair), idxB = restoreIndividual(d, d, b, pair);
    std::ifstream config(dir + "/rel.config");
    std::vector<int> n, ga, gb;
    int maxGen = readConfig(config, n, ga, gb);
    Table err4(4, std::vector<double>(4, 0.003)), lf, lr, lnr;
    for (int i = 0; i < 4; ++i) err4[i][i] = 0.991;
    computeLetterFreq(d, 0.01, lf, 4);
    std::vector<std::vector<int>> pascal;
    computePascalTri(pascal, maxGen);
    computeRecomb(d, lr, lnr, maxGen);
    d.SetAllDiploSwitch(SNPData::switch_encode(0.01));
    std::string values;
    double worst = 0;
    bool sameText = true;
    for (size_t k = 0; k < n.size(); ++k) {
        Table fwd, bwd, out;
        double lik;
        if (n[k] == 0) {
            lik = UnrelatedModel(d, idxA, idxB, lf, err4).logLikelihood();
        } else if (n[k] == 1) {
            OneMRCAModel2 m(d, idxA, idxB, lf, err4, pascal, lr, lnr, ga[k], gb[k]);
            lik = PlainForward(m, fwd);
            PlainBackward(m, bwd);
            PlainPosterior(m, fwd, bwd, lik, out);
        } else {
            TwoMRCAModel m(d, idxA, idxB, lf, err4, pascal, lr, lnr, ga[k], gb[k]);
            lik = PlainForward(m, fwd);
            PlainBackward(m, bwd);
            PlainPosterior(m, fwd, bwd, lik, out);
        }
        values += (k ? "\t" : "") + Fmt(lik);
        if (n[k] == 0) continue;
        std::string text;
        for (auto& row : out) {
            for (size_t c = 0; c < row.size(); ++c) text += (c ? "\t" : "") + Fmt(row[c]);
            text += "\n";
        }
        std::string got = ReadFile(dir + "/run_" + getRelStr(n[k], ga[k], gb[k]) + ".postibd");
        sameText = sameText && got == text;
        std::vector<double> x = Numbers(got), y = Numbers(text);
        if (x.size() != y.size()) worst = INFINITY;
        for (size_t i = 0; i < x.size() && i < y.size(); ++i)
            worst = std::max(worst, std::fabs(x[i] - y[i]) / std::max(1e-300, std::fabs(y[i])));
        // The printed values carry six digits; the unprinted value is compared in the pass benchmark.
    }
    std::string logProb = ReadFile(dir + "/run_bench.logProb");
    std::string lastLine = logProb.substr(logProb.rfind('\n', logProb.size() - 2) + 1);
    sameText = sameText && lastLine == values + "\n";
    std::vector<double> x = Numbers(lastLine), y = Numbers(values);
    for (size_t i = 0; i < x.size() && i < y.size(); ++i)
        worst = std::max(worst, std::fabs(x[i] - y[i]) / std::fabs(y[i]));
    std::printf("  against the plain form: printed text %s, largest relative difference of printed values %.1e\n",
                sameText ? "the same" : "DIFFERENT", worst);
    std::printf("  status lines:\n%s", err.c_str());
    return sameText ? 0 : 1;
}
