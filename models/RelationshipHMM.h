// The common base of the hidden Markov models along the chromosome: the inheritance inputs, the
// three per-position probabilities every such model needs (emission, phase switch, donations),
// and the flat factorial passes that the concrete models run over their own variables.
#ifndef RELATIONSHIP_HMM_H
#define RELATIONSHIP_HMM_H

#include <functional>
#include <ostream>
#include <vector>

#include "RelationshipHMMState.h"
#include "RelationshipModel.h"

// Emission patterns: the emission of a state depends only on (numCorr, corrA, corrB), so the
// passes compute it once per locus for each pattern present in the model. Pattern 0 is no IBD
// pair; 1 + 2*corrA + corrB one pair; 5 + 2*corrA + corrB two pairs.
const int numEmissionClasses = 9;

// What the factorial passes need of a model's state table, laid out flat by state index, so the
// inner loops read plain arrays and index bits instead of state objects.
class FactorialPlan {
public:
    int numStates;
    std::vector<int> activeVars;  // the variables of width 1, in variable order
    std::vector<int> steps;       // per active variable: 2^(sum of the widths before it)
    std::vector<unsigned char> emissionClass;  // per state
    std::vector<double> logInit;               // per state
    bool classUsed[numEmissionClasses];
    // Which of the per-haplotype sums (A0, A1, B0, B1) and pair sums [corrA][corrB] the used
    // patterns need.
    bool needSingle[4];
    bool needPair[2][2];
};

// Which engine runs the factorial passes. By default each locus is computed in linear space, with
// the log-space step for any locus the linear one cannot hold in the normal range of doubles;
// logSpace takes the log-space step at every locus, the reference that tests and benchmarks
// compare against. Not an option of any program.
enum class FactorialEngine { linear, logSpace };
// Which build of the linear kernels runs: the best one the CPU supports, or one forced by a test
// or benchmark. The builds round alike, so the choice never changes a result.
enum class LinearKernel { automatic, baseline, x86_64_v3 };
// Whether this CPU (and this build of the toolkit) can run the given build of the kernels.
bool linearKernelAvailable(LinearKernel kernel);

// How a model's passes compute. A model takes a copy of defaultPassMode() when it is built;
// programs never change either, tests and benchmarks do.
class PassMode {
public:
    FactorialEngine engine;
    LinearKernel kernel;
};
PassMode& defaultPassMode();

// What the linear engine of a model's passes has handed to the log-space step since the counts
// were last cleared: loci of forward and backward passes, and posterior groups (one per locus and
// group).
class FactorialFallbacks {
public:
    long long forwardLoci;
    long long backwardLoci;
    long long posteriorGroups;
};

// The logs that the transition matrices of a pass are built from and that do not depend on the
// interval: per switch code, the two entries of the phase-switch matrix; per lineage length n,
// log C(n, i) for i = 1..n and log(2^n - 1). Filled when first asked for during the one pass that
// owns them, from that pass's switch codes and Pascal triangle: the same values as computing them
// afresh at every interval, which is what a model does when no pass has lent it such a table.
class TransitionLogs {
public:
    bool switchKnown[256] = {};
    double switchStay[256];
    double switchMove[256];
    std::vector<std::vector<double>> donationCoef;  // [n]; empty until lineage length n is asked for
    std::vector<double> donationConfigurations;     // [n]
};

// What the whole-state passes need besides the factorial plan: the value of every variable of a
// transition in every state, flat, in the order the variables' matrix entries are added.
class WholeStatePlan {
public:
    std::vector<int> termOrder;         // variables, in the order their entries are added
    std::vector<unsigned char> values;  // [j * numStates + s]: variable termOrder[j] in state s
};

class RelationshipHMM : public RelationshipModel {
public:
    std::vector<std::vector<int>>* pascalTri;       // C(n, k); not owned
    std::vector<std::vector<double>>* logRecomb;    // [interval][k]: all k meioses recombine; not owned
    std::vector<std::vector<double>>* logNoRecomb;  // [interval][k]: none of k recombines; not owned
    int numGensA;
    int numGensB;
    PassMode passMode;             // how this model's passes compute; defaultPassMode() at construction
    FactorialFallbacks fallbacks;  // what its linear passes handed to the log-space step
    TransitionLogs* transitionLogs;  // lent by the pass that is running, for its duration; not owned

    RelationshipHMM(SNPData& data, int idxA, int idxB, std::vector<std::vector<double>>& letterFreq,
                    std::vector<std::vector<double>>& errorFunction, std::vector<std::vector<int>>& pascalTri,
                    std::vector<std::vector<double>>& logRecomb, std::vector<std::vector<double>>& logNoRecomb,
                    int numGensA, int numGensB);
    RelationshipHMM(const RelationshipHMM& other);
    RelationshipHMM& operator=(const RelationshipHMM& other);

    // Releases the derived data of a concrete model; nothing to release here.
    virtual void clearObj();

    // Phase-switch matrix of diplotype indiv for the interval pos -> pos+1.
    void switchProbs(int indiv, int pos, std::vector<std::vector<double>>& M);
    // One entry of the donation matrix of a lineage of numGens meioses.
    double donationsTransitionProb(bool currentDonations, bool nextDonations, int pos, int numGens, bool verbose);
    void donationsTransProbs(int numGens, int pos, std::vector<std::vector<double>>& M);
    // Log-probability of the four observed alleles of A and B at pos given the state's IBD pairs.
    double emissionProb(const RelationshipHMMState& state, int pos, bool verbose);

    // ---- the flat machinery behind the factorial passes ----

    // Fills plan from the widths and the state table of a concrete model.
    template <class State>
    void buildFactorialPlan(const std::vector<int>& variableBits, const std::vector<State>& states,
                            FactorialPlan& plan);
    // The passes themselves, computed as passMode says. fillMats(pos) writes the model's
    // per-variable 2x2 matrices of the interval pos -> pos+1 into M (in variable order).
    double factorialForwardPass(const FactorialPlan& plan, std::vector<std::vector<std::vector<double>>>& M,
                                const std::function<void(int)>& fillMats, std::vector<std::vector<double>>& fwd);
    double factorialBackwardPass(const FactorialPlan& plan, std::vector<std::vector<std::vector<double>>>& M,
                                 const std::function<void(int)>& fillMats, std::vector<std::vector<double>>& bwd);
    // out[pos][c] = log-sum of fwd + bwd - logLik over the members of group c (in their order),
    // the floor for an empty group.
    void posteriorGroups(const std::vector<std::vector<int>>& groups, std::vector<std::vector<double>>& fwd,
                         std::vector<std::vector<double>>& bwd, double logLik, std::vector<std::vector<double>>& out);

    // ---- the whole-state passes: every state to every state, for inspection and tests ----

    template <class State>
    void buildWholeStatePlan(const std::vector<State>& states, const std::vector<int>& termOrder,
                             WholeStatePlan& whole);
    // Forward pass; with fwd null only two rows are kept. Returns the log-likelihood.
    double wholeStateForwardPass(const FactorialPlan& plan, const WholeStatePlan& whole,
                                 std::vector<std::vector<std::vector<double>>>& M,
                                 const std::function<void(int)>& fillMats, std::vector<std::vector<double>>* fwd);
    double wholeStateBackwardPass(const FactorialPlan& plan, const WholeStatePlan& whole,
                                  std::vector<std::vector<std::vector<double>>>& M,
                                  const std::function<void(int)>& fillMats, std::vector<std::vector<double>>& bwd);
    // The most probable path (lowest index on ties) and its log-probability with the observations.
    double viterbiPass(const FactorialPlan& plan, const WholeStatePlan& whole,
                       std::vector<std::vector<std::vector<double>>>& M, const std::function<void(int)>& fillMats,
                       std::vector<int>& path);
    // out[s][pos] = fwd[pos][s] + bwd[pos][s] - the log-likelihood of fwd's last row.
    void postLogProbTable(int numStates, std::vector<std::vector<double>>& fwd, std::vector<std::vector<double>>& bwd,
                          std::vector<std::vector<double>>& out);

    // The state check of emissionProb, shared with the plan builder.
    void checkStateCorrelation(const RelationshipHMMState& state);
    // The passes need at least one locus.
    void checkHasLoci();
};

// Pattern of a state with computed correlation.
inline int emissionClassOf(int numCorr, int corrA, int corrB) {
    if (numCorr <= 0) return 0;
    return (numCorr == 1 ? 1 : 5) + 2 * corrA + corrB;
}

template <class State>
void RelationshipHMM::buildFactorialPlan(const std::vector<int>& variableBits, const std::vector<State>& states,
                                         FactorialPlan& plan) {
    int width = 0;
    plan.activeVars.clear();
    plan.steps.clear();
    for (size_t k = 0; k < variableBits.size(); ++k) {
        if (variableBits[k] == 1) {
            plan.activeVars.push_back((int)k);
            plan.steps.push_back(1 << width);
        }
        width += variableBits[k];
    }
    plan.numStates = 1 << width;
    CHECK_MSG(!variableBits.empty() && states.size() == (size_t)plan.numStates,
              "The model's state table is not built (" + ToString(states.size()) + " states).");
    // The kernels of the linear engine sweep the row four states at a time, in pairs of states.
    CHECK_MSG(plan.numStates >= 8,
              "The factorial passes need at least 8 states; the model has " + ToString(plan.numStates) + ".");
    plan.emissionClass.assign((size_t)plan.numStates, 0);
    plan.logInit.assign((size_t)plan.numStates, 0.0);
    for (int c = 0; c < numEmissionClasses; ++c) plan.classUsed[c] = false;
    for (int s = 0; s < plan.numStates; ++s) {
        const RelationshipHMMState& st = states[(size_t)s];
        checkStateCorrelation(st);
        int cls = emissionClassOf(st.numCorr, st.corrA, st.corrB);
        plan.emissionClass[(size_t)s] = (unsigned char)cls;
        plan.classUsed[cls] = true;
        plan.logInit[(size_t)s] = st.logInitPr;
    }
    for (int h = 0; h < 4; ++h) plan.needSingle[h] = plan.classUsed[0];
    for (int c = 0; c < 2; ++c)
        for (int d = 0; d < 2; ++d) plan.needPair[c][d] = false;
    for (int c = 0; c < 2; ++c) {
        for (int d = 0; d < 2; ++d) {
            if (plan.classUsed[1 + 2 * c + d]) {
                plan.needPair[c][d] = true;
                plan.needSingle[1 - c] = true;
                plan.needSingle[2 + (1 - d)] = true;
            }
            if (plan.classUsed[5 + 2 * c + d]) {
                plan.needPair[c][d] = true;
                plan.needPair[1 - c][1 - d] = true;
            }
        }
    }
}

template <class State>
void RelationshipHMM::buildWholeStatePlan(const std::vector<State>& states, const std::vector<int>& termOrder,
                                          WholeStatePlan& whole) {
    const size_t S = states.size();
    whole.termOrder = termOrder;
    whole.values.assign(termOrder.size() * S, 0);
    for (size_t j = 0; j < termOrder.size(); ++j)
        for (size_t s = 0; s < S; ++s)
            whole.values[j * S + s] = *states[s].variables[(size_t)termOrder[j]] ? 1 : 0;
}

// Gives the table rows of cols entries, keeping the rows' storage and values (so the caller writes
// every entry; the backward passes clear their last row themselves).
void resetTable(std::vector<std::vector<double>>& table, int rows, int cols);

// Writes the first ten rows of a table (all of a shorter one), tab-separated, one line per row.
void printMatrixHead(const std::vector<std::vector<double>>& matrix, std::ostream& stream);
// Writes every row of the Pascal triangle, tab-separated, one line per row.
void printPascalTriangle(const std::vector<std::vector<int>>& pascalTri, std::ostream& stream);

#endif
