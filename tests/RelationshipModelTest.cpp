// The model base: construction, emission, phase-switch and donation matrices; and the unrelated
// model. Expected numbers are worked out by hand in the comments.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "ModelFixture.h"
#include "OneMRCAModel2.h"
#include "RelationshipUtils.h"
#include "TwoMRCAModel.h"
#include "UnrelatedModel.h"

namespace {

const double kFloor = -708.3964185322641;

/*
 * The one-locus example: A holds (A, A), B holds (A, C); letter counts A 3, C 1, G 0, T 0 among
 * the four haplotypes, so with pseudocount 0.01 f = (3.01, 1.01, 0.01, 0.01) / 4.04.
 * Error function 0.991 on the diagonal, 0.003 elsewhere:
 *   sA  = sum_b f_b e[b][A]          = 0.003 + 0.988 * 3.01/4.04    = 0.7391089108910892
 *   sC  = sum_b f_b e[b][C]          = 0.003 + 0.988 * 1.01/4.04    = 0.25
 *   pAA = sum_b f_b e[b][A]^2        = f_A 0.991^2 + (1 - f_A) 0.003^2 = 0.7317012574257425
 *   pAC = sum_b f_b e[b][A] e[b][C]  = 0.991*0.003 (f_A + f_C) + 0.003^2 (f_G + f_T)
 *                                                                       = 0.0029583267326732674
 */
const double sA = 0.7391089108910892, sC = 0.25, pAA = 0.7317012574257425, pAC = 0.0029583267326732674;

std::unique_ptr<ModelFixture> HandExample() { return MakePairOnly({0}, {0}, {0}, {1}); }

TEST(UnrelatedModel, OneLocusHandExample) {
    auto fx = HandExample();
    UnrelatedModel m(fx->data, 0, 1, fx->letterFreq, fx->errorFunction);
    // ln(sA^3 sC) = 3 ln 0.73910891 + ln 0.25 = -0.90692 - 1.38629 = -2.29322
    EXPECT_NEAR(m.logLikelihood(), -2.2932243396880705, 1e-12);
    std::ostringstream text;
    text << m.logLikelihood();
    EXPECT_EQ(text.str(), "-2.29322");
    EXPECT_EQ(m.logLikelihood(), m.logLikelihood());
}

TEST(RelationshipModels, OneLocusHandExample) {
    auto fx = HandExample();
    ModelFixture& f = *fx;
    std::vector<std::vector<double>> fwd, bwd;
    // No IBD pair: U = sA^3 sC. One pair, averaged over which haplotypes (A's two are alike):
    // half (pAA sA sC) [B's A with one of A's] and half (pAC sA^2) [B's C with one of A's].
    double U = sA * sA * sA * sC, one = 0.5 * (pAA * sA * sC + pAC * sA * sA);
    struct Case {
        int numMRCAs, genA, genB;
        double expected;
    } cases[] = {
        // Half siblings: sharedAnc is a half.            ln(U/2 + one/2)        = -2.46894
        {1, 0, 0, -2.4689385682209406},
        // Parent A and child B: one pair always (A's phase fixed at the first SNP). ln(one) = -2.68225
        {1, -1, 0, -2.682252269408522},
        // Full siblings: shared0, shared1 halves; both pairs give pAA * pAC.
        //                                     ln(U/4 + one/2 + pAA pAC / 4)       = -2.81373
        {2, 0, 0, -2.813732051431929},
    };
    EXPECT_NEAR(cases[0].expected, std::log(U / 2 + one / 2), 1e-14);
    EXPECT_NEAR(cases[1].expected, std::log(one), 1e-14);
    EXPECT_NEAR(cases[2].expected, std::log(U / 4 + one / 2 + pAA * pAC / 4), 1e-14);
    for (const Case& c : cases) {
        double logLik, back;
        if (c.numMRCAs == 1) {
            OneMRCAModel2 m(f.data, 0, 1, f.letterFreq, f.errorFunction, f.pascalTri, f.logRecomb, f.logNoRecomb,
                            c.genA, c.genB);
            logLik = m.factorialForward(fwd);
            back = m.factorialBackward(bwd);
        } else {
            TwoMRCAModel m(f.data, 0, 1, f.letterFreq, f.errorFunction, f.pascalTri, f.logRecomb, f.logNoRecomb,
                           c.genA, c.genB);
            logLik = m.factorialForward(fwd);
            back = m.factorialBackward(bwd);
        }
        EXPECT_NEAR(logLik, c.expected, 1e-12) << c.numMRCAs << " " << c.genA << " " << c.genB;
        EXPECT_NEAR(back, c.expected, 1e-12);
        ASSERT_EQ(bwd.size(), 1u);
        for (double v : bwd[0]) EXPECT_EQ(v, 0.0);
    }
}

TEST(RelationshipHMM, EmissionByPattern) {
    auto fx = HandExample();
    ModelFixture& f = *fx;
    OneMRCAModel2 m(f.data, 0, 1, f.letterFreq, f.errorFunction, f.pascalTri, f.logRecomb, f.logNoRecomb, 0, 0);
    struct Case {
        int numCorr, corrA, corrB;
        double expected;
    } cases[] = {
        {0, 0, 0, 3 * std::log(sA) + std::log(sC)},
        {0, 1, 1, 3 * std::log(sA) + std::log(sC)},  // without pairs corrA and corrB do not matter
        {1, 0, 0, std::log(pAA) + std::log(sA) + std::log(sC)},  // A0 with B0 (both A); A1, B1 free
        {1, 1, 1, std::log(pAC) + std::log(sA) + std::log(sA)},  // A1 with B1 (A with C); A0, B0 free
        {2, 0, 1, std::log(pAC) + std::log(pAA)},                // (A0, B1) and (A1, B0)
        {3, 0, 1, std::log(pAC) + std::log(pAA)},                // three is scored like two
    };
    for (const Case& c : cases) {
        RelationshipHMMState s;
        s.numCorr = c.numCorr, s.corrA = c.corrA, s.corrB = c.corrB;
        EXPECT_NEAR(m.emissionProb(s, 0, false), c.expected, 1e-12) << c.numCorr << c.corrA << c.corrB;
    }
}

TEST(RelationshipHMM, ZeroSumsGiveTheFloor) {
    auto fx = HandExample();
    ModelFixture& f = *fx;
    // Nothing is ever observed as C: B's second haplotype has probability 0.
    for (auto& row : f.errorFunction) row[1] = 0;
    OneMRCAModel2 m(f.data, 0, 1, f.letterFreq, f.errorFunction, f.pascalTri, f.logRecomb, f.logNoRecomb, 0, 0);
    RelationshipHMMState s;
    s.numCorr = 0, s.corrA = 0, s.corrB = 0;
    EXPECT_NEAR(m.emissionProb(s, 0, false), 3 * std::log(sA) + kFloor, 1e-9);
    // The unrelated model takes plain logarithms: minus infinity.
    UnrelatedModel u(f.data, 0, 1, f.letterFreq, f.errorFunction);
    EXPECT_TRUE(std::isinf(u.logLikelihood()) && u.logLikelihood() < 0);

    // An error function without rows: every sum is empty.
    f.errorFunction.clear();
    const int numCorrs[] = {0, 1, 2};
    const int terms[] = {4, 3, 2};
    for (int k = 0; k < 3; ++k) {
        s.numCorr = numCorrs[k];
        EXPECT_EQ(m.emissionProb(s, 0, false), terms[k] * kFloor);
    }
}

TEST(RelationshipHMM, EmissionVerboseLines) {
    auto fx = HandExample();
    ModelFixture& f = *fx;
    OneMRCAModel2 m(f.data, 0, 1, f.letterFreq, f.errorFunction, f.pascalTri, f.logRecomb, f.logNoRecomb, 0, 0);
    RelationshipHMMState s;
    s.numCorr = 1, s.corrA = 1, s.corrB = 1;
    testing::internal::CaptureStderr();
    m.emissionProb(s, 0, true);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "In emissionProb: letter frequencies at pos 0: 0.74505 0.25 0.00247525 0.00247525\n"
              "In emissionProb: indiv A alleles: 0, 0\n"
              "In emissionProb: indiv B alleles: 0, 1\n"
              "In emissionProb: probCorr1 = 0.00295833, probUncorr1 = 0.739109, probUncorr2 = 0.739109\n");
}

TEST(RelationshipHMM, SwitchMatrix) {
    auto fx = MakePairOnly({0, 1, 2}, {1, 2, 3}, {0, 0, 1}, {3, 3, 3});
    ModelFixture& f = *fx;
    OneMRCAModel2 m(f.data, 0, 1, f.letterFreq, f.errorFunction, f.pascalTri, f.logRecomb, f.logNoRecomb, 0, 0);
    std::vector<std::vector<double>> M(2, std::vector<double>(2));
    struct Case {
        unsigned char code;
        double stay, flip;
    } cases[] = {
        {0, 0.0, kFloor},
        {255, std::log(0.5), std::log(0.5)},
        // entry 232 = 0.5 exp(-0.1 * 23) = 0.0501293
        {232, std::log(1 - 0.5 * std::exp(-2.3)), std::log(0.5 * std::exp(-2.3))},
    };
    for (const Case& c : cases) {
        f.data.diplos[1].switches[1] = c.code;
        m.switchProbs(1, 1, M);
        EXPECT_NEAR(M[0][0], c.stay, 1e-12);
        EXPECT_NEAR(M[1][1], c.stay, 1e-12);
        EXPECT_NEAR(M[0][1], c.flip, 1e-12);
        EXPECT_NEAR(M[1][0], c.flip, 1e-12);
    }
}

TEST(RelationshipHMM, DonationMatrix) {
    auto fx = MakeFixture({0, 0, 0, 0}, 11, 5);
    ModelFixture& f = *fx;
    OneMRCAModel2 m(f.data, f.idxA, f.idxB, f.letterFreq, f.errorFunction, f.pascalTri, f.logRecomb, f.logNoRecomb,
                    0, 0);
    std::vector<std::vector<double>> M(2, std::vector<double>(2, 7.0));
    for (int n : {0, -1}) {
        m.donationsTransProbs(n, 1, M);
        for (auto& row : M)
            for (double v : row) EXPECT_EQ(v, 0.0);
    }
    EXPECT_EQ(m.donationsTransitionProb(false, false, 1, 0, false), 0.0);

    m.donationsTransProbs(1, 1, M);
    EXPECT_EQ(M[0][0], f.logNoRecomb[1][1]);
    EXPECT_EQ(M[1][0], f.logRecomb[1][1] + f.logNoRecomb[1][0]);

    // n meioses, r the fraction of the interval: from "all passed the lineage" the indicator stays
    // false when none recombines, (1-r)^n; from "donated", the chance that exactly the donating
    // meioses recombine, averaged over the 2^n - 1 donating configurations, is
    // sum_{i>=1} C(n,i) r^i (1-r)^(n-i) / (2^n - 1) = (1 - (1-r)^n) / (2^n - 1).
    for (int n = 1; n <= 5; ++n) {
        double r = f.recomb[2];
        m.donationsTransProbs(n, 2, M);
        double stay = std::pow(1 - r, n), back = (1 - stay) / (std::pow(2.0, n) - 1);
        EXPECT_NEAR(std::exp(M[0][0]), stay, 1e-14) << n;
        EXPECT_NEAR(std::exp(M[0][1]), 1 - stay, 1e-14) << n;
        EXPECT_NEAR(std::exp(M[1][0]), back, 1e-14) << n;
        EXPECT_NEAR(std::exp(M[1][1]), 1 - back, 1e-14) << n;
        EXPECT_EQ(M[1][0], m.donationsTransitionProb(true, false, 2, n, false));
        EXPECT_EQ(M[1][1], m.donationsTransitionProb(true, true, 2, n, false));
    }
}

TEST(RelationshipHMM, DonationTermsAreFoldedAsComputeLogSum) {
    auto fx = MakeFixture({0, 0, 0}, 5, 6);
    ModelFixture& f = *fx;
    OneMRCAModel2 m(f.data, f.idxA, f.idxB, f.letterFreq, f.errorFunction, f.pascalTri, f.logRecomb, f.logNoRecomb,
                    0, 0);
    for (int n = 1; n <= 6; ++n) {
        std::vector<double> t;
        for (int i = 1; i <= n; ++i)
            t.push_back(std::log((double)f.pascalTri[n][i]) + f.logRecomb[0][i] + f.logNoRecomb[0][n - i]);
        double p = computeLogSum(t) - std::log(std::pow(2.0, n) - 1);
        EXPECT_EQ(m.donationsTransitionProb(true, false, 0, n, false), p) << n;
    }
    testing::internal::CaptureStderr();
    m.donationsTransitionProb(true, false, 0, 2, true);
    std::vector<std::string> lines;
    std::istringstream err(testing::internal::GetCapturedStderr());
    for (std::string line; std::getline(err, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("In donationsTransitionProb: log-prob for 1 donations ", 0), 0u);
    EXPECT_EQ(lines[1].rfind("In donationsTransitionProb: log-prob for 2 donations ", 0), 0u);
}

TEST(RelationshipModel, CopiesPointAtTheSameTables) {
    auto fx = MakeFixture({0, 0}, 2);
    ModelFixture& f = *fx;
    // A and B may be the same individual.
    RelationshipModel a(f.data, 1, 1, f.letterFreq, f.errorFunction);
    RelationshipModel b(a);
    EXPECT_EQ(b.data, &f.data);
    EXPECT_EQ(b.letterFreq, &f.letterFreq);
    EXPECT_EQ(b.errorFunction, &f.errorFunction);
    EXPECT_EQ(b.idxA, 1);
    EXPECT_EQ(b.idxB, 1);
    RelationshipModel c(f.data, 0, 2, f.letterFreq, f.errorFunction);
    c = a;
    EXPECT_EQ(c.idxA, 1);
    EXPECT_EQ(c.idxB, 1);
    c = c;
    EXPECT_EQ(c.idxA, 1);
}

TEST(UnrelatedModel, NoSnpsAndSameIndividual) {
    auto empty = MakeFixture({}, 1);
    EXPECT_EQ(UnrelatedModel(empty->data, 1, 2, empty->letterFreq, empty->errorFunction).logLikelihood(), 0.0);

    // A and B the same individual: still four independent draws, twice A's two haplotypes.
    auto fx = MakeFixture({0, 0, 1, 1, 1}, 9);
    ModelFixture& f = *fx;
    double expected = 0;
    for (int pos = 0; pos < 5; ++pos)
        for (int k = 0; k < 2; ++k) {
            double s = 0;
            for (int b = 0; b < 4; ++b) s += f.letterFreq[pos][b] * f.errorFunction[b][f.Allele(1, k, pos)];
            expected += 2 * std::log(s);
        }
    EXPECT_NEAR(UnrelatedModel(f.data, 1, 1, f.letterFreq, f.errorFunction).logLikelihood(), expected, 1e-12);
}

}  // namespace
