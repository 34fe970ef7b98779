// The two-ancestor model: A and B descend from an ancestral couple (ancestors 0 and 1), numGensA
// and numGensB generations below the couple's children. Eight binary variables per state.
#ifndef TWO_MRCA_MODEL_H
#define TWO_MRCA_MODEL_H

#include <ostream>
#include <string>
#include <vector>

#include "RelationshipHMM.h"
#include "RelationshipHMMState.h"

class TwoMRCAState : public RelationshipHMMState {
public:
    bool shared0;     // both lineages carry the same one of ancestor 0's haplotypes
    bool shared1;     // the same for ancestor 1
    bool passedA;     // (numGensA > 0) the couple's child on A's line passed on its haplotype from ancestor 1
    bool passedB;
    bool donationsA;  // (numGensA > 1) a later meiosis of A's line took the locus from outside the line
    bool donationsB;
    bool phaseA;      // which of A's stored haplotypes carries the lineage haplotype
    bool phaseB;
    int stateIdx;     // position in the model's states table; -1 until placed
    // The state's own flags in variable order: donationsA, donationsB, phaseA, phaseB, shared0,
    // shared1, passedA, passedB.
    std::vector<bool*> variables;

    // Note the order: it differs from the variable order.
    TwoMRCAState(bool shared0, bool shared1, bool passedA, bool passedB, bool donationsA, bool donationsB,
                 bool phaseA, bool phaseB);
    TwoMRCAState(const TwoMRCAState& other);
    TwoMRCAState& operator=(const TwoMRCAState& other);
    ~TwoMRCAState();

    void updateVariables();
    // The eight variable values in variable order, each '0' or '1'.
    std::string getBinaryString() const;
    void print(std::ostream& stream) const;
};

class TwoMRCAModel : public RelationshipHMM {
public:
    std::vector<int> variableBits;  // width of each variable, in variable order
    std::vector<TwoMRCAState> states;

    TwoMRCAModel(SNPData& data, int idxA, int idxB, std::vector<std::vector<double>>& letterFreq,
                 std::vector<std::vector<double>>& errorFunction, std::vector<std::vector<int>>& pascalTri,
                 std::vector<std::vector<double>>& logRecomb, std::vector<std::vector<double>>& logNoRecomb,
                 int numGensA, int numGensB);
    TwoMRCAModel(const TwoMRCAModel& other);
    TwoMRCAModel& operator=(const TwoMRCAModel& other);
    ~TwoMRCAModel();

    static void validateNumGens(int numGensA, int numGensB);
    void validateState(const TwoMRCAState& state) const;
    int getStateIdx(const TwoMRCAState& state);
    int getInverseStateIdx(const TwoMRCAState& state, int k);
    int getNumStates();
    void computeCorrelation(TwoMRCAState& state);
    void computeLogInitialProb(TwoMRCAState& state);
    void initStates();
    // The eight 2x2 matrices of the interval pos -> pos+1; mats must hold eight 2x2 matrices.
    void computeAllTransProbs(int pos, std::vector<std::vector<std::vector<double>>>& mats);

    double factorialForward(std::vector<std::vector<double>>& fwd);
    double factorialBackward(std::vector<std::vector<double>>& bwd);
    // [IBD1, IBD2, PA, PB, CA, CB] per SNP for (0, 0); without IBD2 otherwise.
    void simplePosteriorIBD(std::vector<std::vector<double>>& fwd, std::vector<std::vector<double>>& bwd,
                            double logLik, std::vector<std::vector<double>>& out);

    // ---- further inference: whole-state transitions, plain passes, decoding, summaries ----

    // The 2x2 matrix of a passed variable of a line of numGens generations, and of a shared one.
    void passedProbs(int numGens, int pos, std::vector<std::vector<double>>& M);
    void sharedMRCAprobs(int pos, std::vector<std::vector<double>>& M);
    // Log-probability of nextState at pos+1 given currentState at pos; across a chromosome
    // boundary the chain starts afresh at nextState's initial probability.
    double transitionProb(const TwoMRCAState& currentState, const TwoMRCAState& nextState, int pos, bool verbose);
    // False when a phase changes over an interval whose switch probability is exactly 0.
    bool isTransitionPossible(const TwoMRCAState& currentState, const TwoMRCAState& nextState, int pos);
    // The passes with the whole state-to-state transition (S^2 per locus): for inspection and
    // tests; the factorial passes give the same numbers to rounding.
    double forward(std::vector<std::vector<double>>& fwd);
    double forward();
    double backward(std::vector<std::vector<double>>& bwd);
    // Most probable state path, one index per locus, and its log-probability with the observations.
    double viterbi(std::vector<int>& path);
    // [IBD, CA, CB] per locus; the two doubles are not read.
    void simpleDiscretePosteriorIBD(std::vector<std::vector<double>>& fwd, std::vector<std::vector<double>>& bwd,
                                    double logLik, double, double, std::vector<std::vector<double>>& out);
    // [IBD1, IBD2, shared0, shared1, passedA, passedB, donationsA, donationsB] per locus.
    void simplePosteriorIBDAll(std::vector<std::vector<double>>& fwd, std::vector<std::vector<double>>& bwd,
                               double logLik, std::vector<std::vector<double>>& out);
    // out[state][locus]: the posterior log-probability of every state.
    void computePostLogProb(std::vector<std::vector<double>>& fwd, std::vector<std::vector<double>>& bwd,
                            std::vector<std::vector<double>>& out);
    void getBinaryStates(std::vector<std::string>& list);
    void print(std::ostream& stream);

    virtual void clearObj();
};

#endif
