// The factorial forward and backward passes and the posterior IBD tables of both ancestral
// models, against an oracle that enumerates every path of hidden states in probability space,
// against the plain per-state form of the passes, and against the invariants of a posterior.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "ModelFixture.h"
#include "ModelOracle.h"
#include "OneMRCAModel2.h"
#include "PlainPasses.h"
#include "RelationshipUtils.h"
#include "TwoMRCAModel.h"

namespace {

// The value simplePosteriorIBD gives, in log space, to a column whose group has no states. It is
// finite, where the log of an empty sum would be -inf.
const double kFloor = -708.3964185322641;

// Each entry is numMRCAs, genA, genB, in the order the ModelOracle constructor takes them. Path
// enumeration grows as states to the power of loci: (2, 2, 2) has 256 states, so three loci
// already mean 256^3, about 16.8 million paths. Add larger triples or more loci with that in mind.
const Triple kOracleTriples[] = {
    {1, -1, 0}, {1, 0, 0}, {1, 2, 1}, {1, 0, -1}, {1, 1, 3}, {2, 0, 0}, {2, 0, 1}, {2, 2, 2}, {2, 1, 0}, {2, 3, 1},
};

TEST(FactorialPasses, ForwardMatchesEveryPathEnumerated) {
    // Three loci with a chromosome boundary between the last two, and two loci on one chromosome.
    for (const std::vector<int>& chroms : {std::vector<int>{0, 0, 1}, std::vector<int>{0, 0}}) {
        for (unsigned seed : {1u, 2u}) {
            auto fx = MakeFixture(chroms, seed);
            for (const Triple& t : kOracleTriples) {
                ModelOracle oracle(*fx, t.numMRCAs, t.genA, t.genB);
                double expected = oracle.LogLikByPaths();
                std::vector<std::vector<double>> fwd;
                WithModel(*fx, t, [&](auto& m) {
                    // Comparing the state counts first separates a wrong state space from a wrong
                    // recursion when the likelihood below also differs.
                    EXPECT_EQ((size_t)m.getNumStates(), oracle.states.size()) << Name(t);
                    EXPECT_NEAR(m.factorialForward(fwd), expected, 1e-10) << Name(t) << " seed " << seed;
                });
            }
        }
    }
}

// Six loci would be 256^6 paths for the largest triple here, too many to enumerate, so the
// reference is the oracle's own forward-backward over whole states. The boundary in the middle
// puts a chromosome change inside both passes.
TEST(FactorialPasses, PosteriorMatchesWholeStateForwardBackward) {
    auto fx = MakeFixture({0, 0, 0, 1, 1, 1}, 4);
    for (const Triple& t : kOracleTriples) {
        ModelOracle oracle(*fx, t.numMRCAs, t.genA, t.genB);
        double oracleLogLik;
        oracle.Posteriors(&oracleLogLik);
        std::vector<std::vector<double>> expected = oracle.PosteriorColumns();
        std::vector<std::vector<double>> fwd, bwd, out;
        WithModel(*fx, t, [&](auto& m) {
            // The posterior needs all three results: both tables, and the forward log likelihood
            // as the normaliser.
            double logLik = m.factorialForward(fwd);
            EXPECT_NEAR(logLik, oracleLogLik, 1e-10) << Name(t);
            m.factorialBackward(bwd);
            m.simplePosteriorIBD(fwd, bwd, logLik, out);
        });
        // These sizes are asserted, not just expected, because the loops below index both tables
        // with the same positions and columns.
        ASSERT_EQ(out.size(), expected.size());
        for (size_t pos = 0; pos < out.size(); ++pos) {
            ASSERT_EQ(out[pos].size(), expected[pos].size()) << Name(t);
            for (size_t c = 0; c < out[pos].size(); ++c) {
                double p = expected[pos][c];
                // The oracle's columns are probabilities and the model's are logs. For p near 0
                // the logs can't be compared, since log(0) is -inf while the model has a finite
                // floor, so such a column only has to lie below log(1e-10), about -23.03.
                if (p > 1e-12)
                    EXPECT_NEAR(out[pos][c], std::log(p), 1e-9) << Name(t) << " pos " << pos << " col " << c;
                else
                    EXPECT_LT(out[pos][c], std::log(1e-10)) << Name(t) << " pos " << pos << " col " << c;
            }
        }
    }
}

// Every triple the likelihood program can ask for, by model size.
const Triple kAllTriples[] = {
    {1, -1, 0}, {1, 0, -1}, {1, 0, 0}, {1, 2, 0}, {1, 0, 2}, {1, 1, 1}, {1, 1, 3}, {1, -1, 4},
    {2, 0, 0}, {2, 0, 1}, {2, 1, 0}, {2, 1, 1}, {2, 0, 2}, {2, 3, 0}, {2, 1, 2}, {2, 2, 1}, {2, 2, 2}, {2, 4, 3},
};

// The log-space engine is the reference of the linear one: it must give the very bits of the plain
// recursion.
TEST(FactorialPasses, LogSpaceEngineGivesTheBitsOfThePlainPerStateForm) {
    // Set before the first model is made. The tests around this one name no engine and compare
    // within tolerances instead.
    EngineScope logSpace(FactorialEngine::logSpace);
    std::vector<int> chroms;
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 14; ++i) chroms.push_back(c);
    auto fx = MakeFixture(chroms, 21);
    for (const Triple& t : kAllTriples) {
        WithModel(*fx, t, [&](auto& m) {
            Table fwd, bwd, out, pf, pb, po;
            double logLik = m.factorialForward(fwd);
            double back = m.factorialBackward(bwd);
            m.simplePosteriorIBD(fwd, bwd, logLik, out);
            double plainLogLik = PlainForward(m, pf);
            double plainBack = PlainBackward(m, pb);
            PlainPosterior(m, pf, pb, plainLogLik, po);
            // Exact equality is meant here and in the table comparisons. Floating-point addition
            // is not associative, so merely changing the order of summation in either form can
            // fail this test.
            EXPECT_EQ(logLik, plainLogLik) << Name(t);
            EXPECT_EQ(back, plainBack) << Name(t);
            EXPECT_TRUE(fwd == pf) << Name(t);
            EXPECT_TRUE(bwd == pb) << Name(t);
            EXPECT_TRUE(out == po) << Name(t);
        });
    }
}

TEST(FactorialPasses, ForwardAndBackwardAgreeAndPosteriorsSumToOne) {
    std::vector<int> chroms;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 60; ++i) chroms.push_back(c);
    auto fx = MakeFixture(chroms, 8, 4, true);
    for (const Triple& t : kAllTriples) {
        WithModel(*fx, t, [&](auto& m) {
            Table fwd, bwd;
            double logLik = m.factorialForward(fwd);
            double back = m.factorialBackward(bwd);
            // The tolerance is relative because the log likelihood grows with the 120 loci: at
            // -500 it allows a difference of 5e-7.
            EXPECT_NEAR(back, logLik, 1e-9 * std::fabs(logLik)) << Name(t);
            // ASSERT returns from the enclosing function, which is this lambda, so a wrong size
            // ends the checks for one triple and the loop goes on to the next.
            ASSERT_EQ(fwd.size(), chroms.size());
            ASSERT_EQ(bwd.size(), chroms.size());
            for (size_t pos = 0; pos < fwd.size(); ++pos) {
                ASSERT_EQ(fwd[pos].size(), (size_t)m.getNumStates());
                std::vector<double> q;
                // The log posterior of state s at this locus. Summed over all states the
                // probabilities give 1, whose log is 0, at every locus and not only at the ends.
                for (size_t s = 0; s < fwd[pos].size(); ++s) q.push_back(fwd[pos][s] + bwd[pos][s] - logLik);
                EXPECT_NEAR(computeLogSum(q), 0.0, 1e-9) << Name(t) << " pos " << pos;
            }
            // Nothing follows the last locus, so its backward value is log(1), exactly 0 with no
            // rounding.
            for (double v : bwd.back()) EXPECT_EQ(v, 0.0);
        });
    }
}

TEST(FactorialPasses, SingleLocus) {
    auto fx = MakeFixture({0}, 13);
    for (const Triple& t : kAllTriples) {
        WithModel(*fx, t, [&](auto& m) {
            std::vector<double> terms;
            // With one locus there are no transitions, so the likelihood is just the sum over
            // states of initial probability times emission. Forward must match that sum to the
            // bit; backward is allowed 1e-12.
            for (auto& s : m.states) terms.push_back(m.emissionProb(s, 0, false) + s.logInitPr);
            Table fwd, bwd;
            EXPECT_EQ(m.factorialForward(fwd), computeLogSum(terms)) << Name(t);
            EXPECT_NEAR(m.factorialBackward(bwd), computeLogSum(terms), 1e-12) << Name(t);
            ASSERT_EQ(bwd.size(), 1u);
            EXPECT_EQ(bwd[0], std::vector<double>(m.getNumStates(), 0.0));
        });
    }
}

TEST(FactorialPasses, TablesAreRefilledForEachModel) {
    auto fx = MakeFixture({0, 0, 0, 0, 1, 1, 1}, 17);
    ModelFixture& f = *fx;
    Table fwd, bwd, out;
    TwoMRCAModel big(f.data, f.idxA, f.idxB, f.letterFreq, f.errorFunction, f.pascalTri, f.logRecomb, f.logNoRecomb,
                     2, 2);
    double bigLik = big.factorialForward(fwd);
    big.factorialBackward(bwd);
    big.simplePosteriorIBD(fwd, bwd, bigLik, out);
    // Makes sure the reused tables really start out wider than the smaller model needs, else the
    // test would show nothing.
    ASSERT_EQ(fwd[0].size(), 256u);
    OneMRCAModel2 small(f.data, f.idxA, f.idxB, f.letterFreq, f.errorFunction, f.pascalTri, f.logRecomb,
                        f.logNoRecomb, 1, 1);
    Table freshFwd, freshBwd, freshOut;
    // The first reuse starts from 256 columns per row, the second from rows already of the right
    // size. One would expose leftover sizes, the other leftover values being added to.
    double lik = small.factorialForward(fwd);
    EXPECT_EQ(lik, small.factorialForward(freshFwd));
    EXPECT_EQ(lik, small.factorialForward(fwd));  // twice with the same table
    small.factorialBackward(bwd);
    small.factorialBackward(freshBwd);
    small.simplePosteriorIBD(fwd, bwd, lik, out);
    small.simplePosteriorIBD(freshFwd, freshBwd, lik, freshOut);
    EXPECT_TRUE(fwd == freshFwd);
    EXPECT_TRUE(bwd == freshBwd);
    EXPECT_TRUE(out == freshOut);
    EXPECT_EQ(out[0].size(), 5u);
}

TEST(FactorialPasses, PosteriorColumnCounts) {
    auto fx = MakeFixture({0, 0, 0}, 3);
    struct Case {
        Triple t;
        size_t columns;
    } cases[] = {{{1, 0, 0}, 5}, {{1, -1, 2}, 5}, {{2, 0, 0}, 6}, {{2, 0, 1}, 5}, {{2, 2, 2}, 5}};
    for (const Case& c : cases) {
        WithModel(*fx, c.t, [&](auto& m) {
            Table fwd, bwd, out;
            double lik = m.factorialForward(fwd);
            m.factorialBackward(bwd);
            m.simplePosteriorIBD(fwd, bwd, lik, out);
            // One row per locus. The column count depends on the triple: of these five cases only
            // (2, 0, 0) has a sixth column.
            ASSERT_EQ(out.size(), 3u);
            for (auto& row : out) EXPECT_EQ(row.size(), c.columns) << Name(c.t);
        });
    }
}

TEST(FactorialPasses, EmptyPosteriorGroupIsTheFloor) {
    auto fx = MakeFixture({0, 0, 0, 0}, 6);
    ModelFixture& f = *fx;
    OneMRCAModel2 m(f.data, f.idxA, f.idxB, f.letterFreq, f.errorFunction, f.pascalTri, f.logRecomb, f.logNoRecomb,
                    0, 0);
    Table fwd, bwd, out;
    double lik = m.factorialForward(fwd);
    m.factorialBackward(bwd);
    // With no state flagged for A's phase, that group has no members.
    for (auto& s : m.states) s.phaseA = false;
    // The flags were cleared after both passes, so fwd, bwd and lik are those of the unaltered
    // model and only the grouping done here sees the change.
    m.simplePosteriorIBD(fwd, bwd, lik, out);
    for (auto& row : out) {
        EXPECT_EQ(row[1], kFloor);
        // A default stream prints six significant digits, so the text in an output file is
        // -708.396.
        std::ostringstream text;
        text << row[1];
        EXPECT_EQ(text.str(), "-708.396");
    }
}

// (-1, g) with g = 0: no donations, every state shares one pair, so the IBD column is 0.
TEST(FactorialPasses, ParentChildIsAlwaysIbd) {
    auto fx = MakeFixture({0, 0, 0, 0, 0}, 10);
    ModelFixture& f = *fx;
    OneMRCAModel2 m(f.data, f.idxA, f.idxB, f.letterFreq, f.errorFunction, f.pascalTri, f.logRecomb, f.logNoRecomb,
                    -1, 0);
    Table fwd, bwd, out;
    double lik = m.factorialForward(fwd);
    m.factorialBackward(bwd);
    m.simplePosteriorIBD(fwd, bwd, lik, out);
    // Column 0 is a log probability, so 0 means certainty. The tolerance covers the rounding in
    // summing the states.
    for (auto& row : out) EXPECT_NEAR(row[0], 0.0, 1e-12);
}

}  // namespace
