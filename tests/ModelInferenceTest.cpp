// Further inference on both ancestral models: the whole-state transition and its feasibility,
// the passes over whole states against the factorial ones, Viterbi against a brute-force arg-max,
// the per-state and summary posterior tables against an independent oracle, IBD blocks, the
// binary strings and the printed texts.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <regex>
#include <sstream>

#include "ModelFixture.h"
#include "ModelOracle.h"
#include "OneMRCAModel2.h"
#include "RelationshipUtils.h"
#include "TestUtil.h"
#include "TwoMRCAModel.h"

namespace {

// Rows and columns depend on the use: forward, backward and emission tables are indexed by locus
// and then state, transitions by current and then next state, and the output of computePostLogProb
// by state and then locus.
typedef std::vector<std::vector<double>> Table;
// One 2x2 matrix of log-probabilities per state variable, indexed by variable, current value and
// next value.
typedef std::vector<std::vector<std::vector<double>>> Mats;

// The log value the posterior tables hold where the oracle gives a probability of zero. It is
// finite, so sums over it stay ordinary numbers instead of becoming minus infinity.
const double kFloor = -708.3964185322641;
const double kLn2 = 0.6931471805599453;

// Every model size of both models: 8, 16 and 32 states of one ancestor; 16 to 256 of two.
const Triple kEverySize[] = {
    {1, 0, 0}, {1, -1, 0}, {1, 0, -1}, {1, 2, 0}, {1, -1, 3}, {1, 1, 1}, {1, 1, 3},
    {2, 0, 0}, {2, 0, 1}, {2, 1, 0}, {2, 1, 1}, {2, 0, 2}, {2, 1, 2}, {2, 3, 1}, {2, 2, 2},
};

// Widths of the variables in variable order, from the triple alone.
std::vector<int> Widths(const Triple& t) {
    // The order is donations of A and B, phases of A and B, then the shared ancestor. A width of 0
    // marks a variable fixed at false that takes no bit of the state index. For counts 1 and 1 the
    // widths sum to 5, hence 32 states; for 0 and 0 they sum to 3, hence 8.
    if (t.numMRCAs == 1) return {t.genA > 0, t.genB > 0, 1, 1, 1};
    // Donations need a count above 1 and the passed flags, which come last, a count above 0.
    // Counts 0 and 0 leave four bits, or 16 states; 2 and 2 use all eight, or 256.
    return {t.genA > 1, t.genB > 1, 1, 1, 1, 1, t.genA > 0, t.genB > 0};
}

// The 2x2 shape has to exist before computeAllTransProbs is called, so the matrices are sized here
// for each variable.
Mats NewMats(size_t n) { return Mats(n, Table(2, std::vector<double>(2))); }

// The whole transition of an interval, summed here from the per-variable matrices.
template <class Model>
Table TransitionTable(Model& m, int pos) {
    // The variables change independently of each other, so the probability of a whole transition
    // is the product over the variables and its log is the sum of one matrix entry from each.
    const int S = m.getNumStates(), K = (int)m.variableBits.size();
    Mats M = NewMats((size_t)K);
    m.computeAllTransProbs(pos, M);
    Table T((size_t)S, std::vector<double>((size_t)S, 0.0));
    for (int s = 0; s < S; ++s)
        for (int t = 0; t < S; ++t)
            for (int k = 0; k < K; ++k) T[s][t] += M[k][*m.states[s].variables[k]][*m.states[t].variables[k]];
    return T;
}

template <class Model>
Table EmissionTable(Model& m) {
    // One row per locus and one column per state. These values come from the plain per-state
    // emission, so the tests that use them do not depend on the emission handling inside the
    // passes.
    Table E((size_t)m.data->seq_len, std::vector<double>(m.states.size()));
    for (int pos = 0; pos < m.data->seq_len; ++pos)
        for (size_t s = 0; s < m.states.size(); ++s) E[pos][s] = m.emissionProb(m.states[s], pos, false);
    return E;
}

// The joint log-probability of one path with the observations.
template <class Model>
double PathScore(Model& m, const Table& E, const std::vector<Table>& T, const std::vector<int>& path) {
    // The first locus contributes its initial probability and emission. Every later locus adds the
    // transition over the interval before it, held at index pos - 1, and its own emission.
    double score = m.states[path[0]].logInitPr + E[0][path[0]];
    for (size_t pos = 1; pos < path.size(); ++pos) score += T[pos - 1][path[pos - 1]][path[pos]] + E[pos][path[pos]];
    return score;
}

// Returns one table for each interval, so L loci give L - 1 tables and entry i covers the step
// from locus i to i + 1. A single locus gives an empty list.
template <class Model>
std::vector<Table> AllTransitions(Model& m) {
    std::vector<Table> T;
    for (int pos = 0; pos + 1 < m.data->seq_len; ++pos) T.push_back(TransitionTable(m, pos));
    return T;
}

// Oracle state i is model state map[i]: the states are matched by the values of their variables.
std::vector<int> MapOracle(OneMRCAModel2& m, const ModelOracle& o) {
    // The oracle lists its states in an order of its own, so indices cannot be compared directly.
    // An oracle state with no counterpart in the model maps to -1, and callers must check for that
    // before they use the map as an index.
    std::vector<int> map;
    for (const OracleState& x : o.states) {
        int found = -1;
        for (const OneMRCAState2& s : m.states)
            if (s.sharedAnc == (bool)x.sharedAnc && s.phaseA == (bool)x.phaseA && s.phaseB == (bool)x.phaseB &&
                s.donationsA == (bool)x.donA && s.donationsB == (bool)x.donB)
                found = s.stateIdx;
        map.push_back(found);
    }
    return map;
}

// The same matching for two ancestors, over all eight flags. A flag left out of the comparison
// would let several model states match, and the last of them would silently win.
std::vector<int> MapOracle(TwoMRCAModel& m, const ModelOracle& o) {
    std::vector<int> map;
    for (const OracleState& x : o.states) {
        int found = -1;
        for (const TwoMRCAState& s : m.states)
            if (s.shared0 == (bool)x.shared0 && s.shared1 == (bool)x.shared1 && s.passedA == (bool)x.passedA &&
                s.passedB == (bool)x.passedB && s.donationsA == (bool)x.donA && s.donationsB == (bool)x.donB &&
                s.phaseA == (bool)x.phaseA && s.phaseB == (bool)x.phaseB)
                found = s.stateIdx;
        map.push_back(found);
    }
    return map;
}

// The tolerance grows with the size of the expected value, since log-probabilities become large
// negative numbers along the chromosome. A failed assertion leaves this helper only; the calling
// test continues with its next check.
void ExpectRowsNear(const Table& got, const Table& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t pos = 0; pos < got.size(); ++pos) {
        ASSERT_EQ(got[pos].size(), want[pos].size()) << what;
        for (size_t s = 0; s < got[pos].size(); ++s)
            ASSERT_NEAR(got[pos][s], want[pos][s], 1e-10 * (1 + std::fabs(want[pos][s])))
                << what << " pos " << pos << " state " << s;
    }
}

// Keeps the loci of one chromosome contiguous, as MakeFixture needs. A count of 4 gives
// 0,0,0,0,1,1,1,1,2,2,2,2, so the intervals starting at 3 and 7 cross a chromosome boundary.
std::vector<int> ThreeChromosomes(int each) {
    std::vector<int> chroms;
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < each; ++i) chroms.push_back(c);
    return chroms;
}

// ---- the passes over whole states ---------------------------------------------------------

TEST(WholeStatePasses, AgreeWithTheFactorialPassesForEveryModelSize) {
    // Two boundaries among twelve loci make the passes handle ordinary intervals as well as
    // restarts, with chromosomes on both sides of a restart.
    auto fx = MakeFixture(ThreeChromosomes(4), 31);
    for (const Triple& t : kEverySize) {
        // The body is a generic lambda because WithModel calls it with one of two unrelated model
        // types; the triple decides which.
        WithModel(*fx, t, [&](auto& m) {
            Table ff, fb, wf, wb;
            double logLik = m.factorialForward(ff);
            m.factorialBackward(fb);
            // Relative to the likelihood, because the two forms add the same terms in a different
            // order and agree only up to rounding.
            double tol = 1e-11 * std::fabs(logLik);
            // The form with a table, the form without one and the backward pass must all return
            // the same total likelihood, although they reach it by different routes.
            EXPECT_NEAR(m.forward(wf), logLik, tol) << Name(t);
            EXPECT_NEAR(m.forward(), logLik, tol) << Name(t);
            EXPECT_NEAR(m.backward(wb), logLik, tol) << Name(t);
            // The first row is emission plus initial probability in both forms.
            EXPECT_TRUE(wf[0] == ff[0]) << Name(t);
            ExpectRowsNear(wf, ff, Name(t) + " forward");
            ExpectRowsNear(wb, fb, Name(t) + " backward");
            // Nothing follows the last locus, so its backward probability is 1 for each state,
            // which is 0 as a log.
            EXPECT_EQ(wb.back(), std::vector<double>(m.getNumStates(), 0.0)) << Name(t);
        });
    }
}

// With one locus there are no intervals and no transitions. The likelihood is then the log sum of
// emission plus initial probability over the states, and the best path is the state with the
// largest such term.
TEST(WholeStatePasses, SingleLocus) {
    auto fx = MakeFixture({0}, 9);
    for (const Triple& t : kEverySize) {
        WithModel(*fx, t, [&](auto& m) {
            std::vector<double> terms;
            // Adds emission and initial probability per state, in state order. The exact
            // comparisons below rely on the forward pass forming and summing the same terms in the
            // same way.
            for (auto& s : m.states) terms.push_back(m.emissionProb(s, 0, false) + s.logInitPr);
            size_t best = 0;
            // The strict comparison keeps the first of several equal terms, so the expected winner
            // of a tie is the state with the lowest index.
            for (size_t s = 1; s < terms.size(); ++s)
                if (terms[s] > terms[best]) best = s;
            Table fwd, bwd;
            // Starts with three stale entries, so the final comparison also shows that viterbi
            // cuts the path down to the number of loci.
            std::vector<int> path{7, 7, 7};
            EXPECT_EQ(m.forward(fwd), computeLogSum(terms)) << Name(t);
            EXPECT_EQ(m.forward(), computeLogSum(terms)) << Name(t);
            EXPECT_NEAR(m.backward(bwd), computeLogSum(terms), 1e-12) << Name(t);
            ASSERT_EQ(bwd.size(), 1u);
            EXPECT_EQ(bwd[0], std::vector<double>(terms.size(), 0.0));
            EXPECT_EQ(m.viterbi(path), terms[best]) << Name(t);
            EXPECT_EQ(path, std::vector<int>{(int)best}) << Name(t);
        });
    }
}

// Output tables are often reused between models. Here a model of 128 states fills them first and
// one of 8 states afterwards; any row, column or value left behind would make the result differ
// from that of fresh tables.
TEST(WholeStatePasses, TablesAreRefilledForEachModel) {
    auto fx = MakeFixture({0, 0, 0, 1, 1}, 12);
    ModelFixture& f = *fx;
    TwoMRCAModel big(f.data, f.idxA, f.idxB, f.letterFreq, f.errorFunction, f.pascalTri, f.logRecomb, f.logNoRecomb,
                     1, 2);
    OneMRCAModel2 small(f.data, f.idxA, f.idxB, f.letterFreq, f.errorFunction, f.pascalTri, f.logRecomb,
                        f.logNoRecomb, 0, 0);
    Table fwd, bwd, post, freshFwd, freshBwd, freshPost;
    std::vector<int> path, freshPath;
    big.forward(fwd);
    big.backward(bwd);
    big.computePostLogProb(fwd, bwd, post);
    big.viterbi(path);
    // Confirms that the large model really left 128 rows behind, one per state. Without that the
    // reuse below would prove little.
    ASSERT_EQ(post.size(), 128u);
    // Compared exactly and not within a tolerance: the same model on the same data must do the
    // same arithmetic whatever the tables held before.
    EXPECT_EQ(small.forward(fwd), small.forward(freshFwd));
    EXPECT_EQ(small.backward(bwd), small.backward(freshBwd));
    small.computePostLogProb(fwd, bwd, post);
    small.computePostLogProb(freshFwd, freshBwd, freshPost);
    EXPECT_EQ(small.viterbi(path), small.viterbi(freshPath));
    EXPECT_TRUE(fwd == freshFwd);
    EXPECT_TRUE(bwd == freshBwd);
    EXPECT_TRUE(post == freshPost);
    EXPECT_EQ(path, freshPath);
    // The posterior table must shrink from 128 rows to 8, and not merely have its first 8 rows
    // overwritten.
    EXPECT_EQ(post.size(), 8u);
}

// ---- Viterbi --------------------------------------------------------------------------------

// Every path over three loci, scored from the model's emissions, initial probabilities and
// per-variable matrices; Viterbi must return the best score and a path that attains it, and the
// arg-max itself where no other path comes close.
template <class Model>
void ExpectBruteForceArgMax(Model& m, const std::string& what, double below) {
    // The search visits every triple of states, so its cost grows with the cube of the model size.
    // At 256 states that is about 16.8 million paths, which is why the test is held to three loci.
    const int S = m.getNumStates();
    ASSERT_EQ(m.data->seq_len, 3);
    Table E = EmissionTable(m);
    std::vector<Table> T = AllTransitions(m);
    // The runner-up is tracked next to the best score to tell whether the winning path is clearly
    // unique.
    double best = -INFINITY, second = -INFINITY;
    std::vector<int> arg{-1, -1, -1};
    for (int a = 0; a < S; ++a)
        for (int b = 0; b < S; ++b) {
            // Everything that does not depend on the third state is added once per pair, and the
            // row pointers below save repeated indexing in the innermost loop.
            double ab = m.states[a].logInitPr + E[0][a] + T[0][a][b] + E[1][b];
            const double* Tb = T[1][b].data();
            const double* E2 = E[2].data();
            for (int c = 0; c < S; ++c) {
                double score = ab + Tb[c] + E2[c];
                // A new best pushes the former one down to second place. A score equal to the best
                // is not greater than it and so lands in second, which makes the gap zero and
                // switches off the comparison of paths below.
                if (score > best) {
                    second = best;
                    best = score;
                    arg = {a, b, c};
                } else if (score > second) {
                    second = score;
                }
            }
        }
    // Checks the premise of the fixture: the scores really are as low as the caller wants them to
    // be for this case.
    EXPECT_LT(best, below) << what;
    std::vector<int> path;
    double score = m.viterbi(path);
    const double tol = 1e-12 * std::fabs(best);
    EXPECT_NEAR(score, best, tol) << what;
    ASSERT_EQ(path.size(), 3u) << what;
    // The entries are checked before the path is scored, because PathScore uses them directly as
    // table indices.
    for (int s : path) ASSERT_TRUE(s >= 0 && s < S) << what;
    // Scores the returned path independently. A pass that reported the right maximum but followed
    // wrong back pointers would fail here, while a different path of equal score is accepted.
    EXPECT_NEAR(PathScore(m, E, T, path), best, tol) << what;
    // Only a gap well above rounding error makes the best path unambiguous. Within that gap two
    // paths may swap places through the order of the additions, and the score checks above have to
    // suffice.
    if (best - second > 1e-9 * std::fabs(best)) {
        EXPECT_EQ(path, arg) << what;
    }
}

TEST(Viterbi, BruteForceArgMaxOverThreeLoci) {
    // One fixture with a chromosome boundary; one whose error function is scaled down so that
    // every path scores far below the floor of a single probability.
    auto boundary = MakeFixture({0, 0, 1}, 5);
    auto tiny = MakeFixture({0, 0, 0}, 6);
    // Each factor of 1e-60 lowers a log score by about 138.2, so a few loci are enough to pass far
    // below kFloor. A pass that left log space or clamped its scores at the floor would lose the
    // order of the paths.
    for (auto& row : tiny->errorFunction)
        for (double& e : row) e *= 1e-60;
    for (const Triple& t : kEverySize) {
        WithModel(*boundary, t, [&](auto& m) { ExpectBruteForceArgMax(m, Name(t) + " boundary", 0); });
        WithModel(*tiny, t, [&](auto& m) { ExpectBruteForceArgMax(m, Name(t) + " tiny", -1500); });
    }
}

// All states equal in score at every locus and every transition: emission sums of 1 (log 0),
// uniform initial probabilities, recombination and switch probabilities of one half.
TEST(Viterbi, TiesGoToTheLowestIndex) {
    // The tables hold columns for 0, 1 and 2 meioses, which is as many as the four cases below
    // read.
    auto fx = MakeFixture({0, 0, 0, 0, 0}, 8, 2);
    ModelFixture& f = *fx;
    for (auto& row : f.letterFreq) row.assign(4, 0.25);
    for (auto& row : f.errorFunction) row.assign(4, 1.0);
    // With a recombination fraction of one half, recombining and not recombining are equally
    // likely, so both tables get the same k * ln(1/2).
    for (size_t i = 0; i < f.logRecomb.size(); ++i)
        for (int k = 0; k <= 2; ++k) f.logRecomb[i][k] = f.logNoRecomb[i][k] = k * std::log(0.5);
    // Code 255 stands for a switch probability of one half, so keeping and changing a phase cost
    // the same.
    for (auto& d : f.data.diplos) d.switches.assign(d.switches.size(), 255);
    const Triple cases[] = {{1, 0, 0}, {1, 1, 1}, {2, 0, 0}, {2, 2, 2}};
    for (const Triple& t : cases) {
        WithModel(f, t, [&](auto& m) {
            // The premise: every whole transition and every emission is the same number.
            Table T = TransitionTable(m, 0);
            for (auto& row : T)
                for (double v : row) ASSERT_EQ(v, T[0][0]) << Name(t);
            for (auto& row : EmissionTable(m))
                for (double v : row) ASSERT_EQ(v, 0.0) << Name(t);
            for (auto& s : m.states) ASSERT_EQ(s.logInitPr, m.states[0].logInitPr) << Name(t);
            // With everything equal, all paths tie and only the rule for ties decides. Both the
            // choice of the last state and each back pointer must take the lowest index, which
            // gives state 0 at all five loci.
            std::vector<int> path;
            m.viterbi(path);
            EXPECT_EQ(path, std::vector<int>(5, 0)) << Name(t);
        });
    }
}

TEST(Viterbi, LongChromosomeKeepsValidBackPointers) {
    // All 1500 loci lie on one chromosome, so there is no restart and a back pointer error
    // anywhere would carry through to the start of the path.
    auto fx = MakeFixture(std::vector<int>(1500, 0), 14, 4, true);
    const Triple cases[] = {{1, 1, 1}, {2, 0, 1}};
    for (const Triple& t : cases) {
        WithModel(*fx, t, [&](auto& m) {
            std::vector<int> path;
            double score = m.viterbi(path);
            ASSERT_EQ(path.size(), 1500u);
            for (int s : path) ASSERT_TRUE(s >= 0 && s < m.getNumStates()) << Name(t);
            // The score lies far below the log of the smallest double, so it could not have been
            // carried as a plain probability.
            EXPECT_LT(score, -2000) << Name(t);
            // The returned score is the score of the returned path, and no better than the sum
            // over all paths; the path of state 0 everywhere is no better than it.
            Table E = EmissionTable(m);
            // Both cases have 32 states, which keeps the 1499 transition tables of 32 x 32 entries
            // affordable. The larger models would need far more memory here.
            std::vector<Table> T = AllTransitions(m);
            EXPECT_NEAR(PathScore(m, E, T, path), score, 1e-11 * std::fabs(score)) << Name(t);
            Table fwd;
            EXPECT_LE(score, m.factorialForward(fwd)) << Name(t);
            EXPECT_LE(PathScore(m, E, T, std::vector<int>(1500, 0)), score) << Name(t);
        });
    }
}

// ---- transitions ------------------------------------------------------------------------------

const Triple kOracleTriples[] = {
    {1, -1, 0}, {1, 0, 0}, {1, 2, 1}, {1, 0, -1}, {1, 1, 3}, {2, 0, 0}, {2, 0, 1}, {2, 2, 2}, {2, 1, 0}, {2, 3, 1},
};

// Compares three sources: transitionProb itself, the sum of the per-variable matrices and the
// oracle. The loops run over oracle indices, and the map turns them into model indices.
TEST(TransitionProb, MatchesTheOracleAndRestartsAcrossChromosomes) {
    auto fx = MakeFixture({0, 0, 0, 1, 1}, 15);
    for (const Triple& t : kOracleTriples) {
        ModelOracle oracle(*fx, t.numMRCAs, t.genA, t.genB);
        WithModel(*fx, t, [&](auto& m) {
            std::vector<int> map = MapOracle(m, oracle);
            ASSERT_EQ(map.size(), m.states.size());
            for (int i : map) ASSERT_GE(i, 0) << Name(t);
            for (int pos = 0; pos < 4; ++pos) {
                // Loci 2 and 3 lie on different chromosomes, so the interval starting at 2 is the
                // one where the chain restarts.
                bool boundary = pos == 2;
                Table T = TransitionTable(m, pos);
                for (size_t u = 0; u < map.size(); ++u)
                    for (size_t v = 0; v < map.size(); ++v) {
                        const auto& cur = m.states[map[u]];
                        const auto& next = m.states[map[v]];
                        double got = m.transitionProb(cur, next, pos, false);
                        if (boundary) {
                            // Across a boundary the current state has no influence: the result is
                            // exactly the initial probability of the next state, for each current
                            // state.
                            ASSERT_EQ(got, next.logInitPr) << Name(t);
                            continue;
                        }
                        double p = oracle.Transition(oracle.states[u], oracle.states[v], pos);
                        // A phase change over a switch probability of 0 has probability zero. The
                        // model returns a very low finite log there, so the logarithm of the
                        // oracle value cannot be compared and a bound is used instead.
                        if (p > 1e-300)
                            ASSERT_NEAR(got, std::log(p), 1e-11) << Name(t) << " pos " << pos;
                        else
                            ASSERT_LT(got, -700) << Name(t) << " pos " << pos;
                        // transitionProb and the matrices the passes use must describe the same
                        // chain; otherwise the passes and a path scored by hand would disagree.
                        ASSERT_NEAR(got, T[map[u]][map[v]], 1e-12) << Name(t);
                    }
            }
        });
    }
}

TEST(TransitionProb, SingleFactorMatricesAreThoseOfThePasses) {
    auto fx = MakeFixture({0, 0, 0}, 16);
    ModelFixture& f = *fx;
    Table M(2, std::vector<double>(2));
    // The plain recombination fraction of interval 1, from which the expected values are worked
    // out without the log tables the models read.
    double r = f.recomb[1];
    OneMRCAModel2 one(f.data, f.idxA, f.idxB, f.letterFreq, f.errorFunction, f.pascalTri, f.logRecomb, f.logNoRecomb,
                      1, 2);
    one.ancestralTransProbs(1, M);
    // Two meioses out of the ancestor: the same haplotype stays shared when both or neither recombine.
    EXPECT_NEAR(std::exp(M[0][0]), r * r + (1 - r) * (1 - r), 1e-14);
    // The shared haplotype changes when exactly one of the two meioses recombines, and either of
    // them can be the one: 2r(1 - r). Together with the value above this sums to 1.
    EXPECT_NEAR(std::exp(M[1][0]), 2 * r * (1 - r), 1e-14);
    // Exact equality, because the matrix is symmetric: becoming shared is as likely as ceasing to
    // be, and staying is equally likely from either value.
    EXPECT_EQ(M[1][1], M[0][0]);
    EXPECT_EQ(M[0][1], M[1][0]);
    // With a count of -1 on one side a single meiosis is left between the two haplotypes, so
    // staying has probability 1 - r and changing r, in place of the two-meiosis formulas.
    OneMRCAModel2 parent(f.data, f.idxA, f.idxB, f.letterFreq, f.errorFunction, f.pascalTri, f.logRecomb,
                         f.logNoRecomb, 2, -1);
    parent.ancestralTransProbs(1, M);
    EXPECT_NEAR(std::exp(M[0][0]), 1 - r, 1e-14);
    EXPECT_NEAR(std::exp(M[0][1]), r, 1e-14);

    TwoMRCAModel two(f.data, f.idxA, f.idxB, f.letterFreq, f.errorFunction, f.pascalTri, f.logRecomb, f.logNoRecomb,
                     1, 0);
    // Each of the two ancestors is reached through two meioses, so the matrix follows the same
    // formulas as for one ancestor with both counts at 0 or more.
    two.sharedMRCAprobs(1, M);
    EXPECT_NEAR(std::exp(M[0][0]), r * r + (1 - r) * (1 - r), 1e-14);
    EXPECT_NEAR(std::exp(M[0][1]), 2 * r * (1 - r), 1e-14);
    two.passedProbs(1, 1, M);
    EXPECT_NEAR(std::exp(M[1][1]), 1 - r, 1e-14);
    EXPECT_NEAR(std::exp(M[1][0]), r, 1e-14);
    // With no generations there is no passed variable. Zero logs in all four entries make it a
    // factor of 1 in the sum over variables. The matrix still holds the values for a count of 1,
    // so the zeros have to be written and cannot merely be left over.
    for (int g : {0, -3}) {
        two.passedProbs(g, 1, M);
        EXPECT_EQ(M, Table(2, std::vector<double>(2, 0.0)));
    }
}

// Runs f with standard error captured into text.
template <class F>
std::string CaptureErr(F f) {
    // The local buffer stands in for that of standard error while f runs. The old one must be put
    // back before text goes out of scope, or later output would be written to a destroyed buffer;
    // f therefore has to return normally.
    std::ostringstream text;
    std::streambuf* old = std::cerr.rdbuf(text.rdbuf());
    f();
    std::cerr.rdbuf(old);
    return text.str();
}

// A fixture whose first interval has simple log-recombination entries and chosen switch codes.
std::unique_ptr<ModelFixture> VerboseFixture() {
    // Interval 0 lies within a chromosome and interval 1 crosses a boundary, so the two forms of
    // the verbose output can both be had from one fixture.
    auto fx = MakeFixture({0, 0, 1}, 17, 2);
    // Short values picked for printing: a recombination costs 2.5 per meiosis and its absence
    // 0.25. They are not logs of complementary probabilities, which is fine here because only the
    // sums and their text are checked.
    fx->logRecomb[0] = {0, -2.5, -5};
    fx->logNoRecomb[0] = {0, -0.25, -0.5};
    // Code 0 forbids a phase change for A and code 255 makes it a matter of one half for B, so the
    // two individuals print different switch probabilities.
    fx->data.diplos[fx->idxA].switches[0] = 0;
    fx->data.diplos[fx->idxB].switches[0] = 255;
    return fx;
}

template <class Model, class State>
const State& Find(Model& m, const State& like) {
    // Returns the model's own copy of a state and not the one built by the test. Only the former
    // has its correlation variables and initial probability filled in, and transitionProb rejects
    // a state without them.
    for (const State& s : m.states)
        if (s.getBinaryString() == like.getBinaryString()) return s;
    // Reached only if no state matches. The function returns a reference, so it needs some state
    // of the model to refer to; the expected text would then not fit.
    return m.states[0];
}

TEST(TransitionProb, OneAncestorVerboseLines) {
    auto fx = VerboseFixture();
    ModelFixture& f = *fx;
    OneMRCAModel2 m(f.data, f.idxA, f.idxB, f.letterFreq, f.errorFunction, f.pascalTri, f.logRecomb, f.logNoRecomb, 1,
                    0);
    // Between the two states phase B, the shared flag and the donation of A change, while phase A
    // stays. Changing phase A would be impossible here because its switch code is 0.
    OneMRCAState2 a(false, false, true, true, false), b(true, false, false, false, false);
    a.updateVariables();
    b.updateVariables();
    const OneMRCAState2& cur = Find(m, a);
    const OneMRCAState2& next = Find(m, b);
    double result = 0;
    // The captured text shows the running sum after each step, so it pins down the order of the
    // terms as well as the total.
    std::string err = CaptureErr([&] { result = m.transitionProb(cur, next, 0, true); });
    // Phase of A kept with switch probability 0: log 1 = 0; phase of B changed at one half: -ln 2.
    // sharedAnc changes over two meioses: ln 2 - 2.5 - 0.25; A's lineage of one meiosis goes from
    // a donation back to none: the one meiosis recombines, -2.5. B has no lineage.
    EXPECT_EQ(err,
              "In transitionProb: switchesA = 0, switchProbA = 0, switchesB = 255, switchProbB = 0.5, logProb = "
              "-0.693147\n"
              "In transitionProb: logRecomb[pos][1] = -2.5, logRecomb[pos][2] = -5\n"
              "In transitionProb: logNoRecomb[pos][1] = -0.25, logNoRecomb[pos][2] = -0.5\n"
              "In transitionProb: logProb with sharedAncestral = -2.75\n"
              "In donationsTransitionProb: log-prob for 1 donations -2.5\n"
              "In transitionProb: Final logProb = -5.25\n");
    EXPECT_NEAR(result, -5.25, 1e-14);
    // Interval 1 crosses a chromosome boundary, where the recombination steps are skipped and just
    // one line is printed.
    err = CaptureErr([&] { result = m.transitionProb(cur, next, 1, true); });
    EXPECT_EQ(result, next.logInitPr);
    std::ostringstream line;
    // The number goes through a stream with default formatting, which rounds it to six significant
    // digits in the same way as the model's own output.
    line << "In transitionProb: transitioning between states, prob = " << next.logInitPr << "\n";
    EXPECT_EQ(err, line.str());
    // Without the verbose flag the same call must write nothing at all to standard error.
    EXPECT_EQ(CaptureErr([&] { m.transitionProb(cur, next, 0, false); }), "");
}

TEST(TransitionProb, TwoAncestorVerboseLines) {
    auto fx = VerboseFixture();
    ModelFixture& f = *fx;
    // Swaps the codes of the fixture: now A may change phase at one half and B may not. The two
    // states below differ in phase A and agree in phase B to suit.
    f.data.diplos[f.idxA].switches[0] = 255;
    f.data.diplos[f.idxB].switches[0] = 0;
    // A count of 2 is the smallest that gives A a donation variable, and it covers one meiosis,
    // one less than the count. B with a count of 1 has a passed flag but no donations, so its
    // donation term is 0.
    TwoMRCAModel m(f.data, f.idxA, f.idxB, f.letterFreq, f.errorFunction, f.pascalTri, f.logRecomb, f.logNoRecomb, 2,
                   1);
    // (shared0, shared1, passedA, passedB, donationsA, donationsB, phaseA, phaseB)
    TwoMRCAState a(true, false, false, true, true, false, false, false), b(true, true, true, true, false, false, true,
                                                                             false);
    a.updateVariables();
    b.updateVariables();
    const TwoMRCAState& cur = Find(m, a);
    const TwoMRCAState& next = Find(m, b);
    double result = 0;
    std::string err = CaptureErr([&] { result = m.transitionProb(cur, next, 0, true); });
    // shared0 stays: log(e^-5 + e^-0.5) = -0.5 + log1p(e^-4.5) = -0.488952; shared1 changes:
    // ln 2 - 2.5 - 0.25 = -2.05685; passedA changes (-2.5), passedB stays (-0.25); A's donations
    // over one meiosis end (-2.5); phase A changes at one half. Sum: -8.48895.
    EXPECT_EQ(err,
              "In transitionProb: switchesA = 255, switchProbA = 0.5, switchesB = 0, switchProbB = 0\n"
              "In transitionProb: logRecomb[pos][1] = -2.5, logRecomb[pos][2] = -5\n"
              "In transitionProb: logNoRecomb[pos][1] = -0.25, logNoRecomb[pos][2] = -0.5\n"
              "In transitionProb: log-prob for sharedMRCA0 = -0.488952, log-prob for sharedMRCA1 = -2.05685\n"
              "In transitionProb: log-prob for passedA = -2.5, log-prob for passedB = -0.25\n"
              "In donationsTransitionProb: log-prob for 1 donations -2.5\n"
              "In transitionProb: log-prob for donationsA = -2.5, log-prob for donationsB = 0\n"
              "In transitionProb: Final log-prob = -8.48895\n");
    // The printed text holds only six digits, so the sum is formed again from its exact terms and
    // compared to within 1e-14.
    double expected = -0.5 + std::log1p(std::exp(-4.5)) + (kLn2 - 2.75) - 2.5 - 0.25 - 2.5 - kLn2;
    EXPECT_NEAR(result, expected, 1e-14);
    err = CaptureErr([&] { result = m.transitionProb(cur, next, 1, true); });
    EXPECT_EQ(result, next.logInitPr);
    std::ostringstream line;
    // The same restart as in the one-ancestor model, but the wording differs: this model prints
    // log-prob where the other prints prob.
    line << "In transitionProb: transitioning between states, log-prob = " << next.logInitPr << "\n";
    EXPECT_EQ(err, line.str());
}

TEST(TransitionProb, IsTransitionPossibleExactlyWhereNoZeroSwitchIsCrossed) {
    auto fx = MakeFixture({0, 0}, 18);
    ModelFixture& f = *fx;
    // Counts 1 and 2 give seven variables of one bit, hence 128 states and 16384 ordered pairs,
    // the total behind the expected numbers below.
    TwoMRCAModel m(f.data, f.idxA, f.idxB, f.letterFreq, f.errorFunction, f.pascalTri, f.logRecomb, f.logNoRecomb, 1,
                   2);
    struct Case {
        unsigned char codeA, codeB;
        int impossible;  // pairs of states that cannot follow each other, of 128 x 128
    } cases[] = {
        {200, 200, 0},
        {0, 200, 8192},   // half the pairs change phaseA
        {200, 0, 8192},
        {255, 0, 8192},
        {0, 0, 12288},    // a change in either phase: 3/4 of the pairs
    };
    for (const Case& c : cases) {
        // The codes change while the model stays the same, so the model must read them from the
        // data at each call. A copy taken at construction would fail from the second case on.
        f.data.diplos[f.idxA].switches[0] = c.codeA;
        f.data.diplos[f.idxB].switches[0] = c.codeB;
        int impossible = 0;
        for (const TwoMRCAState& u : m.states)
            for (const TwoMRCAState& v : m.states) {
                // A pair is ruled out only when the switch probability is zero and the phase
                // differs. Recombination alone does not forbid a pair.
                bool crossesA = c.codeA == 0 && u.phaseA != v.phaseA;
                bool crossesB = c.codeB == 0 && u.phaseB != v.phaseB;
                bool possible = m.isTransitionPossible(u, v, 0);
                ASSERT_EQ(possible, !crossesA && !crossesB) << (int)c.codeA << " " << (int)c.codeB;
                if (!possible) {
                    ++impossible;
                    // The two methods have to agree: whatever is called impossible must also get a
                    // log-probability close to the floor.
                    ASSERT_LT(m.transitionProb(u, v, 0, false), -700);
                }
            }
        // Counting guards against a loop that passes without meeting an impossible pair. With both
        // codes at 0 only the quarter of pairs that keeps both phases remains, so 16384 - 4096 =
        // 12288 are ruled out.
        EXPECT_EQ(impossible, c.impossible) << (int)c.codeA << " " << (int)c.codeB;
    }
}

// ---- posterior tables -----------------------------------------------------------------------

TEST(Posteriors, EveryStateColumnSumsToOneAndMatchesTheOracle) {
    // Four loci on one chromosome and three on the next, so the posteriors are also checked next
    // to a restart.
    auto fx = MakeFixture({0, 0, 0, 0, 1, 1, 1}, 19);
    for (const Triple& t : kEverySize) {
        ModelOracle oracle(*fx, t.numMRCAs, t.genA, t.genB);
        Table expected = oracle.Posteriors();
        WithModel(*fx, t, [&](auto& m) {
            std::vector<int> map = MapOracle(m, oracle);
            ASSERT_EQ(map.size(), m.states.size());
            for (int i : map) ASSERT_GE(i, 0) << Name(t);
            Table fwd, bwd, post, plainFwd, plainBwd, plainPost;
            m.factorialForward(fwd);
            m.factorialBackward(bwd);
            // The result is turned round compared with its inputs: forward and backward tables
            // have a row per locus, the posterior a row per state.
            m.computePostLogProb(fwd, bwd, post);
            m.forward(plainFwd);
            m.backward(plainBwd);
            // The same computation from the whole-state tables, since a caller may use either kind
            // of pass.
            m.computePostLogProb(plainFwd, plainBwd, plainPost);
            const size_t S = m.states.size(), L = fwd.size();
            ASSERT_EQ(post.size(), S);
            for (size_t s = 0; s < S; ++s) ASSERT_EQ(post[s].size(), L);
            for (size_t pos = 0; pos < L; ++pos) {
                std::vector<double> column, plainColumn;
                for (size_t s = 0; s < S; ++s) {
                    column.push_back(post[s][pos]);
                    plainColumn.push_back(plainPost[s][pos]);
                }
                // At each locus the posteriors over the states must sum to 1, which is 0 as a log.
                // A wrong normaliser would shift whole columns and show up here.
                EXPECT_NEAR(computeLogSum(column), 0.0, 1e-10) << Name(t) << " pos " << pos;
                EXPECT_NEAR(computeLogSum(plainColumn), 0.0, 1e-10) << Name(t) << " pos " << pos;
                // Compared as probabilities and not as logs: for a state that is nearly
                // impossible, a negligible difference in probability can be a large one in the
                // log.
                for (size_t i = 0; i < map.size(); ++i)
                    ASSERT_NEAR(std::exp(post[map[i]][pos]), expected[pos][i], 1e-10) << Name(t) << " pos " << pos;
            }
        });
    }
}

TEST(Posteriors, DiscreteAgreesWithSimpleWhereTheyOverlap) {
    auto fx = MakeFixture({0, 0, 0, 0, 0, 1, 1, 1}, 20);
    for (const Triple& t : kEverySize) {
        WithModel(*fx, t, [&](auto& m) {
            Table fwd, bwd, simple, discrete;
            double logLik = m.factorialForward(fwd);
            m.factorialBackward(bwd);
            m.simplePosteriorIBD(fwd, bwd, logLik, simple);
            // Fills three columns per locus: any IBD, then the two that match CA and CB of the
            // simple table. The parental columns of the simple table have no counterpart here.
            m.simpleDiscretePosteriorIBD(fwd, bwd, logLik, 0.25, 0.75, discrete);
            ASSERT_EQ(discrete.size(), fwd.size());
            // Two IBD pairs at one locus get a column of their own only when both counts are 0.
            // That extra column moves all those behind it by one.
            bool twoPairs = t.numMRCAs == 2 && t.genA == 0 && t.genB == 0;
            // Columns of the simple table: IBD (or one pair), [two pairs,] PA, PB, CA, CB.
            size_t ca = twoPairs ? 4 : 3;
            for (size_t pos = 0; pos < discrete.size(); ++pos) {
                ASSERT_EQ(discrete[pos].size(), 3u);
                // The discrete table does not separate one pair from two, so its first column is
                // the sum of both probabilities. For the other models it is a plain copy and must
                // match exactly.
                if (twoPairs)
                    EXPECT_NEAR(discrete[pos][0], computeLogSumOfTwo(simple[pos][0], simple[pos][1]), 1e-12);
                else
                    EXPECT_EQ(discrete[pos][0], simple[pos][0]) << Name(t);
                EXPECT_EQ(discrete[pos][1], simple[pos][ca]) << Name(t);
                EXPECT_EQ(discrete[pos][2], simple[pos][ca + 1]) << Name(t);
            }
        });
    }
}

TEST(Posteriors, OneValuePerSnpIsTheIbdColumn) {
    auto fx = MakeFixture({0, 0, 0, 1, 1, 1}, 21);
    for (const Triple& t : kEverySize) {
        if (t.numMRCAs != 1) continue;
        OneMRCAModel2 m(fx->data, fx->idxA, fx->idxB, fx->letterFreq, fx->errorFunction, fx->pascalTri,
                        fx->logRecomb, fx->logNoRecomb, t.genA, t.genB);
        Table fwd, bwd, table;
        // Nine stale values for six loci: the output must be cut to the number of loci, not only
        // overwritten at its front.
        std::vector<double> out{1, 2, 3, 4, 5, 6, 7, 8, 9};
        double logLik = m.factorialForward(fwd);
        m.factorialBackward(bwd);
        m.simplePosteriorIBD(fwd, bwd, logLik, table);
        // The overload that takes a plain vector keeps just the first column. It is tested on the
        // one-ancestor model only, so the other triples are skipped above.
        m.simplePosteriorIBD(fwd, bwd, logLik, out);
        ASSERT_EQ(out.size(), table.size());
        for (size_t pos = 0; pos < out.size(); ++pos) EXPECT_EQ(out[pos], table[pos][0]) << Name(t);
    }
}

TEST(Posteriors, AllVariablesAgainstTheOracle) {
    auto fx = MakeFixture({0, 0, 0, 0, 1, 1}, 22);
    for (const Triple& t : kEverySize) {
        if (t.numMRCAs != 2) continue;
        ModelOracle oracle(*fx, t.numMRCAs, t.genA, t.genB);
        Table expected = oracle.Posteriors();
        TwoMRCAModel m(fx->data, fx->idxA, fx->idxB, fx->letterFreq, fx->errorFunction, fx->pascalTri, fx->logRecomb,
                       fx->logNoRecomb, t.genA, t.genB);
        Table fwd, bwd, all, simple;
        double logLik = m.factorialForward(fwd);
        m.factorialBackward(bwd);
        m.simplePosteriorIBDAll(fwd, bwd, logLik, all);
        m.simplePosteriorIBD(fwd, bwd, logLik, simple);
        ASSERT_EQ(all.size(), fwd.size());
        bool twoPairs = t.genA == 0 && t.genB == 0;
        for (size_t pos = 0; pos < all.size(); ++pos) {
            ASSERT_EQ(all[pos].size(), 8u);
            // Adds up the oracle's posterior of each state into the columns whose property the
            // state has. One state can count in several columns, so the eight values need not sum
            // to 1.
            double p[8] = {0, 0, 0, 0, 0, 0, 0, 0};
            for (size_t i = 0; i < oracle.states.size(); ++i) {
                const OracleState& s = oracle.states[i];
                // The order must follow the columns of simplePosteriorIBDAll: one pair, two pairs,
                // the two shared flags, the two passed flags and the two donation flags.
                const int in[8] = {s.numPairs == 1, s.numPairs == 2, s.shared0, s.shared1,
                                   s.passedA,       s.passedB,       s.donA,    s.donB};
                for (int c = 0; c < 8; ++c)
                    if (in[c]) p[c] += expected[pos][i];
            }
            for (int c = 0; c < 8; ++c) {
                // When no state with the property has any probability, as for a passed flag at a
                // count of 0, the table must hold the floor value exactly and not a rounded
                // relative of it.
                if (p[c] > 1e-12)
                    EXPECT_NEAR(all[pos][c], std::log(p[c]), 1e-9) << Name(t) << " pos " << pos << " col " << c;
                else
                    EXPECT_EQ(all[pos][c], kFloor) << Name(t) << " pos " << pos << " col " << c;
            }
            // The IBD columns are those of the posterior IBD table.
            EXPECT_EQ(all[pos][0], simple[pos][0]);
            if (twoPairs) {
                EXPECT_EQ(all[pos][1], simple[pos][1]);
            }
        }
        // With both counts at 0 neither passed flags nor donations exist, so the last four columns
        // are at the floor at each locus, whatever the data.
        if (twoPairs) {
            for (auto& row : all)
                for (int c = 4; c < 8; ++c) EXPECT_EQ(row[c], kFloor);
        }
    }
}

// ---- IBD blocks -------------------------------------------------------------------------------

TEST(PosteriorIBDblocks, RunsOfEqualFlag) {
    // As probabilities these are about 0.905, 0.135 and exactly one half. The second case places
    // half in a block with flag 0, so a locus counts as IBD only when its posterior is above one
    // half.
    const double in = -0.1, out = -2.0, half = -0.6931471805599453;
    struct Case {
        std::vector<double> post;
        std::vector<std::pair<TSegment<int>, int>> blocks;
    } cases[] = {
        {{in, in, out, out, out, in}, {{TSegment<int>(0, 2), 1}, {TSegment<int>(2, 5), 0}, {TSegment<int>(5, 6), 1}}},
        {{out, half, half, in, 0, in}, {{TSegment<int>(0, 3), 0}, {TSegment<int>(3, 6), 1}}},
        {{in, in, in, in, in, in}, {{TSegment<int>(0, 6), 1}}},
        {{out, in, out, in, out, in}, {{TSegment<int>(0, 1), 0}, {TSegment<int>(1, 2), 1}, {TSegment<int>(2, 3), 0},
                                       {TSegment<int>(3, 4), 1}, {TSegment<int>(4, 5), 0}, {TSegment<int>(5, 6), 1}}},
        // Values past the last SNP are not read.
        {{kFloor, kFloor, kFloor, kFloor, kFloor, kFloor, in, in}, {{TSegment<int>(0, 6), 0}}},
    };
    // The chromosome boundary lies between loci 2 and 3, yet the third case expects one block over
    // all six loci: blocks are cut where the flag changes, not where a chromosome ends.
    auto fx = MakeFixture({0, 0, 0, 1, 1, 1}, 23);
    ModelFixture& f = *fx;
    OneMRCAModel2 m(f.data, f.idxA, f.idxB, f.letterFreq, f.errorFunction, f.pascalTri, f.logRecomb, f.logNoRecomb, 0,
                    0);
    for (const Case& c : cases) EXPECT_EQ(m.posteriorIBDblocks(c.post), c.blocks);

    // Without loci there is no first block to open, so the result is an empty list and not one
    // block of length zero.
    auto empty = MakeFixture({}, 1);
    ModelFixture& e = *empty;
    OneMRCAModel2 none(e.data, e.idxA, e.idxB, e.letterFreq, e.errorFunction, e.pascalTri, e.logRecomb, e.logNoRecomb,
                       0, 0);
    EXPECT_TRUE(none.posteriorIBDblocks({}).empty());
}

// ---- binary strings and printing --------------------------------------------------------------

TEST(BinaryStrings, VariablesInVariableOrder) {
    // The seventh argument is the phase of A, yet the digit is the third one: the string follows
    // the order of the variables, donations first, and not that of the constructor.
    TwoMRCAState two(false, false, false, false, false, false, true, false);
    two.updateVariables();
    EXPECT_EQ(two.getBinaryString(), "00100000");
    // Shared flag and phase B are set. In variable order, with donations, phases and then the
    // ancestor, they become the last two digits.
    OneMRCAState2 one(true, false, true, false, false);
    one.updateVariables();
    EXPECT_EQ(one.getBinaryString(), "00011");

    auto fx = MakeFixture({0, 0}, 24);
    for (const Triple& t : kEverySize) {
        WithModel(*fx, t, [&](auto& m) {
            // Starts with a foreign entry, so the size check also shows that the list is replaced
            // and not appended to.
            std::vector<std::string> list{"left over"};
            m.getBinaryStates(list);
            std::vector<int> widths = Widths(t);
            ASSERT_EQ(list.size(), m.states.size()) << Name(t);
            for (size_t i = 0; i < list.size(); ++i) {
                ASSERT_EQ(list[i].size(), widths.size());
                // Reading the digits back through the index formula gives the state's own index.
                int idx = 0, offset = 0;
                for (size_t k = 0; k < widths.size(); ++k) {
                    char digit = list[i][k];
                    // A variable of width 0 still has its digit, but that digit can only be 0.
                    // This holds the strings of one model type to the same length for every size.
                    ASSERT_TRUE(digit == '0' || (digit == '1' && widths[k] == 1)) << Name(t) << " " << list[i];
                    // Each digit is shifted by the widths of the variables before it, so a
                    // variable of width 0 takes no bit. For two ancestors with counts 0 and 0, the
                    // string 00100000 has its 1 at offset 0 and gives index 1.
                    idx += (digit - '0') << offset;
                    offset += widths[k];
                }
                EXPECT_EQ(idx, (int)i) << Name(t);
            }
        });
    }
    OneMRCAModel2 half(fx->data, fx->idxA, fx->idxB, fx->letterFreq, fx->errorFunction, fx->pascalTri, fx->logRecomb,
                       fx->logNoRecomb, 0, 0);
    std::vector<std::string> list;
    half.getBinaryStates(list);
    ASSERT_EQ(list.size(), 8u);
    // With both counts at 0 there are no donation variables, so the first two digits are 0 in all
    // eight strings.
    for (const std::string& s : list) EXPECT_EQ(s.substr(0, 2), "00");
}

// Twelve loci, so eleven intervals of which ten are printed; simple table values.
std::unique_ptr<ModelFixture> PrintFixture() {
    auto fx = MakeFixture(std::vector<int>(12, 0), 25, 2);
    for (size_t i = 0; i < fx->logRecomb.size(); ++i) {
        // Whole numbers that differ from row to row, so a row that is skipped, repeated or taken
        // from the wrong table is visible in the text.
        fx->logRecomb[i] = {0, -(double)(i + 1), -2.0 * (i + 1)};
        fx->logNoRecomb[i] = {0, -0.5, -1};
    }
    return fx;
}

std::string TablesText() {
    std::string text = "Model's pascal triangle:\n1\n1\t1\n1\t2\t1\nModel's 10 first log-recomb probabilities:\n";
    // Stops at ten although the fixture has eleven intervals, since the heading promises the first
    // ten. The lines have tabs between values and none at the end.
    for (int i = 1; i <= 10; ++i) text += "0\t-" + std::to_string(i) + "\t-" + std::to_string(2 * i) + "\n";
    text += "Model's 10 first log-no-recomb probabilities:\n";
    for (int i = 1; i <= 10; ++i) text += "0\t-0.5\t-1\n";
    return text;
}

TEST(Printing, OneAncestorModel) {
    auto fx = PrintFixture();
    ModelFixture& f = *fx;
    OneMRCAModel2 m(f.data, f.idxA, f.idxB, f.letterFreq, f.errorFunction, f.pascalTri, f.logRecomb, f.logNoRecomb, 0,
                    0);
    std::ostringstream text;
    m.print(text);
    // For (0, 0) state i has phaseA = bit 0, phaseB = bit 1, sharedAnc = bit 2; one IBD pair
    // exactly when the ancestral haplotype is shared; every initial probability is 1/8.
    std::string expected = "OneMRCAModel: numGensA = 0, numGensB = 0, idxA = 1, idxB = 2\n" + TablesText() +
                           "Model's states (8): \n";
    for (int i = 0; i < 8; ++i) {
        // The index is read back into its bits. State 5, binary 101, has phase A and the shared
        // flag set, so it has one IBD pair, on haplotype 1 of A and haplotype 0 of B.
        int pa = i & 1, pb = (i >> 1) & 1, sa = (i >> 2) & 1;
        // The correlated haplotypes follow the phases only while the ancestor is shared. Without a
        // pair they are printed as 0, which is different from the -1 of a state that was not
        // initialised.
        expected += std::to_string(i) + "\tState " + std::to_string(i) + " (sharedAnc = " + std::to_string(sa) +
                    ", phaseA = " + std::to_string(pa) + ", phaseB = " + std::to_string(pb) +
                    ", donA = 0, donB = 0, numCorr = " + std::to_string(sa) +
                    ", corrA = " + std::to_string(sa ? pa : 0) + ", corrB = " + std::to_string(sa ? pb : 0) +
                    ", logInitPr = -2.07944)\n";
    }
    EXPECT_EQ(text.str(), expected);

    // A state built outside a model keeps the marks of its constructor: -1 for the index and the
    // three correlation variables, and the floor as initial probability. Checks elsewhere rely on
    // that -1 to recognise it.
    OneMRCAState2 fresh(true, false, true, false, true);
    std::ostringstream line;
    fresh.print(line);
    EXPECT_EQ(line.str(), "State -1 (sharedAnc = 1, phaseA = 0, phaseB = 1, donA = 0, donB = 1, numCorr = -1, "
                          "corrA = -1, corrB = -1, logInitPr = -708.396)\n");
}

TEST(Printing, TwoAncestorModel) {
    auto fx = PrintFixture();
    ModelFixture& f = *fx;
    TwoMRCAModel m(f.data, f.idxA, f.idxB, f.letterFreq, f.errorFunction, f.pascalTri, f.logRecomb, f.logNoRecomb, 0,
                   0);
    std::ostringstream text;
    m.print(text);
    std::string head = "TwoMRCAModel: numGensA = 0, numGensB = 0, idxA = 1, idxB = 2\n" + TablesText() +
                       "Model's states (16): \n"
                       // State 0: nothing shared, no IBD pair, initial probability 1/16.
                       "0\tState 0 (shared0 = 0, shared1 = 0, passA = 0, passB = 0, donA = 0, donB = 0, phaseA = 0, "
                       "phaseB = 0, numCorr = 0, corrA = 0, corrB = 0, logInitPr = -2.77259)\n"
                       // State 1: phaseA (bit 0) only.
                       "1\tState 1 (shared0 = 0, shared1 = 0, passA = 0, passB = 0, donA = 0, donB = 0, phaseA = 1, "
                       "phaseB = 0, numCorr = 0, corrA = 0, corrB = 0, logInitPr = -2.77259)\n";
    // The length is checked first so that a shorter text fails here plainly and not as a confusing
    // difference in the comparison of the head.
    ASSERT_GE(text.str().size(), head.size());
    EXPECT_EQ(text.str().substr(0, head.size()), head);
    // State 15: both ancestors shared, both phases set: two pairs, the first on A's and B's
    // haplotype 1.
    std::vector<std::string> lines = Lines(text.str());
    // One title line, the triangle with its heading (4), two log tables with ten rows and a
    // heading each (11 and 11), the heading of the states (1) and 16 states: 44 lines in all.
    ASSERT_EQ(lines.size(), 1u + 4 + 11 + 11 + 1 + 16);
    EXPECT_EQ(lines.back(), "15\tState 15 (shared0 = 1, shared1 = 1, passA = 0, passB = 0, donA = 0, donB = 0, "
                            "phaseA = 1, phaseB = 1, numCorr = 2, corrA = 1, corrB = 1, logInitPr = -2.77259)");
}

TEST(Printing, MatrixHead) {
    // The three cases cover no rows, an empty row in the middle, which still prints its line
    // break, and 14 rows, of which the first ten are printed.
    struct Case {
        Table matrix;
        std::string text;
    } cases[] = {
        {{}, ""},
        {{{1.5}, {}, {-2, 0.125}}, "1.5\n\n-2\t0.125\n"},
        {Table(14, std::vector<double>{3}), "3\n3\n3\n3\n3\n3\n3\n3\n3\n3\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream text;
        printMatrixHead(c.matrix, text);
        EXPECT_EQ(text.str(), c.text);
    }
}

// ---- failures, each use run in a child of the test ----------------------------------------

// The failure set-up, with the tables the pass cases fill.
struct Models : FailureModels {
    // Five loci give 4, the last locus but not the start of an interval, so it is the smallest
    // position that a transition has to refuse. The base part is built first, so f can already be
    // read here.
    const int last = f.data.seq_len - 1;
    std::vector<std::vector<double>> fwd, bwd, out;
};

// Unlike in the construction tests, the message is not optional, as each check exercised here
// reports one.
struct Failure {
    const char* what;
    std::function<void(Models&)> run;
    std::string condition, file, message;
};

void ExpectFailures(const std::vector<Failure>& cases) {
    for (const Failure& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult r = RunInChild([&] {
            // Built afresh in the child, so cases can overwrite states and fill the tables without
            // affecting one another.
            Models m;
            c.run(m);
        });
        ExpectReport(r, c.condition, c.file, c.message);
        EXPECT_EQ(r.out, "");
    }
}

// Both states have every flag false, so no rule about flags can reject them. What is missing is
// the correlation that a model fills in, and that is the check they are meant to reach.
const OneMRCAState2 kFreshOne(false, false, false, false, false);
const TwoMRCAState kFreshTwo(false, false, false, false, false, false, false, false);

TEST(InferenceFailures, TransitionChecks) {
    const std::string pos = "pos >= 0 && pos < (*data).seq_len - 1", range = "pos out of data range";
    const std::string uninit = "uninitialized state";
    // Turns a call on a model into a case of the table. The model is built when the case runs,
    // inside the child, and call is captured by value because the returned function outlives the
    // parameter.
    auto one = [](const std::function<void(Models&, OneMRCAModel2&, const OneMRCAState2&)>& call) {
        return [call](Models& m) {
            OneMRCAModel2 model = m.One(0, 0);
            call(m, model, model.states[1]);
        };
    };
    auto two = [](const std::function<void(Models&, TwoMRCAModel&, const TwoMRCAState&)>& call) {
        return [call](Models& m) {
            // With counts 0 and 1, side A may have no passed flag and side B no donations. Those
            // are the rules that the two invalid states below break, one each.
            TwoMRCAModel model = m.Two(0, 1);
            call(m, model, model.states[3]);
        };
    };
    const TwoMRCAState passedA(false, false, true, false, false, false, false, false);
    const TwoMRCAState donationsB(false, false, false, false, false, true, false, false);
    ExpectFailures({
        {"one last", one([](Models& m, OneMRCAModel2& x, const OneMRCAState2& s) { x.transitionProb(s, s, m.last, false); }),
         pos, "OneMRCAModel2.cpp", range},
        {"one negative", one([](Models&, OneMRCAModel2& x, const OneMRCAState2& s) { x.transitionProb(s, s, -1, false); }),
         pos, "OneMRCAModel2.cpp", range},
        {"one current", one([](Models&, OneMRCAModel2& x, const OneMRCAState2& s) { x.transitionProb(kFreshOne, s, 0, false); }),
         "currentState.numCorr > -1", "OneMRCAModel2.cpp", uninit},
        {"one next", one([](Models&, OneMRCAModel2& x, const OneMRCAState2& s) { x.transitionProb(s, kFreshOne, 0, false); }),
         "nextState.numCorr > -1", "OneMRCAModel2.cpp", uninit},
        {"one donation",
         one([](Models&, OneMRCAModel2& x, const OneMRCAState2& s) {
             // A donation flag on a side without a lineage, with its correlation filled in by hand.
             OneMRCAState2 donating(false, false, false, true, false);
             // Gets the state past the check for uninitialised states, so that the failure comes
             // from the donation step further on.
             donating.numCorr = donating.corrA = donating.corrB = 0;
             x.transitionProb(donating, s, 0, false);
         }),
         "!currentDonations && !nextDonations", "RelationshipHMM.cpp",
         "Invalid value for the number of non-lineage donations."},
        {"two invalid current",
         two([&](Models&, TwoMRCAModel& x, const TwoMRCAState& s) { x.transitionProb(passedA, s, 0, false); }),
         "!state.passedA || numGensA > 0", "TwoMRCAModel.cpp", "Invalid state"},
        {"two invalid next",
         two([&](Models&, TwoMRCAModel& x, const TwoMRCAState& s) { x.transitionProb(s, donationsB, 0, false); }),
         "!state.donationsB || numGensB > 1", "TwoMRCAModel.cpp", "Invalid state"},
        // The states are validated before the position is looked at.
        {"two invalid and last",
         two([&](Models& m, TwoMRCAModel& x, const TwoMRCAState& s) { x.transitionProb(s, donationsB, m.last, false); }),
         "!state.donationsB || numGensB > 1", "TwoMRCAModel.cpp", "Invalid state"},
        {"two last", two([](Models& m, TwoMRCAModel& x, const TwoMRCAState& s) { x.transitionProb(s, s, m.last, false); }),
         pos, "TwoMRCAModel.cpp", range},
        {"two current", two([](Models&, TwoMRCAModel& x, const TwoMRCAState& s) { x.transitionProb(kFreshTwo, s, 0, false); }),
         "currentState.numCorr > -1", "TwoMRCAModel.cpp", uninit},
        {"two next", two([](Models&, TwoMRCAModel& x, const TwoMRCAState& s) { x.transitionProb(s, kFreshTwo, 0, false); }),
         "nextState.numCorr > -1", "TwoMRCAModel.cpp", uninit},
        {"two possible last",
         two([](Models& m, TwoMRCAModel& x, const TwoMRCAState& s) { x.isTransitionPossible(s, s, m.last); }), pos,
         "TwoMRCAModel.cpp", range},
        {"two possible negative",
         two([](Models&, TwoMRCAModel& x, const TwoMRCAState& s) { x.isTransitionPossible(s, s, -1); }), pos,
         "TwoMRCAModel.cpp", range},
    });
}

// Passes over a data set without loci.
template <class Model>
Model WithoutLoci(std::unique_ptr<ModelFixture>& empty) {
    // The fixture is handed to the caller's pointer because the model refers to its tables. Were
    // it local to this function, it would be gone before the returned model runs its pass.
    empty = MakeFixture(std::vector<int>(), 1);
    ModelFixture& e = *empty;
    return Model(e.data, e.idxA, e.idxB, e.letterFreq, e.errorFunction, e.pascalTri, e.logRecomb, e.logNoRecomb, 0,
                 0);
}

TEST(InferenceFailures, PosteriorsBlocksAndPassesWithoutLoci) {
    const std::string states = "Attempt to compute posterior IBD probabilities with uninitialized states.";
    const std::string noLoci = "The relationship models need at least one SNP; the data set has none.";
    std::unique_ptr<ModelFixture> empty;
    std::vector<int> path;
    std::vector<double> column;
    ExpectFailures({
        {"one simple",
         [&](Models& m) {
             OneMRCAModel2 one = m.One(1, 0);
             double logLik = one.factorialForward(m.fwd);
             one.factorialBackward(m.bwd);
             // Spoiled only after both passes have run on intact states, so the failure belongs to
             // the posterior and not to an earlier step. Index 5 is not the first state, so the
             // check has to go through the list.
             one.states[5].numCorr = -1;
             one.simplePosteriorIBD(m.fwd, m.bwd, logLik, column);
         },
         "states[k].numCorr > -1", "OneMRCAModel2.cpp", states},
        {"one discrete",
         [&](Models& m) {
             OneMRCAModel2 one = m.One(1, 0);
             double logLik = one.factorialForward(m.fwd);
             one.factorialBackward(m.bwd);
             one.states[5].numCorr = -1;
             // The same spoiled state reaches the discrete table. The check must fire before the
             // two zero arguments matter, so their values are of no importance here.
             one.simpleDiscretePosteriorIBD(m.fwd, m.bwd, logLik, 0, 0, m.out);
         },
         "states[k].numCorr > -1", "OneMRCAModel2.cpp", states},
        {"two discrete",
         [&](Models& m) {
             TwoMRCAModel two = m.Two(1, 1);
             double logLik = two.factorialForward(m.fwd);
             two.factorialBackward(m.bwd);
             // The two-ancestor model makes the same check in its own source file, which is why
             // the expected file name differs from the case before.
             two.states[5].numCorr = -1;
             two.simpleDiscretePosteriorIBD(m.fwd, m.bwd, logLik, 0, 0, m.out);
         },
         "states[k].numCorr > -1", "TwoMRCAModel.cpp", states},
        {"blocks", [](Models& m) { m.One(0, 0).posteriorIBDblocks(std::vector<double>(4, 0)); },
         "ibdPost.size() >= (size_t)L", "OneMRCAModel2.cpp",
         "posteriorIBDblocks needs one IBD posterior per SNP: 4 values for 5 SNPs."},
        {"one forward", [&](Models& m) { WithoutLoci<OneMRCAModel2>(empty).forward(m.fwd); }, "(*data).seq_len > 0",
         "RelationshipHMM.cpp", noLoci},
        {"one forward rows", [&](Models&) { WithoutLoci<OneMRCAModel2>(empty).forward(); }, "(*data).seq_len > 0",
         "RelationshipHMM.cpp", noLoci},
        {"one backward", [&](Models& m) { WithoutLoci<OneMRCAModel2>(empty).backward(m.bwd); }, "(*data).seq_len > 0",
         "RelationshipHMM.cpp", noLoci},
        {"one viterbi", [&](Models&) { WithoutLoci<OneMRCAModel2>(empty).viterbi(path); }, "(*data).seq_len > 0",
         "RelationshipHMM.cpp", noLoci},
        {"two viterbi", [&](Models&) { WithoutLoci<TwoMRCAModel>(empty).viterbi(path); }, "(*data).seq_len > 0",
         "RelationshipHMM.cpp", noLoci},
        {"two postlogprob",
         [&](Models& m) { WithoutLoci<TwoMRCAModel>(empty).computePostLogProb(m.fwd, m.bwd, m.out); },
         "(*data).seq_len > 0", "RelationshipHMM.cpp", noLoci},
    });
    // Exactly one value per SNP is enough.
    Models m;
    // The boundary of the length check, run in the test itself because nothing should fail. Five
    // logs of 0 are five probabilities of 1, so all loci fall into a single block.
    EXPECT_EQ(m.One(0, 0).posteriorIBDblocks(std::vector<double>(5, 0)).size(), 1u);
}

}  // namespace
