// Cost of one simulated pair of first cousins (2, 1, 1) at two panel sizes. A pair runs six
// matings; each costs one pass over the panel's intervals per meiosis and one allele generation,
// so the time per pair should grow linearly with the loci: the ratio of the two times is printed
// against the target of 2.2.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/SimulationFixture.h"
#include "RelationshipUtils.h"
#include "Simulate.h"
#include "System.h"

// Seconds per pair: the best of several rounds, to keep other load out of the figure.
static double TimePerPair(int loci, int pairs) {
    // 22 chromosomes of 1.6 Morgans (about 35 in all), evenly mapped, the map starting off 0 as in
    // real panels; the loci are shared out so that the panel holds exactly `loci`.
    const int chroms = 22;
    std::vector<std::vector<double>> map((size_t)chroms);
    for (int c = 0; c < chroms; ++c) {
        int n = loci / chroms + (c < loci % chroms ? 1 : 0);
        for (int j = 0; j < n; ++j) map[(size_t)c].push_back(0.01 + 1.6 * c + 1.6 * j / (n - 1));
    }
    SNPProfile profile;
    BuildPanel(profile, map);
    SNPData data(profile);
    AddFounders(data, 40);
    Simulate::Diplo A, B;
    std::ofstream sink("/dev/null", std::ios::binary);
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
        srand(1234 + round);
        double start = WallClock();
        for (int p = 0; p < pairs; ++p) {
            createRelatives(profile, data, A, B, 2, 1, 1, data.num_diplos, false, false);
            storeIndividual(A, 0.0, "indivA", sink);
            storeIndividual(B, 0.0, "indivB", sink);
        }
        double took = WallClock() - start;
        best = std::min(best, took / pairs);
    }
    return best;
}

int Main(std::vector<std::string> args) {
    int pairs = args.size() > 1 ? std::atoi(args[1].c_str()) : 100;
    if (pairs < 1) pairs = 1;
    const int small = 50000, large = 100000;
    double t1 = TimePerPair(small, pairs);
    double t2 = TimePerPair(large, pairs);
    std::printf("first cousins (2, 1, 1), 6 matings per pair, %d pairs per round\n", pairs);
    std::printf("time per pair, %6d loci: %.3f ms\n", small, t1 * 1e3);
    std::printf("time per pair, %6d loci: %.3f ms\n", large, t2 * 1e3);
    std::printf("ratio: %.3f (target: at most 2.2)\n", t2 / t1);
    return 0;
}
