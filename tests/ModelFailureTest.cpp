// Failed checks of the relationship models: the assertion report (condition text, source file,
// message) and exit status 1, each use run in a child of the test.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <optional>

#include "ModelFixture.h"
#include "OneMRCAModel2.h"
#include "TestUtil.h"
#include "TwoMRCAModel.h"
#include "UnrelatedModel.h"

namespace {

using Models = FailureModels;

// One row of a failure table. The text in what only labels the trace; run commits the failure on a
// fixture it may alter freely, and the remaining members are the parts of the assertion report
// that must come back.
struct Failure {
    const char* what;
    std::function<void(Models&)> run;
    std::string condition, file;
    // Empty when the report carries no message line, as for the allele code check in the last
    // test; otherwise the exact text, numbers included.
    std::optional<std::string> message;
};

void ExpectFailures(const std::vector<Failure>& cases) {
    for (const Failure& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture is built inside the child, so a case that shortens a table or overwrites an
        // allele leaves the parent and the later cases untouched. Each case starts from the same
        // seeded data.
        RunResult r = RunInChild([&] {
            Models m;
            c.run(m);
        });
        ExpectReport(r, c.condition, c.file, c.message);
        // The report must not reach standard output, and a case must not print a result before its
        // check fires.
        EXPECT_EQ(r.out, "");
    }
}

TEST(ModelFailures, ConstructionChecks) {
    const std::string idxA = "inIdxA >= 0 && inIdxA < (*data).num_diplos";
    // One side may be -1 as long as the sum is at least -1. The three cases below break one term
    // each or the sum: -1 and -1 add up to -2; -2 and 3 add up to 1 but fail the first term; 4 and
    // -2 fail the second.
    const std::string gens1 = "numGensA >= -1 && numGensB >= -1 && numGensA + numGensB >= -1";
    const std::string gens2 = "numGensA >= 0 && numGensB >= 0";
    const std::string msg1 = "Invalid number of generations for the 1-MRCA model.";
    const std::string msg2 = "Invalid number of generations for the 2-MRCA model.";
    ExpectFailures({
        {"idxA negative", [](Models& m) { UnrelatedModel(m.f.data, -1, m.f.idxB, m.f.letterFreq, m.f.errorFunction); },
         idxA, "RelationshipModel.cpp", "Invalid index for individual A."},
        {"idxA past the end",
         [](Models& m) { UnrelatedModel(m.f.data, m.f.data.num_diplos, m.f.idxB, m.f.letterFreq, m.f.errorFunction); },
         idxA, "RelationshipModel.cpp", "Invalid index for individual A."},
        {"idxB past the end",
         [](Models& m) { UnrelatedModel(m.f.data, m.f.idxA, m.f.data.num_diplos, m.f.letterFreq, m.f.errorFunction); },
         "inIdxB >= 0 && inIdxB < (*data).num_diplos", "RelationshipModel.cpp", "Invalid index for individual B."},
        {"letter frequencies short",
         [](Models& m) {
             // Leaves four rows of frequencies for five loci. The generation counts that follow
             // are valid, so the size check is the one that fires.
             m.f.letterFreq.pop_back();
             m.Two(0, 0);
         },
         "inLetterFreq.size() == (*data).seq_len", "RelationshipModel.cpp",
         "The matrix of letter frequencies and the data object have incompatible sizes."},
        {"one -1 -1", [](Models& m) { m.One(-1, -1); }, gens1, "RelationshipModel.h", msg1},
        {"one -2 3", [](Models& m) { m.One(-2, 3); }, gens1, "RelationshipModel.h", msg1},
        {"one 4 -2", [](Models& m) { m.One(4, -2); }, gens1, "RelationshipModel.h", msg1},
        {"two -1 0", [](Models& m) { m.Two(-1, 0); }, gens2, "RelationshipModel.h", msg2},
        {"two 2 -1", [](Models& m) { m.Two(2, -1); }, gens2, "RelationshipModel.h", msg2},
    });
}

// One state of each model with only the named flag set; the model has counts that refuse it.
void OneState(Models& m, const char* check, const std::string& side) {
    // With counts 1 and 0, side A may carry donations and side B may not. The same helper
    // therefore serves the failing cases, with side B, and the passing one at the end of the test
    // below, with side A.
    OneMRCAModel2 model = m.One(1, 0);
    OneMRCAState2 s(false, false, false, side == "A", side == "B");
    s.updateVariables();
    // The argument is a character pointer, so it is wrapped in a string to compare the text and
    // not the address.
    if (std::string(check) == "correlation")
        model.computeCorrelation(s);
    else
        model.computeLogInitialProb(s);
}

void TwoState(Models& m, const std::string& flag) {
    // Passed variables need a count above 0, donations one above 1.
    bool passed = flag == "passedA" || flag == "passedB";
    // Counts of 0 make a passed flag illegal. Counts of 1 allow passed flags but are still too
    // small for donations, which shows that the donation limit is above 1 and not above 0.
    TwoMRCAModel model = passed ? m.Two(0, 0) : m.Two(1, 1);
    TwoMRCAState s(false, false, flag == "passedA", flag == "passedB", flag == "donationsA", flag == "donationsB",
                   false, false);
    model.validateState(s);
}

// Asks for the donation transition on interval 0 for a lineage of count meioses. With a count of 0
// or -1 there is nobody to donate, so both flags have to be false.
void Donation(Models& m, bool current, bool next, int count) {
    m.One(0, 0).donationsTransitionProb(current, next, 0, count, false);
}

TEST(ModelFailures, StateAndDonationChecks) {
    const std::string donations = "Invalid value for the number of non-lineage donations.";
    ExpectFailures({
        {"donation 1 0 0", [](Models& m) { Donation(m, true, false, 0); }, "!currentDonations && !nextDonations",
         "RelationshipHMM.cpp", donations},
        {"donation 0 1 -1", [](Models& m) { Donation(m, false, true, -1); }, "!currentDonations && !nextDonations",
         "RelationshipHMM.cpp", donations},
        {"emission undefined",
         [](Models& m) { m.One(0, 0).emissionProb(OneMRCAState2(true, false, false, false, false), 0, false); },
         "state.corrA > -1 && state.corrB > -1 && state.numCorr > -1", "RelationshipHMM.cpp",
         "emissionProb called for a state with undefined correlation variables."},
        {"one correlation B", [](Models& m) { OneState(m, "correlation", "B"); }, "!state.donationsB || numGensB > 0",
         "OneMRCAModel2.cpp", "Invalid state"},
        {"one initial B", [](Models& m) { OneState(m, "initial", "B"); }, "(!state.donationsB || numGensB > 0)",
         "OneMRCAModel2.cpp", "Invalid state."},
        {"two passedA", [](Models& m) { TwoState(m, "passedA"); }, "!state.passedA || numGensA > 0",
         "TwoMRCAModel.cpp", "Invalid state"},
        {"two passedB", [](Models& m) { TwoState(m, "passedB"); }, "!state.passedB || numGensB > 0",
         "TwoMRCAModel.cpp", "Invalid state"},
        {"two donationsA", [](Models& m) { TwoState(m, "donationsA"); }, "!state.donationsA || numGensA > 1",
         "TwoMRCAModel.cpp", "Invalid state"},
        {"two donationsB", [](Models& m) { TwoState(m, "donationsB"); }, "!state.donationsB || numGensB > 1",
         "TwoMRCAModel.cpp", "Invalid state"},
        // The kernels of the passes sweep rows four states at a time, in pairs of states.
        {"plan of four states",
         [](Models& m) {
             // Counts of 0 and 0 give the smallest model, with 8 states, which a plan accepts.
             // Copying its first four states, described as two variables of one bit each, gets
             // below that limit without needing a smaller model.
             OneMRCAModel2 one = m.One(0, 0);
             std::vector<OneMRCAState2> four(one.states.begin(), one.states.begin() + 4);
             FactorialPlan plan;
             one.buildFactorialPlan(std::vector<int>{1, 1}, four, plan);
         },
         "plan.numStates >= 8", "RelationshipHMM.h", "The factorial passes need at least 8 states; the model has 4."},
    });
    // The donation check passes for flags that are both false, the state check for a side that
    // has its generations.
    RunResult r = RunInChild([] {
        // The counterpart of the cases above: the same two helpers with legal arguments must run
        // to the end and exit with status 0, so the checks are shown not to fire too eagerly.
        Models m;
        Donation(m, false, false, 0);
        OneState(m, "correlation", "A");
    });
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(ModelFailures, PassesNeedLociAndScorableAlleles) {
    const std::string noLoci = "The relationship models need at least one SNP; the data set has none.";
    std::vector<std::vector<double>> table;
    // Builds its own empty fixture and does not use the Models object the table passes in. The
    // constructor has to succeed here, as zero rows of frequencies match zero loci; the report
    // must come from the pass itself.
    auto withoutLoci = [](bool forward) {
        std::unique_ptr<ModelFixture> empty = MakeFixture(std::vector<int>(), 1);
        ModelFixture& e = *empty;
        TwoMRCAModel m(e.data, e.idxA, e.idxB, e.letterFreq, e.errorFunction, e.pascalTri, e.logRecomb,
                       e.logNoRecomb, 0, 0);
        std::vector<std::vector<double>> t;
        if (forward)
            m.factorialForward(t);
        else
            m.factorialBackward(t);
    };
    ExpectFailures({
        {"forward without loci", [&](Models&) { withoutLoci(true); }, "(*data).seq_len > 0", "RelationshipHMM.cpp",
         noLoci},
        {"backward without loci", [&](Models&) { withoutLoci(false); }, "(*data).seq_len > 0", "RelationshipHMM.cpp",
         noLoci},
        {"allele without column",
         [&](Models& m) {
             // An error function with three observed columns cannot score the letter T (code 3).
             for (auto& row : m.f.errorFunction) row.pop_back();
             // Starting from haplotype 2 * idxA, four steps cover haplotypes 2 to 5, which are
             // both of A and both of B because idxB is idxA + 1. With them all at code 0, no other
             // allele can trip the check first.
             for (int k = 0; k < 4; ++k)
                 for (auto& code : m.f.data.haplos[2 * m.f.idxA + k].data) code = 0;
             // Haplotype 2 * 2 + 1 = 5 at SNP 2, the two numbers the expected message names. Code
             // 3 is a valid allele, but the rows now have only columns 0 to 2.
             m.f.data.haplos[2 * m.f.idxB + 1].data[2] = 3;
             m.One(0, 0).factorialForward(table);
         },
         "allele < columns", "RelationshipHMM.cpp",
         "Allele code 3 of haplotype 5 at SNP 2 has no column in the error function."},
        // getAllele's own report, which has no message line.
        {"bad code",
         [&](Models& m) {
             // Code 9 lies outside the range 0 to 4 that getAllele accepts, so the report comes
             // from there and not from the column check of the previous case.
             m.f.data.haplos[2 * m.f.idxA].data[3] = 9;
             m.Two(0, 1).factorialForward(table);
         },
         "returnValue >= 0 && returnValue < 5", "RelationshipUtils.cpp", std::nullopt},
    });
    // Without loci the unrelated model is a sum of nothing.
    RunResult r = RunInChild([] {
        std::unique_ptr<ModelFixture> empty = MakeFixture(std::vector<int>(), 1);
        ModelFixture& e = *empty;
        // The value is printed so that the parent can compare it. An empty sum of logs is 0, a
        // likelihood of 1, and a negative zero would show up as -0.
        std::cout << UnrelatedModel(e.data, e.idxA, e.idxB, e.letterFreq, e.errorFunction).logLikelihood() << "\n";
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0\n");
}

}  // namespace
