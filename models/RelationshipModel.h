// The base of every relationship model: a pair of individuals A and B of one data set, and the
// genotype-level tables (letter frequencies, error function) that every model scores them with.
#ifndef RELATIONSHIP_MODEL_H
#define RELATIONSHIP_MODEL_H

#include <vector>

#include "SNPData.h"
#include "System.h"

class RelationshipModel {
public:
    SNPData* data;  // the data set holding A and B; not owned
    int idxA;       // diplotype index of A in data
    int idxB;       // diplotype index of B in data
    std::vector<std::vector<double>>* errorFunction;  // [true letter][observed allele]; not owned
    std::vector<std::vector<double>>* letterFreq;     // [SNP][letter]; not owned

    // Letter frequencies come before the error function.
    RelationshipModel(SNPData& data, int idxA, int idxB, std::vector<std::vector<double>>& letterFreq,
                      std::vector<std::vector<double>>& errorFunction);
    // A copy points at the same tables and runs the checks of init again.
    RelationshipModel(const RelationshipModel& other);
    RelationshipModel& operator=(const RelationshipModel& other);

    void init(SNPData& inData, int inIdxA, int inIdxB, std::vector<std::vector<double>>& inLetterFreq,
              std::vector<std::vector<double>>& inErrorFunction);
    void init(SNPData* inData, int inIdxA, int inIdxB, std::vector<std::vector<double>>* inLetterFreq,
              std::vector<std::vector<double>>* inErrorFunction);
};

// The generation counts each ancestral model accepts. They sit with the model declarations, so
// their reports name this header.
inline void validateOneMRCANumGens(int numGensA, int numGensB) {
    CHECK_MSG(numGensA >= -1 && numGensB >= -1 && numGensA + numGensB >= -1,
              "Invalid number of generations for the 1-MRCA model.");
}

inline void validateTwoMRCANumGens(int numGensA, int numGensB) {
    CHECK_MSG(numGensA >= 0 && numGensB >= 0, "Invalid number of generations for the 2-MRCA model.");
}

#endif
