// The two-ancestor model's state table: sizes, widths, correlation, initial probabilities,
// matrices, copies.
#include <gtest/gtest.h>

#include <cmath>

#include "ModelFixture.h"
#include "TwoMRCAModel.h"

namespace {

// The log probability expected in a state built on its own, outside a model. CopiesAndClear
// compares it with exact equality, so it has to be the very double the constructor stores.
const double kFloor = -708.3964185322641;

// The arguments besides a and b come from the fixture, so models built from one fixture differ in
// nothing but the two generation counts.
TwoMRCAModel Model(ModelFixture& f, int a, int b) {
    return TwoMRCAModel(f.data, f.idxA, f.idxB, f.letterFreq, f.errorFunction, f.pascalTri, f.logRecomb,
                        f.logNoRecomb, a, b);
}

// Checks that a state's position, its stateIdx and the index computed from its flags agree, and
// that its pointer table aims at its own members. A memberwise copy of the pointers would still
// aim at the source state, so the copy test runs this check again.
void ExpectConsistentTable(TwoMRCAModel& m) {
    ASSERT_EQ(m.states.size(), (size_t)m.getNumStates());
    for (size_t i = 0; i < m.states.size(); ++i) {
        TwoMRCAState& s = m.states[i];
        EXPECT_EQ(s.stateIdx, (int)i);
        ASSERT_EQ(s.variables.size(), 8u);
        // The position in this list is the variable number k used by variableBits,
        // getInverseStateIdx and the transition matrices; shared0 is number 4, for example.
        bool* own[8] = {&s.donationsA, &s.donationsB, &s.phaseA, &s.phaseB,
                        &s.shared0,    &s.shared1,    &s.passedA, &s.passedB};
        for (int k = 0; k < 8; ++k) EXPECT_EQ(s.variables[k], own[k]);
        EXPECT_EQ(m.getStateIdx(s), (int)i);
    }
}

TEST(TwoMRCAModel, StateCountsAndWidths) {
    auto fx = MakeFixture({0, 0}, 1);
    struct Case {
        // The count is 2 to the power of the number of varying flags. Four flags always vary,
        // giving 16, and a side doubles the count once when its number is above 0 and again when
        // it is above 1: for (1, 2) that is 16 * 2 * 2 * 2 = 128.
        int a, b, states;
    } cases[] = {{0, 0, 16}, {0, 1, 32}, {1, 0, 32}, {1, 1, 64}, {0, 2, 64}, {3, 0, 64},
                 {1, 2, 128}, {4, 1, 128}, {2, 2, 256}, {3, 4, 256}};
    for (const Case& c : cases) {
        TwoMRCAModel m = Model(*fx, c.a, c.b);
        EXPECT_EQ(m.getNumStates(), c.states) << c.a << " " << c.b;
        EXPECT_EQ(m.variableBits, (std::vector<int>{c.a > 1, c.b > 1, 1, 1, 1, 1, c.a > 0, c.b > 0}));
        ExpectConsistentTable(m);
        for (auto& s : m.states)
            for (int k = 0; k < 8; ++k)
                if (m.variableBits[k]) {
                    // Flipping variable k must lead to the state that differs in k alone.
                    // Variables of width 0 are skipped because the table holds no state with the
                    // other value.
                    const TwoMRCAState& p = m.states[m.getInverseStateIdx(s, k)];
                    for (int j = 0; j < 8; ++j) EXPECT_EQ(*p.variables[j] != *s.variables[j], j == k);
                }
    }
}

TEST(TwoMRCAModel, BothSharedWithoutDonations) {
    auto fx = MakeFixture({0, 0}, 1);
    struct Case {
        int a, b;
    } cases[] = {{0, 0}, {0, 1}, {2, 0}, {1, 1}, {2, 3}};
    for (const Case& c : cases) {
        TwoMRCAModel m = Model(*fx, c.a, c.b);
        for (auto& s : m.states) {
            if (!s.shared0 || !s.shared1 || s.donationsA || s.donationsB) continue;
            // With no generations on either side both ancestors give a correlated pair. With
            // generations on one side a single pair is left. With generations on both sides, that
            // one pair exists only when the same ancestor's allele was passed on: passedA = true
            // with passedB = false gives 0.
            int expected = (c.a == 0 && c.b == 0) ? 2 : (c.a == 0 || c.b == 0) ? 1 : (s.passedA == s.passedB ? 1 : 0);
            EXPECT_EQ(s.numCorr, expected) << c.a << " " << c.b;
        }
        for (auto& s : m.states) {
            // One donation on either side is enough to remove the correlation, whatever the
            // sharing flags say.
            if (s.donationsA || s.donationsB) {
                EXPECT_EQ(s.numCorr, 0);
            }
        }
    }
}

TEST(TwoMRCAModel, FullSiblingPairs) {
    auto fx = MakeFixture({0, 0}, 1);
    TwoMRCAModel m = Model(*fx, 0, 0);
    for (auto& s : m.states) {
        EXPECT_EQ(s.numCorr, (int)s.shared0 + (int)s.shared1);
        // corrA and corrB are compared only where a correlated pair exists.
        if (s.numCorr == 0) continue;
        // Through ancestor 0 the lineage haplotypes (phase); through ancestor 1 alone the others.
        bool only1 = s.shared1 && !s.shared0;
        // When both ancestors are shared, the phase haplotypes are expected, just as for ancestor
        // 0 alone. With phaseA = 1 and sharing through ancestor 1 alone, corrA is 0.
        EXPECT_EQ(s.corrA, only1 ? 1 - s.phaseA : (int)s.phaseA);
        EXPECT_EQ(s.corrB, only1 ? 1 - s.phaseB : (int)s.phaseB);
    }
}

TEST(TwoMRCAModel, InitialProbabilities) {
    auto fx = MakeFixture({0, 0}, 1);
    // The logs of 16, 32 and 64: the flags other than donations are uniform, and their number
    // grows by one for each side with a count above 0, which is also how the array is indexed.
    const double constants[] = {2.772588722239781, 3.4657359027997265, 4.1588830833596715};
    struct Case {
        int a, b;
    } cases[] = {{0, 0}, {1, 0}, {1, 1}, {2, 0}, {3, 2}};
    for (const Case& c : cases) {
        TwoMRCAModel m = Model(*fx, c.a, c.b);
        double total = 0;
        for (auto& s : m.states) total += std::exp(s.logInitPr);
        EXPECT_NEAR(total, 1.0, 1e-14);
        for (auto& s : m.states) {
            double d = 0;
            // Having no donation means that all a - 1 meioses went one way, with probability
            // 2^(1-a). For a = 3 this is 0.25 without and 0.75 with a donation; the two add up to
            // 1, which keeps the total over the states at 1.
            if (c.a > 1) d += s.donationsA ? std::log(1 - std::pow(2.0, 1 - c.a)) : (1 - c.a) * std::log(2.0);
            if (c.b > 1) d += s.donationsB ? std::log(1 - std::pow(2.0, 1 - c.b)) : (1 - c.b) * std::log(2.0);
            EXPECT_NEAR(s.logInitPr, d - constants[(c.a > 0) + (c.b > 0)], 1e-12);
        }
    }
}

TEST(TwoMRCAModel, Matrices) {
    auto fx = MakeFixture({0, 0, 0}, 5);
    ModelFixture& f = *fx;
    auto mats = std::vector<std::vector<std::vector<double>>>(8, std::vector<std::vector<double>>(2, std::vector<double>(2)));
    double r = f.recomb[0];
    TwoMRCAModel m01 = Model(f, 0, 1);
    m01.computeAllTransProbs(0, mats);
    // For (0, 1) both donation flags and passedA have width 0. Their entries must be log 1 = 0 so
    // that they add nothing to a path's log probability.
    for (int k : {0, 1, 6})
        for (auto& row : mats[k])
            for (double v : row) EXPECT_EQ(v, 0.0) << k;
    EXPECT_NEAR(std::exp(mats[7][0][0]), 1 - r, 1e-14);
    EXPECT_NEAR(std::exp(mats[7][1][0]), r, 1e-14);
    for (int k : {4, 5}) {
        // A sharing flag depends on two meioses and stays the same when both or neither recombine.
        // With r = 0.1 it stays with 0.01 + 0.81 = 0.82 and changes with 0.18.
        EXPECT_NEAR(std::exp(mats[k][0][0]), r * r + (1 - r) * (1 - r), 1e-14);
        EXPECT_NEAR(std::exp(mats[k][0][1]), 2 * r * (1 - r), 1e-14);
    }
    TwoMRCAModel m32 = Model(f, 3, 2);
    m32.computeAllTransProbs(0, mats);
    // donationsA spans numGensA - 1 = 2 meioses: stays false with (1-r)^2.
    EXPECT_NEAR(std::exp(mats[0][0][0]), (1 - r) * (1 - r), 1e-14);
    // donationsB spans 2 - 1 = 1 meiosis, so a single factor is left.
    EXPECT_NEAR(std::exp(mats[1][0][0]), 1 - r, 1e-14);
}

TEST(TwoMRCAModel, CopiesAndClear) {
    // The constructor's argument order is not the variable order: the first argument is true,
    // while variable 0 is expected to be false.
    TwoMRCAState a(true, false, true, false, false, true, false, true);
    EXPECT_EQ(a.numCorr, -1);
    EXPECT_EQ(a.logInitPr, kFloor);
    for (bool* v : a.variables) EXPECT_EQ(v, nullptr);
    // The pointers are null until this call, so nothing may dereference them earlier.
    a.updateVariables();
    // Variable order: donationsA, donationsB, phaseA, phaseB, shared0, shared1, passedA, passedB.
    const bool values[8] = {false, true, false, true, true, false, true, false};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(*a.variables[k], values[k]) << k;
    TwoMRCAState b(a), c(false, false, false, false, false, false, false, false);
    c = a;
    // Self-assignment has to leave both the flags and the pointers usable.
    c = c;
    for (TwoMRCAState* s : {&b, &c}) {
        ASSERT_EQ(s->variables.size(), 8u);
        EXPECT_EQ(s->variables[4], &s->shared0);
        EXPECT_EQ(s->variables[7], &s->passedB);
        for (int k = 0; k < 8; ++k) EXPECT_EQ(*s->variables[k], values[k]);
    }

    auto fx = MakeFixture({0, 0, 1}, 2);
    TwoMRCAModel m = Model(*fx, 2, 1);
    TwoMRCAModel copy(m);
    TwoMRCAModel assigned = Model(*fx, 0, 0);
    // The target starts with 16 states and has to take over a table of 128, so its old states and
    // widths must be replaced entirely.
    assigned = m;
    std::vector<std::vector<double>> f1, f2;
    double lik = m.factorialForward(f1);
    for (TwoMRCAModel* x : {&copy, &assigned}) {
        ExpectConsistentTable(*x);
        // The likelihoods are compared exactly, since equal tables put through the same arithmetic
        // give the same double.
        EXPECT_EQ(x->factorialForward(f2), lik);
    }
    m.clearObj();
    EXPECT_TRUE(m.states.empty() && m.variableBits.empty());
}

}  // namespace
