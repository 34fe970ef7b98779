/*
 * Creates, copies and assigns the base state record, all four fields at a time.
 */
#include "RelationshipHMMState.h"

#include <cfloat>

#include "RelationshipUtils.h"

// The correlation starts at -1, not 0, because 0 is a computed result: no IBD pair.
RelationshipHMMState::RelationshipHMMState()
    : numCorr(-1), corrA(-1), corrB(-1), logInitPr(correctLog(DBL_MIN)) {}

RelationshipHMMState::RelationshipHMMState(const RelationshipHMMState& other)
    : numCorr(other.numCorr), corrA(other.corrA), corrB(other.corrB), logInitPr(other.logInitPr) {}

RelationshipHMMState& RelationshipHMMState::operator=(const RelationshipHMMState& other) {
    if (this != &other) {
        numCorr = other.numCorr;
        corrA = other.corrA;
        corrB = other.corrB;
        logInitPr = other.logInitPr;
    }
    return *this;
}
