// The unrelated model: the four haplotypes of A and B draw their letters independently from the
// panel's letter frequencies at every SNP. No hidden states; the likelihood is a sum over SNPs.
#ifndef UNRELATED_MODEL_H
#define UNRELATED_MODEL_H

#include <vector>

#include "RelationshipModel.h"

class UnrelatedModel : public RelationshipModel {
public:
    UnrelatedModel(SNPData& data, int idxA, int idxB, std::vector<std::vector<double>>& letterFreq,
                   std::vector<std::vector<double>>& errorFunction);

    // Natural-log likelihood of A's and B's haplotypes over all SNPs. Plain logarithms: a zero
    // sum makes the total minus infinity rather than the floor.
    double logLikelihood();
};

#endif
