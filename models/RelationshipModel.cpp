/*
 * Binds a pair of individuals to the data set and the two scoring tables by storing indices and
 * addresses, never copies of the tables. Construction, copying and assignment all pass through the
 * reference form of init, so each of them repeats the same range and size checks.
 */
#include "RelationshipModel.h"

RelationshipModel::RelationshipModel(SNPData& inData, int inIdxA, int inIdxB,
                                     std::vector<std::vector<double>>& inLetterFreq,
                                     std::vector<std::vector<double>>& inErrorFunction) {
    init(inData, inIdxA, inIdxB, inLetterFreq, inErrorFunction);
}

RelationshipModel::RelationshipModel(const RelationshipModel& other) {
    init(other.data, other.idxA, other.idxB, other.letterFreq, other.errorFunction);
}

RelationshipModel& RelationshipModel::operator=(const RelationshipModel& other) {
    if (this != &other) init(other.data, other.idxA, other.idxB, other.letterFreq, other.errorFunction);
    return *this;
}

void RelationshipModel::init(SNPData& inData, int inIdxA, int inIdxB,
                             std::vector<std::vector<double>>& inLetterFreq,
                             std::vector<std::vector<double>>& inErrorFunction) {
    // Set first because the checks below read num_diplos and seq_len through it.
    data = &inData;
    CHECK_MSG(inIdxA >= 0 && inIdxA < (*data).num_diplos, "Invalid index for individual A.");
    idxA = inIdxA;
    CHECK_MSG(inIdxB >= 0 && inIdxB < (*data).num_diplos, "Invalid index for individual B.");
    idxB = inIdxB;
    // One row per SNP is required; the shape of the error function is not checked.
    CHECK_TEXT_MSG(inLetterFreq.size() == (size_t)(*data).seq_len, "inLetterFreq.size() == (*data).seq_len",
                   "The matrix of letter frequencies and the data object have incompatible sizes.");
    errorFunction = &inErrorFunction;
    letterFreq = &inLetterFreq;
}

void RelationshipModel::init(SNPData* inData, int inIdxA, int inIdxB, std::vector<std::vector<double>>* inLetterFreq,
                             std::vector<std::vector<double>>* inErrorFunction) {
    // All three pointers are dereferenced here, so none may be null.
    init(*inData, inIdxA, inIdxB, *inLetterFreq, *inErrorFunction);
}
