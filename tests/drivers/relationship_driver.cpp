// Runs one relationship-toolkit routine as a real process, so that tests can see the failure
// reports and exit statuses.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>

#include "../PanelFixture.h"
#include "RelationshipUtils.h"

namespace {

int Usage() {
    std::cerr << "relationship_driver: unknown command" << std::endl;
    return 2;
}

// The founders of the pair-file tests with one more locus on the second chromosome.
void AddLongFounders(FixturePanel& p) {
    p.Add("012301230", "111122221", 0, "F0");
    p.Add("333300002", "020202023", 1, "F1", 0, 1);
    p.Add("321032103", "001122330", 0, "F2");
}

int RestorePair(SNPData& source, SNPData& target, const std::string& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    CHECK_MSG(in.is_open(), "Unable to open file \"" + path + "\"");
    Simulate::Diplo a, b;
    int idxA = restoreIndividual(source, target, a, in);
    int idxB = restoreIndividual(source, target, b, in);
    std::cout << idxA << " " << idxB << std::endl;
    return 0;
}

}  // namespace

int Main(std::vector<std::string> args) {
    if (args.size() < 2) return Usage();
    const std::string& cmd = args[1];
    const std::string arg = args.size() > 2 ? args[2] : "";

    if (cmd == "restore") {  // restore A and B of a pair file against the founders
        FixturePanel p({5, 3});
        AddFounders(p);
        return RestorePair(p.data, p.data, arg);
    }
    if (cmd == "restore_long") {  // against a data set of 9 loci
        FixturePanel p({5, 4});
        AddLongFounders(p);
        return RestorePair(p.data, p.data, arg);
    }
    if (cmd == "restore_into_long") {  // source of 8 loci, target of 9
        FixturePanel source({5, 3}), target({5, 4});
        AddFounders(source);
        AddLongFounders(target);
        return RestorePair(source.data, target.data, arg);
    }

    if (cmd == "correctlog") {
        double x = arg == "nan" ? std::numeric_limits<double>::quiet_NaN() : std::strtod(arg.c_str(), nullptr);
        std::cout << correctLog(x) << std::endl;
        return 0;
    }
    if (cmd == "logsum_empty") {
        computeLogSum(std::vector<double>());
        return 0;
    }
    if (cmd == "logsum_two_neginf") {
        double inf = std::numeric_limits<double>::infinity();
        computeLogSumOfTwo(-inf, -inf);
        return 0;
    }

    FixturePanel p({5, 3});
    AddFounders(p);
    if (cmd == "getallele" && args.size() == 4) {
        std::cout << getAllele(p.data, std::atoi(args[2].c_str()), std::atoi(args[3].c_str())) << std::endl;
        return 0;
    }
    if (cmd == "getallele_stored") {  // a code outside 0..4 in the data
        p.data.haplos[2].data[6] = 7;
        getAllele(p.data, 2, 6);
        return 0;
    }
    if (cmd == "allmissing") {
        areAllMissing(p.data, std::atoi(arg.c_str()));
        return 0;
    }
    std::vector<std::vector<double>> table, other;
    if (cmd == "letterfreq_missing_first") {
        // A missing allele at locus 1 comes before a code 9 at locus 3 in locus order, although
        // the 9 sits on an earlier haplotype.
        p.data.haplos[5].data[1] = 4;
        p.data.haplos[0].data[3] = 9;
        computeLetterFreq(p.data, 0.01, table, 4);
        return 0;
    }
    if (cmd == "letterfreq_bad_code") {
        p.data.haplos[4].data[7] = -3;
        computeLetterFreq(p.data, 0.01, table, 5);
        return 0;
    }
    if (cmd == "letterfreq_negative_size") {
        computeLetterFreq(p.data, 0.01, table, -1);
        return 0;
    }
    if (cmd == "recomb_decreasing") {
        FixturePanel q({3}, {0.0, 0.02, 0.01});
        computeRecomb(q.data, table, other, 2);
        return 0;
    }
    if (cmd == "recomb_negative") {
        computeRecomb(p.data, table, other, -1);
        return 0;
    }
    if (cmd == "pascal") {
        std::vector<std::vector<int>> tri;
        computePascalTri(tri, std::atoi(arg.c_str()));
        std::cout << tri.back()[tri.back().size() / 2] << std::endl;
        return 0;
    }
    if (cmd == "config") {
        std::ifstream in(arg.c_str());
        CHECK_MSG(in.is_open(), "Unable to open file \"" + arg + "\"");
        std::vector<int> num, genA, genB;
        int maxGen = readConfig(in, num, genA, genB);
        for (size_t k = 0; k < num.size(); ++k) std::cout << getRelStr(num[k], genA[k], genB[k]) << " ";
        std::cout << maxGen << std::endl;
        return 0;
    }
    return Usage();
}
