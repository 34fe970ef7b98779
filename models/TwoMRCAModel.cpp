/*
 * Models a pair A and B along the chromosome as a hidden Markov chain whose states combine eight
 * yes/no variables describing descent from two shared ancestors. The constructor derives from the
 * generation counts which variables may vary, then tabulates each state with its IBD pairs and
 * initial log-probability at the position given by its index. The passes read that table, and
 * computeAllTransProbs supplies one 2x2 log matrix per variable for each interval. The posterior
 * methods then sort states into groups and combine forward and backward tables, so both passes
 * must have run first. Probabilities are natural logs throughout.
 */
#include "TwoMRCAModel.h"

#include <cfloat>
#include <iostream>

#include "AncestralModel.h"
#include "RelationshipUtils.h"

// ---- states -------------------------------------------------------------------

TwoMRCAState::TwoMRCAState(bool inShared0, bool inShared1, bool inPassedA, bool inPassedB, bool inDonationsA,
                           bool inDonationsB, bool inPhaseA, bool inPhaseB)
    : RelationshipHMMState(),
      shared0(inShared0),
      shared1(inShared1),
      passedA(inPassedA),
      passedB(inPassedB),
      donationsA(inDonationsA),
      donationsB(inDonationsB),
      phaseA(inPhaseA),
      phaseB(inPhaseB),
      stateIdx(-1),
      variables(8, nullptr) {
    // The pointers in variables are still null after this constructor, so updateVariables has to
    // run before anything reads the state through them, as initStates does.
    numCorr = corrA = corrB = -1;
    logInitPr = correctLog(DBL_MIN);
}

TwoMRCAState::TwoMRCAState(const TwoMRCAState& other)
    : RelationshipHMMState(other),
      shared0(other.shared0),
      shared1(other.shared1),
      passedA(other.passedA),
      passedB(other.passedB),
      donationsA(other.donationsA),
      donationsB(other.donationsB),
      phaseA(other.phaseA),
      phaseB(other.phaseB),
      stateIdx(other.stateIdx),
      variables(8, nullptr) {
    // The pointers must aim at this object's own flags. Copied pointers would keep reading the
    // other state and dangle once it is destroyed, for example when the state table is copied.
    updateVariables();
}

TwoMRCAState& TwoMRCAState::operator=(const TwoMRCAState& other) {
    if (this != &other) {
        RelationshipHMMState::operator=(other);
        shared0 = other.shared0;
        shared1 = other.shared1;
        passedA = other.passedA;
        passedB = other.passedB;
        donationsA = other.donationsA;
        donationsB = other.donationsB;
        phaseA = other.phaseA;
        phaseB = other.phaseB;
        stateIdx = other.stateIdx;
        // updateVariables writes slots 0 to 7 by index, so they must exist.
        variables.resize(8);
        updateVariables();
    }
    return *this;
}

TwoMRCAState::~TwoMRCAState() {}

void TwoMRCAState::updateVariables() {
    // This slot order is shared by variableBits, the matrices of computeAllTransProbs and
    // variableOrder. Moving a variable here without moving it there would pair its flag with
    // another variable's width or transition matrix.
    variables[0] = &donationsA;
    variables[1] = &donationsB;
    variables[2] = &phaseA;
    variables[3] = &phaseB;
    variables[4] = &shared0;
    variables[5] = &shared1;
    variables[6] = &passedA;
    variables[7] = &passedB;
}

std::string TwoMRCAState::getBinaryString() const { return binaryStringOf(variables); }

void TwoMRCAState::print(std::ostream& stream) const {
    stream << "State " << stateIdx << " (shared0 = " << shared0 << ", " << "shared1 = " << shared1 << ", "
           << "passA = " << passedA << ", " << "passB = " << passedB << ", " << "donA = " << donationsA << ", "
           << "donB = " << donationsB << ", " << "phaseA = " << phaseA << ", " << "phaseB = " << phaseB << ", ";
    printStateCorrelation(*this, stream);
}

// ---- model --------------------------------------------------------------------

TwoMRCAModel::TwoMRCAModel(SNPData& inData, int inIdxA, int inIdxB, std::vector<std::vector<double>>& inLetterFreq,
                           std::vector<std::vector<double>>& inErrorFunction,
                           std::vector<std::vector<int>>& inPascalTri, std::vector<std::vector<double>>& inLogRecomb,
                           std::vector<std::vector<double>>& inLogNoRecomb, int inNumGensA, int inNumGensB)
    : RelationshipHMM(inData, inIdxA, inIdxB, inLetterFreq, inErrorFunction, inPascalTri, inLogRecomb, inLogNoRecomb,
                      inNumGensA, inNumGensB),
      variableBits(8, 1),
      states() {
    validateNumGens(numGensA, numGensB);
    // A width of 0 fixes a variable at false. With numGensA = 2 and numGensB = 1 only donationsB
    // is fixed, which leaves seven free variables and 2^7 = 128 states; two zero counts leave 16.
    // The widths must be final before initStates, which takes the table size, loop bounds and
    // indices from them.
    variableBits[6] = numGensA > 0;
    variableBits[7] = numGensB > 0;
    variableBits[0] = numGensA > 1;
    variableBits[1] = numGensB > 1;
    initStates();
}

// The state table is copied rather than rebuilt; each state's copy constructor aims its pointers
// at the new flags.
TwoMRCAModel::TwoMRCAModel(const TwoMRCAModel& other)
    : RelationshipHMM(other), variableBits(other.variableBits), states(other.states) {
    validateNumGens(numGensA, numGensB);
}

TwoMRCAModel& TwoMRCAModel::operator=(const TwoMRCAModel& other) {
    if (this != &other) {
        RelationshipHMM::operator=(other);
        variableBits = other.variableBits;
        states = other.states;
    }
    return *this;
}

TwoMRCAModel::~TwoMRCAModel() { clearObj(); }

void TwoMRCAModel::validateNumGens(int numGensA, int numGensB) { validateTwoMRCANumGens(numGensA, numGensB); }

// Rejects a flag that is set although its variable has width 0: passed needs at least one
// generation on that line, donations at least two.
void TwoMRCAModel::validateState(const TwoMRCAState& state) const {
    CHECK_MSG(!state.passedA || numGensA > 0, "Invalid state");
    CHECK_MSG(!state.passedB || numGensB > 0, "Invalid state");
    CHECK_MSG(!state.donationsA || numGensA > 1, "Invalid state");
    CHECK_MSG(!state.donationsB || numGensB > 1, "Invalid state");
}

void TwoMRCAModel::clearObj() {
    // Swapping with an empty temporary gives the storage back, which clear() need not do. The
    // model is unusable afterwards: buildFactorialPlan refuses an empty width list.
    std::vector<int>().swap(variableBits);
    std::vector<TwoMRCAState>().swap(states);
}

int TwoMRCAModel::getNumStates() { return numStatesOf(variableBits); }

int TwoMRCAModel::getStateIdx(const TwoMRCAState& state) { return stateIdxOf(variableBits, state.variables); }

// Relies on state.stateIdx, which stays -1 until initStates assigns it, as well as on the pointers
// in variables.
int TwoMRCAModel::getInverseStateIdx(const TwoMRCAState& state, int k) {
    return inverseStateIdxOf(variableBits, state.variables, state.stateIdx, k);
}

void TwoMRCAModel::computeCorrelation(TwoMRCAState& state) {
    validateState(state);
    state.numCorr = 0;
    state.corrA = 0;
    state.corrB = 0;
    // A donation on either line leaves no IBD pair, whatever the shared and passed flags say. The
    // three fields are already 0 rather than -1, so the state counts as computed.
    if (state.donationsA || state.donationsB) return;
    // A pair is IBD through an ancestor when both lines share its haplotype and each line with a
    // couple's child above it passed that ancestor's haplotype on.
    bool c0 = state.shared0 && (numGensA == 0 || !state.passedA) && (numGensB == 0 || !state.passedB);
    // On a line with generations, passed must be false for c0 and true for c1, so the two exclude
    // each other. Both can hold only when numGensA and numGensB are 0, the one case with two IBD
    // pairs.
    bool c1 = state.shared1 && (numGensA == 0 || state.passedA) && (numGensB == 0 || state.passedB);
    state.numCorr = (int)c0 + (int)c1;
    if (state.numCorr == 0) return;
    // With two pairs this records ancestor 0's pair; the second is its complement, (1 - corrA, 1 -
    // corrB), which is how buildFactorialPlan reads such a state.
    state.corrA = state.phaseA;
    state.corrB = state.phaseB;
    if (state.numCorr == 1 && c1) {
        // A child of the couple carries ancestor 1's haplotype on its other stored haplotype.
        if (numGensA == 0) state.corrA = 1 - state.phaseA;
        // Example: numGensA = 0, numGensB = 2, only shared1 and passedB set, phaseA = 0, phaseB =
        // 1. Then c1 alone holds, corrA flips to 1 and corrB stays 1, since B's line has
        // generations.
        if (numGensB == 0) state.corrB = 1 - state.phaseB;
    }
}

void TwoMRCAModel::computeLogInitialProb(TwoMRCAState& state) {
    validateState(state);
    // Below the couple's child, a line of numGens generations has numGens - 1 meioses.
    double dA = initialDonationsLogProb(numGensA - 1, state.donationsA);
    // For a line of zero generations the length passed is -1, and for one generation it is 0; in
    // both cases validateState has ensured that the donations flag is false.
    double dB = initialDonationsLogProb(numGensB - 1, state.donationsB);
    // Counts the variables that start at one half each: both shared flags, both phases, and passed
    // on each line that has it. With numGensA = 2 and numGensB = 0 that is 5, a factor of 1/32
    // besides the donation terms.
    int uniform = 4 + (numGensA > 0 ? 1 : 0) + (numGensB > 0 ? 1 : 0);
    state.logInitPr = dA + dB - uniform * ln2;
}

void TwoMRCAModel::initStates() {
    states.clear();
    // The placeholder only sizes the table. The loops visit each allowed combination once and
    // overwrite the slot of its index.
    states.resize((size_t)getNumStates(), TwoMRCAState(false, false, false, false, false, false, false, false));
    for (int shared0 = 0; shared0 <= 1; ++shared0)
        for (int shared1 = 0; shared1 <= 1; ++shared1)
            for (int phaseA = 0; phaseA <= 1; ++phaseA)
                for (int phaseB = 0; phaseB <= 1; ++phaseB)
                    for (int passedA = 0; passedA <= variableBits[6]; ++passedA)
                        for (int passedB = 0; passedB <= variableBits[7]; ++passedB)
                            for (int donationsA = 0; donationsA <= variableBits[0]; ++donationsA)
                                for (int donationsB = 0; donationsB <= variableBits[1]; ++donationsB) {
                                    TwoMRCAState state(shared0, shared1, passedA, passedB, donationsA, donationsB,
                                                       phaseA, phaseB);
                                    // getStateIdx reads the flags through these pointers, which
                                    // the constructor left null.
                                    state.updateVariables();
                                    computeCorrelation(state);
                                    computeLogInitialProb(state);
                                    state.stateIdx = getStateIdx(state);
                                    // stateIdx is set before the copy so that the table entry
                                    // carries it. Position and index therefore agree, and the
                                    // posterior methods can use positions in states as state
                                    // indices.
                                    states[(size_t)state.stateIdx] = state;
                                }
}

void TwoMRCAModel::computeAllTransProbs(int pos, std::vector<std::vector<std::vector<double>>>& mats) {
    // The slots follow updateVariables, and each matrix must already be 2x2 because the helpers
    // below write by index. Chromosome boundaries are not considered here; transitionProb tests
    // for them itself.
    donationsTransProbs(numGensA - 1, pos, mats[0]);
    donationsTransProbs(numGensB - 1, pos, mats[1]);
    switchProbs(idxA, pos, mats[2]);
    switchProbs(idxB, pos, mats[3]);
    sharedMRCAprobs(pos, mats[4]);
    sharedMRCAprobs(pos, mats[5]);
    passedProbs(numGensA, pos, mats[6]);
    passedProbs(numGensB, pos, mats[7]);
}

// Two meioses out of an ancestor: its haplotype stays shared when both or neither recombine.
void TwoMRCAModel::sharedMRCAprobs(int pos, std::vector<std::vector<double>>& M) {
    const std::vector<double>& r = (*logRecomb)[(size_t)pos];
    const std::vector<double>& n = (*logNoRecomb)[(size_t)pos];
    M[0][0] = M[1][1] = computeLogSumOfTwo(r[2], n[2]);
    // Exactly one of the two meioses recombines, and it can be either, hence ln2. With
    // recombination probability 0.1, staying has 0.01 + 0.81 = 0.82 and changing 2 * 0.1 * 0.9 =
    // 0.18, so each row sums to 1.
    M[0][1] = M[1][0] = ln2 + r[1] + n[1];
}

// One meiosis in the couple's child on a line; a line without that child has no such variable.
void TwoMRCAModel::passedProbs(int numGens, int pos, std::vector<std::vector<double>>& M) {
    if (numGens < 1) {
        // Zero is the log of 1, so the absent variable adds nothing to a transition.
        // transitionProb uses the same value.
        M[0][0] = M[0][1] = M[1][0] = M[1][1] = 0;
        return;
    }
    M[0][0] = M[1][1] = (*logNoRecomb)[(size_t)pos][1];
    M[0][1] = M[1][0] = (*logRecomb)[(size_t)pos][1];
}

double TwoMRCAModel::factorialForward(std::vector<std::vector<double>>& fwd) {
    // No variable order is handed over, unlike in the whole-state methods further down, where the
    // order fixes how the terms of one transition are summed.
    return AncestralPasses<TwoMRCAModel>(*this).factorialForward(fwd);
}

double TwoMRCAModel::factorialBackward(std::vector<std::vector<double>>& bwd) {
    return AncestralPasses<TwoMRCAModel>(*this).factorialBackward(bwd);
}

void TwoMRCAModel::simplePosteriorIBD(std::vector<std::vector<double>>& fwd, std::vector<std::vector<double>>& bwd,
                                      double logLik, std::vector<std::vector<double>>& out) {
    bool sixColumns = numGensA == 0 && numGensB == 0;
    // Columns IBD1, IBD2, PA, PB, CA, CB; IBD2 only for two children of the couple.
    std::vector<std::vector<int>> groups(6);
    // The groups overlap, so the columns do not sum to 1: one state can count for IBD1, PA and CA
    // at once. CA and CB look at the first IBD pair only, and states without a pair are left out
    // of them.
    for (size_t s = 0; s < states.size(); ++s) {
        const TwoMRCAState& st = states[s];
        if (st.numCorr == 1) groups[0].push_back((int)s);
        if (st.numCorr == 2) groups[1].push_back((int)s);
        if (st.phaseA) groups[2].push_back((int)s);
        if (st.phaseB) groups[3].push_back((int)s);
        if (st.numCorr > 0 && st.corrA == 1) groups[4].push_back((int)s);
        if (st.numCorr > 0 && st.corrB == 1) groups[5].push_back((int)s);
    }
    // Unless both counts are 0, no state has two pairs and the IBD2 group is empty. Removing it
    // shifts the later columns left, so PA is column 1 instead of 2; readers of out must know
    // which layout applies.
    if (!sixColumns) groups.erase(groups.begin() + 1);
    posteriorGroups(groups, fwd, bwd, logLik, out);
}

// ---- further inference ------------------------------------------------------------

double TwoMRCAModel::transitionProb(const TwoMRCAState& currentState, const TwoMRCAState& nextState, int pos,
                                    bool verbose) {
    validateState(currentState);
    validateState(nextState);
    // The last locus has no interval after it, so pos may be at most seq_len - 2.
    CHECK_MSG(pos >= 0 && pos < (*data).seq_len - 1, "pos out of data range");
    CHECK_MSG(currentState.numCorr > -1, "uninitialized state");
    CHECK_MSG(nextState.numCorr > -1, "uninitialized state");
    // A new chromosome is inherited independently, so the chain restarts from the next state's
    // initial probability and the current state plays no part.
    if ((*data).locus_chrom[pos] != (*data).locus_chrom[pos + 1]) {
        if (verbose)
            std::cerr << "In transitionProb: transitioning between states, log-prob = " << nextState.logInitPr
                      << std::endl;
        return nextState.logInitPr;
    }
    int codeA = (*data).diplos[(size_t)idxA].switches[(size_t)pos];
    int codeB = (*data).diplos[(size_t)idxB].switches[(size_t)pos];
    double sA = SNPData::switch_code[codeA];
    double sB = SNPData::switch_code[codeB];
    // A switch probability of 0 or 1 makes one of the two arguments 0, which is why the log is
    // taken through correctLog.
    double phaseA = currentState.phaseA == nextState.phaseA ? correctLog(1 - sA) : correctLog(sA);
    double phaseB = currentState.phaseB == nextState.phaseB ? correctLog(1 - sB) : correctLog(sB);
    const std::vector<double>& r = (*logRecomb)[(size_t)pos];
    const std::vector<double>& n = (*logNoRecomb)[(size_t)pos];
    if (verbose) {
        std::cerr << "In transitionProb: switchesA = " << codeA << ", switchProbA = " << sA
                  << ", switchesB = " << codeB << ", switchProbB = " << sB << std::endl;
        std::cerr << "In transitionProb: logRecomb[pos][1] = " << r[1] << ", logRecomb[pos][2] = " << r[2]
                  << std::endl;
        std::cerr << "In transitionProb: logNoRecomb[pos][1] = " << n[1] << ", logNoRecomb[pos][2] = " << n[2]
                  << std::endl;
    }
    // Same two values as in sharedMRCAprobs; each ancestor uses them independently of the other.
    double stayShared = computeLogSumOfTwo(r[2], n[2]), changeShared = ln2 + r[1] + n[1];
    double shared0 = currentState.shared0 == nextState.shared0 ? stayShared : changeShared;
    double shared1 = currentState.shared1 == nextState.shared1 ? stayShared : changeShared;
    if (verbose)
        std::cerr << "In transitionProb: log-prob for sharedMRCA0 = " << shared0
                  << ", log-prob for sharedMRCA1 = " << shared1 << std::endl;
    // A line without the couple's child contributes log 1 = 0, as in passedProbs.
    double passedA = numGensA < 1 ? 0 : (currentState.passedA == nextState.passedA ? n[1] : r[1]);
    double passedB = numGensB < 1 ? 0 : (currentState.passedB == nextState.passedB ? n[1] : r[1]);
    if (verbose)
        std::cerr << "In transitionProb: log-prob for passedA = " << passedA << ", log-prob for passedB = " << passedB
                  << std::endl;
    // The couple's child has its own variable, passed, so the donation lineage is one meiosis
    // shorter than the line.
    double donationsA =
        donationsTransitionProb(currentState.donationsA, nextState.donationsA, pos, numGensA - 1, verbose);
    double donationsB =
        donationsTransitionProb(currentState.donationsB, nextState.donationsB, pos, numGensB - 1, verbose);
    if (verbose)
        std::cerr << "In transitionProb: log-prob for donationsA = " << donationsA
                  << ", log-prob for donationsB = " << donationsB << std::endl;
    // Added in variable order, so the result has the bits of the whole-state passes' transition.
    double logProb = donationsA + donationsB + phaseA + phaseB + shared0 + shared1 + passedA + passedB;
    if (verbose) std::cerr << "In transitionProb: Final log-prob = " << logProb << std::endl;
    return logProb;
}

bool TwoMRCAModel::isTransitionPossible(const TwoMRCAState& currentState, const TwoMRCAState& nextState, int pos) {
    // The interval's switch codes are read, so it must exist.
    CHECK_MSG(pos >= 0 && pos < (*data).seq_len - 1, "pos out of data range");
    double sA = SNPData::switch_code[(*data).diplos[(size_t)idxA].switches[(size_t)pos]];
    double sB = SNPData::switch_code[(*data).diplos[(size_t)idxB].switches[(size_t)pos]];
    // Only a phase change across a switch probability of exactly 0 is ruled out, for A here and
    // for B below. The other six variables are not examined.
    if (sA == 0 && currentState.phaseA != nextState.phaseA) return false;
    if (sB == 0 && currentState.phaseB != nextState.phaseB) return false;
    return true;
}

// The whole transition adds the eight per-variable entries in variable order.
static const std::vector<int> variableOrder = {0, 1, 2, 3, 4, 5, 6, 7};

double TwoMRCAModel::forward(std::vector<std::vector<double>>& fwd) {
    return AncestralPasses<TwoMRCAModel>(*this, variableOrder).forward(&fwd);
}

// Enough when only the log-likelihood is wanted: memory then does not grow with the number of
// loci.
double TwoMRCAModel::forward() { return AncestralPasses<TwoMRCAModel>(*this, variableOrder).forward(nullptr); }

double TwoMRCAModel::backward(std::vector<std::vector<double>>& bwd) {
    return AncestralPasses<TwoMRCAModel>(*this, variableOrder).backward(bwd);
}

// The entries of path are state indices, usable directly as positions in states.
double TwoMRCAModel::viterbi(std::vector<int>& path) {
    return AncestralPasses<TwoMRCAModel>(*this, variableOrder).viterbi(path);
}

// The two unnamed doubles do not influence the result; grouping depends on the state table alone.
void TwoMRCAModel::simpleDiscretePosteriorIBD(std::vector<std::vector<double>>& fwd,
                                              std::vector<std::vector<double>>& bwd, double logLik, double, double,
                                              std::vector<std::vector<double>>& out) {
    checkPosteriorStates(states, __FILE__, __LINE__);
    posteriorGroups(discretePosteriorGroups(states), fwd, bwd, logLik, out);
}

void TwoMRCAModel::simplePosteriorIBDAll(std::vector<std::vector<double>>& fwd, std::vector<std::vector<double>>& bwd,
                                         double logLik, std::vector<std::vector<double>>& out) {
    // Always eight columns, in the order of the array below: one pair, two pairs, then the six
    // inheritance flags. An empty group keeps its column at the floor, so positions do not depend
    // on the generation counts as they do in simplePosteriorIBD.
    std::vector<std::vector<int>> groups(8);
    for (size_t s = 0; s < states.size(); ++s) {
        const TwoMRCAState& st = states[s];
        const bool in[8] = {st.numCorr == 1, st.numCorr == 2, st.shared0,    st.shared1,
                            st.passedA,      st.passedB,      st.donationsA, st.donationsB};
        // A state joins every group whose condition holds, so the columns are separate marginals
        // rather than shares of one total.
        for (int c = 0; c < 8; ++c)
            if (in[c]) groups[(size_t)c].push_back((int)s);
    }
    posteriorGroups(groups, fwd, bwd, logLik, out);
}

void TwoMRCAModel::computePostLogProb(std::vector<std::vector<double>>& fwd, std::vector<std::vector<double>>& bwd,
                                      std::vector<std::vector<double>>& out) {
    // The result is indexed [state][pos], the transpose of fwd and bwd. No logLik is taken because
    // the table derives it from fwd's last row, so fwd must be a complete forward table.
    postLogProbTable((int)states.size(), fwd, bwd, out);
}

void TwoMRCAModel::getBinaryStates(std::vector<std::string>& list) { binaryStatesOf(states, list); }

void TwoMRCAModel::print(std::ostream& stream) { printAncestralModel("TwoMRCAModel", *this, states, stream); }
