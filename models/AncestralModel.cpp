/*
 * Turns a state's boolean variables into an integer index and supplies first-SNP
 * log-probabilities, zeroed matrices and dump text. The index functions share one layout, variable
 * 0 lowest, so they must be given the same widths in the same order. Values are read through
 * pointers, so results reflect what the variables hold at the call.
 */
#include "AncestralModel.h"

#include <cmath>

int numStatesOf(const std::vector<int>& variableBits) {
    int width = 0;
    for (int w : variableBits) width += w;
    return 1 << width;
}

int stateIdxOf(const std::vector<int>& variableBits, const std::vector<bool*>& variables) {
    int idx = 0, offset = 0;
    for (size_t k = 0; k < variableBits.size(); ++k) {
        // With widths {1, 0, 1}, a true third variable adds 2; a true middle one would add that
        // same 2, so variables of width 0 need to stay false.
        idx += (*variables[k] ? 1 : 0) << offset;
        offset += variableBits[k];
    }
    return idx;
}

int inverseStateIdxOf(const std::vector<int>& variableBits, const std::vector<bool*>& variables, int stateIdx,
                      int k) {
    int offset = 0;
    for (int j = 0; j < k; ++j) offset += variableBits[(size_t)j];
    int step = 1 << offset;
    // The variables must currently hold the state at stateIdx, since the sign comes from them:
    // with widths {1, 1} and k = 1, states 1 and 3 map to each other.
    return *variables[(size_t)k] ? stateIdx - step : stateIdx + step;
}

std::string binaryStringOf(const std::vector<bool*>& variables) {
    std::string text;
    for (bool* v : variables) text += *v ? '1' : '0';
    return text;
}

double initialDonationsLogProb(int meioses, bool donations) {
    // Without this guard, zero meioses with donations true would take the log of 0.
    if (meioses < 1) return 0;
    // The two outcomes are complementary: two meioses give log(3/4) and log(1/4).
    return donations ? std::log(1 - std::pow(2.0, -meioses)) : -meioses * ln2;
}

std::vector<std::vector<std::vector<double>>> transitionMatrices(int count) {
    return std::vector<std::vector<std::vector<double>>>((size_t)count,
                                                         std::vector<std::vector<double>>(2, std::vector<double>(2)));
}

void printStateCorrelation(const RelationshipHMMState& state, std::ostream& stream) {
    stream << "numCorr = " << state.numCorr << ", " << "corrA = " << state.corrA << ", " << "corrB = " << state.corrB
           << ", " << "logInitPr = " << state.logInitPr << ")" << std::endl;
}

void printModelTables(const char* name, const RelationshipHMM& model, size_t numStates, std::ostream& stream) {
    stream << name << ": numGensA = " << model.numGensA << ", numGensB = " << model.numGensB
           << ", idxA = " << model.idxA << ", idxB = " << model.idxB << std::endl;
    stream << "Model's pascal triangle:" << std::endl;
    printPascalTriangle(*model.pascalTri, stream);
    stream << "Model's 10 first log-recomb probabilities:" << std::endl;
    printMatrixHead(*model.logRecomb, stream);
    stream << "Model's 10 first log-no-recomb probabilities:" << std::endl;
    printMatrixHead(*model.logNoRecomb, stream);
    stream << "Model's states (" << numStates << "): " << std::endl;
}
