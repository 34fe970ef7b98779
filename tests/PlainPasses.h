// The factorial passes and the posterior table in their plain form: per state, through the
// models' public operations (emissionProb for every state at every locus, the state's variables,
// getInverseStateIdx, computeLogSum on lists). The log-space engine of the passes must give the
// same bits.
#ifndef PLAIN_PASSES_H
#define PLAIN_PASSES_H

#include <algorithm>
#include <cmath>
#include <vector>

#include "OneMRCAModel2.h"
#include "RelationshipHMM.h"
#include "RelationshipUtils.h"
#include "TwoMRCAModel.h"

typedef std::vector<std::vector<double>> Table;

// Models built within its scope take the given engine (the process default), then the one before
// is restored.
class EngineScope {
public:
    explicit EngineScope(FactorialEngine engine) : saved(defaultPassMode()) { defaultPassMode().engine = engine; }
    ~EngineScope() { defaultPassMode() = saved; }
    EngineScope(const EngineScope&) = delete;
    EngineScope& operator=(const EngineScope&) = delete;

private:
    PassMode saved;
};

// Runs f with the model's passes in the given mode, then restores the model's own.
template <class F>
void WithPassMode(RelationshipHMM& m, PassMode mode, F f) {
    PassMode saved = m.passMode;
    m.passMode = mode;
    f();
    m.passMode = saved;
}

// The two-term log-sum the plain passes use; a benchmark may pass one that also records its
// arguments.
struct PlainLogSum {
    double operator()(double a, double b) const { return computeLogSumOfTwo(a, b); }
};

inline std::vector<std::vector<std::vector<double>>> PlainMatrices(size_t n) {
    return std::vector<std::vector<std::vector<double>>>(n, Table(2, std::vector<double>(2)));
}

template <class Model, class Sum = PlainLogSum>
double PlainForward(Model& m, Table& fwd, Sum sum = Sum()) {
    const int L = m.data->seq_len, S = m.getNumStates(), K = (int)m.variableBits.size();
    fwd.assign(L, std::vector<double>(S));
    for (int s = 0; s < S; ++s) fwd[0][s] = m.emissionProb(m.states[s], 0, false) + m.states[s].logInitPr;
    auto M = PlainMatrices(K);
    for (int pos = 1; pos < L; ++pos) {
        m.computeAllTransProbs(pos - 1, M);
        std::vector<double> w = fwd[pos - 1], next(S);
        for (int k = 0; k < K; ++k) {
            if (m.variableBits[k] == 0) continue;
            for (int s = 0; s < S; ++s) {
                int v = *m.states[s].variables[k] ? 1 : 0;
                int partner = m.getInverseStateIdx(m.states[s], k);
                int s0 = v ? partner : s, s1 = v ? s : partner;
                next[s] = sum(M[k][0][v] + w[s0], M[k][1][v] + w[s1]);
            }
            w = next;
        }
        for (int s = 0; s < S; ++s) fwd[pos][s] = m.emissionProb(m.states[s], pos, false) + w[s];
    }
    return computeLogSum(fwd[L - 1]);
}

template <class Model, class Sum = PlainLogSum>
double PlainBackward(Model& m, Table& bwd, Sum sum = Sum()) {
    const int L = m.data->seq_len, S = m.getNumStates(), K = (int)m.variableBits.size();
    bwd.assign(L, std::vector<double>(S, 0.0));
    auto M = PlainMatrices(K);
    for (int pos = L - 2; pos >= 0; --pos) {
        std::vector<double> w(S), next(S);
        for (int s = 0; s < S; ++s) w[s] = m.emissionProb(m.states[s], pos + 1, false) + bwd[pos + 1][s];
        m.computeAllTransProbs(pos, M);
        for (int k = K - 1; k >= 0; --k) {
            if (m.variableBits[k] == 0) continue;
            for (int s = 0; s < S; ++s) {
                int v = *m.states[s].variables[k] ? 1 : 0;
                int partner = m.getInverseStateIdx(m.states[s], k);
                int s0 = v ? partner : s, s1 = v ? s : partner;
                next[s] = sum(M[k][v][0] + w[s0], M[k][v][1] + w[s1]);
            }
            w = next;
        }
        bwd[pos] = w;
    }
    std::vector<double> w(S);
    for (int s = 0; s < S; ++s) w[s] = m.emissionProb(m.states[s], 0, false) + bwd[0][s] + m.states[s].logInitPr;
    return computeLogSum(w);
}

template <class Model, class Groups>
void PlainPosterior(Model& m, Table& fwd, Table& bwd, double logLik, Table& out, Groups inGroups) {
    const int L = m.data->seq_len, S = m.getNumStates();
    out.assign(L, std::vector<double>());
    for (int pos = 0; pos < L; ++pos) {
        std::vector<std::vector<double>> lists;
        for (int s = 0; s < S; ++s) {
            std::vector<bool> in = inGroups(m.states[s]);
            lists.resize(in.size());
            for (size_t c = 0; c < in.size(); ++c)
                if (in[c]) lists[c].push_back(fwd[pos][s] + bwd[pos][s] - logLik);
        }
        for (auto& l : lists) out[pos].push_back(l.empty() ? correctLog(0) : computeLogSum(l));
    }
}

inline void PlainPosterior(OneMRCAModel2& m, Table& fwd, Table& bwd, double logLik, Table& out) {
    PlainPosterior(m, fwd, bwd, logLik, out, [](const OneMRCAState2& s) {
        return std::vector<bool>{s.numCorr == 1, s.phaseA, s.phaseB, s.numCorr > 0 && s.corrA == 1,
                                 s.numCorr > 0 && s.corrB == 1};
    });
}

inline void PlainPosterior(TwoMRCAModel& m, Table& fwd, Table& bwd, double logLik, Table& out) {
    bool six = m.numGensA == 0 && m.numGensB == 0;
    PlainPosterior(m, fwd, bwd, logLik, out, [six](const TwoMRCAState& s) {
        std::vector<bool> in{s.numCorr == 1, s.numCorr == 2, s.phaseA, s.phaseB, s.numCorr > 0 && s.corrA == 1,
                             s.numCorr > 0 && s.corrB == 1};
        if (!six) in.erase(in.begin() + 1);
        return in;
    });
}

// The log-likelihood by the forward recursion in probability space with long double arithmetic
// (64-bit mantissa), each row rescaled by its largest entry: no log-sums and no floor, so its
// rounding lies far below that of either engine. For models whose rows stay within the range of
// long double between loci, as every fixture of ordinary loci does.
template <class Model>
long double ExactLogLikelihood(Model& m) {
    const int L = m.data->seq_len, S = m.getNumStates(), K = (int)m.variableBits.size();
    std::vector<long double> w(S), next(S);
    long double scale = 0;
    auto rescale = [&]() {
        long double top = 0;
        for (int s = 0; s < S; ++s) top = std::max(top, w[s]);
        for (int s = 0; s < S; ++s) w[s] /= top;
        scale += std::log(top);
    };
    for (int s = 0; s < S; ++s)
        w[s] = std::exp((long double)m.emissionProb(m.states[s], 0, false) + (long double)m.states[s].logInitPr);
    rescale();
    auto M = PlainMatrices(K);
    for (int pos = 1; pos < L; ++pos) {
        m.computeAllTransProbs(pos - 1, M);
        for (int k = 0; k < K; ++k) {
            if (m.variableBits[k] == 0) continue;
            long double e[2][2];
            for (int u = 0; u < 2; ++u)
                for (int v = 0; v < 2; ++v) e[u][v] = std::exp((long double)M[k][u][v]);
            for (int s = 0; s < S; ++s) {
                int v = *m.states[s].variables[k] ? 1 : 0;
                int partner = m.getInverseStateIdx(m.states[s], k);
                int s0 = v ? partner : s, s1 = v ? s : partner;
                next[s] = e[0][v] * w[s0] + e[1][v] * w[s1];
            }
            w.swap(next);
        }
        for (int s = 0; s < S; ++s) w[s] *= std::exp((long double)m.emissionProb(m.states[s], pos, false));
        rescale();
    }
    long double total = 0;
    for (int s = 0; s < S; ++s) total += w[s];
    return scale + std::log(total);
}

#endif
