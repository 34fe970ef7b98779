// The log-space step of the factorial passes: every value a log-probability, every sum a
// computeLogSumOfTwo. The passes (FactorialPasses.cpp) take it at every locus when the model's
// engine is logSpace (the reference of the tests and benchmarks); otherwise for each locus whose
// row the linear step cannot hold in the normal range of doubles, and the group fold for each
// posterior group whose sum would leave that range. The order of the variables and of the terms
// is that of the plain recursion, so these results are the same bits as the plain per-state
// form; nothing here may be reordered.
#include <algorithm>
#include <cmath>

#include "FactorialEngine.h"
#include "RelationshipUtils.h"

// One variable step of the forward pass over a flat row: for each pair of states (s0, s1) that
// differ only in this variable (s1 = s0 + step), the new value of the state with the variable at
// v sums over its previous value u: log-sum of m[u][v] + w[s_u]. mat is m[0][0], m[0][1],
// m[1][0], m[1][1].
static inline void forwardStep(const double* w, double* out, int numStates, int step, const double* mat) {
    const double m00 = mat[0], m01 = mat[1], m10 = mat[2], m11 = mat[3];
    for (int base = 0; base < numStates; base += 2 * step) {
        for (int s0 = base; s0 < base + step; ++s0) {
            double a = w[s0], b = w[s0 + step];
            out[s0] = computeLogSumOfTwo(m00 + a, m10 + b);
            out[s0 + step] = computeLogSumOfTwo(m01 + a, m11 + b);
        }
    }
}

// The backward counterpart: the state with the variable at v sums over its next value u:
// log-sum of m[v][u] + w[s_u].
static inline void backwardStep(const double* w, double* out, int numStates, int step, const double* mat) {
    const double m00 = mat[0], m01 = mat[1], m10 = mat[2], m11 = mat[3];
    for (int base = 0; base < numStates; base += 2 * step) {
        for (int s0 = base; s0 < base + step; ++s0) {
            double a = w[s0], b = w[s0 + step];
            out[s0] = computeLogSumOfTwo(m00 + a, m01 + b);
            out[s0 + step] = computeLogSumOfTwo(m10 + a, m11 + b);
        }
    }
}

/*
 * The transition is applied one variable at a time (variable order), each step a sweep over the
 * flat row with one two-term log-sum per state; the steps alternate between the row being filled
 * and the scratch row, arranged so that the last step lands in the row itself. Then the emission
 * of each state's pattern is added.
 */
void logSpaceForwardLocus(const FactorialPlan& plan, const double* mats, const double* em, const double* prev,
                          double* row, double* scratch) {
    const int S = plan.numStates;
    const int nv = (int)plan.activeVars.size();
    double* bufs[2] = {row, scratch};
    const double* w = prev;
    for (int j = 0; j < nv; ++j) {
        double* out = bufs[(nv - 1 - j) & 1];
        forwardStep(w, out, S, plan.steps[(size_t)j], &mats[4 * (size_t)j]);
        w = out;
    }
    if (nv == 0)
        for (int s = 0; s < S; ++s) row[s] = w[s];
    const unsigned char* cls = plan.emissionClass.data();
    for (int s = 0; s < S; ++s) row[s] = em[cls[s]] + row[s];
}

// The backward step of one locus: the same sweeps in reverse variable order, from the
// emission-weighted row of the next locus; bwd[pos] excludes the emission at pos itself.
void logSpaceBackwardLocus(const FactorialPlan& plan, const double* mats, const double* em, const double* next,
                           double* row, double* scratch) {
    const int S = plan.numStates;
    const int nv = (int)plan.activeVars.size();
    const unsigned char* cls = plan.emissionClass.data();
    double* bufs[2] = {row, scratch};
    // The last step must write the row itself, so the start goes into the other buffer.
    double* tmp = bufs[nv & 1];
    for (int s = 0; s < S; ++s) tmp[s] = em[cls[s]] + next[s];
    const double* w = tmp;
    for (int j = 0; j < nv; ++j) {
        double* out = bufs[(nv - 1 - j) & 1];
        int k = nv - 1 - j;
        backwardStep(w, out, S, plan.steps[(size_t)k], &mats[4 * (size_t)k]);
        w = out;
    }
}

double logSpaceGroupSum(const std::vector<int>& group, const double* q) {
    double running = q[(size_t)group[0]];
    for (size_t i = 1; i < group.size(); ++i) running = computeLogSumOfTwo(running, q[(size_t)group[i]]);
    return running;
}

double backwardLogLik(RelationshipHMM& model, const EmissionSource& src, const FactorialPlan& plan,
                      const std::vector<double>& row0) {
    double em[numEmissionClasses];
    emissionFromSource(model, src, plan, 0, em);
    const unsigned char* cls = plan.emissionClass.data();
    std::vector<double> w(row0.size());
    for (size_t s = 0; s < w.size(); ++s) w[s] = em[cls[s]] + row0[s] + plan.logInit[s];
    return computeLogSum(w);
}
