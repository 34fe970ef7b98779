// The linear-space engine of the factorial passes, the one that runs unless factorialEngine is set
// to logSpace. Within each locus the row is carried as probabilities, rescaled by a power of two
// so that its largest entry lies in [1/2, 1), with the count of halvings kept beside it: a
// variable's 2x2 matrix is exponentiated once per interval (only the entries that changed) and
// applied as multiply-adds over the pairs of states that differ in it, and each emission pattern
// is one factor, the product of the allele probabilities behind it. The tables the models return
// stay in log space, one log per state and locus. Where a row would span more than kSpan log
// units, an entry would leave the normal range of doubles, or an allele probability is at the
// floor, that locus is computed by the log-space step (LogSpacePasses.cpp), so the floor of the
// log-space form is kept exactly; likewise a posterior group whose sum would leave the normal
// range. Results agree with the log-space engine to rounding, not in the bits.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <xmmintrin.h>

#include "FactorialEngine.h"
#include "RelationshipUtils.h"

namespace {

// A row whose smallest entry is more than kSpan log units below its largest is not held in
// linear space: the next locus would multiply such entries by matrix entries at the floor and
// leave the normal range.
const double kSpan = 600;
const double kMinRatio = 2.6503965530043108e-261;  // exp(-kSpan)
// Results below 2^-900 before rescaling are not kept: the kernels flush subnormal values to zero
// (arithmetic on them is many times slower), which moves an entry by less than 2^-1011 in all.
const double kMinEntry = 0x1p-900;

// Four doubles; the default build lowers them to SSE2 pairs, the AVX2 clone to one register. Rows
// are read and written through the unaligned, aliasing form.
typedef double Vec4 __attribute__((vector_size(32)));
typedef double Vec4u __attribute__((vector_size(32), aligned(8), may_alias));
typedef long long Idx4 __attribute__((vector_size(32)));

// Flushes subnormal results and inputs to zero while it lives, then restores the caller's mode.
class FlushSubnormals {
public:
    FlushSubnormals() : saved(_mm_getcsr()) { _mm_setcsr(saved | 0x8040); }
    ~FlushSubnormals() { _mm_setcsr(saved); }
    FlushSubnormals(const FlushSubnormals&) = delete;
    FlushSubnormals& operator=(const FlushSubnormals&) = delete;

private:
    unsigned saved;
};

}  // namespace

// Kernels are compiled for AVX2 with FMA and for the baseline x86-64, chosen by the CPU at load time.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define LINEAR_KERNEL __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define LINEAR_KERNEL
#endif

/*
 * One variable's step over the whole row, in place: each pair (s0, s1 = s0 + step) becomes
 * (m00 a + m10 b, m01 a + m11 b), with (a, b) the pair's old values. The forward pass passes the
 * matrix as it is, the backward pass its transpose. S is a power of two of at least 8.
 */
__attribute__((always_inline)) static inline void butterfly(double* w, int S, int step, const double* mat) {
    const double m00 = mat[0], m01 = mat[1], m10 = mat[2], m11 = mat[3];
    if (step == 1) {
        const Vec4 ca = {m00, m01, m00, m01}, cb = {m10, m11, m10, m11};
        for (int s = 0; s < S; s += 4) {
            Vec4 v = *(const Vec4u*)(w + s);
            Vec4 a = __builtin_shuffle(v, Idx4{0, 0, 2, 2});
            Vec4 b = __builtin_shuffle(v, Idx4{1, 1, 3, 3});
            *(Vec4u*)(w + s) = ca * a + cb * b;
        }
    } else if (step == 2) {
        const Vec4 ca = {m00, m00, m01, m01}, cb = {m10, m10, m11, m11};
        for (int s = 0; s < S; s += 4) {
            Vec4 v = *(const Vec4u*)(w + s);
            Vec4 a = __builtin_shuffle(v, Idx4{0, 1, 0, 1});
            Vec4 b = __builtin_shuffle(v, Idx4{2, 3, 2, 3});
            *(Vec4u*)(w + s) = ca * a + cb * b;
        }
    } else {
        const Vec4 v00 = {m00, m00, m00, m00}, v01 = {m01, m01, m01, m01};
        const Vec4 v10 = {m10, m10, m10, m10}, v11 = {m11, m11, m11, m11};
        for (int base = 0; base < S; base += 2 * step) {
            double* x = w + base;
            double* y = x + step;
            for (int i = 0; i < step; i += 4) {
                Vec4 a = *(const Vec4u*)(x + i), b = *(const Vec4u*)(y + i);
                *(Vec4u*)(x + i) = v00 * a + v10 * b;
                *(Vec4u*)(y + i) = v01 * a + v11 * b;
            }
        }
    }
}

// The largest and smallest entries of a row.
__attribute__((always_inline)) static inline void extremes(const double* w, int S, double& hi, double& lo) {
    Vec4 vh = {0, 0, 0, 0}, vl = {INFINITY, INFINITY, INFINITY, INFINITY};
    for (int s = 0; s < S; s += 4) {
        Vec4 v = *(const Vec4u*)(w + s);
        vh = v > vh ? v : vh;
        vl = v < vl ? v : vl;
    }
    hi = std::fmax(std::fmax(vh[0], vh[1]), std::fmax(vh[2], vh[3]));
    lo = std::fmin(std::fmin(vl[0], vl[1]), std::fmin(vl[2], vl[3]));
}

// Multiplies each entry by its pattern's factor.
__attribute__((always_inline)) static inline void weigh(double* w, int S, const unsigned char* cls,
                                                        const double* factor) {
    for (int s = 0; s < S; s += 4) {
        Vec4 f = {factor[cls[s]], factor[cls[s + 1]], factor[cls[s + 2]], factor[cls[s + 3]]};
        *(Vec4u*)(w + s) = *(const Vec4u*)(w + s) * f;
    }
}

// Whether the weighted row may be rescaled and kept: every entry normal and within kSpan of the
// largest. A NaN fails the test.
static inline bool inRange(double hi, double lo) { return lo >= kMinEntry && lo >= hi * kMinRatio; }

// Divides the row by the power of two 2^twos that brings its largest entry into [1/2, 1): exact,
// so the scale of the row is an integer count of halvings with no rounding to accumulate.
__attribute__((always_inline)) static inline void rescale(double* w, int S, double hi, int& twos) {
    std::frexp(hi, &twos);
    const double f = std::ldexp(1.0, -twos);
    const Vec4 inv = Vec4{f, f, f, f};
    for (int s = 0; s < S; s += 4) *(Vec4u*)(w + s) = *(const Vec4u*)(w + s) * inv;
}

// The forward transition (variable order) and the emission at the new locus, in place. On success
// the row is rescaled to a largest entry in [1/2, 1) and 2^twos is the factor taken out.
LINEAR_KERNEL
static bool forwardLocus(double* w, const FactorialPlan& plan, const double* linMats, const double* factor,
                         int& twos) {
    const int S = plan.numStates;
    FlushSubnormals flush;
    for (size_t j = 0; j < plan.steps.size(); ++j) butterfly(w, S, plan.steps[j], &linMats[4 * j]);
    weigh(w, S, plan.emissionClass.data(), factor);
    double hi, lo;
    extremes(w, S, hi, lo);
    if (!inRange(hi, lo)) return false;
    rescale(w, S, hi, twos);
    return true;
}

// The emission at the next locus, then the backward transition in reverse variable order (linMats
// holds the transposed matrices), in place; rescaled as forwardLocus.
LINEAR_KERNEL
static bool backwardLocus(double* w, const FactorialPlan& plan, const double* linMats, const double* factor,
                          int& twos) {
    const int S = plan.numStates;
    FlushSubnormals flush;
    weigh(w, S, plan.emissionClass.data(), factor);
    for (size_t j = plan.steps.size(); j-- > 0;) butterfly(w, S, plan.steps[j], &linMats[4 * j]);
    double hi, lo;
    extremes(w, S, hi, lo);
    if (!inRange(hi, lo)) return false;
    rescale(w, S, hi, twos);
    return true;
}

// row[s] = log(w[s]) + scale.
static void logRow(const double* w, int S, double scale, double* row) {
    for (int s = 0; s < S; ++s) row[s] = std::log(w[s]) + scale;
}

// Takes a log-space row into linear space: w = exp(row - max), scale = max. Returns whether every
// entry is within kSpan of the largest, so the next locus can start from it.
static bool holdRow(const double* row, int S, double* w, double& scale) {
    double top = row[0];
    for (int s = 1; s < S; ++s) top = std::fmax(top, row[s]);
    bool held = std::isfinite(top);
    for (int s = 0; s < S; ++s) {
        double d = row[s] - top;
        held = held && d >= -kSpan;
        w[s] = std::exp(d);
    }
    scale = top;
    return held;
}

// The linear matrices of an interval, transposed for the backward pass. An entry equal to the one
// of the interval before keeps its exponential: the phase-switch matrices rarely change.
static void linearMatrices(const std::vector<double>& logMats, bool transpose, std::vector<double>& lastLog,
                           std::vector<double>& linMats) {
    for (size_t j = 0; j < logMats.size(); ++j) {
        if (logMats[j] == lastLog[j]) continue;
        lastLog[j] = logMats[j];
        size_t k = j;
        if (transpose && (j & 3) == 1) k = j + 1;
        if (transpose && (j & 3) == 2) k = j - 1;
        linMats[k] = std::exp(logMats[j]);
    }
}

// The probability of each used emission pattern at a locus, the products of the probabilities
// behind it. False where one of those is at or below the floor's DBL_MIN: the log-space step then
// keeps the floor.
static bool emissionFactors(const FactorialPlan& plan, const double* single, const double pair[2][2],
                            double* factor) {
    for (int h = 0; h < 4; ++h)
        if (!(single[h] > DBL_MIN)) return false;
    for (int c = 0; c < 2; ++c)
        for (int d = 0; d < 2; ++d)
            if (!(pair[c][d] > DBL_MIN)) return false;
    factor[0] = single[0] * single[1] * single[2] * single[3];
    for (int c = 0; c < 2; ++c) {
        for (int d = 0; d < 2; ++d) {
            factor[1 + 2 * c + d] = pair[c][d] * single[1 - c] * single[2 + (1 - d)];
            factor[5 + 2 * c + d] = pair[c][d] * pair[1 - c][1 - d];
        }
    }
    for (int c = 0; c < numEmissionClasses; ++c)
        if (plan.classUsed[c] && !(factor[c] > DBL_MIN)) return false;
    return true;
}

double linearForwardPass(RelationshipHMM& model, const FactorialPlan& plan, MatrixSet& M,
                         const std::function<void(int)>& fillMats, std::vector<std::vector<double>>& fwd) {
    const int L = (*model.data).seq_len;
    const int S = plan.numStates;
    const int nv = (int)plan.activeVars.size();
    EmissionSource src;
    prepareEmission(model, src);
    resetTable(fwd, L, S);
    std::vector<double> w((size_t)S), scratch((size_t)S);
    std::vector<double> logMats(4 * (size_t)nv), linMats(4 * (size_t)nv), lastLog(4 * (size_t)nv, NAN);
    const unsigned char* cls = plan.emissionClass.data();
    double em[numEmissionClasses], factor[numEmissionClasses], single[4], pair[2][2];

    emissionFromSource(model, src, plan, 0, em);
    double* row0 = fwd[0].data();
    for (int s = 0; s < S; ++s) row0[s] = em[cls[s]] + plan.logInit[(size_t)s];
    // The log-scale of w is base + twos ln 2.
    double base;
    long long twos = 0;
    bool held = holdRow(row0, S, w.data(), base);

    for (int pos = 1; pos < L; ++pos) {
        fillMats(pos - 1);
        copyMatrices(plan, M, logMats);
        double* row = fwd[(size_t)pos].data();
        if (held) {
            linearMatrices(logMats, false, lastLog, linMats);
            emissionSums(model, src, plan, pos, single, pair);
            int t;
            if (emissionFactors(plan, single, pair, factor) &&
                forwardLocus(w.data(), plan, linMats.data(), factor, t)) {
                twos += t;
                logRow(w.data(), S, base + (double)twos * ln2, row);
                continue;
            }
        }
        ++factorialFallbacks.forwardLoci;
        emissionFromSource(model, src, plan, pos, em);
        logSpaceForwardLocus(plan, logMats.data(), em, fwd[(size_t)(pos - 1)].data(), row, scratch.data());
        held = holdRow(row, S, w.data(), base);
        twos = 0;
    }
    return computeLogSum(fwd[(size_t)(L - 1)]);
}

double linearBackwardPass(RelationshipHMM& model, const FactorialPlan& plan, MatrixSet& M,
                          const std::function<void(int)>& fillMats, std::vector<std::vector<double>>& bwd) {
    const int L = (*model.data).seq_len;
    const int S = plan.numStates;
    const int nv = (int)plan.activeVars.size();
    EmissionSource src;
    prepareEmission(model, src);
    resetTable(bwd, L, S);
    std::fill(bwd[(size_t)(L - 1)].begin(), bwd[(size_t)(L - 1)].end(), 0.0);
    std::vector<double> w((size_t)S, 1.0), scratch((size_t)S);
    std::vector<double> logMats(4 * (size_t)nv), linMats(4 * (size_t)nv), lastLog(4 * (size_t)nv, NAN);
    double em[numEmissionClasses], factor[numEmissionClasses], single[4], pair[2][2];
    double base = 0;
    long long twos = 0;
    bool held = true;

    for (int pos = L - 2; pos >= 0; --pos) {
        double* row = bwd[(size_t)pos].data();
        if (held) {
            emissionSums(model, src, plan, pos + 1, single, pair);
            fillMats(pos);
            copyMatrices(plan, M, logMats);
            linearMatrices(logMats, true, lastLog, linMats);
            int t;
            if (emissionFactors(plan, single, pair, factor) &&
                backwardLocus(w.data(), plan, linMats.data(), factor, t)) {
                twos += t;
                logRow(w.data(), S, base + (double)twos * ln2, row);
                continue;
            }
        } else {
            fillMats(pos);
            copyMatrices(plan, M, logMats);
        }
        ++factorialFallbacks.backwardLoci;
        emissionFromSource(model, src, plan, pos + 1, em);
        logSpaceBackwardLocus(plan, logMats.data(), em, bwd[(size_t)(pos + 1)].data(), row, scratch.data());
        held = holdRow(row, S, w.data(), base);
        twos = 0;
    }
    return backwardLogLik(model, src, plan, bwd[0]);
}

/*
 * Each state's posterior probability once per locus (one exp), summed over each group's members,
 * one log per group. A sum outside the normal range of doubles would lose the floor and the
 * values far below it; such a group is folded in log space instead.
 */
void linearPosteriorGroups(RelationshipHMM& model, const std::vector<std::vector<int>>& groups,
                           std::vector<std::vector<double>>& fwd, std::vector<std::vector<double>>& bwd,
                           double logLik, std::vector<std::vector<double>>& out) {
    const int L = (*model.data).seq_len;
    const int S = fwd.empty() ? 0 : (int)fwd[0].size();
    const double floorValue = correctLog(0);
    resetTable(out, L, (int)groups.size());
    std::vector<double> q((size_t)S), p((size_t)S);
    for (int pos = 0; pos < L; ++pos) {
        const double* f = fwd[(size_t)pos].data();
        const double* b = bwd[(size_t)pos].data();
        for (int s = 0; s < S; ++s) {
            q[(size_t)s] = f[s] + b[s] - logLik;
            p[(size_t)s] = std::exp(q[(size_t)s]);
        }
        double* o = out[(size_t)pos].data();
        for (size_t c = 0; c < groups.size(); ++c) {
            const std::vector<int>& g = groups[c];
            if (g.empty()) {
                o[c] = floorValue;
                continue;
            }
            double sum = 0;
            for (int s : g) sum += p[(size_t)s];
            if (sum >= DBL_MIN && sum <= DBL_MAX) {
                o[c] = std::log(sum);
            } else {
                ++factorialFallbacks.posteriorGroups;
                o[c] = logSpaceGroupSum(g, q.data());
            }
        }
    }
}
