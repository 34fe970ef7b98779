// The one-ancestor model: A and B descend from one common ancestor, numGensA and numGensB
// generations below it (-1: the individual is the ancestor). Five binary variables per state.
#ifndef ONE_MRCA_MODEL2_H
#define ONE_MRCA_MODEL2_H

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "RelationshipHMM.h"
#include "RelationshipHMMState.h"

class OneMRCAState2 : public RelationshipHMMState {
public:
    bool sharedAnc;   // both lineages carry the same ancestral haplotype (or, with one individual
                      // the ancestor, which of its haplotypes the other lineage carries)
    bool phaseA;      // which of A's stored haplotypes carries A's lineage
    bool phaseB;
    bool donationsA;  // a lower meiosis of A's lineage passed on a haplotype from outside it
    bool donationsB;
    int stateIdx;     // position in the model's states table; -1 until placed
    // The state's own flags in variable order: donationsA, donationsB, phaseA, phaseB, sharedAnc.
    std::vector<bool*> variables;

    // Note the order: it differs from the variable order.
    OneMRCAState2(bool sharedAnc, bool phaseA, bool phaseB, bool donationsA, bool donationsB);
    OneMRCAState2(const OneMRCAState2& other);
    OneMRCAState2& operator=(const OneMRCAState2& other);
    ~OneMRCAState2();

    void updateVariables();
    // The five variable values in variable order, each '0' or '1'.
    std::string getBinaryString() const;
    void print(std::ostream& stream) const;
};

class OneMRCAModel2 : public RelationshipHMM {
public:
    std::vector<int> variableBits;  // width of each variable, in variable order
    std::vector<OneMRCAState2> states;

    OneMRCAModel2(SNPData& data, int idxA, int idxB, std::vector<std::vector<double>>& letterFreq,
                  std::vector<std::vector<double>>& errorFunction, std::vector<std::vector<int>>& pascalTri,
                  std::vector<std::vector<double>>& logRecomb, std::vector<std::vector<double>>& logNoRecomb,
                  int numGensA, int numGensB);
    OneMRCAModel2(const OneMRCAModel2& other);
    OneMRCAModel2& operator=(const OneMRCAModel2& other);
    ~OneMRCAModel2();

    static void validateNumGens(int numGensA, int numGensB);
    void initStates();
    void computeCorrelation(OneMRCAState2& state);
    void computeLogInitialProb(OneMRCAState2& state);
    int getStateIdx(const OneMRCAState2& state);
    int getInverseStateIdx(const OneMRCAState2& state, int k);
    int getNumStates();
    // The five 2x2 matrices of the interval pos -> pos+1; M must hold five 2x2 matrices.
    void computeAllTransProbs(int pos, std::vector<std::vector<std::vector<double>>>& M);

    double factorialForward(std::vector<std::vector<double>>& fwd);
    double factorialBackward(std::vector<std::vector<double>>& bwd);
    // Five columns per SNP: IBD, phase A, phase B, A's haplotype 1 IBD, B's haplotype 1 IBD.
    void simplePosteriorIBD(std::vector<std::vector<double>>& fwd, std::vector<std::vector<double>>& bwd,
                            double logLik, std::vector<std::vector<double>>& out);

    // ---- further inference: whole-state transitions, plain passes, decoding, summaries ----

    // Log-probability of nextState at pos+1 given currentState at pos; across a chromosome
    // boundary the chain starts afresh at nextState's initial probability.
    double transitionProb(const OneMRCAState2& currentState, const OneMRCAState2& nextState, int pos, bool verbose);
    // The 2x2 matrix of sharedAnc for the interval pos -> pos+1; M must be 2x2.
    void ancestralTransProbs(int pos, std::vector<std::vector<double>>& M);
    // The passes with the whole state-to-state transition (S^2 per locus): for inspection and
    // tests; the factorial passes give the same numbers to rounding.
    double forward(std::vector<std::vector<double>>& fwd);
    double forward();
    double backward(std::vector<std::vector<double>>& bwd);
    // Most probable state path, one index per SNP, and its log-probability with the observations.
    double viterbi(std::vector<int>& path);
    // postLogProb[state][SNP]: the posterior log-probability of every state.
    void computePostLogProb(std::vector<std::vector<double>>& fwd, std::vector<std::vector<double>>& bwd,
                            std::vector<std::vector<double>>& postLogProb);
    // One value per SNP: the log posterior of IBD.
    void simplePosteriorIBD(std::vector<std::vector<double>>& fwd, std::vector<std::vector<double>>& bwd,
                            double logLik, std::vector<double>& out);
    // Three columns per SNP: IBD, A's haplotype 1 IBD, B's haplotype 1 IBD. The two doubles are
    // not read.
    void simpleDiscretePosteriorIBD(std::vector<std::vector<double>>& fwd, std::vector<std::vector<double>>& bwd,
                                    double logLik, double, double, std::vector<std::vector<double>>& out);
    // Maximal runs of SNPs whose IBD posterior is above one half (flag 1) or not (flag 0).
    std::vector<std::pair<TSegment<int>, int>> posteriorIBDblocks(std::vector<double> ibdPost);
    void getBinaryStates(std::vector<std::string>& out);
    void print(std::ostream& stream);

    virtual void clearObj();
};

#endif
