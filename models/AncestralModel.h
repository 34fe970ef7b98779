// What the two ancestral models (one common ancestor, an ancestral couple) share: a state is an
// assignment of binary variables, some of width 0, and its index packs their values by the
// widths in variableBits; the passes run over the same plans and per-variable matrices; the
// model dump has one layout. Each model keeps only its own variables, their correlation, its
// initial probabilities and its transition matrices.
#ifndef ANCESTRAL_MODEL_H
#define ANCESTRAL_MODEL_H

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "RelationshipHMM.h"
#include "RelationshipHMMState.h"
#include "RelationshipUtils.h"

// ---- the state index over the variables' widths ----

// 2^(sum of the widths).
int numStatesOf(const std::vector<int>& variableBits);
// The value of variable k (read through variables) shifted left by the widths before it.
int stateIdxOf(const std::vector<int>& variableBits, const std::vector<bool*>& variables);
// The index of the state at stateIdx with variable k flipped: 2^(widths before k) up when it is
// false, down when it is true. For a variable of width 0 the result is no partner.
int inverseStateIdxOf(const std::vector<int>& variableBits, const std::vector<bool*>& variables, int stateIdx,
                      int k);
// The variables' values in variable order, each '0' or '1'.
std::string binaryStringOf(const std::vector<bool*>& variables);

// ---- inheritance along a lineage ----

// Log-probability of a donation indicator over the given number of meioses at the first SNP: at
// least one donated, or all passed on the lineage's haplotype. 0 without meioses.
double initialDonationsLogProb(int meioses, bool donations);

// count 2x2 matrices, for computeAllTransProbs to fill.
std::vector<std::vector<std::vector<double>>> transitionMatrices(int count);

// ---- the passes ----

// One pass of an ancestral model: the plan of its state table and its per-variable matrices,
// refilled per interval by the model's computeAllTransProbs; with a term order, also the plan of
// the whole-state passes, whose entries are added in that order. fillMats refers to this
// object's matrices, so it is built in place, once per pass, and never copied. The logs the
// matrices are built from belong to the pass: lent to the model while the pass lives.
template <class Model>
class AncestralPasses {
public:
    Model& model;
    FactorialPlan plan;
    WholeStatePlan whole;
    std::vector<std::vector<std::vector<double>>> M;
    std::function<void(int)> fillMats;
    TransitionLogs logs;

    explicit AncestralPasses(Model& inModel, const std::vector<int>& termOrder = std::vector<int>())
        : model(inModel), M(transitionMatrices((int)inModel.variableBits.size())) {
        model.buildFactorialPlan(model.variableBits, model.states, plan);
        if (!termOrder.empty()) model.buildWholeStatePlan(model.states, termOrder, whole);
        fillMats = [this](int pos) { model.computeAllTransProbs(pos, M); };
        model.transitionLogs = &logs;
    }
    ~AncestralPasses() { model.transitionLogs = nullptr; }
    AncestralPasses(const AncestralPasses&) = delete;
    AncestralPasses& operator=(const AncestralPasses&) = delete;

    double factorialForward(std::vector<std::vector<double>>& fwd) {
        return model.factorialForwardPass(plan, M, fillMats, fwd);
    }
    double factorialBackward(std::vector<std::vector<double>>& bwd) {
        return model.factorialBackwardPass(plan, M, fillMats, bwd);
    }
    // With fwd null only two rows are kept.
    double forward(std::vector<std::vector<double>>* fwd) {
        return model.wholeStateForwardPass(plan, whole, M, fillMats, fwd);
    }
    double backward(std::vector<std::vector<double>>& bwd) {
        return model.wholeStateBackwardPass(plan, whole, M, fillMats, bwd);
    }
    double viterbi(std::vector<int>& path) { return model.viterbiPass(plan, whole, M, fillMats, path); }
};

// ---- posterior groups and listings ----

// The posterior summaries group states by their correlation, which must have been computed. The
// report names the model's source, the caller's file and line.
template <class State>
void checkPosteriorStates(const std::vector<State>& states, const char* file, int line) {
    for (size_t k = 0; k < states.size(); ++k)
        if (!(states[k].numCorr > -1))
            debug_assert_msg(false, "states[k].numCorr > -1",
                             "Attempt to compute posterior IBD probabilities with uninitialized states.",
                             SourceBaseName(file), line);
}

// The groups of the three-column posterior: IBD, A's haplotype 1 IBD, B's haplotype 1 IBD.
template <class State>
std::vector<std::vector<int>> discretePosteriorGroups(const std::vector<State>& states) {
    std::vector<std::vector<int>> groups(3);
    for (size_t s = 0; s < states.size(); ++s) {
        const RelationshipHMMState& st = states[s];
        if (st.numCorr > 0) groups[0].push_back((int)s);
        if (st.corrA == 1) groups[1].push_back((int)s);
        if (st.corrB == 1) groups[2].push_back((int)s);
    }
    return groups;
}

template <class State>
void binaryStatesOf(const std::vector<State>& states, std::vector<std::string>& out) {
    out.clear();
    for (const State& s : states) out.push_back(s.getBinaryString());
}

// ---- printing ----

// The end of a state's line: its correlation and initial probability, then ")" and a newline.
void printStateCorrelation(const RelationshipHMMState& state, std::ostream& stream);
// The model dump up to its states: a first line that names the model, then the Pascal triangle,
// the heads of the two recombination tables and the number of states.
void printModelTables(const char* name, const RelationshipHMM& model, size_t numStates, std::ostream& stream);

// The whole model dump: the tables, then per state its index, a tab and the state's line.
template <class State>
void printAncestralModel(const char* name, const RelationshipHMM& model, const std::vector<State>& states,
                         std::ostream& stream) {
    printModelTables(name, model, states.size(), stream);
    for (size_t i = 0; i < states.size(); ++i) {
        stream << i << "\t";
        states[i].print(stream);
    }
}

#endif
