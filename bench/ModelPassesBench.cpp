// The factorial passes against a bare loop of the same number of computeLogSumOfTwo calls, per
// model size, on a pair of relatives over 20,000 loci; and their numbers against the plain
// per-state form of the passes.
//   ModelPassesBench [loci]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../tests/PlainPasses.h"
#include "OneMRCAModel2.h"
#include "RelationshipUtils.h"
#include "SNPData.h"
#include "TwoMRCAModel.h"

typedef std::vector<std::vector<double>> Table;

static double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A panel of five chromosomes, 40 founders, and A and B made as children of founders 0 and 1
// (each child haplotype switching between the parent's two at random points).
static void BuildData(int L, SNPProfile& p, SNPData& d) {
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int chroms = 5;
    p.loci.resize(L);
    for (int i = 0; i < L; ++i) {
        p.loci[i].chrom = i * chroms / L;
        p.loci[i].genomic_pos = i;
        p.loci[i].genetic_pos = p.loci[i].gender_genetic_pos[0] = p.loci[i].gender_genetic_pos[1] = i * 1.5e-4;
    }
    p.chroms.resize(chroms);
    for (int c = 0; c < chroms; ++c) p.chroms[c].range = TSegment<int>(c * L / chroms, (c + 1) * L / chroms);
    p.ComputeDerived();
    d.SetProfile(p);
    d.pops.resize(1);
    std::vector<double> freq(L);
    for (double& f : freq) f = 0.05 + 0.9 * unit(rng);
    std::vector<std::vector<signed char>> h;
    for (int k = 0; k < 80; ++k) {
        std::vector<signed char> x(L);
        for (int i = 0; i < L; ++i) x[i] = (signed char)((unit(rng) < freq[i] ? 0 : 2) + i % 2);
        h.push_back(x);
    }
    for (int k = 0; k < 40; ++k) d.AddDiplo(h[2 * k], h[2 * k + 1], std::vector<unsigned char>(L - 1, 0), 0, "f", 0, 0);
    for (int child = 0; child < 2; ++child) {
        std::vector<signed char> c[2];
        for (int side = 0; side < 2; ++side) {
            c[side].resize(L);
            int from = 2 * side + (int)(rng() % 2);
            for (int i = 0; i < L; ++i) {
                if (unit(rng) < 1.5e-4) from ^= 1;
                c[side][i] = h[from][i];
            }
        }
        d.AddDiplo(c[0], c[1], std::vector<unsigned char>(L - 1, 0), 0, "child", 0, 0);
    }
    d.ComputeDerived();
    d.SetAllDiploSwitch(SNPData::switch_encode(0.01));
}

class Setup {
public:
    SNPProfile p;
    SNPData d;
    int idxA, idxB;
    Table letterFreq, errorFunction, logRecomb, logNoRecomb;
    std::vector<std::vector<int>> pascalTri;
    explicit Setup(int L) {
        BuildData(L, p, d);
        idxA = d.num_diplos - 2;
        idxB = d.num_diplos - 1;
        errorFunction.assign(4, std::vector<double>(4, 0.003));
        for (int b = 0; b < 4; ++b) errorFunction[b][b] = 0.991;
        computeLetterFreq(d, 0.01, letterFreq, 4);
        computePascalTri(pascalTri, 4);
        computeRecomb(d, logRecomb, logNoRecomb, 4);
    }
};

struct Pair {
    double a, b;
};

// Keeps the arguments of the first `cap` log-sums it computes.
struct Recorder {
    std::vector<Pair>* pairs;
    size_t cap;
    double operator()(double a, double b) const {
        if (pairs->size() < cap) pairs->push_back(Pair{a, b});
        return computeLogSumOfTwo(a, b);
    }
};

// The bare loop: `calls` log-sums of recorded argument pairs, replayed in order and cyclically.
static double Baseline(const std::vector<Pair>& pairs, long long calls, double& sink) {
    double t = Now();
    double acc = 0;
    size_t i = 0;
    for (long long j = 0; j < calls; ++j) {
        const Pair& p = pairs[i];
        acc += computeLogSumOfTwo(p.a, p.b);
        if (++i == pairs.size()) i = 0;
    }
    sink += acc;
    return Now() - t;
}

static std::string Text(const Table& t) {
    std::ostringstream s;
    for (auto& row : t) {
        for (size_t c = 0; c < row.size(); ++c) s << (c ? "\t" : "") << row[c];
        s << "\n";
    }
    return s.str();
}

static double MaxRel(const Table& a, const Table& b) {
    double worst = a.size() == b.size() ? 0 : INFINITY;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i].size() != b[i].size()) return INFINITY;
        for (size_t j = 0; j < a[i].size(); ++j) {
            double d = std::fabs(a[i][j] - b[i][j]) / std::max(1e-300, std::fabs(b[i][j]));
            worst = std::max(worst, d);
        }
    }
    return worst;
}

template <class Model>
static void Measure(Setup& st, Model& m, const char* name, bool plain, double& sink) {
    const long long L = st.d.seq_len, S = m.getNumStates();
    long long nv = 0;
    for (int w : m.variableBits) nv += w;
    Table fwd, bwd, out;
    double tf = 1e9, tb = 1e9, lik = 0;
    for (int rep = 0; rep < 3; ++rep) {
        double t = Now();
        lik = m.factorialForward(fwd);
        tf = std::min(tf, Now() - t);
        t = Now();
        m.factorialBackward(bwd);
        m.simplePosteriorIBD(fwd, bwd, lik, out);
        tb = std::min(tb, Now() - t);
    }
    // Log-sums of two terms made by each part: one per state and variable sweep per interval; the
    // posterior folds each group of every locus, one per member after the first.
    long long fwdCalls = (L - 1) * nv * S;
    long long postCalls = 0;
    {
        // Group sizes, from the posterior's definition.
        std::vector<long long> sizes(out.empty() ? 0 : out[0].size(), 0);
        for (auto& s : m.states) {
            std::vector<bool> in;
            in.push_back(s.numCorr == 1);
            if (sizes.size() == 6) in.push_back(s.numCorr == 2);
            in.push_back(s.phaseA);
            in.push_back(s.phaseB);
            in.push_back(s.numCorr > 0 && s.corrA == 1);
            in.push_back(s.numCorr > 0 && s.corrB == 1);
            for (size_t c = 0; c < sizes.size(); ++c) sizes[c] += in[c];
        }
        for (long long n : sizes) postCalls += L * std::max(0LL, n - 1);
    }
    // The plain form makes the same log-sums as the passes (the same terms of the same sweeps);
    // its first few million argument pairs stand for the whole pass in the bare loop.
    const size_t cap = 4000000;
    std::vector<Pair> fwdPairs, bwdPairs, postPairs;
    Table pf, pb, po;
    double plik = PlainForward(m, pf, Recorder{&fwdPairs, cap});
    PlainBackward(m, pb, Recorder{&bwdPairs, cap});
    PlainPosterior(m, pf, pb, plik, po);
    // The posterior's folds, recorded the same way over the first loci.
    Recorder rec{&postPairs, cap};
    for (size_t pos = 0; pos < out.size() && postPairs.size() < cap; ++pos) {
        std::vector<std::vector<double>> groups(out[pos].size());
        for (size_t s = 0; s < m.states.size(); ++s) {
            const auto& st = m.states[s];
            double q = fwd[pos][s] + bwd[pos][s] - lik;
            std::vector<bool> in{st.numCorr == 1, st.numCorr == 2, st.phaseA, st.phaseB,
                                 st.numCorr > 0 && st.corrA == 1, st.numCorr > 0 && st.corrB == 1};
            if (groups.size() == 5) in.erase(in.begin() + 1);
            for (size_t c = 0; c < groups.size(); ++c)
                if (in[c]) groups[c].push_back(q);
        }
        for (auto& g : groups) {
            double running = g.empty() ? 0 : g[0];
            for (size_t i = 1; i < g.size(); ++i) running = rec(running, g[i]);
        }
    }
    long long bwdCalls = fwdCalls;
    double bf = 1e9, bb = 1e9;
    for (int rep = 0; rep < 3; ++rep) {
        bf = std::min(bf, Baseline(fwdPairs, fwdCalls, sink));
        double t = Baseline(bwdPairs, bwdCalls, sink);
        if (postCalls > 0) t += Baseline(postPairs, postCalls, sink);
        bb = std::min(bb, t);
    }
    std::printf("%-8s %4lld  forward %7.3f s  bare %7.3f s  ratio %.3f   backward+posterior %7.3f s  bare %7.3f s  ratio %.3f",
                name, S, tf, bf, tf / bf, tb, bb, tb / bb);
    if (plain) {
        double rel = std::max(std::max(MaxRel(fwd, pf), MaxRel(bwd, pb)), MaxRel(out, po));
        rel = std::max(rel, std::fabs(lik - plik) / std::fabs(plik));
        bool same = Text(out) == Text(po);
        std::printf("   plain form: max rel diff %.1e, posterior text %s", rel, same ? "same" : "DIFFERENT");
    }
    std::printf("\n");
    std::fflush(stdout);
}

int Main(std::vector<std::string> args) {
    int L = args.size() > 1 ? std::stoi(args[1]) : 20000;
    bool plain = true;
    Setup st(L);
    std::printf("%d loci; ratios are pass time over the time of the same number of bare computeLogSumOfTwo calls\n", L);
    double sink = 0;
    struct Triple {
        int n, a, b;
    } triples[] = {{1, 0, 0}, {1, -1, 0}, {1, 2, 0}, {1, 1, 1}, {2, 0, 0}, {2, 0, 1}, {2, 1, 1}, {2, 1, 2}, {2, 2, 2}};
    for (const Triple& t : triples) {
        std::string name = getRelStr(t.n, t.a, t.b);
        if (t.n == 1) {
            OneMRCAModel2 m(st.d, st.idxA, st.idxB, st.letterFreq, st.errorFunction, st.pascalTri, st.logRecomb,
                            st.logNoRecomb, t.a, t.b);
            Measure(st, m, name.c_str(), plain, sink);
        } else {
            TwoMRCAModel m(st.d, st.idxA, st.idxB, st.letterFreq, st.errorFunction, st.pascalTri, st.logRecomb,
                           st.logNoRecomb, t.a, t.b);
            Measure(st, m, name.c_str(), plain, sink);
        }
    }
    std::printf("(checksum %g)\n", sink);
    return 0;
}
