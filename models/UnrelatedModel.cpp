/*
 * Scores two individuals as unrelated in one pass over the SNPs, reading the panel and both
 * probability tables through inherited pointers.
 */
#include "UnrelatedModel.h"

#include <cmath>

#include "RelationshipUtils.h"

UnrelatedModel::UnrelatedModel(SNPData& inData, int inIdxA, int inIdxB, std::vector<std::vector<double>>& inLetterFreq,
                               std::vector<std::vector<double>>& inErrorFunction)
    : RelationshipModel(inData, inIdxA, inIdxB, inLetterFreq, inErrorFunction) {}

double UnrelatedModel::logLikelihood() {
    const std::vector<std::vector<double>>& e = *errorFunction;
    const int haplo[4] = {2 * idxA, 2 * idxA + 1, 2 * idxB, 2 * idxB + 1};
    double total = 0;
    for (int pos = 0; pos < (*data).seq_len; ++pos) {
        const std::vector<double>& f = (*letterFreq)[(size_t)pos];
        double s[4];
        for (int h = 0; h < 4; ++h) {
            int x = getAllele(*data, haplo[h], pos);
            double sum = 0;
            // Sums over the possible true letters b: with f = {0.9, 0.1}, e[0][1] = 0.01 and
            // e[1][1] = 0.99, observing x = 1 gives 0.009 + 0.099 = 0.108. Each f needs at least
            // e.size() entries.
            for (size_t b = 0; b < e.size(); ++b) sum += f[b] * e[b][(size_t)x];
            s[h] = sum;
        }
        // Regrouping these additions can change the last bits of the result.
        total = total + (((std::log(s[0]) + std::log(s[1])) + std::log(s[2])) + std::log(s[3]));
    }
    return total;
}
