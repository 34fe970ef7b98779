// The factorial forward pass at switch-error rate 0 against 0.01, per pair and hypothesis, on one
// chromosome of a dense panel: each hypothesis's best time at rate 0 over its own at 0.01, and the
// share of loci whose forward step left linear space. At rate 0 every phase matrix is at the floor.
//   SwitchRateZeroBench DATA_FILE REPEATS PAIR_FILE...
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "OneMRCAModel2.h"
#include "RelationshipUtils.h"
#include "SNPData.h"
#include "Simulate.h"
#include "System.h"
#include "TwoMRCAModel.h"

typedef std::vector<std::vector<double>> Table;

class Timed {
public:
    double seconds = 1e9;
    long long fallbacks = 0;
};

// Varnock's own preparation of a pair: the data set, the codes of the rate on every individual, A
// and B appended, and the tables the models share.
class Prepared {
public:
    SNPProfile profile;
    SNPData data;
    int idxA = 0, idxB = 0;
    Table letterFreq, errorFunction, logRecomb, logNoRecomb;
    std::vector<std::vector<int>> pascalTri;
    Prepared(const std::string& dataFile, const std::string& pairFile, double rate) {
        ReadBinSNPProfileData(dataFile, profile, data);
        unsigned char code = SNPData::switch_encode(rate);
        data.SetAllDiploSwitch(code);
        std::ifstream pair;
        OpenInput(pair, pairFile, std::ios::in | std::ios::binary);
        Simulate::Diplo a, b;
        idxA = restoreIndividual(data, data, a, pair);
        idxB = restoreIndividual(data, data, b, pair);
        errorFunction.assign(4, std::vector<double>(4, 0.003));
        for (int k = 0; k < 4; ++k) errorFunction[(size_t)k][(size_t)k] = 0.991;
        computeLetterFreq(data, 0.01, letterFreq, 4);
        computePascalTri(pascalTri, 2);
        computeRecomb(data, logRecomb, logNoRecomb, 2);
        data.SetAllDiploSwitch(code);
    }
};

template <class Model>
static void Time(Model& m, int repeats, Timed& t) {
    Table fwd;
    for (int r = 0; r < repeats; ++r) {
        m.fallbacks = FactorialFallbacks{0, 0, 0};
        double t0 = WallClock();
        m.factorialForward(fwd);
        t.seconds = std::min(t.seconds, WallClock() - t0);
        t.fallbacks = m.fallbacks.forwardLoci;
    }
}

static Timed Run(Prepared& p, int n, int a, int b, int repeats) {
    Timed t;
    if (n == 1) {
        OneMRCAModel2 m(p.data, p.idxA, p.idxB, p.letterFreq, p.errorFunction, p.pascalTri, p.logRecomb,
                        p.logNoRecomb, a, b);
        Time(m, repeats, t);
    } else {
        TwoMRCAModel m(p.data, p.idxA, p.idxB, p.letterFreq, p.errorFunction, p.pascalTri, p.logRecomb,
                       p.logNoRecomb, a, b);
        Time(m, repeats, t);
    }
    return t;
}

int Main(std::vector<std::string> args) {
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: SwitchRateZeroBench DATA_FILE REPEATS PAIR_FILE...\n");
        return 2;
    }
    const int repeats = std::stoi(args[2]);
    const int triples[][3] = {{1, -1, 0}, {1, 0, 0}, {2, 1, 1}, {2, 2, 2}};
    double worstRatio = 0, worstShare = 0;
    int loci = 0;
    for (size_t k = 3; k < args.size(); ++k) {
        Prepared slow(args[1], args[k], 0.0), usual(args[1], args[k], 0.01);
        loci = usual.data.seq_len;
        std::printf("%s:", args[k].c_str());
        for (const auto& t : triples) {
            Timed z = Run(slow, t[0], t[1], t[2], repeats), u = Run(usual, t[0], t[1], t[2], repeats);
            double ratio = z.seconds / u.seconds, share = (double)z.fallbacks / (loci - 1);
            worstRatio = std::max(worstRatio, ratio);
            worstShare = std::max(worstShare, share);
            std::printf("  %s %.4f/%.4f s = %.2fx, %lld fallbacks", getRelStr(t[0], t[1], t[2]).c_str(), z.seconds,
                        u.seconds, ratio, z.fallbacks);
        }
        std::printf("\n");
    }
    std::printf("%d loci, best of %d; worst rate-0 time over rate-0.01 time %.2fx (target at most 1.5x); worst share "
                "of forward loci in log space %.3f%% (target under 1%%)\n",
                loci, repeats, worstRatio, 100 * worstShare);
    return 0;
}
