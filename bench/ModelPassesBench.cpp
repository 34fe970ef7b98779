// The factorial passes of the linear-space engine against the log-space engine, per model size,
// on a pair of relatives over 60,000 loci: the time of each and their ratio for the forward pass
// alone and for forward + backward + posterior, and how far the numbers of the two engines lie
// apart against the tolerances (log-likelihood 1e-12 relative; fwd and bwd entries
// max(1e-12 relative, 1e-9 absolute); posterior log-probabilities 1e-7 absolute), and the
// log-likelihood of each against a long double recursion free of log-sums, and at every locus the
// log of the posterior mass of fwd + bwd against that exact value (posteriors are offset by it).
//   ModelPassesBench [loci] [repeats]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../tests/PlainPasses.h"
#include "OneMRCAModel2.h"
#include "RelationshipHMM.h"
#include "RelationshipUtils.h"
#include "SNPData.h"
#include "TwoMRCAModel.h"


// A panel of five chromosomes, 40 founders, and A and B made as children of founders 0 and 1
// (each child haplotype switching between the parent's two at random points).
static void BuildData(int L, double switchRate, SNPProfile& p, SNPData& d) {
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
    d.SetAllDiploSwitch(SNPData::switch_encode(switchRate));
}

class Setup {
public:
    SNPProfile p;
    SNPData d;
    int idxA, idxB;
    Table letterFreq, errorFunction, logRecomb, logNoRecomb;
    std::vector<std::vector<int>> pascalTri;
    Setup(int L, double switchRate) {
        BuildData(L, switchRate, p, d);
        idxA = d.num_diplos - 2;
        idxB = d.num_diplos - 1;
        errorFunction.assign(4, std::vector<double>(4, 0.003));
        for (int b = 0; b < 4; ++b) errorFunction[b][b] = 0.991;
        computeLetterFreq(d, 0.01, letterFreq, 4);
        computePascalTri(pascalTri, 4);
        computeRecomb(d, logRecomb, logNoRecomb, 4);
    }
};

// Worst deviation of a table from the reference, in units of the tolerance of an entry.
static double WorstEntry(const Table& a, const Table& ref, double rel, double abs) {
    double worst = a.size() == ref.size() ? 0 : INFINITY;
    for (size_t i = 0; i < a.size() && i < ref.size(); ++i) {
        if (a[i].size() != ref[i].size()) return INFINITY;
        for (size_t j = 0; j < a[i].size(); ++j) {
            double tol = std::max(rel * std::fabs(ref[i][j]), abs);
            double d = std::fabs(a[i][j] - ref[i][j]) / tol;
            if (!(d <= worst)) worst = std::isnan(d) ? INFINITY : std::max(worst, d);
        }
    }
    return worst;
}

// The largest distance, over the loci, of the log of the posterior mass at a locus (log-sum of
// fwd + bwd over the states) from the exact log-likelihood: 0 in exact arithmetic.
static double WorstMass(const Table& fwd, const Table& bwd, long double exact) {
    double worst = 0;
    for (size_t pos = 0; pos < fwd.size(); ++pos) {
        long double top = -INFINITY;
        for (size_t s = 0; s < fwd[pos].size(); ++s) top = std::max(top, (long double)fwd[pos][s] + bwd[pos][s]);
        long double sum = 0;
        for (size_t s = 0; s < fwd[pos].size(); ++s) sum += std::exp((long double)fwd[pos][s] + bwd[pos][s] - top);
        worst = std::max(worst, (double)std::fabs(top + std::log(sum) - exact));
    }
    return worst;
}

class Timing {
public:
    double forward = 1e9, all = 1e9, logLik = 0;
    Table fwd, bwd, post;
};

template <class Model>
static void Run(Model& m, FactorialEngine engine, int repeats, Timing& t) {
    m.passMode.engine = engine;
    for (int rep = 0; rep < repeats; ++rep) {
        double t0 = WallClock();
        t.logLik = m.factorialForward(t.fwd);
        double t1 = WallClock();
        m.factorialBackward(t.bwd);
        m.simplePosteriorIBD(t.fwd, t.bwd, t.logLik, t.post);
        double t2 = WallClock();
        t.forward = std::min(t.forward, t1 - t0);
        t.all = std::min(t.all, t2 - t0);
    }
    m.passMode.engine = FactorialEngine::linear;
}

template <class Model>
static void Measure(Model& m, const char* name, int repeats) {
    Timing lin, ref;
    // Interleaved so that a change of load on the machine touches both.
    for (int rep = 0; rep < repeats; ++rep) {
        Run(m, FactorialEngine::logSpace, 1, ref);
        m.fallbacks = FactorialFallbacks{0, 0, 0};
        Run(m, FactorialEngine::linear, 1, lin);
    }
    double likDev = std::fabs(lin.logLik - ref.logLik) / std::fabs(ref.logLik) / 1e-12;
    double fwdDev = WorstEntry(lin.fwd, ref.fwd, 1e-12, 1e-9);
    double bwdDev = WorstEntry(lin.bwd, ref.bwd, 1e-12, 1e-9);
    double postDev = WorstEntry(lin.post, ref.post, 0, 1e-7);
    long double exact = ExactLogLikelihood(m);
    double refErr = (double)(std::fabs(ref.logLik - exact) / std::fabs(exact));
    double linErr = (double)(std::fabs(lin.logLik - exact) / std::fabs(exact));
    double refMass = WorstMass(ref.fwd, ref.bwd, exact), linMass = WorstMass(lin.fwd, lin.bwd, exact);
    std::printf("%-8s %4d  forward %7.3f s / %7.3f s = %6.2fx   fwd+bwd+post %7.3f s / %7.3f s = %6.2fx"
                "   worst/tolerance: logLik %.3f fwd %.3f bwd %.3f post %.3f"
                "   logLik off exact: log-space %.1e linear %.1e   locus mass off exact: log-space %.1e linear %.1e"
                "   fallbacks %lld %lld %lld\n",
                name, m.getNumStates(), ref.forward, lin.forward, ref.forward / lin.forward, ref.all, lin.all,
                ref.all / lin.all, likDev, fwdDev, bwdDev, postDev, refErr, linErr, refMass, linMass,
                m.fallbacks.forwardLoci, m.fallbacks.backwardLoci, m.fallbacks.posteriorGroups);
    std::fflush(stdout);
}

int Main(std::vector<std::string> args) {
    int L = args.size() > 1 ? std::stoi(args[1]) : 60000;
    int repeats = args.size() > 2 ? std::stoi(args[2]) : 3;
    std::printf("%d loci, best of %d; ratios are log-space time over linear-space time (fallbacks: forward loci, "
                "backward loci, posterior groups of one linear run)\n",
                L, repeats);
    struct Triple {
        int n, a, b;
    } triples[] = {{1, 0, 0}, {1, -1, 0}, {1, 2, 0}, {1, 1, 1}, {2, 0, 0}, {2, 0, 1}, {2, 1, 1}, {2, 1, 2}, {2, 2, 2}};
    // At switch-error rate 0 every phase matrix is at the floor: the rows split by phase.
    for (double rate : {0.01, 0.0}) {
        Setup st(L, rate);
        std::printf("switch-error rate %g\n", rate);
        for (const Triple& t : triples) {
            std::string name = getRelStr(t.n, t.a, t.b);
            if (t.n == 1) {
                OneMRCAModel2 m(st.d, st.idxA, st.idxB, st.letterFreq, st.errorFunction, st.pascalTri, st.logRecomb,
                                st.logNoRecomb, t.a, t.b);
                Measure(m, name.c_str(), repeats);
            } else {
                TwoMRCAModel m(st.d, st.idxA, st.idxB, st.letterFreq, st.errorFunction, st.pascalTri, st.logRecomb,
                               st.logNoRecomb, t.a, t.b);
                Measure(m, name.c_str(), repeats);
            }
        }
    }
    return 0;
}
