// The one-ancestor model's state table: sizes, indices, correlation, initial probabilities,
// matrices, copies.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "ModelFixture.h"
#include "OneMRCAModel2.h"
#include "RelationshipUtils.h"

namespace {

// Log value the tests expect where a probability is zero: a newly constructed state starts at it,
// and a ruled-out phase contributes it, so logInitPr stays finite.
const double kFloor = -708.3964185322641;
const double kLn2 = 0.6931471805599453;

// Builds the model for the fixture's pair A and B. For a and b, -1 makes that individual the
// ancestor, 0 gives it no donation variable, and a positive count adds one.
OneMRCAModel2 Model(ModelFixture& f, int a, int b) {
    return OneMRCAModel2(f.data, f.idxA, f.idxB, f.letterFreq, f.errorFunction, f.pascalTri, f.logRecomb,
                         f.logNoRecomb, a, b);
}

// Every entry sits at its index, its variables point at its own flags in variable order, and the
// index is the variables' bits shifted by the widths before them.
void ExpectConsistentTable(OneMRCAModel2& m) {
    // A failed ASSERT returns from this helper only; the calling test carries on. Checking the
    // size first keeps the loop from running over a table of the wrong length.
    ASSERT_EQ(m.states.size(), (size_t)m.getNumStates());
    for (size_t i = 0; i < m.states.size(); ++i) {
        OneMRCAState2& s = m.states[i];
        EXPECT_EQ(s.stateIdx, (int)i);
        ASSERT_EQ(s.variables.size(), 5u);
        bool* own[5] = {&s.donationsA, &s.donationsB, &s.phaseA, &s.phaseB, &s.sharedAnc};
        // Addresses are compared, not values: a pointer left on another state's flag could read
        // the same value and go unnoticed.
        for (int k = 0; k < 5; ++k) EXPECT_EQ(s.variables[k], own[k]);
        EXPECT_EQ(m.getStateIdx(s), (int)i);
    }
}

TEST(OneMRCAModel2, StateCounts) {
    auto fx = MakeFixture({0, 0, 0}, 1);
    // The count is 2 to the power of 3 plus the number of positive generation counts: (2, 0) gives
    // 16 and (1, 3) gives 32.
    struct Case {
        int a, b, states;
    } cases[] = {{0, 0, 8}, {-1, 0, 8}, {0, -1, 8}, {2, 0, 16}, {0, 3, 16}, {1, 3, 32}, {-1, 4, 16}};
    for (const Case& c : cases) {
        OneMRCAModel2 m = Model(*fx, c.a, c.b);
        EXPECT_EQ(m.getNumStates(), c.states) << c.a << " " << c.b;
        // An absent donation variable has width 0 and so takes no index bit; (2, 0) gives widths
        // 1, 0, 1, 1, 1.
        EXPECT_EQ(m.variableBits, (std::vector<int>{c.a > 0, c.b > 0, 1, 1, 1}));
        ExpectConsistentTable(m);
    }
}

TEST(OneMRCAModel2, IndexArithmetic) {
    auto fx = MakeFixture({0, 0}, 1);
    OneMRCAModel2 m = Model(*fx, 1, 2);
    // donationsA is bit 0, donationsB bit 1, phaseA bit 2, phaseB bit 3, sharedAnc bit 4.
    OneMRCAState2 s(true, false, true, true, false);
    s.updateVariables();
    // The constructor takes sharedAnc, phaseA, phaseB, donationsA, donationsB, which is not the
    // bit order. Here sharedAnc, phaseB and donationsA are set, giving index 25.
    EXPECT_EQ(m.getStateIdx(s), 1 + 8 + 16);
    s.stateIdx = m.getStateIdx(s);
    // Flipping a set bit lowers the index and flipping a clear one raises it: from 25, variables
    // 0, 1 and 4 lead to 24, 27 and 9.
    EXPECT_EQ(m.getInverseStateIdx(s, 0), s.stateIdx - 1);
    EXPECT_EQ(m.getInverseStateIdx(s, 1), s.stateIdx + 2);
    EXPECT_EQ(m.getInverseStateIdx(s, 4), s.stateIdx - 16);
    for (auto& st : m.states)
        for (int k = 0; k < 5; ++k) {
            const OneMRCAState2& p = m.states[m.getInverseStateIdx(st, k)];
            // The state reached through k must differ in variable k and agree in the other four.
            for (int j = 0; j < 5; ++j) EXPECT_EQ(*p.variables[j] != *st.variables[j], j == k);
        }
}

TEST(OneMRCAModel2, Correlation) {
    auto fx = MakeFixture({0, 0}, 1);
    // Half siblings: one pair exactly when the ancestor passed the same haplotype down both lines.
    OneMRCAModel2 half = Model(*fx, 0, 0);
    for (auto& s : half.states) {
        EXPECT_EQ(s.numCorr, (int)s.sharedAnc);
        // corrA and corrB are the stored haplotype numbers of the IBD pair, and both are 0 when
        // there is no pair.
        EXPECT_EQ(s.corrA, s.sharedAnc ? (int)s.phaseA : 0);
        EXPECT_EQ(s.corrB, s.sharedAnc ? (int)s.phaseB : 0);
    }
    // A the ancestor, B two generations down: a pair unless B's line took in another haplotype.
    OneMRCAModel2 anc = Model(*fx, -1, 2);
    for (auto& s : anc.states) {
        EXPECT_EQ(s.numCorr, s.donationsB ? 0 : 1);
        if (!s.donationsB) {
            // Both of the ancestor's haplotypes are ancestral, so sharedAnc selects which one is
            // paired: phaseA 0 with sharedAnc 1 gives haplotype 1.
            EXPECT_EQ(s.corrA, s.sharedAnc ? 1 - s.phaseA : (int)s.phaseA);
            EXPECT_EQ(s.corrB, (int)s.phaseB);
        }
    }
    OneMRCAModel2 ancB = Model(*fx, 1, -1);
    for (auto& s : ancB.states)
        if (!s.donationsA) {
            EXPECT_EQ(s.corrB, s.sharedAnc ? 1 - s.phaseB : (int)s.phaseB);
        }
}

TEST(OneMRCAModel2, InitialProbabilities) {
    auto fx = MakeFixture({0, 0}, 1);
    struct Case {
        int a, b;
    } cases[] = {{0, 0}, {2, 0}, {1, 3}, {-1, 0}, {0, -1}, {-1, 3}};
    for (const Case& c : cases) {
        OneMRCAModel2 m = Model(*fx, c.a, c.b);
        double total = 0;
        // Ruled-out states add only about exp(-708) each, far below the tolerance, so the sum
        // still comes to 1.
        for (auto& s : m.states) total += std::exp(s.logInitPr);
        EXPECT_NEAR(total, 1.0, 1e-14) << c.a << " " << c.b;
        for (auto& s : m.states) {
            // Lineage of g lower meioses: no donation with probability 2^-g.
            double p = 1;
            // With a = 2, no donation has probability 1/4 and donation 3/4.
            if (c.a > 0) p *= s.donationsA ? 1 - std::pow(2.0, -c.a) : std::pow(2.0, -c.a);
            if (c.b > 0) p *= s.donationsB ? 1 - std::pow(2.0, -c.b) : std::pow(2.0, -c.b);
            bool fixedPhase = (c.a == -1 && s.phaseA) || (c.b == -1 && s.phaseB);
            // An ancestor's phase must start at 0, which leaves two free binary variables besides
            // the donations, hence the divisor 4 instead of 8. For (-1, 3), an allowed state with
            // donation has 7/8 / 4 = 0.21875.
            if (fixedPhase)
                EXPECT_NEAR(s.logInitPr, kFloor - 2 * kLn2 + std::log(p), 1e-12);
            else
                EXPECT_NEAR(s.logInitPr, std::log(p / (c.a == -1 || c.b == -1 ? 4 : 8)), 1e-12);
        }
    }
}

TEST(OneMRCAModel2, AncestralMatrix) {
    auto fx = MakeFixture({0, 0, 0}, 4);
    ModelFixture& f = *fx;
    // Indexed by variable in table order, then by that variable's values at the two neighbouring
    // loci; entries are logs.
    auto M = std::vector<std::vector<std::vector<double>>>(5, std::vector<std::vector<double>>(2, std::vector<double>(2)));
    double r = f.recomb[1];
    // One meiosis out of the ancestor when one individual is the ancestor, otherwise two.
    OneMRCAModel2 anc = Model(f, -1, 1);
    anc.computeAllTransProbs(1, M);
    EXPECT_NEAR(std::exp(M[4][0][0]), 1 - r, 1e-14);
    EXPECT_NEAR(std::exp(M[4][0][1]), r, 1e-14);
    // A log of 0 is probability 1, so a variable the model lacks leaves the product of transitions
    // unchanged.
    EXPECT_EQ(M[0][0][0], 0.0);  // A has no lineage
    OneMRCAModel2 sibs = Model(f, 0, 0);
    sibs.computeAllTransProbs(1, M);
    // The indicator stays when both or neither of the two meioses recombine; r = 0.1 would give
    // 0.82 for staying and 0.18 for changing.
    EXPECT_NEAR(std::exp(M[4][1][1]), r * r + (1 - r) * (1 - r), 1e-14);
    EXPECT_NEAR(std::exp(M[4][1][0]), 2 * r * (1 - r), 1e-14);
    EXPECT_NEAR(std::exp(M[2][0][1]), f.SwitchProb(f.idxA, 1), 1e-14);
    EXPECT_NEAR(std::exp(M[3][1][0]), f.SwitchProb(f.idxB, 1), 1e-14);
}

TEST(OneMRCAModel2, StateCopiesReferToTheirOwnFlags) {
    OneMRCAState2 a(true, false, true, false, true);
    EXPECT_EQ(a.numCorr, -1);
    EXPECT_EQ(a.corrA, -1);
    EXPECT_EQ(a.corrB, -1);
    EXPECT_EQ(a.stateIdx, -1);
    EXPECT_EQ(a.logInitPr, kFloor);
    ASSERT_EQ(a.variables.size(), 5u);
    // The pointers stay null until updateVariables aims them at the state's own flags.
    for (bool* v : a.variables) EXPECT_EQ(v, nullptr);
    a.updateVariables();
    a.stateIdx = 9;
    a.logInitPr = -1.5;
    OneMRCAState2 b(a);
    OneMRCAState2 c(false, false, false, false, false);
    // Emptying the list makes the assignment restore its size as well as its pointers.
    c.variables.clear();
    c = a;
    for (OneMRCAState2* s : {&b, &c}) {
        EXPECT_EQ(s->stateIdx, 9);
        EXPECT_EQ(s->logInitPr, -1.5);
        ASSERT_EQ(s->variables.size(), 5u);
        // Copying the pointers as they are would leave them on a's flags, so later changes to a
        // would show through the copy.
        EXPECT_EQ(s->variables[0], &s->donationsA);
        EXPECT_EQ(s->variables[4], &s->sharedAnc);
        // sharedAnc, phaseB and donationsB were set.
        EXPECT_TRUE(*s->variables[4] && *s->variables[3] && *s->variables[1] && !*s->variables[0] && !*s->variables[2]);
    }
}

TEST(OneMRCAModel2, ModelCopiesAndClear) {
    auto fx = MakeFixture({0, 0, 1, 1}, 6);
    OneMRCAModel2 m = Model(*fx, 2, 1);
    OneMRCAModel2 copy(m);
    OneMRCAModel2 assigned = Model(*fx, 0, 0);
    assigned = m;
    std::vector<std::vector<double>> f1, f2, f3;
    double lik = m.factorialForward(f1);
    for (OneMRCAModel2* c : {&copy, &assigned}) {
        ExpectConsistentTable(*c);
        EXPECT_EQ(c->numGensA, 2);
        // Equality is exact because a copy should run the same arithmetic on the same values; any
        // difference means some state was not carried over.
        EXPECT_EQ(c->factorialForward(f2), lik);
        EXPECT_TRUE(f1 == f2);
    }
    m.clearObj();
    EXPECT_TRUE(m.states.empty());
    EXPECT_TRUE(m.variableBits.empty());
    // Running the copy after m is cleared shows that its table does not depend on m's storage.
    EXPECT_EQ(copy.factorialForward(f3), lik);
}

}  // namespace
