// The two engines behind the factorial passes of RelationshipHMM, and what they share: per-locus
// emission by pattern, the flat copy of the per-variable matrices, and the log-space step of one
// locus. LinearPasses.cpp holds the engine that runs by default; LogSpacePasses.cpp the log-space
// engine, which the linear one calls for every locus it cannot hold in the normal range of
// doubles and which runs whole passes when factorialEngine selects it. Internal to the models.
#ifndef FACTORIAL_ENGINE_H
#define FACTORIAL_ENGINE_H

#include <functional>
#include <vector>

#include "RelationshipHMM.h"

// Per-pass access to the four haplotypes: the index checks of getAllele run once, on the first
// locus, and the codes are then read from the flat views.
class EmissionSource {
public:
    int haplo[4];
    const signed char* codes[4];
    int columns;
};

void prepareEmission(RelationshipHMM& model, EmissionSource& src);
// The probabilities behind the emission at pos: of each haplotype's allele (A0, A1, B0, B1) and of
// each pair [corrA][corrB] sharing one true letter, the ones the plan needs (the others 1).
void emissionSums(RelationshipHMM& model, const EmissionSource& src, const FactorialPlan& plan, int pos,
                  double* single, double pair[2][2]);
// em[c] = the log-emission of pattern c at pos, for the patterns the plan uses (the others are
// left as sums of zeros and never read).
void emissionFromSource(RelationshipHMM& model, const EmissionSource& src, const FactorialPlan& plan, int pos,
                        double* em);
// The matrices of the active variables as flat m00, m01, m10, m11 runs, in variable order.
void copyMatrices(const FactorialPlan& plan, const std::vector<std::vector<std::vector<double>>>& M,
                  std::vector<double>& flat);
// Gives the table rows of cols entries; a row that already had cols entries keeps its values, so
// the caller writes every entry (the backward passes clear their last row themselves).
void resetTable(std::vector<std::vector<double>>& table, int rows, int cols);

typedef std::vector<std::vector<std::vector<double>>> MatrixSet;

// ---- the log-space engine (LogSpacePasses.cpp) ----

// One locus of the forward pass: row = fwd[pos] from prev = fwd[pos-1], the log matrices of the
// interval and the log emission em at pos. scratch holds S values.
void logSpaceForwardLocus(const FactorialPlan& plan, const double* mats, const double* em, const double* prev,
                          double* row, double* scratch);
// One locus of the backward pass: row = bwd[pos] from next = bwd[pos+1], the log matrices of the
// interval pos -> pos+1 and the log emission em at pos+1. scratch holds S values.
void logSpaceBackwardLocus(const FactorialPlan& plan, const double* mats, const double* em, const double* next,
                           double* row, double* scratch);
// The log-likelihood a backward pass ends with: computeLogSum over the states of the emission at
// the first locus, bwd[0] and the initial probability, added in that order.
double backwardLogLik(RelationshipHMM& model, const EmissionSource& src, const FactorialPlan& plan,
                      const std::vector<double>& row0);
// computeLogSum's fold of q over the group's members, in their order.
double logSpaceGroupSum(const std::vector<int>& group, const double* q);

double logSpaceForwardPass(RelationshipHMM& model, const FactorialPlan& plan, MatrixSet& M,
                           const std::function<void(int)>& fillMats, std::vector<std::vector<double>>& fwd);
double logSpaceBackwardPass(RelationshipHMM& model, const FactorialPlan& plan, MatrixSet& M,
                            const std::function<void(int)>& fillMats, std::vector<std::vector<double>>& bwd);
void logSpacePosteriorGroups(RelationshipHMM& model, const std::vector<std::vector<int>>& groups,
                             std::vector<std::vector<double>>& fwd, std::vector<std::vector<double>>& bwd,
                             double logLik, std::vector<std::vector<double>>& out);

// ---- the linear-space engine (LinearPasses.cpp) ----

double linearForwardPass(RelationshipHMM& model, const FactorialPlan& plan, MatrixSet& M,
                         const std::function<void(int)>& fillMats, std::vector<std::vector<double>>& fwd);
double linearBackwardPass(RelationshipHMM& model, const FactorialPlan& plan, MatrixSet& M,
                          const std::function<void(int)>& fillMats, std::vector<std::vector<double>>& bwd);
void linearPosteriorGroups(RelationshipHMM& model, const std::vector<std::vector<int>>& groups,
                           std::vector<std::vector<double>>& fwd, std::vector<std::vector<double>>& bwd,
                           double logLik, std::vector<std::vector<double>>& out);

#endif
