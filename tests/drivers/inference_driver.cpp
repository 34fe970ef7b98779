// Runs one failing use of the models' further inference (whole-state transitions, posterior
// summaries, IBD blocks, passes without loci), named by the arguments, so that the tests can
// check the assertion report and the exit status of a real process.
#include <iostream>
#include <string>
#include <vector>

#include "../ModelFixture.h"
#include "OneMRCAModel2.h"
#include "TwoMRCAModel.h"

// Builds a small model fixture, makes the calls that args[1] (the case) and args[2] (the variant)
// select, and leaves the outcome to the process's output and exit status. A failing use is meant
// to end the run inside a model call. If the call comes back, control falls through the remaining
// ifs to the "no failure" line and status 0, except that "blocks" prints its own count and returns
// early. Fewer than two arguments after the program name give status 2.
int Main(std::vector<std::string> args) {
    if (args.size() < 3) return 2;
    const std::string c = args[1], how = args[2];
    std::unique_ptr<ModelFixture> fx = MakeFixture(std::vector<int>(5, 0), 7);
    ModelFixture& f = *fx;
    const int last = f.data.seq_len - 1;
    std::vector<std::vector<double>> fwd, bwd, out;
    std::vector<double> column;

    if (c == "one-transition") {
        OneMRCAModel2 m(f.data, f.idxA, f.idxB, f.letterFreq, f.errorFunction, f.pascalTri, f.logRecomb,
                        f.logNoRecomb, 0, 0);
        OneMRCAState2 fresh(false, false, false, false, false);
        // A donation flag on a side without a lineage, with its correlation filled in by hand.
        OneMRCAState2 donating(false, false, false, true, false);
        // Zeros in these three fields keep this state apart from fresh, so the "donation" variant
        // does not merely repeat the "current" one.
        donating.numCorr = donating.corrA = donating.corrB = 0;
        const OneMRCAState2& s = m.states[1];
        if (how == "last") m.transitionProb(s, s, last, false);
        if (how == "negative") m.transitionProb(s, s, -1, false);
        if (how == "current") m.transitionProb(fresh, s, 0, false);
        if (how == "next") m.transitionProb(s, fresh, 0, false);
        if (how == "donation") m.transitionProb(donating, s, 0, false);
    }
    if (c == "two-transition" || c == "two-possible") {
        // The counts 0 and 1 make both hand-made states below invalid: a passed flag needs a count
        // above 0 and side A has 0, while a donation flag needs one above 1 and side B has 1.
        TwoMRCAModel m(f.data, f.idxA, f.idxB, f.letterFreq, f.errorFunction, f.pascalTri, f.logRecomb, f.logNoRecomb,
                       0, 1);
        TwoMRCAState fresh(false, false, false, false, false, false, false, false);
        TwoMRCAState passedA(false, false, true, false, false, false, false, false);
        TwoMRCAState donationsB(false, false, false, false, false, true, false, false);
        const TwoMRCAState& s = m.states[3];
        // Any variant other than "last" tries position -1. The ifs below are shared with
        // "two-transition", so they are reached too if this call returns.
        if (c == "two-possible") m.isTransitionPossible(s, s, how == "last" ? last : -1);
        if (how == "invalid-current") m.transitionProb(passedA, s, 0, false);
        if (how == "invalid-next") m.transitionProb(s, donationsB, 0, false);
        // The states are validated before the position is looked at.
        if (how == "invalid-and-last") m.transitionProb(s, donationsB, last, false);
        if (how == "last") m.transitionProb(s, s, last, false);
        if (how == "current") m.transitionProb(fresh, s, 0, false);
        if (how == "next") m.transitionProb(s, fresh, 0, false);
    }
    if (c == "posterior") {
        OneMRCAModel2 one(f.data, f.idxA, f.idxB, f.letterFreq, f.errorFunction, f.pascalTri, f.logRecomb,
                          f.logNoRecomb, 1, 0);
        TwoMRCAModel two(f.data, f.idxA, f.idxB, f.letterFreq, f.errorFunction, f.pascalTri, f.logRecomb,
                         f.logNoRecomb, 1, 1);
        if (how == "two-discrete") {
            double logLik = two.factorialForward(fwd);
            two.factorialBackward(bwd);
            // The count is spoiled only after both tables are filled, so forward and backward
            // still run on the model's own states and the bad value first meets the posterior
            // summary. The other branch keeps the same order.
            two.states[5].numCorr = -1;
            two.simpleDiscretePosteriorIBD(fwd, bwd, logLik, 0, 0, out);
        } else {
            double logLik = one.factorialForward(fwd);
            one.factorialBackward(bwd);
            one.states[5].numCorr = -1;
            if (how == "one-discrete") one.simpleDiscretePosteriorIBD(fwd, bwd, logLik, 0, 0, out);
            if (how == "one-simple") one.simplePosteriorIBD(fwd, bwd, logLik, column);
        }
    }
    if (c == "blocks") {
        OneMRCAModel2 m(f.data, f.idxA, f.idxB, f.letterFreq, f.errorFunction, f.pascalTri, f.logRecomb,
                        f.logNoRecomb, 0, 0);
        // Here the variant is a number, the length of an all-zero posterior column: "5" passes
        // five zeros. Comparing it with the fixture's locus count is left to the model.
        std::vector<std::pair<TSegment<int>, int>> blocks = m.posteriorIBDblocks(std::vector<double>(std::stoi(how), 0));
        std::cout << blocks.size() << " blocks\n";
        return 0;
    }
    if (c == "no-loci") {
        std::unique_ptr<ModelFixture> empty = MakeFixture(std::vector<int>(), 1);
        ModelFixture& e = *empty;
        OneMRCAModel2 one(e.data, e.idxA, e.idxB, e.letterFreq, e.errorFunction, e.pascalTri, e.logRecomb,
                          e.logNoRecomb, 0, 0);
        TwoMRCAModel two(e.data, e.idxA, e.idxB, e.letterFreq, e.errorFunction, e.pascalTri, e.logRecomb,
                         e.logNoRecomb, 0, 0);
        std::vector<int> path;
        if (how == "one-forward") one.forward(fwd);
        if (how == "one-forward-rows") one.forward();
        if (how == "one-backward") one.backward(bwd);
        if (how == "one-viterbi") one.viterbi(path);
        if (how == "two-viterbi") two.viterbi(path);
        // Both tables are still empty here, because no other variant has run to fill them.
        if (how == "two-postlogprob") two.computePostLogProb(fwd, bwd, out);
    }
    // An unknown case or variant also ends here with status 0, so a misspelt name looks like a
    // check that did not fire.
    std::cout << "no failure\n";
    return 0;
}
