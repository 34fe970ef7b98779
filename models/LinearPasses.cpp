// The linear-space step of the factorial passes, the one the passes take by default. Within each
// locus the row is carried as probabilities: a variable's 2x2 matrix is exponentiated once per
// interval (only the entries that changed) and applied as multiply-adds over the pairs of states
// that differ in it, and each emission pattern is one factor, the product of the allele
// probabilities behind it. The tables the models return stay in log space, one log per state and
// locus.
//
// Each block of states carries its own power-of-two scale, as an integer count of halvings, so no
// rounding accumulates in the scales. Where a variable's matrix reaches the floor (switch code 0,
// zero recombination), the states on either side of it drift more than a row can hold apart; the
// row is then split into blocks by such variables, and where a matrix mixes two blocks, its entries
// are scaled by the exact power of two between the blocks' scales. A locus whose block would span
// more than kSpan log units, leave the normal range of doubles, hold a NaN, or meet an allele
// probability at the floor is left to the log-space step (LogSpacePasses.cpp), so the floor of the
// log-space form is kept exactly. Results agree with the log-space step to rounding, not in the
// bits.
//
// On x86-64 the kernels are built for x86-64-v3 and for the baseline, chosen by the CPU at run
// time; elsewhere the baseline build runs alone. The project is compiled without contraction of
// multiply-adds: every build rounds each product and each sum alike, so the output never depends
// on the build the CPU picks or on the architecture.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "FactorialEngine.h"
#include "RelationshipUtils.h"

namespace {

// A block whose smallest entry is more than kSpan log units below its largest is not held in
// linear space: the next locus would multiply such entries by matrix entries at the floor and
// leave the normal range.
const double kSpan = 600;
const double kMinRatio = 2.6503965530043108e-261;  // exp(-kSpan)
// A split row is joined into one block again once all of it lies within half of kSpan, so that a
// row near the limit does not go back and forth between the two.
const double kJoinRatio = 5.148200222412013e-131;  // exp(-kSpan / 2)
// Results below 2^-900 before rescaling are not kept: the kernels flush subnormal values to zero
// (arithmetic on them is many times slower), which moves an entry by less than 2^-1011 in all.
const double kMinEntry = 0x1p-900;
// A matrix whose off-diagonal entries lie this far below the diagonal splits the row.
const double kFloorLog = -kSpan;
// The exponent given to a zero matrix entry: far below any that a block's scale can reach.
const int kZeroExp = -(1 << 28);

// Four doubles; the baseline build lowers them to register pairs (SSE2, or NEON on aarch64), the
// x86-64-v3 build to one register. Rows are read and written through the unaligned, aliasing form.
typedef double Vec4 __attribute__((vector_size(32)));
typedef double Vec4u __attribute__((vector_size(32), aligned(8), may_alias));
typedef long long Idx4 __attribute__((vector_size(32)));

// Flushes subnormal results and inputs to zero while it lives, then restores the caller's mode.
// Where the CPU has no such mode it does nothing: the kernels then keep the subnormal parts of
// sums, more slowly, and a row that holds one still goes to the log-space step.
class FlushSubnormals {
public:
    FlushSubnormals() : saved(floatControlWord()) { setFloatControlWord(saved | kFlushSubnormalBits); }
    ~FlushSubnormals() { setFloatControlWord(saved); }
    FlushSubnormals(const FlushSubnormals&) = delete;
    FlushSubnormals& operator=(const FlushSubnormals&) = delete;

private:
    unsigned long long saved;
};

// 2^d for d <= 0, built from its bits: exact down to 2^-1022, zero below (the kernels would flush
// a subnormal factor anyway).
inline double powerOfTwo(long long d) {
    if (d < -1022) return 0;
    unsigned long long bits = (unsigned long long)(1023 + d) << 52;
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

/*
 * A matrix entry as f 2^x with f in [1/2, 1], from its log: where a floor entry mixes two blocks
 * whose scales lie far apart, an entry far below the normal range still weighs, so it is kept at
 * full precision. ln 2 is split so that x ln2Hi is exact.
 */
const double ln2Hi = 6.93147180369123816490e-01;
const double ln2Lo = 1.90821492927058770002e-10;
void splitEntry(double logEntry, double& frac, int& exp2) {
    if (std::isnan(logEntry)) {
        frac = logEntry;
        exp2 = 0;
    } else if (!(logEntry > -1e6)) {
        frac = 0;
        exp2 = kZeroExp;
    } else {
        exp2 = (int)std::floor(logEntry / ln2) + 1;
        frac = std::exp((logEntry - exp2 * ln2Hi) - exp2 * ln2Lo);
    }
}

}  // namespace

/*
 * One variable's step within the blocks, in place: each pair (s0, s1 = s0 + step) becomes
 * (m00 a + m10 b, m01 a + m11 b), with (a, b) the pair's old values. The forward pass passes the
 * matrix as it is, the backward pass its transpose. S is a multiple of 4.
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

/*
 * One split variable's step: it pairs whole blocks (b0 with the variable at 0, b1 = b0 + stride
 * with it at 1). Each new block takes as its scale the larger of its two terms' scales, the
 * matrix entry's binary exponent included, and each entry is multiplied by the exact power of two
 * from its block's scale to the new one: the dominant term keeps a factor in [1/2, 1), and a term
 * whose factor falls below the normal range is below the rounding of the other.
 */
__attribute__((always_inline)) static inline void splitButterfly(double* w, int C, int nb, int stride,
                                                                 const double* frac, const int* mexp,
                                                                 long long* twos) {
    for (int b0 = 0; b0 < nb; ++b0) {
        if (b0 & stride) continue;
        const int b1 = b0 + stride;
        const long long e0 = twos[b0], e1 = twos[b1];
        const long long new0 = std::max(e0 + mexp[0], e1 + mexp[2]);
        const long long new1 = std::max(e0 + mexp[1], e1 + mexp[3]);
        const double c00 = frac[0] * powerOfTwo(e0 + mexp[0] - new0);
        const double c10 = frac[2] * powerOfTwo(e1 + mexp[2] - new0);
        const double c01 = frac[1] * powerOfTwo(e0 + mexp[1] - new1);
        const double c11 = frac[3] * powerOfTwo(e1 + mexp[3] - new1);
        twos[b0] = new0;
        twos[b1] = new1;
        double* x = w + (size_t)b0 * C;
        double* y = w + (size_t)b1 * C;
        if (C >= 4) {
            const Vec4 v00 = {c00, c00, c00, c00}, v01 = {c01, c01, c01, c01};
            const Vec4 v10 = {c10, c10, c10, c10}, v11 = {c11, c11, c11, c11};
            for (int i = 0; i < C; i += 4) {
                Vec4 a = *(const Vec4u*)(x + i), b = *(const Vec4u*)(y + i);
                *(Vec4u*)(x + i) = v00 * a + v10 * b;
                *(Vec4u*)(y + i) = v01 * a + v11 * b;
            }
        } else {
            for (int i = 0; i < C; ++i) {
                double a = x[i], b = y[i];
                x[i] = c00 * a + c10 * b;
                y[i] = c01 * a + c11 * b;
            }
        }
    }
}

// Multiplies each entry by its pattern's factor.
__attribute__((always_inline)) static inline void weigh(double* w, int S, const unsigned char* cls,
                                                        const double* factor) {
    for (int s = 0; s < S; s += 4) {
        Vec4 f = {factor[cls[s]], factor[cls[s + 1]], factor[cls[s + 2]], factor[cls[s + 3]]};
        *(Vec4u*)(w + s) = *(const Vec4u*)(w + s) * f;
    }
}

// The largest and smallest entries of a block; a NaN anywhere makes lo a NaN.
__attribute__((always_inline)) static inline void extremes(const double* w, int C, double& hi, double& lo) {
    if (C < 4) {
        hi = 0;
        lo = INFINITY;
        for (int i = 0; i < C; ++i) {
            hi = w[i] > hi ? w[i] : hi;
            lo = w[i] < lo || w[i] != w[i] ? w[i] : lo;
        }
        return;
    }
    Vec4 vh = {0, 0, 0, 0}, vl = {INFINITY, INFINITY, INFINITY, INFINITY};
    for (int s = 0; s < C; s += 4) {
        Vec4 v = *(const Vec4u*)(w + s);
        vh = v > vh ? v : vh;
        // A NaN lane compares false both ways and is kept: it must fail the range test.
        vl = (v < vl) | (v != v) ? v : vl;
    }
    hi = std::max(std::max(vh[0], vh[1]), std::max(vh[2], vh[3]));
    lo = vl[0];
    for (int k = 1; k < 4; ++k) lo = vl[k] < lo || vl[k] != vl[k] ? vl[k] : lo;
}

// Whether a weighted block may be rescaled and kept: every entry normal, finite and within kSpan
// of the largest. A NaN fails the test.
static inline bool inRange(double hi, double lo) {
    return lo >= kMinEntry && lo >= hi * kMinRatio && hi <= DBL_MAX;
}

// Divides the block by the power of two 2^twos that brings its largest entry into [1/2, 1):
// exact, so the scale is an integer count of halvings with no rounding to accumulate.
__attribute__((always_inline)) static inline void rescale(double* w, int C, double hi, int& twos) {
    std::frexp(hi, &twos);
    const double f = std::ldexp(1.0, -twos);
    if (C < 4) {
        for (int i = 0; i < C; ++i) w[i] *= f;
        return;
    }
    const Vec4 inv = Vec4{f, f, f, f};
    for (int s = 0; s < C; s += 4) *(Vec4u*)(w + s) = *(const Vec4u*)(w + s) * inv;
}

/*
 * One locus in place: forward, the transition in variable order and then the emission; backward,
 * the emission of the next locus and then the transition in reverse variable order (linMats holds
 * the transposed matrices). On success every block is rescaled to a largest entry in [1/2, 1).
 */
template <bool forward>
__attribute__((always_inline)) static inline bool stepKernel(LinearRow& r, const double* factor) {
    // Read once: the rows are written through a type that may alias anything.
    const int S = r.S, nv = r.nv, C = r.C, nb = r.nb;
    const unsigned split = r.splitMask;
    double* const w = r.w.data();
    long long* const twos = r.twos.data();
    const unsigned char* const cls = r.lcls.data();
    const int* const lstep = r.lstep.data();
    const int* const rank = r.rank.data();
    const double* const linMats = r.linMats.data();
    const double* const matFrac = r.matFrac.data();
    const int* const matExp = r.matExp.data();
    FlushSubnormals flush;
    if (!forward) weigh(w, S, cls, factor);
    for (int k = 0; k < nv; ++k) {
        const int j = forward ? k : nv - 1 - k;
        if (split >> j & 1)
            splitButterfly(w, C, nb, rank[j], &matFrac[4 * j], &matExp[4 * j], twos);
        else
            butterfly(w, S, lstep[j], &linMats[4 * j]);
    }
    if (forward) weigh(w, S, cls, factor);
    for (int b = 0; b < nb; ++b) {
        double hi, lo;
        extremes(w + (size_t)b * C, C, hi, lo);
        if (!inRange(hi, lo)) return false;
        int t;
        rescale(w + (size_t)b * C, C, hi, t);
        twos[b] += t;
    }
    return true;
}

static bool forwardBaseline(LinearRow& r, const double* factor) { return stepKernel<true>(r, factor); }
static bool backwardBaseline(LinearRow& r, const double* factor) { return stepKernel<false>(r, factor); }

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define HAVE_X86_64_V3_KERNELS 1
__attribute__((target("arch=x86-64-v3"))) static bool forwardV3(LinearRow& r, const double* factor) {
    return stepKernel<true>(r, factor);
}
__attribute__((target("arch=x86-64-v3"))) static bool backwardV3(LinearRow& r, const double* factor) {
    return stepKernel<false>(r, factor);
}
#else
#define HAVE_X86_64_V3_KERNELS 0
#endif

bool linearKernelAvailable(LinearKernel kernel) {
    switch (kernel) {
        case LinearKernel::automatic:
        case LinearKernel::baseline:
            return true;
        case LinearKernel::x86_64_v3:
#if HAVE_X86_64_V3_KERNELS
            return __builtin_cpu_supports("x86-64-v3");
#else
            return false;
#endif
    }
    return false;
}

void LinearRow::init(const FactorialPlan& inPlan, LinearKernel inKernel, bool inTransposed) {
    plan = &inPlan;
    S = inPlan.numStates;
    nv = (int)inPlan.activeVars.size();
    transposed = inTransposed;
    CHECK_MSG(linearKernelAvailable(inKernel), "The x86-64-v3 build of the linear kernels cannot run on this CPU.");
    bool v3 = inKernel == LinearKernel::x86_64_v3 ||
              (inKernel == LinearKernel::automatic && linearKernelAvailable(LinearKernel::x86_64_v3));
    kernel = transposed ? backwardBaseline : forwardBaseline;
#if HAVE_X86_64_V3_KERNELS
    if (v3) kernel = transposed ? backwardV3 : forwardV3;
#else
    (void)v3;
#endif
    linMats.assign(4 * (size_t)nv, 0.0);
    lastLog.assign(4 * (size_t)nv, NAN);
    staleMask = ~0u;
    matFrac.assign(4 * (size_t)nv, 0.0);
    matExp.assign(4 * (size_t)nv, kZeroExp);
    w.assign((size_t)S, 0.0);
    spare.assign((size_t)S, 0.0);
    lstep.assign((size_t)nv, 0);
    rank.assign((size_t)nv, 0);
    toLayout.assign((size_t)S, 0);
    lcls.assign((size_t)S, 0);
    floorMask = 0;
    splitMask = ~0u;  // no layout yet
    setLayout(0);
    held = false;
}

// The linear matrices of an interval, transposed for the backward pass. An entry equal to the one
// of the interval before keeps its exponential: the phase-switch matrices rarely change.
void LinearRow::setMatrices(const double* logMats) {
    for (int j = 0; j < nv; ++j) {
        const double* m = &logMats[4 * (size_t)j];
        double* last = &lastLog[4 * (size_t)j];
        if (m[0] == last[0] && m[1] == last[1] && m[2] == last[2] && m[3] == last[3]) continue;
        for (int e = 0; e < 4; ++e) {
            if (m[e] == last[e]) continue;
            last[e] = m[e];
            linMats[4 * (size_t)j + entryOf(e)] = std::exp(m[e]);
        }
        staleMask |= 1u << j;
        if (std::min(m[1], m[2]) <= kFloorLog + std::min(m[0], m[3]))
            floorMask |= 1u << j;
        else
            floorMask &= ~(1u << j);
    }
}

// The layout of a split: the other variables take the low bits in variable order, the split ones
// the high bits, so a block is a contiguous run of C = 2^(unsplit variables) states.
void LinearRow::setLayout(unsigned mask) {
    if (mask == splitMask) return;
    splitMask = mask;
    const std::vector<int>& steps = (*plan).steps;
    int low = 0;
    for (int j = 0; j < nv; ++j)
        if (!(mask >> j & 1)) ++low;
    C = 1 << low;
    nb = S / C;
    std::vector<int> bit((size_t)nv);
    int lo = 0, hi = 0;
    for (int j = 0; j < nv; ++j) {
        if (mask >> j & 1) {
            rank[(size_t)j] = 1 << hi;
            bit[(size_t)j] = low + hi++;
        } else {
            lstep[(size_t)j] = 1 << lo;
            bit[(size_t)j] = lo++;
        }
    }
    for (int s = 0; s < S; ++s) {
        int l = 0;
        for (int j = 0; j < nv; ++j)
            if (s & steps[(size_t)j]) l |= 1 << bit[(size_t)j];
        toLayout[(size_t)s] = l;
        lcls[(size_t)l] = (*plan).emissionClass[(size_t)s];
    }
    twos.assign((size_t)nb, 0);
}

/*
 * w = exp(row - top) under the scale top: held when every entry lies within kSpan of the largest.
 * Otherwise, where the interval's matrices reach the floor, each block of the split by those
 * variables is held under its own power of two below top, when each lies within kSpan of its own
 * largest entry.
 */
bool LinearRow::hold(const double* row) {
    double top = row[0];
    for (int s = 1; s < S; ++s) top = std::fmax(top, row[s]);
    held = false;
    if (!std::isfinite(top)) return false;
    bool whole = true;
    for (int s = 0; s < S; ++s) whole = whole && row[s] - top >= -kSpan;
    if (!whole && floorMask == 0) return false;
    setLayout(whole ? 0 : floorMask);
    base = top;
    if (nb == 1) {
        for (int s = 0; s < S; ++s) w[(size_t)s] = std::exp(row[s] - top);
        twos[0] = 0;
        held = true;
        return true;
    }
    std::vector<double>& blockTop = spare;
    std::fill(blockTop.begin(), blockTop.begin() + nb, -INFINITY);
    for (int s = 0; s < S; ++s) {
        double& t = blockTop[(size_t)(toLayout[(size_t)s] / C)];
        t = std::fmax(t, row[s]);
    }
    for (int s = 0; s < S; ++s)
        if (!(row[s] - blockTop[(size_t)(toLayout[(size_t)s] / C)] >= -kSpan)) return false;
    for (int b = 0; b < nb; ++b) twos[(size_t)b] = (long long)std::floor((blockTop[(size_t)b] - top) / ln2);
    for (int s = 0; s < S; ++s) {
        const int l = toLayout[(size_t)s];
        w[(size_t)l] = std::exp(row[s] - (base + (double)twos[(size_t)(l / C)] * ln2));
    }
    held = true;
    return true;
}

// row[s] = log(w) + the scale of the state's block.
void LinearRow::writeLogRow(double* row) {
    if (nb == 1) {
        const double scale = base + (double)twos[0] * ln2;
        for (int s = 0; s < S; ++s) row[s] = std::log(w[(size_t)s]) + scale;
        return;
    }
    double* scale = spare.data();
    for (int b = 0; b < nb; ++b) scale[b] = base + (double)twos[(size_t)b] * ln2;
    for (int s = 0; s < S; ++s) {
        const int l = toLayout[(size_t)s];
        row[s] = std::log(w[(size_t)l]) + scale[l / C];
    }
}

// A split row all of whose blocks have come within kJoinRatio of the largest becomes one block
// again under the largest block's scale: each block is multiplied by the power of two between the
// scales, exactly, since every result stays normal.
void LinearRow::tryMerge() {
    long long top = twos[0];
    for (int b = 1; b < nb; ++b) top = std::max(top, twos[(size_t)b]);
    for (int b = 0; b < nb; ++b) {
        double lo = INFINITY;
        const double* x = &w[(size_t)b * C];
        for (int i = 0; i < C; ++i) lo = std::min(lo, x[i]);
        if (twos[(size_t)b] - top < -1022 || !(lo * powerOfTwo(twos[(size_t)b] - top) >= kJoinRatio)) return;
    }
    for (int s = 0; s < S; ++s) {
        const int l = toLayout[(size_t)s];
        spare[(size_t)s] = w[(size_t)l] * powerOfTwo(twos[(size_t)(l / C)] - top);
    }
    w.swap(spare);
    setLayout(0);
    twos[0] = top;
}

// The probability of each used emission pattern at a locus, the products of the probabilities
// behind it. False where one of those is at or below the floor's DBL_MIN: the log-space step then
// keeps the floor.
static bool emissionFactors(const FactorialPlan& plan, const double* single, const double pair[2][2], double* factor) {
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

bool LinearRow::locus(const double* logMats, const double* from, const double* single, const double pair[2][2],
                      double* row) {
    setMatrices(logMats);
    if (!held && !hold(from)) return false;
    double factor[numEmissionClasses];
    if (!emissionFactors(*plan, single, pair, factor)) return false;
    return step(factor, row);
}

bool LinearRow::step(const double* factor, double* row) {
    // The split variables' entries at full precision, only where they changed.
    if (splitMask & staleMask) {
        for (int j = 0; j < nv; ++j)
            if ((splitMask & staleMask) >> j & 1)
                for (int e = 0; e < 4; ++e) {
                    const size_t k = 4 * (size_t)j + entryOf(e);
                    splitEntry(lastLog[4 * (size_t)j + e], matFrac[k], matExp[k]);
                }
        staleMask &= ~splitMask;
    }
    if (!kernel(*this, factor)) {
        held = false;
        return false;
    }
    writeLogRow(row);
    if (nb > 1) tryMerge();
    return true;
}
