/*
 * Describes two individuals, A and B, who share one ancestor as a hidden Markov model over five
 * binary variables: a donation and a phase for each individual, and one for the ancestor's
 * haplotype. The constructor settles which donation variables may vary and fills the state table
 * with correlations and initial log-probabilities. The forward, backward and Viterbi calls hand
 * the model to a short-lived AncestralPasses, and the posterior calls combine finished forward and
 * backward tables over groups of state numbers. The slot order donations A, donations B, phase A,
 * phase B, ancestral variable is shared by the state pointers, variableBits, the transition
 * matrices and the term orders, so a change to one must be made in all.
 */
#include "OneMRCAModel2.h"

#include <cfloat>
#include <iostream>

#include "AncestralModel.h"
#include "RelationshipUtils.h"

// ---- states -------------------------------------------------------------------

OneMRCAState2::OneMRCAState2(bool inSharedAnc, bool inPhaseA, bool inPhaseB, bool inDonationsA, bool inDonationsB)
    : RelationshipHMMState(),
      sharedAnc(inSharedAnc),
      phaseA(inPhaseA),
      phaseB(inPhaseB),
      donationsA(inDonationsA),
      donationsB(inDonationsB),
      stateIdx(-1),
      variables(5, nullptr) {
    // The value -1 marks a state whose correlation has not been computed; transitionProb refuses
    // such a state. computeCorrelation replaces it with 0 or 1.
    numCorr = corrA = corrB = -1;
    logInitPr = correctLog(DBL_MIN);
}

OneMRCAState2::OneMRCAState2(const OneMRCAState2& other)
    : RelationshipHMMState(other),
      sharedAnc(other.sharedAnc),
      phaseA(other.phaseA),
      phaseB(other.phaseB),
      donationsA(other.donationsA),
      donationsB(other.donationsB),
      stateIdx(other.stateIdx),
      variables(5, nullptr) {
    // The pointers must aim at this object's own members. Copied from the other state, they would
    // read that state's values, and would dangle once it is destroyed.
    updateVariables();
}

OneMRCAState2& OneMRCAState2::operator=(const OneMRCAState2& other) {
    if (this != &other) {
        RelationshipHMMState::operator=(other);
        sharedAnc = other.sharedAnc;
        phaseA = other.phaseA;
        phaseB = other.phaseB;
        donationsA = other.donationsA;
        donationsB = other.donationsB;
        stateIdx = other.stateIdx;
        variables.resize(5);
        // Needed after the members are assigned for the same reason as in the copy constructor:
        // initStates stores each local state in the table by assignment, and the local one is gone
        // at the end of its loop turn.
        updateVariables();
    }
    return *this;
}

OneMRCAState2::~OneMRCAState2() {}

// Slot k here must describe the same variable as variableBits[k] and as M[k] in
// computeAllTransProbs, because indices are computed from these pointers together with
// variableBits.
void OneMRCAState2::updateVariables() {
    variables[0] = &donationsA;
    variables[1] = &donationsB;
    variables[2] = &phaseA;
    variables[3] = &phaseB;
    variables[4] = &sharedAnc;
}

std::string OneMRCAState2::getBinaryString() const { return binaryStringOf(variables); }

void OneMRCAState2::print(std::ostream& stream) const {
    stream << "State " << stateIdx << " (sharedAnc = " << sharedAnc << ", " << "phaseA = " << phaseA << ", "
           << "phaseB = " << phaseB << ", " << "donA = " << donationsA << ", " << "donB = " << donationsB << ", ";
    printStateCorrelation(*this, stream);
}

// ---- model --------------------------------------------------------------------

OneMRCAModel2::OneMRCAModel2(SNPData& inData, int inIdxA, int inIdxB, std::vector<std::vector<double>>& inLetterFreq,
                             std::vector<std::vector<double>>& inErrorFunction,
                             std::vector<std::vector<int>>& inPascalTri, std::vector<std::vector<double>>& inLogRecomb,
                             std::vector<std::vector<double>>& inLogNoRecomb, int inNumGensA, int inNumGensB)
    : RelationshipHMM(inData, inIdxA, inIdxB, inLetterFreq, inErrorFunction, inPascalTri, inLogRecomb, inLogNoRecomb,
                      inNumGensA, inNumGensB),
      variableBits(5, 1),
      states() {
    validateNumGens(numGensA, numGensB);
    // A donation variable takes the value 1 only for an individual with numGens above 0; otherwise
    // its bit is 0 and it stays fixed at 0. The loops of initStates thus visit 32 states for
    // numGens 2 and 2, but 16 for -1 and 2. The bits must be set before initStates, which reads
    // them.
    variableBits[0] = numGensA > 0;
    variableBits[1] = numGensB > 0;
    initStates();
}

OneMRCAModel2::OneMRCAModel2(const OneMRCAModel2& other)
    : RelationshipHMM(other), variableBits(other.variableBits), states(other.states) {
    validateNumGens(numGensA, numGensB);
}

OneMRCAModel2& OneMRCAModel2::operator=(const OneMRCAModel2& other) {
    if (this != &other) {
        RelationshipHMM::operator=(other);
        variableBits = other.variableBits;
        states = other.states;
    }
    return *this;
}

OneMRCAModel2::~OneMRCAModel2() { clearObj(); }

void OneMRCAModel2::validateNumGens(int numGensA, int numGensB) { validateOneMRCANumGens(numGensA, numGensB); }

// Swapping with empty temporaries gives the memory back at once, which clear() does not promise.
// Afterwards variableBits has no entries, so initStates cannot run until it is filled again.
void OneMRCAModel2::clearObj() {
    std::vector<int>().swap(variableBits);
    std::vector<OneMRCAState2>().swap(states);
}

int OneMRCAModel2::getNumStates() { return numStatesOf(variableBits); }

int OneMRCAModel2::getStateIdx(const OneMRCAState2& state) { return stateIdxOf(variableBits, state.variables); }

// Uses the stored stateIdx, so the state must already have been numbered; a newly constructed
// state still holds -1.
int OneMRCAModel2::getInverseStateIdx(const OneMRCAState2& state, int k) {
    return inverseStateIdxOf(variableBits, state.variables, state.stateIdx, k);
}

void OneMRCAModel2::initStates() {
    states.clear();
    states.resize((size_t)getNumStates(), OneMRCAState2(false, false, false, false, false));
    for (int sharedAnc = 0; sharedAnc <= 1; ++sharedAnc)
        for (int phaseA = 0; phaseA <= 1; ++phaseA)
            for (int phaseB = 0; phaseB <= 1; ++phaseB)
                for (int donationsA = 0; donationsA <= variableBits[0]; ++donationsA)
                    for (int donationsB = 0; donationsB <= variableBits[1]; ++donationsB) {
                        OneMRCAState2 state(sharedAnc, phaseA, phaseB, donationsA, donationsB);
                        // The constructor leaves the pointers null, and getStateIdx passes them on
                        // to find the index, so they must be set first.
                        state.updateVariables();
                        computeCorrelation(state);
                        computeLogInitialProb(state);
                        state.stateIdx = getStateIdx(state);
                        // The state goes to the slot of its computed index, not to the next one in
                        // loop order. The posterior groups rely on this when they use table
                        // positions as state numbers.
                        states[(size_t)state.stateIdx] = state;
                    }
}

void OneMRCAModel2::computeCorrelation(OneMRCAState2& state) {
    CHECK_MSG(!state.donationsA || numGensA > 0, "Invalid state");
    CHECK_MSG(!state.donationsB || numGensB > 0, "Invalid state");
    if (state.donationsA || state.donationsB) {
        // A donation in either lineage breaks the sharing whatever the other variables say, so
        // this case is tested first. corrA and corrB are then mere fill values.
        state.numCorr = 0;
        state.corrA = 0;
        state.corrB = 0;
    } else if (numGensA == -1) {
        // A is the ancestor: B's lineage carries one of A's haplotypes.
        state.numCorr = 1;
        // Here sharedAnc selects which of A's two haplotypes was passed on, so both of its values
        // give a correlation. With phaseA 0 and sharedAnc 1, corrA is 1 - 0 = 1.
        state.corrA = state.sharedAnc ? 1 - state.phaseA : state.phaseA;
        state.corrB = state.phaseB;
    } else if (numGensB == -1) {
        // The mirror case: B is the ancestor, and sharedAnc selects among B's haplotypes instead.
        state.numCorr = 1;
        state.corrA = state.phaseA;
        state.corrB = state.sharedAnc ? 1 - state.phaseB : state.phaseB;
    } else if (state.sharedAnc) {
        // When neither individual is the ancestor, sharedAnc does decide whether there is sharing:
        // 1 correlates the two phased haplotypes, 0 leaves them independent.
        state.numCorr = 1;
        state.corrA = state.phaseA;
        state.corrB = state.phaseB;
    } else {
        state.numCorr = 0;
        state.corrA = 0;
        state.corrB = 0;
    }
}

// When neither is the ancestor, the two phases and sharedAnc are uniform: eight combinations at
// 1/8 each, hence -3 ln2. When one is the ancestor, its phase is fixed, which leaves four
// combinations at 1/4 each, hence -2 ln2. The donation terms are added as independent factors.
void OneMRCAModel2::computeLogInitialProb(OneMRCAState2& state) {
    CHECK_MSG((!state.donationsA || numGensA > 0), "Invalid state.");
    CHECK_MSG((!state.donationsB || numGensB > 0), "Invalid state.");
    // Each individual's lineage has numGens meioses below the one out of the ancestor.
    double dA = initialDonationsLogProb(numGensA, state.donationsA);
    double dB = initialDonationsLogProb(numGensB, state.donationsB);
    // The ancestor's phase is fixed at the first SNP, so its flipped phase starts at the floor.
    if (numGensA == -1)
        state.logInitPr = correctLog(state.phaseA ? DBL_MIN : 1) - 2 * ln2 + dA + dB;
    else if (numGensB == -1)
        state.logInitPr = correctLog(state.phaseB ? DBL_MIN : 1) - 2 * ln2 + dA + dB;
    else
        state.logInitPr = -3 * ln2 + dA + dB;
}

// Fills one 2x2 matrix of log-probabilities per variable for the interval from pos to the next
// SNP. The caller must size M beforehand, since ancestralTransProbs writes into existing entries.
void OneMRCAModel2::computeAllTransProbs(int pos, std::vector<std::vector<std::vector<double>>>& M) {
    donationsTransProbs(numGensA, pos, M[0]);
    donationsTransProbs(numGensB, pos, M[1]);
    switchProbs(idxA, pos, M[2]);
    switchProbs(idxB, pos, M[3]);
    ancestralTransProbs(pos, M[4]);
}

void OneMRCAModel2::ancestralTransProbs(int pos, std::vector<std::vector<double>>& m) {
    const std::vector<double>& r = (*logRecomb)[(size_t)pos];
    const std::vector<double>& n = (*logNoRecomb)[(size_t)pos];
    if (numGensA < 0 || numGensB < 0) {
        // One meiosis out of the ancestor.
        m[0][0] = m[1][1] = n[1];
        m[0][1] = m[1][0] = r[1];
    } else {
        // Two meioses: the same ancestral haplotype stays shared when both or neither recombine.
        m[0][0] = m[1][1] = computeLogSumOfTwo(n[2], r[2]);
        // The ln2 counts the two ways in which exactly one of the two meioses recombines. With a
        // recombination probability of 0.1 per meiosis, staying has 0.81 + 0.01 = 0.82 and
        // changing has 2 x 0.1 x 0.9 = 0.18, so each row sums to 1.
        m[0][1] = m[1][0] = ln2 + r[1] + n[1];
    }
}

double OneMRCAModel2::factorialForward(std::vector<std::vector<double>>& fwd) {
    return AncestralPasses<OneMRCAModel2>(*this).factorialForward(fwd);
}

double OneMRCAModel2::factorialBackward(std::vector<std::vector<double>>& bwd) {
    return AncestralPasses<OneMRCAModel2>(*this).factorialBackward(bwd);
}

void OneMRCAModel2::simplePosteriorIBD(std::vector<std::vector<double>>& fwd, std::vector<std::vector<double>>& bwd,
                                       double logLik, std::vector<std::vector<double>>& out) {
    // Each group becomes one column of out: sharing, phase A at 1, phase B at 1, then A's and B's
    // correlated haplotype at 1. The groups overlap, so the columns do not sum to 1: without
    // donations or an ancestor in the pair, the state with sharedAnc 1, phaseA 1 and phaseB 0
    // enters groups 0, 1 and 3.
    std::vector<std::vector<int>> groups(5);
    for (size_t s = 0; s < states.size(); ++s) {
        const OneMRCAState2& st = states[s];
        if (st.numCorr == 1) groups[0].push_back((int)s);
        if (st.phaseA) groups[1].push_back((int)s);
        if (st.phaseB) groups[2].push_back((int)s);
        // A state missing from this group or the next may have haplotype 0 or no sharing at all,
        // so these columns have to be read together with column 0.
        if (st.numCorr > 0 && st.corrA == 1) groups[3].push_back((int)s);
        if (st.numCorr > 0 && st.corrB == 1) groups[4].push_back((int)s);
    }
    posteriorGroups(groups, fwd, bwd, logLik, out);
}

// ---- further inference ------------------------------------------------------------

double OneMRCAModel2::transitionProb(const OneMRCAState2& currentState, const OneMRCAState2& nextState, int pos,
                                     bool verbose) {
    // The transition leads from pos to pos + 1, so the last SNP has none.
    CHECK_MSG(pos >= 0 && pos < (*data).seq_len - 1, "pos out of data range");
    CHECK_MSG(currentState.numCorr > -1, "uninitialized state");
    CHECK_MSG(nextState.numCorr > -1, "uninitialized state");
    if ((*data).locus_chrom[pos] != (*data).locus_chrom[pos + 1]) {
        if (verbose)
            std::cerr << "In transitionProb: transitioning between states, prob = " << nextState.logInitPr
                      << std::endl;
        // A new chromosome restarts the chain: the next state gets its initial probability and the
        // current state plays no part.
        return nextState.logInitPr;
    }
    int codeA = (*data).diplos[(size_t)idxA].switches[(size_t)pos];
    int codeB = (*data).diplos[(size_t)idxB].switches[(size_t)pos];
    double sA = SNPData::switch_code[codeA];
    double sB = SNPData::switch_code[codeB];
    // Each phase flips with its switch probability and stays with the complement, and the two logs
    // add because the phases move independently. With sA 0.1 and sB 0.2, A staying while B flips
    // has probability 0.9 x 0.2 = 0.18.
    double logProb = (currentState.phaseA == nextState.phaseA ? correctLog(1 - sA) : correctLog(sA)) +
                     (currentState.phaseB == nextState.phaseB ? correctLog(1 - sB) : correctLog(sB));
    const std::vector<double>& r = (*logRecomb)[(size_t)pos];
    const std::vector<double>& n = (*logNoRecomb)[(size_t)pos];
    if (verbose) {
        std::cerr << "In transitionProb: switchesA = " << codeA << ", switchProbA = " << sA
                  << ", switchesB = " << codeB << ", switchProbB = " << sB << ", " << "logProb = " << logProb
                  << std::endl;
        std::cerr << "In transitionProb: logRecomb[pos][1] = " << r[1] << ", logRecomb[pos][2] = " << r[2]
                  << std::endl;
        std::cerr << "In transitionProb: logNoRecomb[pos][1] = " << n[1] << ", logNoRecomb[pos][2] = " << n[2]
                  << std::endl;
    }
    // These cases must match the entries of ancestralTransProbs, or the whole-transition and
    // per-variable forms would describe different models.
    bool sameAnc = currentState.sharedAnc == nextState.sharedAnc;
    if (numGensA < 0 || numGensB < 0)
        logProb += sameAnc ? n[1] : r[1];
    else
        logProb += sameAnc ? computeLogSumOfTwo(n[2], r[2]) : ln2 + r[1] + n[1];
    if (verbose) std::cerr << "In transitionProb: logProb with sharedAncestral = " << logProb << std::endl;
    // The terms are added in the order that wholeTermOrder lists. Another order could change the
    // last bits of the sum.
    logProb += donationsTransitionProb(currentState.donationsA, nextState.donationsA, pos, numGensA, verbose);
    logProb += donationsTransitionProb(currentState.donationsB, nextState.donationsB, pos, numGensB, verbose);
    if (verbose) std::cerr << "In transitionProb: Final logProb = " << logProb << std::endl;
    return logProb;
}

// The whole transition adds the per-variable entries as transitionProb does: phase A, phase B,
// the ancestral variable, then the donations; the two-row forward pass adds them in variable order.
static const std::vector<int> wholeTermOrder = {2, 3, 4, 0, 1};
// The numbers are the slots assigned in updateVariables, so reordering the slots means rewriting
// both lists.
static const std::vector<int> variableOrder = {0, 1, 2, 3, 4};

double OneMRCAModel2::forward(std::vector<std::vector<double>>& fwd) {
    return AncestralPasses<OneMRCAModel2>(*this, wholeTermOrder).forward(&fwd);
}

// No table is filled, so the returned value is the only result. Its last bits may differ from the
// table form, which adds its terms in another order.
double OneMRCAModel2::forward() { return AncestralPasses<OneMRCAModel2>(*this, variableOrder).forward(nullptr); }

double OneMRCAModel2::backward(std::vector<std::vector<double>>& bwd) {
    return AncestralPasses<OneMRCAModel2>(*this, wholeTermOrder).backward(bwd);
}

double OneMRCAModel2::viterbi(std::vector<int>& path) {
    return AncestralPasses<OneMRCAModel2>(*this, wholeTermOrder).viterbi(path);
}

void OneMRCAModel2::computePostLogProb(std::vector<std::vector<double>>& fwd, std::vector<std::vector<double>>& bwd,
                                       std::vector<std::vector<double>>& postLogProb) {
    postLogProbTable((int)states.size(), fwd, bwd, postLogProb);
}

// Gives one value per position, the posterior of all states with a correlation, by building a
// table with a single group and then copying out its only column.
void OneMRCAModel2::simplePosteriorIBD(std::vector<std::vector<double>>& fwd, std::vector<std::vector<double>>& bwd,
                                       double logLik, std::vector<double>& out) {
    checkPosteriorStates(states, __FILE__, __LINE__);
    std::vector<std::vector<int>> groups(1);
    for (size_t s = 0; s < states.size(); ++s)
        if (states[s].numCorr > 0) groups[0].push_back((int)s);
    std::vector<std::vector<double>> table;
    posteriorGroups(groups, fwd, bwd, logLik, table);
    out.clear();
    out.resize(table.size());
    for (size_t pos = 0; pos < table.size(); ++pos) out[pos] = table[pos][0];
}

void OneMRCAModel2::simpleDiscretePosteriorIBD(std::vector<std::vector<double>>& fwd,
                                               std::vector<std::vector<double>>& bwd, double logLik, double, double,
                                               std::vector<std::vector<double>>& out) {
    checkPosteriorStates(states, __FILE__, __LINE__);
    // Only the choice of groups sets this apart from the other posterior calls; it is derived from
    // the states themselves.
    posteriorGroups(discretePosteriorGroups(states), fwd, bwd, logLik, out);
}

// Cuts the SNPs into maximal runs on the same side of one half. The input holds log-probabilities,
// so the threshold is -ln2, and a posterior of exactly one half counts as 0. Flags 1 1 0 0 1 give
// (0, 2) with 1, (2, 4) with 0 and (4, 5) with 1: ends are exclusive and the blocks cover every
// SNP once.
std::vector<std::pair<TSegment<int>, int>> OneMRCAModel2::posteriorIBDblocks(std::vector<double> ibdPost) {
    const int L = (*data).seq_len;
    // A longer vector is accepted, and its values past the last SNP are ignored.
    CHECK_MSG(ibdPost.size() >= (size_t)L, "posteriorIBDblocks needs one IBD posterior per SNP: " +
                                               ToString(ibdPost.size()) + " values for " + ToString(L) + " SNPs.");
    std::vector<std::pair<TSegment<int>, int>> blocks;
    int start = 0;
    for (int i = 0; i < L; ++i) {
        int flag = ibdPost[(size_t)i] > -ln2 ? 1 : 0;
        // Past the last SNP the next flag is -1, which equals neither 0 nor 1, so the final run is
        // closed inside the loop.
        int nextFlag = i + 1 < L ? (ibdPost[(size_t)(i + 1)] > -ln2 ? 1 : 0) : -1;
        if (nextFlag != flag) {
            blocks.push_back(std::make_pair(TSegment<int>(start, i + 1), flag));
            start = i + 1;
        }
    }
    return blocks;
}

void OneMRCAModel2::getBinaryStates(std::vector<std::string>& out) { binaryStatesOf(states, out); }

void OneMRCAModel2::print(std::ostream& stream) { printAncestralModel("OneMRCAModel", *this, states, stream); }
