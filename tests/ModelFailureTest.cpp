// Failed checks of the relationship models, through a real process: the assertion report
// (condition text, source file, message) and exit status 1.
#include <gtest/gtest.h>

#include <regex>

#include "TestUtil.h"

namespace {

struct Failure {
    std::vector<std::string> args;
    std::string condition, file, message;
};

std::string Escape(const std::string& s) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(s, special, R"(\$&)");
}

void ExpectFailure(const Failure& f) {
    std::vector<std::string> argv{BinPath("models_driver")};
    argv.insert(argv.end(), f.args.begin(), f.args.end());
    RunResult r = RunProgram(argv);
    std::string what = f.args[0] + (f.args.size() > 1 ? " " + f.args[1] : "");
    EXPECT_EQ(r.status, 1) << what << "\n" << r.err;
    std::regex report("Assertion \"" + Escape(f.condition) + "\" failed\n  in file " + Escape(f.file) +
                      " line [0-9]+\n" + Escape(f.message) + "\n");
    EXPECT_TRUE(std::regex_match(r.err, report)) << what << "\n" << r.err;
    EXPECT_EQ(r.out, "") << what;
}

TEST(ModelFailures, ConstructionChecks) {
    const std::string idxA = "inIdxA >= 0 && inIdxA < (*data).num_diplos";
    const std::string gens1 = "numGensA >= -1 && numGensB >= -1 && numGensA + numGensB >= -1";
    const std::string gens2 = "numGensA >= 0 && numGensB >= 0";
    const std::string msg1 = "Invalid number of generations for the 1-MRCA model.";
    const std::string msg2 = "Invalid number of generations for the 2-MRCA model.";
    const Failure cases[] = {
        {{"idxA-negative"}, idxA, "RelationshipModel.cpp", "Invalid index for individual A."},
        {{"idxA-past-end"}, idxA, "RelationshipModel.cpp", "Invalid index for individual A."},
        {{"idxB-past-end"}, "inIdxB >= 0 && inIdxB < (*data).num_diplos", "RelationshipModel.cpp",
         "Invalid index for individual B."},
        {{"letterFreq-short"}, "inLetterFreq.size() == (*data).seq_len", "RelationshipModel.cpp",
         "The matrix of letter frequencies and the data object have incompatible sizes."},
        {{"one-gens", "-1", "-1"}, gens1, "RelationshipModel.h", msg1},
        {{"one-gens", "-2", "3"}, gens1, "RelationshipModel.h", msg1},
        {{"one-gens", "4", "-2"}, gens1, "RelationshipModel.h", msg1},
        {{"two-gens", "-1", "0"}, gens2, "RelationshipModel.h", msg2},
        {{"two-gens", "2", "-1"}, gens2, "RelationshipModel.h", msg2},
    };
    for (const Failure& f : cases) ExpectFailure(f);
}

TEST(ModelFailures, StateAndDonationChecks) {
    const Failure cases[] = {
        {{"donation", "1", "0", "0"}, "!currentDonations && !nextDonations", "RelationshipHMM.cpp",
         "Invalid value for the number of non-lineage donations."},
        {{"donation", "0", "1", "-1"}, "!currentDonations && !nextDonations", "RelationshipHMM.cpp",
         "Invalid value for the number of non-lineage donations."},
        {{"emission-undefined"}, "state.corrA > -1 && state.corrB > -1 && state.numCorr > -1", "RelationshipHMM.cpp",
         "emissionProb called for a state with undefined correlation variables."},
        {{"one-correlation", "B"}, "!state.donationsB || numGensB > 0", "OneMRCAModel2.cpp", "Invalid state"},
        {{"one-initial", "B"}, "(!state.donationsB || numGensB > 0)", "OneMRCAModel2.cpp", "Invalid state."},
        {{"two-state", "passedA"}, "!state.passedA || numGensA > 0", "TwoMRCAModel.cpp", "Invalid state"},
        {{"two-state", "passedB"}, "!state.passedB || numGensB > 0", "TwoMRCAModel.cpp", "Invalid state"},
        {{"two-state", "donationsA"}, "!state.donationsA || numGensA > 1", "TwoMRCAModel.cpp", "Invalid state"},
        {{"two-state", "donationsB"}, "!state.donationsB || numGensB > 1", "TwoMRCAModel.cpp", "Invalid state"},
    };
    for (const Failure& f : cases) ExpectFailure(f);
    // The donation check passes for flags that are both false.
    RunResult r = RunProgram({BinPath("models_driver"), "donation", "0", "0", "0"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "no failure\n");
    r = RunProgram({BinPath("models_driver"), "one-correlation", "A"});
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(ModelFailures, PassesNeedLociAndScorableAlleles) {
    const std::string noLoci = "The relationship models need at least one SNP; the data set has none.";
    const Failure cases[] = {
        {{"no-loci", "forward"}, "(*data).seq_len > 0", "RelationshipHMM.cpp", noLoci},
        {{"no-loci", "backward"}, "(*data).seq_len > 0", "RelationshipHMM.cpp", noLoci},
        {{"allele-column"}, "allele < columns", "RelationshipHMM.cpp",
         "Allele code 3 of haplotype 5 at SNP 2 has no column in the error function."},
        {{"bad-code"}, "returnValue >= 0 && returnValue < 5", "RelationshipUtils.cpp", ""},
    };
    for (const Failure& f : cases) {
        if (f.args[0] == "bad-code") {
            // getAllele's own report, which has no message line.
            RunResult r = RunProgram({BinPath("models_driver"), "bad-code"});
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(std::regex_match(r.err, std::regex("Assertion \"returnValue >= 0 && returnValue < 5\" failed\n"
                                                           "  in file RelationshipUtils.cpp line [0-9]+\n")))
                << r.err;
            continue;
        }
        ExpectFailure(f);
    }
    // Without loci the unrelated model is a sum of nothing.
    RunResult r = RunProgram({BinPath("models_driver"), "no-loci", "unrelated"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "0\n");
}

}  // namespace
