#include "RelationshipHMM.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iostream>

#include "FactorialEngine.h"
#include "RelationshipUtils.h"

RelationshipHMM::RelationshipHMM(SNPData& inData, int inIdxA, int inIdxB,
                                 std::vector<std::vector<double>>& inLetterFreq,
                                 std::vector<std::vector<double>>& inErrorFunction,
                                 std::vector<std::vector<int>>& inPascalTri,
                                 std::vector<std::vector<double>>& inLogRecomb,
                                 std::vector<std::vector<double>>& inLogNoRecomb, int inNumGensA, int inNumGensB)
    : RelationshipModel(inData, inIdxA, inIdxB, inLetterFreq, inErrorFunction),
      pascalTri(&inPascalTri),
      logRecomb(&inLogRecomb),
      logNoRecomb(&inLogNoRecomb),
      numGensA(inNumGensA),
      numGensB(inNumGensB),
      passMode(defaultPassMode()),
      fallbacks{0, 0, 0},
      transitionLogs(nullptr) {}

RelationshipHMM::RelationshipHMM(const RelationshipHMM& other)
    : RelationshipModel(other),
      pascalTri(other.pascalTri),
      logRecomb(other.logRecomb),
      logNoRecomb(other.logNoRecomb),
      numGensA(other.numGensA),
      numGensB(other.numGensB),
      passMode(other.passMode),
      fallbacks{0, 0, 0},
      transitionLogs(nullptr) {}

RelationshipHMM& RelationshipHMM::operator=(const RelationshipHMM& other) {
    if (this != &other) {
        RelationshipModel::operator=(other);
        pascalTri = other.pascalTri;
        logRecomb = other.logRecomb;
        logNoRecomb = other.logNoRecomb;
        numGensA = other.numGensA;
        numGensB = other.numGensB;
        passMode = other.passMode;
    }
    return *this;
}

void RelationshipHMM::clearObj() {}

void RelationshipHMM::switchProbs(int indiv, int pos, std::vector<std::vector<double>>& M) {
    unsigned char code = (*data).diplos[(size_t)indiv].switches[(size_t)pos];
    double s = SNPData::switch_code[code];
    if (!transitionLogs) {
        M[0][0] = M[1][1] = correctLog(1 - s);
        M[0][1] = M[1][0] = correctLog(s);
        return;
    }
    // The passes ask at every interval, mostly for one code: each code's entries once per pass.
    TransitionLogs& t = *transitionLogs;
    if (!t.switchKnown[code]) {
        t.switchStay[code] = correctLog(1 - s);
        t.switchMove[code] = correctLog(s);
        t.switchKnown[code] = true;
    }
    M[0][0] = M[1][1] = t.switchStay[code];
    M[0][1] = M[1][0] = t.switchMove[code];
}

// computeLogSum's left fold, term by term, without the copy of the list: each step is exactly
// computeLogSumOfTwo(running, next).
static double logSumFold(const double* terms, int n) {
    double running = terms[0];
    for (int i = 1; i < n; ++i) running = computeLogSumOfTwo(running, terms[i]);
    return running;
}

// log C(n, i) for i = 1..n of a row of the Pascal triangle, and log(2^n - 1).
static void donationLogs(int n, const std::vector<int>& row, std::vector<double>& coef, double& configurations) {
    coef.assign((size_t)n + 1, 0.0);
    for (int i = 1; i <= n; ++i) coef[(size_t)i] = std::log((double)row[(size_t)i]);
    configurations = std::log(std::pow(2.0, n) - 1);
}

double RelationshipHMM::donationsTransitionProb(bool currentDonations, bool nextDonations, int pos, int numGens,
                                                bool verbose) {
    int n = numGens;
    if (n < 1) {
        CHECK_MSG(!currentDonations && !nextDonations, "Invalid value for the number of non-lineage donations.");
        return 0;
    }
    const std::vector<double>& r = (*logRecomb)[(size_t)pos];
    const std::vector<double>& nr = (*logNoRecomb)[(size_t)pos];
    double p;
    if (!currentDonations) {
        p = nr[(size_t)n];
    } else {
        // Exactly i of the n meioses recombine, for each i >= 1; every one of the 2^n - 1 donating
        // configurations is taken as equally likely. The terms sit on the stack: this runs once
        // per interval inside the passes.
        double small[64];
        std::vector<double> large;
        double* t = small;
        if (n > 64) {
            large.resize((size_t)n);
            t = large.data();
        }
        // The logs that do not depend on the interval: once per pass and lineage length when a
        // pass lends its table, otherwise afresh.
        std::vector<double> ownCoef;
        double ownConfigurations;
        const std::vector<double>* coef = &ownCoef;
        const double* configurations = &ownConfigurations;
        if (transitionLogs) {
            TransitionLogs& logs = *transitionLogs;
            if (logs.donationCoef.size() <= (size_t)n) {
                logs.donationCoef.resize((size_t)n + 1);
                logs.donationConfigurations.resize((size_t)n + 1);
            }
            if (logs.donationCoef[(size_t)n].empty())
                donationLogs(n, (*pascalTri)[(size_t)n], logs.donationCoef[(size_t)n],
                             logs.donationConfigurations[(size_t)n]);
            coef = &logs.donationCoef[(size_t)n];
            configurations = &logs.donationConfigurations[(size_t)n];
        } else {
            donationLogs(n, (*pascalTri)[(size_t)n], ownCoef, ownConfigurations);
        }
        for (int i = 1; i <= n; ++i) {
            t[i - 1] = (*coef)[(size_t)i] + r[(size_t)i] + nr[(size_t)(n - i)];
            if (verbose)
                std::cerr << "In donationsTransitionProb: log-prob for " << i << " donations " << t[i - 1] << std::endl;
        }
        p = logSumFold(t, n) - *configurations;
    }
    return nextDonations ? correctLog(1 - std::exp(p)) : p;
}

void RelationshipHMM::donationsTransProbs(int numGens, int pos, std::vector<std::vector<double>>& M) {
    if (numGens <= 0) {
        M[0][0] = M[0][1] = M[1][0] = M[1][1] = 0;
        return;
    }
    M[0][0] = donationsTransitionProb(false, false, pos, numGens, false);
    M[0][1] = correctLog(1 - std::exp(M[0][0]));
    M[1][0] = donationsTransitionProb(true, false, pos, numGens, false);
    M[1][1] = correctLog(1 - std::exp(M[1][0]));
}

// ---- emission ---------------------------------------------------------------

// The sums of the emission, over the true letters in increasing order. The passes and
// emissionProb use these same two routines, so both give the same bits.
static inline double singleSum(const double* f, const std::vector<std::vector<double>>& e, int x) {
    double s = 0;
    for (size_t b = 0; b < e.size(); ++b) s += f[b] * e[b][(size_t)x];
    return s;
}

static inline double pairSum(const double* f, const std::vector<std::vector<double>>& e, int xa, int xb) {
    double s = 0;
    for (size_t b = 0; b < e.size(); ++b) s += f[b] * e[b][(size_t)xa] * e[b][(size_t)xb];
    return s;
}

// Smallest column count of the error function; every allele code scored must be below it.
static int errorColumns(const std::vector<std::vector<double>>& e) {
    int cols = INT_MAX;
    for (const std::vector<double>& row : e)
        if ((int)row.size() < cols) cols = (int)row.size();
    return cols;
}

static void checkAlleleColumn(int allele, int columns, int haplo, int pos) {
    CHECK_MSG(allele < columns, "Allele code " + ToString(allele) + " of haplotype " + ToString(haplo) +
                                    " at SNP " + ToString(pos) + " has no column in the error function.");
}

void RelationshipHMM::checkStateCorrelation(const RelationshipHMMState& state) {
    CHECK_MSG(state.corrA > -1 && state.corrB > -1 && state.numCorr > -1,
              "emissionProb called for a state with undefined correlation variables.");
}

double RelationshipHMM::emissionProb(const RelationshipHMMState& state, int pos, bool verbose) {
    checkStateCorrelation(state);
    const int haplo[4] = {2 * idxA, 2 * idxA + 1, 2 * idxB, 2 * idxB + 1};
    int x[4];
    for (int h = 0; h < 4; ++h) x[h] = getAllele(*data, haplo[h], pos);
    const std::vector<std::vector<double>>& e = *errorFunction;
    int columns = errorColumns(e);
    for (int h = 0; h < 4; ++h) checkAlleleColumn(x[h], columns, haplo[h], pos);
    const double* f = (*letterFreq)[(size_t)pos].data();
    if (verbose) {
        std::cerr << "In emissionProb: letter frequencies at pos " << pos << ":";
        for (size_t b = 0; b < e.size(); ++b) std::cerr << " " << f[b];
        std::cerr << std::endl;
        std::cerr << "In emissionProb: indiv A alleles: " << x[0] << ", " << x[1] << std::endl;
        std::cerr << "In emissionProb: indiv B alleles: " << x[2] << ", " << x[3] << std::endl;
    }
    int c = state.corrA, d = state.corrB;
    double result;
    if (state.numCorr >= 2) {
        double probCorr1 = pairSum(f, e, x[c], x[2 + d]);
        double probCorr2 = pairSum(f, e, x[1 - c], x[2 + (1 - d)]);
        if (verbose)
            std::cerr << "In emissionProb: probCorr1 = " << probCorr1 << ", probCorr2 = " << probCorr2 << std::endl;
        result = correctLog(probCorr1) + correctLog(probCorr2);
    } else if (state.numCorr == 1) {
        double probCorr1 = pairSum(f, e, x[c], x[2 + d]);
        double probUncorr1 = singleSum(f, e, x[1 - c]);
        double probUncorr2 = singleSum(f, e, x[2 + (1 - d)]);
        if (verbose)
            std::cerr << "In emissionProb: probCorr1 = " << probCorr1 << ", probUncorr1 = " << probUncorr1
                      << ", probUncorr2 = " << probUncorr2 << std::endl;
        result = correctLog(probCorr1) + correctLog(probUncorr1) + correctLog(probUncorr2);
    } else {
        double probA1 = singleSum(f, e, x[0]);
        double probA2 = singleSum(f, e, x[1]);
        double probB1 = singleSum(f, e, x[2]);
        double probB2 = singleSum(f, e, x[3]);
        if (verbose)
            std::cerr << "In emissionProb: probA1 = " << probA1 << ", probA2 = " << probA2 << ", probB1 = " << probB1
                      << ", probB2 = " << probB2 << std::endl;
        result = correctLog(probA1) + correctLog(probA2) + correctLog(probB1) + correctLog(probB2);
    }
    return result;
}

void RelationshipHMM::checkHasLoci() {
    CHECK_MSG((*data).seq_len > 0, "The relationship models need at least one SNP; the data set has none.");
}

void prepareEmission(RelationshipHMM& model, EmissionSource& src) {
    const int haplo[4] = {2 * model.idxA, 2 * model.idxA + 1, 2 * model.idxB, 2 * model.idxB + 1};
    for (int h = 0; h < 4; ++h) {
        getAllele(*model.data, haplo[h], 0);
        src.haplo[h] = haplo[h];
        src.codes[h] = (*model.data).haplo_data[(size_t)haplo[h]];
    }
    src.columns = errorColumns(*model.errorFunction);
}

void emissionSums(RelationshipHMM& model, const EmissionSource& src, const FactorialPlan& plan, int pos,
                  double* single, double pair[2][2]) {
    int x[4];
    for (int h = 0; h < 4; ++h) {
        x[h] = src.codes[h][pos];
        // getAllele's own check reports a stored code outside 0..4.
        if ((unsigned)x[h] > 4u) x[h] = getAllele(*model.data, src.haplo[h], pos);
        if (x[h] >= src.columns) checkAlleleColumn(x[h], src.columns, src.haplo[h], pos);
    }
    const double* f = (*model.letterFreq)[(size_t)pos].data();
    const std::vector<std::vector<double>>& e = *model.errorFunction;
    for (int h = 0; h < 4; ++h) single[h] = plan.needSingle[h] ? singleSum(f, e, x[h]) : 1;
    for (int c = 0; c < 2; ++c)
        for (int d = 0; d < 2; ++d) pair[c][d] = plan.needPair[c][d] ? pairSum(f, e, x[c], x[2 + d]) : 1;
}

void emissionFromSource(RelationshipHMM& model, const EmissionSource& src, const FactorialPlan& plan, int pos,
                        double* em) {
    double single[4], pair[2][2];
    emissionSums(model, src, plan, pos, single, pair);
    double ls[4] = {0, 0, 0, 0};
    double lp[2][2] = {{0, 0}, {0, 0}};
    for (int h = 0; h < 4; ++h)
        if (plan.needSingle[h]) ls[h] = correctLog(single[h]);
    for (int c = 0; c < 2; ++c)
        for (int d = 0; d < 2; ++d)
            if (plan.needPair[c][d]) lp[c][d] = correctLog(pair[c][d]);
    // The same sums of logs, in the same order, as emissionProb.
    em[0] = ls[0] + ls[1] + ls[2] + ls[3];
    for (int c = 0; c < 2; ++c) {
        for (int d = 0; d < 2; ++d) {
            em[1 + 2 * c + d] = lp[c][d] + ls[1 - c] + ls[2 + (1 - d)];
            em[5 + 2 * c + d] = lp[c][d] + lp[1 - c][1 - d];
        }
    }
}

void copyMatrices(const FactorialPlan& plan, const std::vector<std::vector<std::vector<double>>>& M,
                  std::vector<double>& flat) {
    for (size_t j = 0; j < plan.activeVars.size(); ++j) {
        const std::vector<std::vector<double>>& m = M[(size_t)plan.activeVars[j]];
        flat[4 * j + 0] = m[0][0];
        flat[4 * j + 1] = m[0][1];
        flat[4 * j + 2] = m[1][0];
        flat[4 * j + 3] = m[1][1];
    }
}

// Rows keep their storage and their values from the table's last use: a sequence of models
// refills the same tables without returning their memory and asking for it again, and without
// clearing what every pass overwrites. A row grows its storage only past what it has held.
void resetTable(std::vector<std::vector<double>>& table, int rows, int cols) {
    table.resize((size_t)rows);
    for (std::vector<double>& row : table) row.resize((size_t)cols);
}

// ---- factorial passes -------------------------------------------------------

PassMode& defaultPassMode() {
    static PassMode mode = {FactorialEngine::linear, LinearKernel::automatic};
    return mode;
}

double RelationshipHMM::factorialForwardPass(const FactorialPlan& plan,
                                             std::vector<std::vector<std::vector<double>>>& M,
                                             const std::function<void(int)>& fillMats,
                                             std::vector<std::vector<double>>& fwd) {
    checkHasLoci();
    return forwardPass(*this, plan, M, fillMats, passMode, fwd);
}

double RelationshipHMM::factorialBackwardPass(const FactorialPlan& plan,
                                              std::vector<std::vector<std::vector<double>>>& M,
                                              const std::function<void(int)>& fillMats,
                                              std::vector<std::vector<double>>& bwd) {
    checkHasLoci();
    return backwardPass(*this, plan, M, fillMats, passMode, bwd);
}

void RelationshipHMM::posteriorGroups(const std::vector<std::vector<int>>& groups,
                                      std::vector<std::vector<double>>& fwd, std::vector<std::vector<double>>& bwd,
                                      double logLik, std::vector<std::vector<double>>& out) {
    checkHasLoci();
    posteriorGroupPass(*this, groups, fwd, bwd, logLik, passMode.engine, out);
}

// ---- whole-state passes -----------------------------------------------------

/*
 * The whole transition of one interval as a flat S x S table. Entry (s, t), state s at pos and t
 * at pos+1, is the left-to-right sum of the per-variable entries in the plan's term order, so it
 * has the same bits as adding them one by one. bySource lays the table out [s][t] (a row per
 * source state, as the backward pass reads it), otherwise [t][s] (a row per target state, for the
 * forward pass and Viterbi): the inner loops then read contiguous memory.
 */
static void wholeTransitions(const WholeStatePlan& whole, int S,
                             const std::vector<std::vector<std::vector<double>>>& M, bool bySource,
                             std::vector<double>& T) {
    std::fill(T.begin(), T.end(), 0.0);
    for (size_t j = 0; j < whole.termOrder.size(); ++j) {
        const std::vector<std::vector<double>>& m = M[(size_t)whole.termOrder[j]];
        const double mat[2][2] = {{m[0][0], m[0][1]}, {m[1][0], m[1][1]}};
        const unsigned char* v = &whole.values[j * (size_t)S];
        for (int a = 0; a < S; ++a) {
            double* row = &T[(size_t)a * (size_t)S];
            if (bySource) {
                const double* entries = mat[v[a]];
                for (int b = 0; b < S; ++b) row[b] += entries[v[b]];
            } else {
                const double column[2] = {mat[0][v[a]], mat[1][v[a]]};
                for (int b = 0; b < S; ++b) row[b] += column[v[b]];
            }
        }
    }
}

/*
 * Forward over whole states: each target's value is computeLogSum, over the sources in table
 * order, of transition + previous value, then the target's emission. The fold is the same left
 * fold as computeLogSum on the list, without building the list. S^2 log-sums per locus.
 */
double RelationshipHMM::wholeStateForwardPass(const FactorialPlan& plan, const WholeStatePlan& whole,
                                              std::vector<std::vector<std::vector<double>>>& M,
                                              const std::function<void(int)>& fillMats,
                                              std::vector<std::vector<double>>* fwd) {
    checkHasLoci();
    const int L = (*data).seq_len;
    const int S = plan.numStates;
    EmissionSource src;
    prepareEmission(*this, src);
    std::vector<std::vector<double>> pair;
    std::vector<std::vector<double>>& table = fwd ? *fwd : pair;
    resetTable(table, fwd ? L : 2, S);
    std::vector<double> T((size_t)S * (size_t)S);
    const unsigned char* cls = plan.emissionClass.data();
    double em[numEmissionClasses];

    emissionFromSource(*this, src, plan, 0, em);
    for (int s = 0; s < S; ++s) table[0][(size_t)s] = em[cls[s]] + plan.logInit[(size_t)s];
    int last = 0;
    for (int pos = 1; pos < L; ++pos) {
        fillMats(pos - 1);
        wholeTransitions(whole, S, M, false, T);
        int cur = fwd ? pos : pos & 1;
        const double* prev = table[(size_t)last].data();
        double* row = table[(size_t)cur].data();
        emissionFromSource(*this, src, plan, pos, em);
        for (int t = 0; t < S; ++t) {
            const double* Tt = &T[(size_t)t * (size_t)S];
            double running = Tt[0] + prev[0];
            for (int s = 1; s < S; ++s) running = computeLogSumOfTwo(running, Tt[s] + prev[s]);
            row[t] = running + em[cls[t]];
        }
        last = cur;
    }
    return computeLogSum(table[(size_t)last]);
}

// Backward over whole states: bwd[pos][s] = computeLogSum over the next states t in table order of
// transition + bwd[pos+1][t] + emission of t at pos+1, added in that order.
double RelationshipHMM::wholeStateBackwardPass(const FactorialPlan& plan, const WholeStatePlan& whole,
                                               std::vector<std::vector<std::vector<double>>>& M,
                                               const std::function<void(int)>& fillMats,
                                               std::vector<std::vector<double>>& bwd) {
    checkHasLoci();
    const int L = (*data).seq_len;
    const int S = plan.numStates;
    EmissionSource src;
    prepareEmission(*this, src);
    resetTable(bwd, L, S);
    std::fill(bwd[(size_t)(L - 1)].begin(), bwd[(size_t)(L - 1)].end(), 0.0);
    std::vector<double> T((size_t)S * (size_t)S);
    std::vector<double> emNext((size_t)S);
    const unsigned char* cls = plan.emissionClass.data();
    double em[numEmissionClasses];

    for (int pos = L - 2; pos >= 0; --pos) {
        emissionFromSource(*this, src, plan, pos + 1, em);
        for (int t = 0; t < S; ++t) emNext[(size_t)t] = em[cls[t]];
        fillMats(pos);
        wholeTransitions(whole, S, M, true, T);
        const double* next = bwd[(size_t)(pos + 1)].data();
        double* row = bwd[(size_t)pos].data();
        for (int s = 0; s < S; ++s) {
            const double* Ts = &T[(size_t)s * (size_t)S];
            double running = Ts[0] + next[0] + emNext[0];
            for (int t = 1; t < S; ++t) running = computeLogSumOfTwo(running, Ts[t] + next[t] + emNext[(size_t)t]);
            row[s] = running;
        }
    }
    emissionFromSource(*this, src, plan, 0, em);
    std::vector<double> w((size_t)S);
    const double* row0 = bwd[0].data();
    for (int s = 0; s < S; ++s) w[(size_t)s] = em[cls[s]] + row0[s] + plan.logInit[(size_t)s];
    return computeLogSum(w);
}

/*
 * Viterbi in log space without any floor on the scores, so paths far below the smallest normal
 * double keep their order. Ties go to the lowest index: a source or final state replaces the
 * best only with a strictly greater score.
 */
double RelationshipHMM::viterbiPass(const FactorialPlan& plan, const WholeStatePlan& whole,
                                    std::vector<std::vector<std::vector<double>>>& M,
                                    const std::function<void(int)>& fillMats, std::vector<int>& path) {
    checkHasLoci();
    const int L = (*data).seq_len;
    const int S = plan.numStates;
    EmissionSource src;
    prepareEmission(*this, src);
    std::vector<std::vector<double>> V;
    resetTable(V, L, S);
    std::vector<std::vector<int>> back((size_t)L, std::vector<int>((size_t)S, -1));
    path.clear();
    path.resize((size_t)L);
    std::vector<double> T((size_t)S * (size_t)S);
    const unsigned char* cls = plan.emissionClass.data();
    double em[numEmissionClasses];

    emissionFromSource(*this, src, plan, 0, em);
    for (int s = 0; s < S; ++s) V[0][(size_t)s] = em[cls[s]] + plan.logInit[(size_t)s];
    for (int pos = 1; pos < L; ++pos) {
        fillMats(pos - 1);
        wholeTransitions(whole, S, M, false, T);
        emissionFromSource(*this, src, plan, pos, em);
        const double* prev = V[(size_t)(pos - 1)].data();
        double* row = V[(size_t)pos].data();
        int* from = back[(size_t)pos].data();
        for (int t = 0; t < S; ++t) {
            const double* Tt = &T[(size_t)t * (size_t)S];
            int best = 0;
            double bestScore = Tt[0] + prev[0];
            for (int s = 1; s < S; ++s) {
                double score = Tt[s] + prev[s];
                if (score > bestScore) {
                    bestScore = score;
                    best = s;
                }
            }
            row[t] = em[cls[t]] + bestScore;
            from[t] = best;
        }
    }
    const std::vector<double>& lastRow = V[(size_t)(L - 1)];
    int best = 0;
    for (int s = 1; s < S; ++s)
        if (lastRow[(size_t)s] > lastRow[(size_t)best]) best = s;
    path[(size_t)(L - 1)] = best;
    for (int pos = L - 2; pos >= 0; --pos) path[(size_t)pos] = back[(size_t)(pos + 1)][(size_t)path[(size_t)(pos + 1)]];
    return lastRow[(size_t)best];
}

void RelationshipHMM::postLogProbTable(int numStates, std::vector<std::vector<double>>& fwd,
                                       std::vector<std::vector<double>>& bwd, std::vector<std::vector<double>>& out) {
    checkHasLoci();
    const int L = (*data).seq_len;
    double logLik = computeLogSum(fwd[(size_t)(L - 1)]);
    resetTable(out, numStates, L);
    for (int pos = 0; pos < L; ++pos) {
        const double* f = fwd[(size_t)pos].data();
        const double* b = bwd[(size_t)pos].data();
        for (int s = 0; s < numStates; ++s) out[(size_t)s][(size_t)pos] = f[s] + b[s] - logLik;
    }
}

// ---- printing -----------------------------------------------------------------

void printMatrixHead(const std::vector<std::vector<double>>& matrix, std::ostream& stream) {
    size_t rows = matrix.size() < 10 ? matrix.size() : 10;
    for (size_t i = 0; i < rows; ++i) {
        for (size_t j = 0; j < matrix[i].size(); ++j) {
            if (j > 0) stream << "\t";
            stream << matrix[i][j];
        }
        stream << std::endl;
    }
}

void printPascalTriangle(const std::vector<std::vector<int>>& pascalTri, std::ostream& stream) {
    for (const std::vector<int>& row : pascalTri) {
        for (size_t j = 0; j < row.size(); ++j) {
            if (j > 0) stream << "\t";
            stream << row[j];
        }
        stream << std::endl;
    }
}
