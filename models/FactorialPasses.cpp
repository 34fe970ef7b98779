// The factorial passes: one forward pass, one backward pass and one posterior-group loop. Each
// locus is computed by the linear-space step (LinearPasses.cpp) while the row can be held in the
// normal range of doubles, and by the log-space step (LogSpacePasses.cpp) otherwise, or at every
// locus when the model's engine is logSpace. The log-space step reads the table row the previous
// locus wrote, so either step can follow either; after a log-space locus the next locus takes the
// row into linear space again where it can.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "FactorialEngine.h"
#include "RelationshipUtils.h"

// A NaN in a transition matrix would pass through the log-sums of the log-space step unreported
// where a floor entry meets it; it ends the run at its interval instead.
static void checkMatrices(const std::vector<double>& logMats, int pos) {
    for (size_t k = 0; k < logMats.size(); ++k)
        CHECK_MSG(!std::isnan(logMats[k]), "The transition matrices of the interval from SNP " + ToString(pos) +
                                               " to SNP " + ToString(pos + 1) + " hold a value that is not a number.");
}

double forwardPass(RelationshipHMM& model, const FactorialPlan& plan, MatrixSet& M,
                   const std::function<void(int)>& fillMats, const PassMode& mode,
                   std::vector<std::vector<double>>& fwd) {
    const int L = (*model.data).seq_len;
    const int S = plan.numStates;
    const bool linear = mode.engine == FactorialEngine::linear;
    EmissionSource src;
    prepareEmission(model, src);
    resetTable(fwd, L, S);
    std::vector<double> logMats(4 * plan.activeVars.size()), scratch((size_t)S);
    LinearRow lin;
    if (linear) lin.init(plan, mode.kernel, false);
    const unsigned char* cls = plan.emissionClass.data();
    double em[numEmissionClasses], single[4], pair[2][2];

    emissionFromSource(model, src, plan, 0, em);
    double* row0 = fwd[0].data();
    for (int s = 0; s < S; ++s) row0[s] = em[cls[s]] + plan.logInit[(size_t)s];

    for (int pos = 1; pos < L; ++pos) {
        fillMats(pos - 1);
        copyMatrices(plan, M, logMats);
        const double* prev = fwd[(size_t)(pos - 1)].data();
        double* row = fwd[(size_t)pos].data();
        if (linear) {
            emissionSums(model, src, plan, pos, single, pair);
            if (lin.locus(logMats.data(), prev, single, pair, row)) continue;
            ++model.fallbacks.forwardLoci;
        }
        checkMatrices(logMats, pos - 1);
        emissionFromSource(model, src, plan, pos, em);
        logSpaceForwardLocus(plan, logMats.data(), em, prev, row, scratch.data());
        lin.held = false;
    }
    return computeLogSum(fwd[(size_t)(L - 1)]);
}

double backwardPass(RelationshipHMM& model, const FactorialPlan& plan, MatrixSet& M,
                    const std::function<void(int)>& fillMats, const PassMode& mode,
                    std::vector<std::vector<double>>& bwd) {
    const int L = (*model.data).seq_len;
    const int S = plan.numStates;
    const bool linear = mode.engine == FactorialEngine::linear;
    EmissionSource src;
    prepareEmission(model, src);
    resetTable(bwd, L, S);
    std::fill(bwd[(size_t)(L - 1)].begin(), bwd[(size_t)(L - 1)].end(), 0.0);
    std::vector<double> logMats(4 * plan.activeVars.size()), scratch((size_t)S);
    LinearRow lin;
    if (linear) lin.init(plan, mode.kernel, true);
    double em[numEmissionClasses], single[4], pair[2][2];

    for (int pos = L - 2; pos >= 0; --pos) {
        fillMats(pos);
        copyMatrices(plan, M, logMats);
        const double* next = bwd[(size_t)(pos + 1)].data();
        double* row = bwd[(size_t)pos].data();
        if (linear) {
            emissionSums(model, src, plan, pos + 1, single, pair);
            if (lin.locus(logMats.data(), next, single, pair, row)) continue;
            ++model.fallbacks.backwardLoci;
        }
        checkMatrices(logMats, pos);
        emissionFromSource(model, src, plan, pos + 1, em);
        logSpaceBackwardLocus(plan, logMats.data(), em, next, row, scratch.data());
        lin.held = false;
    }
    return backwardLogLik(model, src, plan, bwd[0]);
}

/*
 * out[pos][c] = the log-sum of fwd + bwd - logLik over the members of group c, the floor for an
 * empty group. In linear space each state's posterior probability is taken once per locus (one
 * exp), summed over each group's members and logged once per group; a sum outside the normal range
 * of doubles would lose the floor and the values far below it, so such a group, and every group
 * of the log-space engine, is computeLogSum's fold over its members in their order.
 */
void posteriorGroupPass(RelationshipHMM& model, const std::vector<std::vector<int>>& groups,
                        std::vector<std::vector<double>>& fwd, std::vector<std::vector<double>>& bwd, double logLik,
                        FactorialEngine engine, std::vector<std::vector<double>>& out) {
    const int L = (*model.data).seq_len;
    const int S = fwd.empty() ? 0 : (int)fwd[0].size();
    const bool linear = engine == FactorialEngine::linear;
    const double floorValue = correctLog(0);
    resetTable(out, L, (int)groups.size());
    std::vector<double> q((size_t)S), p((size_t)S);
    for (int pos = 0; pos < L; ++pos) {
        const double* f = fwd[(size_t)pos].data();
        const double* b = bwd[(size_t)pos].data();
        for (int s = 0; s < S; ++s) q[(size_t)s] = f[s] + b[s] - logLik;
        if (linear)
            for (int s = 0; s < S; ++s) p[(size_t)s] = std::exp(q[(size_t)s]);
        double* o = out[(size_t)pos].data();
        for (size_t c = 0; c < groups.size(); ++c) {
            const std::vector<int>& g = groups[c];
            if (g.empty()) {
                o[c] = floorValue;
                continue;
            }
            if (linear) {
                double sum = 0;
                for (int s : g) sum += p[(size_t)s];
                if (sum >= DBL_MIN && sum <= DBL_MAX) {
                    o[c] = std::log(sum);
                    continue;
                }
                ++model.fallbacks.posteriorGroups;
            }
            o[c] = logSpaceGroupSum(g, q.data());
        }
    }
}
