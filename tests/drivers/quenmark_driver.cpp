// Runs one call of the counting program's helpers that must fail, named by the first argument,
// so that the tests can check the assertion report and the exit status of a real process.
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "../QuenmarkFixture.h"
#include "QuenmarkUtils.h"

// Builds one small panel, its error matrix and its frequency table, then compares the case name
// with each known name in turn and makes the matching call. The call of a failing case is meant to
// end the process, so control that gets past the whole chain means the failure did not happen. The
// exit status tells the outcomes apart: 0 for the valid control case, 2 for a wrong argument
// count, 3 when nothing failed.
int Main(std::vector<std::string> args) {
    if (args.size() != 2) {
        std::cerr << "usage: quenmark_driver case" << std::endl;
        return 2;
    }
    const std::string c = args[1];

    // Four haplotypes over three loci; haplotype 1 has a missing allele at locus 2.
    SNPProfile profile;
    MakePanel(profile, 3);
    SNPData data(profile);
    AddDiplos(data, {"012", "014", "333", "210"});
    // Each row sums to 1: 0.991 on the diagonal plus three times 0.003.
    std::vector<std::vector<double>> e(4, std::vector<double>(4, 0.003));
    for (int t = 0; t < 4; ++t) e[t][t] = 0.991;
    std::vector<std::vector<double>> lf(3, std::vector<double>(4, 0.25));
    // Allele code 4 is the missing one, so withMissing is valid at its first place and missing at
    // its second.
    std::vector<int> one = {0}, two = {0, 1}, empty, withMissing = {0, 4}, missing = {4};
    std::vector<int> all = {0, 1, 2, 3}, none, bad = {99};

    // The control case: two alleles from locus 0 cover loci 0 and 1, which fit in the three loci,
    // so the call must return.
    if (c == "none") {
        haploLogFreq(data, 4, e, two, 0, -1);
        return 0;
    }
    if (c == "freq-start") haploLogFreq(data, 4, e, one, -1, -1);
    if (c == "freq-empty-at-0") haploLogFreq(data, 4, e, empty, 0, -1);
    // Two alleles from locus 2 would need loci 2 and 3, but the last locus is 2.
    if (c == "freq-past-end") haploLogFreq(data, 4, e, two, 2, -1);
    if (c == "freq-numhaplos") haploLogFreq(data, 5, e, one, 0, -1);
    if (c == "freq-negative-numhaplos") haploLogFreq(data, -1, e, one, 0, -1);
    if (c == "freq-empty-panel") haploLogFreq(data, 0, e, one, 0, -1);
    if (c == "freq-all-excluded") haploLogFreq(data, 1, e, one, 0, 0);
    // Locus 2 is where haplotype 1 holds code 4, so the query is valid and the fault lies in the
    // panel.
    if (c == "freq-panel-missing") haploLogFreq(data, 4, e, one, 2, -1);
    if (c == "freq-query-missing") haploLogFreq(data, 4, e, withMissing, 0, -1);
    if (c == "list-start") haploLogFreq(data, all, none, e, one, -1, -1);
    if (c == "list-past-end") haploLogFreq(data, all, none, e, two, 2, -1);
    if (c == "list-bad-index") haploLogFreq(data, bad, none, e, one, 0, -1);
    if (c == "noerror-start") haploLogFreqNoError(data, 4, one, -1);
    if (c == "noerror-past-end") haploLogFreqNoError(data, 4, two, 2);
    if (c == "noerror-numhaplos") haploLogFreqNoError(data, 5, one, 0);
    if (c == "noerror-zero") haploLogFreqNoError(data, 0, one, 0);
    // The table has positions 0 to 2 and alleles 0 to 3, so this case and the next each go one
    // past one of those ranges.
    if (c == "lfe-pos") logFreqError(lf, e, 0, 3);
    if (c == "lfe-allele") logFreqError(lf, e, 4, 0);
    if (c == "indep-start") haploLogFreqIndep(lf, e, one, -1);
    if (c == "indep-past-end") haploLogFreqIndep(lf, e, two, 2);
    if (c == "indepnoerr-past-end") haploLogFreqIndepNoError(lf, two, 2);
    if (c == "indepnoerr-allele") haploLogFreqIndepNoError(lf, missing, 0);

    std::vector<int> posMap = {0, 1, 2};
    std::vector<std::vector<int>> ind(3, std::vector<int>(5, 0));
    std::ostringstream out;
    if (c == "walk-before") countAllelePairsPost(data, posMap, 4, 1, 1, 1, 0, 1, 1, ind, e, 0, 2, out);
    if (c == "walk-after") countAllelePairsPost(data, posMap, 4, 1, 1, 1, 0, 1, 1, ind, e, 2, 0, out);
    // The widths are checked before the pair is looked up: an index the data set does not have
    // must not be read first.
    const int farAway = 1 << 28;
    if (c == "walk-before-no-pair")
        countAllelePairsPost(data, posMap, 4, 1, 1, 1, farAway, farAway, 1, ind, e, 0, 2, out);
    if (c == "walk-sizes-no-pair") {
        // Leaves two rows in ind against three entries in posMap; the widths 2 and 2 stay as they
        // are, so the table size is the fault under test.
        ind.pop_back();
        countAllelePairsPost(data, posMap, 4, 1, 1, 1, farAway, farAway, 1, ind, e, 2, 2, out);
    }
    if (c == "walk-list-before-no-pair") {
        std::vector<std::vector<int>> exclusions(2);
        countAllelePairsPost(data, posMap, all, exclusions, 1, 1, 1, farAway, farAway, 1, ind, e, 2, 0, out);
    }
    if (c == "walk-sizes") {
        ind.pop_back();
        countAllelePairsPost(data, posMap, 4, 1, 1, 1, 0, 1, 1, ind, e, 2, 2, out);
    }
    // An unknown case name matches nothing and also arrives here, so a misspelt name gives status
    // 3 and not the usage status.
    std::cerr << "case " << c << " did not fail" << std::endl;
    return 3;
}
