#include "TwoMRCAModel.h"

#include <cfloat>
#include <cmath>

#include "RelationshipUtils.h"

static const double ln2 = 0.6931471805599453;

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
        variables.resize(8);
        updateVariables();
    }
    return *this;
}

TwoMRCAState::~TwoMRCAState() {}

void TwoMRCAState::updateVariables() {
    variables[0] = &donationsA;
    variables[1] = &donationsB;
    variables[2] = &phaseA;
    variables[3] = &phaseB;
    variables[4] = &shared0;
    variables[5] = &shared1;
    variables[6] = &passedA;
    variables[7] = &passedB;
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
    variableBits[6] = numGensA > 0;
    variableBits[7] = numGensB > 0;
    variableBits[0] = numGensA > 1;
    variableBits[1] = numGensB > 1;
    initStates();
}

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

void TwoMRCAModel::validateState(const TwoMRCAState& state) const {
    CHECK_MSG(!state.passedA || numGensA > 0, "Invalid state");
    CHECK_MSG(!state.passedB || numGensB > 0, "Invalid state");
    CHECK_MSG(!state.donationsA || numGensA > 1, "Invalid state");
    CHECK_MSG(!state.donationsB || numGensB > 1, "Invalid state");
}

void TwoMRCAModel::clearObj() {
    std::vector<int>().swap(variableBits);
    std::vector<TwoMRCAState>().swap(states);
}

int TwoMRCAModel::getNumStates() {
    int width = 0;
    for (int w : variableBits) width += w;
    return 1 << width;
}

int TwoMRCAModel::getStateIdx(const TwoMRCAState& state) {
    int idx = 0, offset = 0;
    for (size_t k = 0; k < variableBits.size(); ++k) {
        idx += (*state.variables[k] ? 1 : 0) << offset;
        offset += variableBits[k];
    }
    return idx;
}

int TwoMRCAModel::getInverseStateIdx(const TwoMRCAState& state, int k) {
    int offset = 0;
    for (int j = 0; j < k; ++j) offset += variableBits[(size_t)j];
    int v = *state.variables[(size_t)k] ? 1 : 0;
    return state.stateIdx + (1 - 2 * v) * (1 << offset);
}

void TwoMRCAModel::computeCorrelation(TwoMRCAState& state) {
    validateState(state);
    state.numCorr = 0;
    state.corrA = 0;
    state.corrB = 0;
    if (state.donationsA || state.donationsB) return;
    // A pair is IBD through an ancestor when both lines share its haplotype and each line with a
    // couple's child above it passed that ancestor's haplotype on.
    bool c0 = state.shared0 && (numGensA == 0 || !state.passedA) && (numGensB == 0 || !state.passedB);
    bool c1 = state.shared1 && (numGensA == 0 || state.passedA) && (numGensB == 0 || state.passedB);
    state.numCorr = (int)c0 + (int)c1;
    if (state.numCorr == 0) return;
    state.corrA = state.phaseA;
    state.corrB = state.phaseB;
    if (state.numCorr == 1 && c1) {
        // A child of the couple carries ancestor 1's haplotype on its other stored haplotype.
        if (numGensA == 0) state.corrA = 1 - state.phaseA;
        if (numGensB == 0) state.corrB = 1 - state.phaseB;
    }
}

// Log-probability of a donation indicator over numGens - 1 meioses at the first SNP.
static double initialDonations(int numGens, bool donations) {
    if (numGens < 2) return 0;
    return donations ? std::log(1 - std::pow(2.0, 1 - numGens)) : (1 - numGens) * ln2;
}

void TwoMRCAModel::computeLogInitialProb(TwoMRCAState& state) {
    validateState(state);
    double dA = initialDonations(numGensA, state.donationsA);
    double dB = initialDonations(numGensB, state.donationsB);
    int uniform = 4 + (numGensA > 0 ? 1 : 0) + (numGensB > 0 ? 1 : 0);
    state.logInitPr = dA + dB - uniform * ln2;
}

void TwoMRCAModel::initStates() {
    states.clear();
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
                                    state.updateVariables();
                                    computeCorrelation(state);
                                    computeLogInitialProb(state);
                                    state.stateIdx = getStateIdx(state);
                                    states[(size_t)state.stateIdx] = state;
                                }
}

void TwoMRCAModel::computeAllTransProbs(int pos, std::vector<std::vector<std::vector<double>>>& mats) {
    donationsTransProbs(numGensA - 1, pos, mats[0]);
    donationsTransProbs(numGensB - 1, pos, mats[1]);
    switchProbs(idxA, pos, mats[2]);
    switchProbs(idxB, pos, mats[3]);
    const std::vector<double>& r = (*logRecomb)[(size_t)pos];
    const std::vector<double>& n = (*logNoRecomb)[(size_t)pos];
    // Two meioses out of each ancestor: its haplotype stays shared when both or neither recombine.
    for (int k = 4; k <= 5; ++k) {
        mats[(size_t)k][0][0] = mats[(size_t)k][1][1] = computeLogSumOfTwo(r[2], n[2]);
        mats[(size_t)k][0][1] = mats[(size_t)k][1][0] = ln2 + r[1] + n[1];
    }
    // One meiosis in the couple's child on each line.
    const int gens[2] = {numGensA, numGensB};
    for (int side = 0; side < 2; ++side) {
        std::vector<std::vector<double>>& m = mats[(size_t)(6 + side)];
        if (gens[side] >= 1) {
            m[0][0] = m[1][1] = n[1];
            m[0][1] = m[1][0] = r[1];
        } else {
            m[0][0] = m[0][1] = m[1][0] = m[1][1] = 0;
        }
    }
}

static std::vector<std::vector<std::vector<double>>> transitionMatrices(int count) {
    return std::vector<std::vector<std::vector<double>>>((size_t)count,
                                                         std::vector<std::vector<double>>(2, std::vector<double>(2)));
}

double TwoMRCAModel::factorialForward(std::vector<std::vector<double>>& fwd) {
    FactorialPlan plan;
    buildFactorialPlan(variableBits, states, plan);
    std::vector<std::vector<std::vector<double>>> mats = transitionMatrices(8);
    return factorialForwardPass(plan, mats, [&](int pos) { computeAllTransProbs(pos, mats); }, fwd);
}

double TwoMRCAModel::factorialBackward(std::vector<std::vector<double>>& bwd) {
    FactorialPlan plan;
    buildFactorialPlan(variableBits, states, plan);
    std::vector<std::vector<std::vector<double>>> mats = transitionMatrices(8);
    return factorialBackwardPass(plan, mats, [&](int pos) { computeAllTransProbs(pos, mats); }, bwd);
}

void TwoMRCAModel::simplePosteriorIBD(std::vector<std::vector<double>>& fwd, std::vector<std::vector<double>>& bwd,
                                      double logLik, std::vector<std::vector<double>>& out) {
    bool sixColumns = numGensA == 0 && numGensB == 0;
    // Columns IBD1, IBD2, PA, PB, CA, CB; IBD2 only for two children of the couple.
    std::vector<std::vector<int>> groups(6);
    for (size_t s = 0; s < states.size(); ++s) {
        const TwoMRCAState& st = states[s];
        if (st.numCorr == 1) groups[0].push_back((int)s);
        if (st.numCorr == 2) groups[1].push_back((int)s);
        if (st.phaseA) groups[2].push_back((int)s);
        if (st.phaseB) groups[3].push_back((int)s);
        if (st.numCorr > 0 && st.corrA == 1) groups[4].push_back((int)s);
        if (st.numCorr > 0 && st.corrB == 1) groups[5].push_back((int)s);
    }
    if (!sixColumns) groups.erase(groups.begin() + 1);
    posteriorGroups(groups, fwd, bwd, logLik, out);
}
