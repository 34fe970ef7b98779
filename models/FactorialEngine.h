// What the factorial passes of RelationshipHMM are made of. FactorialPasses.cpp holds the one
// forward pass, the one backward pass and the one posterior-group loop; each chooses per locus
// between the linear-space step (LinearPasses.cpp), the default, and the log-space step
// (LogSpacePasses.cpp), the reference and the fallback for every locus the linear step cannot hold
// in the normal range of doubles. Shared here: per-locus emission by pattern and the flat copy of
// the per-variable matrices. Internal to the models.
#ifndef FACTORIAL_ENGINE_H
#define FACTORIAL_ENGINE_H

#include <functional>
#include <vector>
#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "RelationshipHMM.h"

// Per-pass access to the four haplotypes: the index checks of getAllele run once, on the first
// locus, and the codes are then read from the flat views.
class EmissionSource {
public:
    int haplo[4];
    const signed char* codes[4];
    int columns;
};

void prepareEmission(RelationshipHMM& model, EmissionSource& src);
// The probabilities behind the emission at pos: of each haplotype's allele (A0, A1, B0, B1) and of
// each pair [corrA][corrB] sharing one true letter, the ones the plan needs (the others 1).
void emissionSums(RelationshipHMM& model, const EmissionSource& src, const FactorialPlan& plan, int pos,
                  double* single, double pair[2][2]);
// em[c] = the log-emission of pattern c at pos, for the patterns the plan uses (the others are
// left as sums of zeros and never read).
void emissionFromSource(RelationshipHMM& model, const EmissionSource& src, const FactorialPlan& plan, int pos,
                        double* em);
// The matrices of the active variables as flat m00, m01, m10, m11 runs, in variable order.
void copyMatrices(const FactorialPlan& plan, const std::vector<std::vector<std::vector<double>>>& M,
                  std::vector<double>& flat);

typedef std::vector<std::vector<std::vector<double>>> MatrixSet;

// ---- the passes (FactorialPasses.cpp) ----

double forwardPass(RelationshipHMM& model, const FactorialPlan& plan, MatrixSet& M,
                   const std::function<void(int)>& fillMats, const PassMode& mode,
                   std::vector<std::vector<double>>& fwd);
double backwardPass(RelationshipHMM& model, const FactorialPlan& plan, MatrixSet& M,
                    const std::function<void(int)>& fillMats, const PassMode& mode,
                    std::vector<std::vector<double>>& bwd);
void posteriorGroupPass(RelationshipHMM& model, const std::vector<std::vector<int>>& groups,
                        std::vector<std::vector<double>>& fwd, std::vector<std::vector<double>>& bwd, double logLik,
                        FactorialEngine engine, std::vector<std::vector<double>>& out);

// ---- the log-space step (LogSpacePasses.cpp) ----

// One locus of the forward pass: row = fwd[pos] from prev = fwd[pos-1], the log matrices of the
// interval and the log emission em at pos. scratch holds S values.
void logSpaceForwardLocus(const FactorialPlan& plan, const double* mats, const double* em, const double* prev,
                          double* row, double* scratch);
// One locus of the backward pass: row = bwd[pos] from next = bwd[pos+1], the log matrices of the
// interval pos -> pos+1 and the log emission em at pos+1. scratch holds S values.
void logSpaceBackwardLocus(const FactorialPlan& plan, const double* mats, const double* em, const double* next,
                           double* row, double* scratch);
// The log-likelihood a backward pass ends with: computeLogSum over the states of the emission at
// the first locus, bwd[0] and the initial probability, added in that order.
double backwardLogLik(RelationshipHMM& model, const EmissionSource& src, const FactorialPlan& plan,
                      const std::vector<double>& row0);
// computeLogSum's fold of q over the group's members, in their order.
double logSpaceGroupSum(const std::vector<int>& group, const double* q);

// ---- the linear-space step (LinearPasses.cpp) ----

// The CPU's floating-point control word, which the linear kernels set to flush subnormal inputs and
// results to zero while they run: the SSE control register on x86-64 (its low six bits are status
// flags that arithmetic sets), the floating-point control register on aarch64. Elsewhere there is
// none and nothing is flushed.
#if defined(__x86_64__)
const unsigned long long kFlushSubnormalBits = 0x8040;  // flush-to-zero, denormals-are-zero
const unsigned long long kFloatStatusBits = 0x3f;
inline unsigned long long floatControlWord() { return _mm_getcsr(); }
inline void setFloatControlWord(unsigned long long w) { _mm_setcsr((unsigned)w); }
#elif defined(__aarch64__)
const unsigned long long kFlushSubnormalBits = 1ull << 24;  // flush-to-zero, inputs and results
const unsigned long long kFloatStatusBits = 0;
inline unsigned long long floatControlWord() {
    unsigned long long w;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(w));
    return w;
}
inline void setFloatControlWord(unsigned long long w) { __asm__ __volatile__("msr fpcr, %0" : : "r"(w) : "memory"); }
#else
const unsigned long long kFlushSubnormalBits = 0;
const unsigned long long kFloatStatusBits = 0;
inline unsigned long long floatControlWord() { return 0; }
inline void setFloatControlWord(unsigned long long) {}
#endif

/*
 * The row of one pass held in linear space from locus to locus. Its states are split into blocks
 * by the split variables, each block with its own power-of-two scale; with no split variable the
 * row is one block. Stored in the block layout: the other variables' bits low, the split
 * variables' bits high, so each block is one contiguous run of the row.
 */
class LinearRow {
public:
    bool held = false;

    // For the passes of plan; transposed for the backward pass. Nothing is held yet.
    void init(const FactorialPlan& plan, LinearKernel kernel, bool transposed);
    // One locus, forward (transition, then the emission) or backward (the emission of the next
    // locus, then the transition), from the interval's log matrices and the emission sums of
    // emissionSums; `from` is the table row the step starts from, taken into linear space when
    // nothing is held. On success writes the log row; otherwise the caller takes the log-space
    // step.
    bool locus(const double* logMats, const double* from, const double* single, const double pair[2][2],
               double* row);

    // ---- the state of the row, read by the kernels ----
    int S = 0, nv = 0;
    bool transposed = false;
    const FactorialPlan* plan = nullptr;
    bool (*kernel)(LinearRow& row, const double* factor) = nullptr;
    std::vector<double> lastLog;           // the log matrices of the interval, as given
    std::vector<double> linMats;           // their exponentials, transposed for the backward pass
    std::vector<double> matFrac;           // each entry as matFrac 2^matExp, at full precision,
    std::vector<int> matExp;               // brought up to date for the split variables
    unsigned staleMask = 0;                // variables whose matFrac and matExp are out of date
    unsigned floorMask = 0;                // active variables whose matrix reaches the floor
    unsigned splitMask = 0;                // the variables the row is split by
    int C = 0, nb = 0;                     // block length and count
    std::vector<int> lstep;                // per active variable: the partner step in the layout
    std::vector<int> rank;                 // per split variable: the block step
    std::vector<int> toLayout;             // state index -> position in the layout
    std::vector<unsigned char> lcls;       // emission pattern per position in the layout
    std::vector<double> w, spare;
    std::vector<long long> twos;           // per block: its entries are w 2^twos e^base
    double base = 0;

private:
    // The log matrices of the next interval (flat m00 m01 m10 m11 per active variable).
    void setMatrices(const double* logMats);
    // Where entry e (m00 m01 m10 m11) of a given matrix stands in linMats: transposed backward.
    int entryOf(int e) const { return transposed && (e == 1 || e == 2) ? 3 - e : e; }
    // Takes a log-space row into linear space, split by the variables whose matrices of the
    // interval reach the floor where the whole row cannot be held. Returns held.
    bool hold(const double* row);
    // The kernel on the emission factors, then the log row.
    bool step(const double* factor, double* row);
    void setLayout(unsigned mask);
    void writeLogRow(double* row);
    void tryMerge();
};

#endif
