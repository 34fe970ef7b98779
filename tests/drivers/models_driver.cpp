// Runs one failing use of the relationship models, named by the first argument, so that the
// tests can check the assertion report and the exit status of a real process.
#include <iostream>
#include <string>
#include <vector>

#include "../ModelFixture.h"
#include "OneMRCAModel2.h"
#include "TwoMRCAModel.h"
#include "UnrelatedModel.h"

// Builds a small model fixture, then uses args[1] to pick one misuse of a relationship model: a
// bad constructor argument, an invalid state, data without loci or an allele code that cannot be
// scored. Some cases read further arguments from args[2] on. A misuse that is caught ends the
// process inside the model; otherwise control reaches the "no failure" line with status 0.
int Main(std::vector<std::string> args) {
    if (args.size() < 2) return 2;
    const std::string c = args[1];
    std::vector<int> chroms(5, 0);
    std::unique_ptr<ModelFixture> fx = MakeFixture(chroms, 7);
    ModelFixture& f = *fx;
    // Each call builds a new model from the fixture as it is at that moment, since f is captured
    // by reference. Cases that damage the fixture must therefore do so before calling one or two.
    auto one = [&](int a, int b) {
        return OneMRCAModel2(f.data, f.idxA, f.idxB, f.letterFreq, f.errorFunction, f.pascalTri, f.logRecomb,
                             f.logNoRecomb, a, b);
    };
    auto two = [&](int a, int b) {
        return TwoMRCAModel(f.data, f.idxA, f.idxB, f.letterFreq, f.errorFunction, f.pascalTri, f.logRecomb,
                            f.logNoRecomb, a, b);
    };
    std::vector<std::vector<double>> table;
    if (c == "idxA-negative") UnrelatedModel(f.data, -1, f.idxB, f.letterFreq, f.errorFunction);
    // Valid individuals run from 0 to num_diplos - 1, so num_diplos itself is the first index past
    // the end.
    if (c == "idxA-past-end") UnrelatedModel(f.data, f.data.num_diplos, f.idxB, f.letterFreq, f.errorFunction);
    if (c == "idxB-past-end") UnrelatedModel(f.data, f.idxA, f.data.num_diplos, f.letterFreq, f.errorFunction);
    if (c == "letterFreq-short") {
        f.letterFreq.pop_back();
        two(0, 0);
    }
    if (c == "one-gens") one(std::stoi(args[2]), std::stoi(args[3]));
    if (c == "two-gens") two(std::stoi(args[2]), std::stoi(args[3]));
    if (c == "donation") one(0, 0).donationsTransitionProb(args[2] == "1", args[3] == "1", 0, std::stoi(args[4]), false);
    if (c == "emission-undefined") one(0, 0).emissionProb(OneMRCAState2(true, false, false, false, false), 0, false);
    if (c == "one-correlation" || c == "one-initial") {
        OneMRCAModel2 m = one(1, 0);
        OneMRCAState2 s(false, false, false, args[2] == "A", args[2] == "B");
        // A state built by hand holds only its flags, so its derived fields are brought up to date
        // before the model sees it.
        s.updateVariables();
        if (c == "one-correlation") m.computeCorrelation(s);
        else m.computeLogInitialProb(s);
    }
    if (c == "two-state") {
        // Passed variables need a count above 0, donations one above 1.
        bool passed = args[2] == "passedA" || args[2] == "passedB";
        // Each choice leaves the tested flag just one short: count 0 for the passed flags, count 1
        // for the donations. The unused flags stay false, so only one rule is broken per run.
        TwoMRCAModel m = passed ? two(0, 0) : two(1, 1);
        TwoMRCAState s(false, false, args[2] == "passedA", args[2] == "passedB", args[2] == "donationsA",
                       args[2] == "donationsB", false, false);
        m.validateState(s);
    }
    if (c == "no-loci") {
        std::unique_ptr<ModelFixture> empty = MakeFixture(std::vector<int>(), 1);
        ModelFixture& e = *empty;
        if (args[2] == "unrelated") {
            // This variant is a normal result: it prints the likelihood and returns, while the
            // other two go on to the model call.
            std::cout << UnrelatedModel(e.data, e.idxA, e.idxB, e.letterFreq, e.errorFunction).logLikelihood() << "\n";
            return 0;
        }
        TwoMRCAModel m(e.data, e.idxA, e.idxB, e.letterFreq, e.errorFunction, e.pascalTri, e.logRecomb, e.logNoRecomb,
                       0, 0);
        if (args[2] == "forward") m.factorialForward(table);
        if (args[2] == "backward") m.factorialBackward(table);
    }
    if (c == "allele-column") {
        // An error function with three observed columns cannot score the letter T (code 3).
        for (auto& row : f.errorFunction) row.pop_back();
        // Clearing four haplotypes from 2 * idxA on covers two neighbouring individuals. With idxA
        // 0 and idxB 1 these are haplotypes 0 to 3, and the next write puts the only T into
        // haplotype 3 at locus 2, so just that cell needs the removed column.
        for (int k = 0; k < 4; ++k)
            for (auto& code : f.data.haplos[2 * f.idxA + k].data) code = 0;
        f.data.haplos[2 * f.idxB + 1].data[2] = 3;
        one(0, 0).factorialForward(table);
    }
    if (c == "bad-code") {
        // Code 9 goes into one cell, locus 3 of the first haplotype of individual idxA, before the
        // model is built.
        f.data.haplos[2 * f.idxA].data[3] = 9;
        two(0, 1).factorialForward(table);
    }
    std::cout << "no failure\n";
    return 0;
}
