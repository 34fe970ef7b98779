// Varnock end to end against a bench-only copy of it that runs the log-space engine throughout,
// on a generated panel of 300 founders x 60,000 SNPs over 22 chromosomes with ten hypotheses, with
// posteriors off and on: the time of each and their ratio (best of the repeats, with the spread),
// the share of loading and tables, the peak memory against the tables a run must hold, the cost
// of writing the posterior files, the outputs of the two against each other, and the loading steps
// timed one by one.
// Last, the outputs with posteriors of Varnock on the baseline build of the linear kernels against
// those of the build the CPU picks.
//   VarnockBench VARNOCK LOG_SPACE_VARNOCK BASELINE_VARNOCK WORK_DIR [loci] [founders] [repeats]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "RelationshipHMM.h"
#include "RelationshipUtils.h"
#include "SNPData.h"
#include "Simulate.h"
#include "System.h"
#include "Utility.h"

static const int kChroms = 22;

static void WriteInputs(const std::string& dir, int L, int founders) {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    SNPProfile p;
    p.loci.resize(L);
    const double step = 1.5 / (L / kChroms);  // 1.5 Morgans per chromosome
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
    for (int k = 0; k < founders; ++k) {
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
    config << "u\n1 -1 0\n2 0 0\n1 0 0\n1 -1 1\n2 0 1\n2 1 1\n1 1 1\n2 2 2\n1 2 2\n";
}

static std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The numbers of a tab-separated text, comment lines skipped.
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

// The seconds in parentheses after the first occurrence of key in a status text.
static double After(const std::string& err, const std::string& key) {
    size_t at = err.find(key);
    if (at == std::string::npos) return NAN;
    at = err.find(" (", at);
    return std::stod(err.substr(at + 2));
}

class RunResult {
public:
    double seconds = 0, load = 0, tables = 0, hypotheses = 0, peakBytes = 0;
    std::string err;
};

// The sum of the times of the "Computed probability" lines.
static double HypothesisSeconds(const std::string& err) {
    double total = 0;
    const std::string key = "Computed probability for ";
    for (size_t at = err.find(key); at != std::string::npos; at = err.find(key, at + 1))
        total += std::stod(err.substr(err.find(" (", at) + 2));
    return total;
}

// One run of a Varnock executable, with its wall time and peak resident memory from the kernel.
static bool RunVarnock(const std::string& exe, const std::string& dir, const std::string& out, int post,
                       RunResult& r) {
    const std::string bin = dir + "/panel.snpprofiledata.bin", errPath = out + ".err";
    double t0 = WallClock();
    pid_t pid = fork();
    if (pid == 0) {
        FILE* e = std::freopen(errPath.c_str(), "w", stderr);
        (void)e;
        execl(exe.c_str(), exe.c_str(), (dir + "/rel.config").c_str(), bin.c_str(), bin.c_str(),
              (dir + "/sibs.pair").c_str(), out.c_str(), "bench", post ? "1" : "0", "0.01", (char*)nullptr);
        _exit(127);
    }
    int status = 0;
    rusage ru;
    wait4(pid, &status, 0, &ru);
    r.seconds = WallClock() - t0;
    r.err = ReadFile(errPath);
    r.load = After(r.err, "Read individuals from ");
    r.tables = After(r.err, "Created initial data structures");
    r.hypotheses = HypothesisSeconds(r.err);
    r.peakBytes = ru.ru_maxrss * 1024.0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::printf("%s failed:\n%s", exe.c_str(), r.err.c_str());
        return false;
    }
    return true;
}

static const char* kHypotheses[] = {"1_n1_0", "2_0_0", "1_0_0", "1_n1_1", "2_0_1", "2_1_1", "1_1_1", "2_2_2", "1_2_2"};

// Largest difference between the numbers of two outputs: relative for the log-likelihoods,
// absolute for the posterior files.
static void CompareOutputs(const std::string& a, const std::string& b, int post, double& likRel, double& postAbs,
                           long long& beyond, bool& sameText) {
    std::string la = ReadFile(a + "_bench.logProb"), lb = ReadFile(b + "_bench.logProb");
    sameText = la == lb;
    std::vector<double> x = Numbers(la), y = Numbers(lb);
    likRel = x.size() == y.size() ? 0 : INFINITY;
    for (size_t i = 0; i < x.size() && i < y.size(); ++i)
        likRel = std::max(likRel, std::fabs(x[i] - y[i]) / std::fabs(y[i]));
    postAbs = 0;
    beyond = 0;
    if (!post) return;
    for (const char* h : kHypotheses) {
        std::string pa = ReadFile(a + "_" + h + ".postibd"), pb = ReadFile(b + "_" + h + ".postibd");
        sameText = sameText && pa == pb;
        std::vector<double> u = Numbers(pa), v = Numbers(pb);
        if (u.size() != v.size() || u.empty()) postAbs = INFINITY;
        // Six significant digits are printed: two values within 1e-7 of each other may print one
        // unit of the last digit apart, no more.
        for (size_t i = 0; i < u.size() && i < v.size(); ++i) {
            double d = std::fabs(u[i] - v[i]);
            postAbs = std::max(postAbs, d);
            double unit = std::pow(10.0, std::floor(std::log10(std::max(std::fabs(v[i]), 1e-300))) - 5);
            if (d > 1e-7 + unit) ++beyond;
        }
    }
}

// One posterior table of L rows of five values, written through the stream value by value (as
// Varnock did) or formatted into a buffer and written in blocks (as it does now).
static double PosteriorWriteSeconds(const std::string& path, int L, bool buffered) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(-30.0, 0.0);
    std::vector<std::vector<double>> table((size_t)L, std::vector<double>(5));
    for (auto& row : table)
        for (double& v : row) v = unit(rng);
    double t0 = WallClock();
    std::ofstream f(path);
    if (!buffered) {
        for (const std::vector<double>& row : table) {
            for (size_t j = 0; j < row.size(); ++j) {
                if (j > 0) f << '\t';
                f << row[j];
            }
            f << '\n';
        }
    } else {
        std::vector<char> buf((size_t)1 << 20);
        char* const limit = buf.data() + buf.size();
        char* end = buf.data();
        for (const std::vector<double>& row : table) {
            for (size_t j = 0; j < row.size(); ++j) {
                if (limit - end < general_double_chars + 2) {
                    f.write(buf.data(), end - buf.data());
                    end = buf.data();
                }
                if (j > 0) *end++ = '\t';
                end = FormatGeneral(end, row[j]);
            }
            *end++ = '\n';
        }
        f.write(buf.data(), end - buf.data());
    }
    f.close();
    return WallClock() - t0;
}

// Varnock's loading steps one by one in this process, on the bench panel: where the time of the
// status line "Read individuals" and of the untimed steps goes.
class LoadSteps {
public:
    double read = 0, firstSwitch = 0, restore = 0, freq = 0, recomb = 0, secondSwitch = 0, release = 0, start = 0;
};

static void TimeLoadSteps(const std::string& dir, const std::string& varnock, LoadSteps& s) {
    const std::string bin = dir + "/panel.snpprofiledata.bin";
    double t = WallClock();
    {
        SNPProfile profile;
        SNPData data;
        ReadBinSNPProfileData(bin, profile, data);
        s.read = WallClock() - t;
        const unsigned char code = SNPData::switch_encode(0.01);
        t = WallClock();
        data.SetAllDiploSwitch(code);
        s.firstSwitch = WallClock() - t;
        t = WallClock();
        std::ifstream pairFile(dir + "/sibs.pair", std::ios::binary);
        Simulate::Diplo a, b;
        int idxA = restoreIndividual(data, data, a, pairFile);
        int idxB = restoreIndividual(data, data, b, pairFile);
        (void)idxA;
        (void)idxB;
        s.restore = WallClock() - t;
        t = WallClock();
        std::vector<std::vector<double>> letterFreq;
        computeLetterFreq(data, 0.01, letterFreq, 4);
        s.freq = WallClock() - t;
        t = WallClock();
        std::ifstream config(dir + "/rel.config");
        std::vector<int> numMRCAs, genA, genB;
        int maxGen = readConfig(config, numMRCAs, genA, genB);
        std::vector<std::vector<double>> logRecomb, logNoRecomb;
        computeRecomb(data, logRecomb, logNoRecomb, maxGen);
        s.recomb = WallClock() - t;
        t = WallClock();
        data.SetAllDiploSwitch(code);
        s.secondSwitch = WallClock() - t;
        t = WallClock();
    }
    s.release = WallClock() - t;
    // Process start and exit: the program stopped at once by its usage check.
    double best = 1e9;
    for (int k = 0; k < 5; ++k) {
        t = WallClock();
        pid_t pid = fork();
        if (pid == 0) {
            FILE* e = std::freopen("/dev/null", "w", stderr);
            (void)e;
            execl(varnock.c_str(), varnock.c_str(), (char*)nullptr);
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        best = std::min(best, WallClock() - t);
    }
    s.start = best;
}

int Main(std::vector<std::string> args) {
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: VarnockBench VARNOCK LOG_SPACE_VARNOCK BASELINE_VARNOCK WORK_DIR [loci] "
                             "[founders] [repeats]\n");
        return 2;
    }
    const std::string varnock = args[1], reference = args[2], baseline = args[3], dir = args[4];
    const int L = args.size() > 5 ? std::stoi(args[5]) : 60000;
    const int F = args.size() > 6 ? std::stoi(args[6]) : 300;
    const int repeats = args.size() > 7 ? std::stoi(args[7]) : 3;
    WriteInputs(dir, L, F);
    std::printf("Varnock, %d founders x %d SNPs over %d chromosomes, ten hypotheses; best of %d runs each, the two "
                "programs alternating\n",
                F, L, kChroms, repeats);
    const double MB = 1048576.0;
    bool ok = true;
    RunResult linPost;
    double linPost0Seconds = 0;
    for (int post = 0; post <= 1; ++post) {
        std::vector<RunResult> lin((size_t)repeats), ref((size_t)repeats);
        for (int k = 0; k < repeats && ok; ++k) {
            ok = RunVarnock(reference, dir, dir + "/ref", post, ref[(size_t)k]) &&
                 RunVarnock(varnock, dir, dir + "/lin", post, lin[(size_t)k]);
        }
        if (!ok) return 1;
        auto best = [](const std::vector<RunResult>& v) {
            size_t b = 0;
            for (size_t i = 1; i < v.size(); ++i)
                if (v[i].seconds < v[b].seconds) b = i;
            return v[b];
        };
        auto worst = [](const std::vector<RunResult>& v) {
            double w = 0;
            for (const RunResult& r : v) w = std::max(w, r.seconds);
            return w;
        };
        RunResult bl = best(lin), br = best(ref);
        if (post) linPost = bl;
        if (!post) linPost0Seconds = bl.seconds;
        std::printf("post %d: log-space %.3f s (slowest %.3f), linear %.3f s (slowest %.3f): ratio %.2fx (target at "
                    "least %dx; from the slowest runs %.2fx)\n",
                    post, br.seconds, worst(ref), bl.seconds, worst(lin), br.seconds / bl.seconds, post ? 5 : 6,
                    worst(ref) / worst(lin));
        std::printf("  linear run: loading and restore %.3f s + tables %.3f s = %.1f%% of the run; hypotheses %.3f s "
                    "(%.1f%%); the rest, outside the timed steps, %.3f s (%.1f%%)\n",
                    bl.load, bl.tables, 100 * (bl.load + bl.tables) / bl.seconds, bl.hypotheses,
                    100 * bl.hypotheses / bl.seconds, bl.seconds - bl.load - bl.tables - bl.hypotheses,
                    100 * (bl.seconds - bl.load - bl.tables - bl.hypotheses) / bl.seconds);
        std::printf("  log-space run: hypotheses %.3f s; linear hypotheses %.2fx faster\n", br.hypotheses,
                    br.hypotheses / bl.hypotheses);
        // The tables a run holds: the forward table of the largest model (256 states), with posteriors
        // also its backward table and the posterior table, and the data set (A and B included).
        double passTables = ((post ? 2.0 : 1.0) * L * 256 + (post ? 5.0 * L : 0)) * sizeof(double);
        double dataSet = (2.0 * F + 4) * L + (F + 2.0) * (L - 1);
        std::printf("  peak resident %.1f MB (log-space %.1f MB); tables %.1f MB + data set %.1f MB = %.1f MB; ratio "
                    "%.3f (target at most 1.2)\n",
                    bl.peakBytes / MB, br.peakBytes / MB, passTables / MB, dataSet / MB, (passTables + dataSet) / MB,
                    bl.peakBytes / (passTables + dataSet));
        double likRel, postAbs;
        long long beyond;
        bool sameText;
        CompareOutputs(dir + "/lin", dir + "/ref", post, likRel, postAbs, beyond, sameText);
        std::printf("  outputs against the log-space run: text %s; printed log-likelihoods within %.1e relative",
                    sameText ? "the same" : "differs", likRel);
        if (post)
            std::printf(", printed posteriors within %.1e absolute, %lld of them more than 1e-7 plus one unit of the "
                        "last printed digit apart",
                        postAbs, beyond);
        std::printf("\n  status lines of the fastest linear run:\n%s", bl.err.c_str());
    }
    double streamed = 1e9, buffered = 1e9;
    for (int k = 0; k < repeats; ++k) {
        streamed = std::min(streamed, PosteriorWriteSeconds(dir + "/write.postibd", L, false));
        buffered = std::min(buffered, PosteriorWriteSeconds(dir + "/write.postibd", L, true));
    }
    std::printf("writing one posterior file of %d rows: through the stream value by value %.3f s, formatted into a "
                "buffer as Varnock does %.3f s (%.1fx); the nine of a run with posteriors %.3f s = %.1f%% of the "
                "fastest linear run with posteriors (its hypotheses, writing included, %.3f s; the largest one, "
                "(2, 2, 2), %.3f s)\n",
                L, streamed, buffered, streamed / buffered, 9 * buffered, 100 * 9 * buffered / linPost.seconds,
                linPost.hypotheses, After(linPost.err, "Computed probability for 2 2 2"));
    LoadSteps s;
    TimeLoadSteps(dir, varnock, s);
    std::printf("loading steps one by one, in the bench process (share of the fastest linear run without "
                "posteriors, %.3f s):\n",
                linPost0Seconds);
    auto line = [&](const char* what, double sec) {
        std::printf("  %-58s %.3f s (%.1f%%)\n", what, sec, 100 * sec / linPost0Seconds);
    };
    line("reading the profile-data file", s.read);
    line("switch codes of every individual, before A and B", s.firstSwitch);
    line("restoring A and B", s.restore);
    line("letter frequencies", s.freq);
    line("recombination tables", s.recomb);
    line("switch codes of every individual, after A and B (untimed)", s.secondSwitch);
    line("freeing the data set (untimed)", s.release);
    line("process start and exit, no work (untimed)", s.start);

    // The last linear run had posteriors; the baseline build must write the same bytes.
    RunResult base;
    if (!RunVarnock(baseline, dir, dir + "/base", 1, base)) return 1;
    double likRel, postAbs;
    long long beyond;
    bool sameText;
    CompareOutputs(dir + "/base", dir + "/lin", 1, likRel, postAbs, beyond, sameText);
    std::printf("outputs with posteriors, baseline build of the kernels against the CPU's pick (%s): %s\n",
                linearKernelAvailable(LinearKernel::x86_64_v3) ? "x86-64-v3" : "the baseline itself",
                sameText ? "byte-identical" : "DIFFER");
    return 0;
}
