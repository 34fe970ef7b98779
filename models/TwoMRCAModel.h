// The two-ancestor model: A and B descend from an ancestral couple (ancestors 0 and 1), numGensA
// and numGensB generations below the couple's children. Eight binary variables per state.
#ifndef TWO_MRCA_MODEL_H
#define TWO_MRCA_MODEL_H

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

    virtual void clearObj();
};

#endif
