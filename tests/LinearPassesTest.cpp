// The linear-space engine of the factorial passes against the log-space engine, for every
// arrangement of the models' variables, on fixtures that push it to its edges: zero recombination,
// switch codes 0 and 255, chromosome boundaries, one locus, a chromosome long enough that every
// score is far below the floor, and stretches where rows span more than the linear engine holds,
// so that loci go to the log-space step. Numbers are compared within the engine's tolerances:
// log-likelihood 1e-12 relative; fwd and bwd entries max(1e-12 relative, 1e-9 absolute);
// posterior log-probabilities 1e-7 absolute.
#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>

#include "FactorialEngine.h"
#include "ModelFixture.h"
#include "PlainPasses.h"
#include "RelationshipHMM.h"
#include "RelationshipUtils.h"
#include "TestUtil.h"

namespace {

// Every arrangement of width-1 variables the triples give: for one ancestor, the one-meiosis form
// (a side at -1) and the two-meiosis form, each with and without donations on either side; for
// two ancestors, each side without the child's meiosis (0), with it (1) and with donations (2).
const Triple kArrangements[] = {
    {1, -1, 0}, {1, 0, -1}, {1, -1, 2}, {1, 2, -1}, {1, 0, 0}, {1, 2, 0}, {1, 0, 2}, {1, 1, 1}, {2, 0, 0},
    {2, 0, 1},  {2, 1, 0},  {2, 1, 1},  {2, 0, 2},  {2, 2, 0}, {2, 1, 2}, {2, 2, 1}, {2, 2, 2},
};

class Passes {
public:
    double logLik = 0, back = 0;
    Table fwd, bwd, post;
};

template <class Model>
void RunPasses(Model& m, PassMode mode, Passes& p) {
    WithPassMode(m, mode, [&]() {
        p.logLik = m.factorialForward(p.fwd);
        p.back = m.factorialBackward(p.bwd);
        m.simplePosteriorIBD(p.fwd, p.bwd, p.logLik, p.post);
    });
}

const PassMode kLogSpace = {FactorialEngine::logSpace, LinearKernel::automatic};

// The builds of the linear kernels this CPU can run.
std::vector<LinearKernel> Kernels() {
    std::vector<LinearKernel> kernels = {LinearKernel::baseline};
    if (linearKernelAvailable(LinearKernel::x86_64_v3)) kernels.push_back(LinearKernel::x86_64_v3);
    return kernels;
}

// Counts, for the next table check, how many entries were outside their tolerance.
int OutsideTolerance(const Table& got, const Table& ref, double rel, double abs, const std::string& what) {
    int bad = 0;
    EXPECT_EQ(got.size(), ref.size()) << what;
    for (size_t i = 0; i < got.size() && i < ref.size(); ++i) {
        EXPECT_EQ(got[i].size(), ref[i].size()) << what;
        for (size_t j = 0; j < got[i].size() && j < ref[i].size(); ++j) {
            double tol = std::max(rel * std::fabs(ref[i][j]), abs);
            if (!(std::fabs(got[i][j] - ref[i][j]) <= tol)) {
                if (++bad <= 3)
                    ADD_FAILURE() << what << " [" << i << "][" << j << "] " << got[i][j] << " vs " << ref[i][j];
            }
        }
    }
    return bad;
}

// Runs both engines on one model and checks every number, the linear one in each build of its
// kernels; the builds must agree to the bit. Returns the fallback counts of one linear run.
template <class Model>
FactorialFallbacks CompareEngines(Model& m, const std::string& what) {
    Passes ref, first;
    RunPasses(m, kLogSpace, ref);
    FactorialFallbacks used = {0, 0, 0};
    for (LinearKernel kernel : Kernels()) {
        Passes lin;
        m.fallbacks = FactorialFallbacks{0, 0, 0};
        RunPasses(m, PassMode{FactorialEngine::linear, kernel}, lin);
        used = m.fallbacks;
        std::string where = what + (kernel == LinearKernel::baseline ? " (baseline)" : " (x86-64-v3)");
        EXPECT_NEAR(lin.logLik, ref.logLik, 1e-12 * std::fabs(ref.logLik)) << where;
        EXPECT_NEAR(lin.back, ref.back, 1e-12 * std::fabs(ref.back)) << where;
        EXPECT_EQ(OutsideTolerance(lin.fwd, ref.fwd, 1e-12, 1e-9, where + " fwd"), 0);
        EXPECT_EQ(OutsideTolerance(lin.bwd, ref.bwd, 1e-12, 1e-9, where + " bwd"), 0);
        EXPECT_EQ(OutsideTolerance(lin.post, ref.post, 0, 1e-7, where + " posterior"), 0);
        if (kernel == LinearKernel::baseline) {
            first = lin;
        } else {
            // Bit for bit: no build may round a product or a sum differently.
            EXPECT_EQ(lin.logLik, first.logLik) << where;
            EXPECT_EQ(lin.back, first.back) << where;
            EXPECT_TRUE(lin.fwd == first.fwd) << where;
            EXPECT_TRUE(lin.bwd == first.bwd) << where;
            EXPECT_TRUE(lin.post == first.post) << where;
        }
    }
    return used;
}

// Interval i as the programs' table builder gives it for two loci at one genetic position: the
// recombination fraction (1 - e^0) / 2 is 0, so log r is the floor - ln 2 per meiosis, and the
// no-recombination fraction (1 + e^0) / 2 is 1.
void ZeroRecombination(ModelFixture& fx, int i) {
    fx.profile.loci[(size_t)i + 1].genetic_pos = fx.profile.loci[(size_t)i].genetic_pos;
    for (size_t k = 0; k < fx.logRecomb[(size_t)i].size(); ++k) {
        fx.logRecomb[(size_t)i][k] = (double)k * (correctLog(0) - std::log(2.0));
        fx.logNoRecomb[(size_t)i][k] = 0;
    }
}

void SetSwitches(ModelFixture& fx, int diplo, int from, int to, unsigned char code) {
    for (int i = from; i < to; ++i) fx.data.diplos[(size_t)diplo].switches[(size_t)i] = code;
}

std::vector<int> Chromosomes(std::initializer_list<int> lengths) {
    std::vector<int> chroms;
    int c = 0;
    for (int n : lengths) {
        for (int i = 0; i < n; ++i) chroms.push_back(c);
        ++c;
    }
    return chroms;
}

TEST(LinearPasses, AgreeWithLogSpaceOnRandomPanels) {
    // Four chromosomes (boundaries carry switch code 255), random switch codes including 0, and
    // runs of loci at one genetic position, with and without phase switches possible.
    for (unsigned seed : {31u, 32u}) {
        auto fx = MakeFixture(Chromosomes({40, 1, 25, 30}), seed);
        for (int i : {3, 4, 5, 6, 50, 51, 70}) ZeroRecombination(*fx, i);
        SetSwitches(*fx, fx->idxA, 4, 12, 0);
        SetSwitches(*fx, fx->idxB, 60, 64, 255);
        SetSwitches(*fx, fx->idxB, 64, 68, 0);
        for (const Triple& t : kArrangements)
            WithModel(*fx, t, [&](auto& m) { CompareEngines(m, Name(t) + " seed " + std::to_string(seed)); });
    }
}

TEST(LinearPasses, SingleLocus) {
    auto fx = MakeFixture({0}, 41);
    for (const Triple& t : kArrangements) WithModel(*fx, t, [&](auto& m) { CompareEngines(m, Name(t)); });
}

TEST(LinearPasses, LongChromosomeFarBelowTheFloor) {
    auto fx = MakeFixture(std::vector<int>(1500, 0), 43, 4, true);
    for (const Triple& t : kArrangements) {
        WithModel(*fx, t, [&](auto& m) {
            FactorialFallbacks used = CompareEngines(m, Name(t));
            // Scores are thousands of log units below the floor, yet no locus needed log space but,
            // in the one-meiosis form, the first: its initial row holds states at the floor.
            Table fwd;
            double logLik = m.factorialForward(fwd);
            EXPECT_LT(logLik, 5 * correctLog(0)) << Name(t);
            EXPECT_EQ(used.forwardLoci, t.genA < 0 || t.genB < 0 ? 1 : 0) << Name(t);
            EXPECT_EQ(used.backwardLoci, 0) << Name(t);
        });
    }
}

// Against arithmetic independent of both engines: over a long chromosome the log-space engine's
// rounding drifts by far more than the linear engine's (every log-sum rounds at the magnitude of
// the score), so the linear log-likelihood is checked against the long double recursion itself.
TEST(LinearPasses, LogLikelihoodOfALongChromosomeAgainstLongDoubleArithmetic) {
    auto fx = MakeFixture(std::vector<int>(4000, 0), 59, 4, true);
    for (const Triple& t : {Triple{1, 0, 0}, Triple{1, -1, 2}, Triple{2, 1, 1}, Triple{2, 2, 2}}) {
        WithModel(*fx, t, [&](auto& m) {
            Table fwd;
            double logLik = m.factorialForward(fwd);
            long double exact = ExactLogLikelihood(m);
            EXPECT_LT(std::fabs((long double)logLik - exact), 1e-13L * std::fabs(exact)) << Name(t);
        });
    }
}

// With neither phase switches nor recombination possible, the states only reach each other
// through matrix entries at the floor, and the evidence of the alleles drives them thousands of log
// units apart: the row is split into blocks by those variables, each with its own scale, and stays
// in linear space; the numbers must still agree.
TEST(LinearPasses, RowsSplitWhereEveryMatrixReachesTheFloor) {
    const int L = 400;
    auto fx = MakeFixture(Chromosomes({L, 20}), 47, 4, true);
    for (int i = 0; i < L - 1; ++i) ZeroRecombination(*fx, i);
    SetSwitches(*fx, fx->idxA, 0, L - 1, 0);
    SetSwitches(*fx, fx->idxB, 0, L - 1, 0);
    for (const Triple& t : kArrangements) {
        WithModel(*fx, t, [&](auto& m) {
            FactorialFallbacks used = CompareEngines(m, Name(t));
            EXPECT_LE(used.forwardLoci, 2) << Name(t);
            EXPECT_LE(used.backwardLoci, 2) << Name(t);
            Table fwd;
            double logLik = m.factorialForward(fwd);
            EXPECT_LT(logLik, correctLog(0)) << Name(t);
        });
    }
}

// Users whose phase comes from trios or long reads pass a switch-error rate of 0: every phase
// matrix is at the floor, so the states with a wrong phase fall about 708 log units behind, those
// with both wrong about 1417, more than one block holds. The row is split by the two phases and
// the passes stay in linear space but for a handful of loci.
TEST(LinearPasses, SwitchRateZeroStaysInLinearSpace) {
    const int L = 1500;
    auto fx = MakeFixture(Chromosomes({L}), 61, 4, true);
    SetSwitches(*fx, fx->idxA, 0, L - 1, 0);
    SetSwitches(*fx, fx->idxB, 0, L - 1, 0);
    for (const Triple& t : kArrangements) {
        WithModel(*fx, t, [&](auto& m) {
            FactorialFallbacks used = CompareEngines(m, Name(t));
            EXPECT_LE(used.forwardLoci, 2) << Name(t);
            EXPECT_LE(used.backwardLoci, 2) << Name(t);
        });
    }
}

// An allele probability at the floor cannot be a linear factor: that locus takes the log-space
// step, which keeps the floor exactly. Its row spreads the emission patterns hundreds of log units
// apart, so the next locus may take it too; then the linear step takes over again.
TEST(LinearPasses, EmissionAtTheFloorTakesTheLogSpaceStep) {
    const int L = 60;
    auto fx = MakeFixture(Chromosomes({L}), 67, 4, true);
    for (int pos : {10, 11, 40}) std::fill(fx->letterFreq[(size_t)pos].begin(), fx->letterFreq[(size_t)pos].end(), 0.0);
    for (const Triple& t : kArrangements) {
        WithModel(*fx, t, [&](auto& m) {
            FactorialFallbacks used = CompareEngines(m, Name(t));
            bool oneMeiosis = t.numMRCAs == 1 && (t.genA < 0 || t.genB < 0);
            EXPECT_GE(used.forwardLoci, 3) << Name(t);
            EXPECT_LE(used.forwardLoci, oneMeiosis ? 7 : 6) << Name(t);
            EXPECT_GE(used.backwardLoci, 3) << Name(t);
            EXPECT_LE(used.backwardLoci, 6) << Name(t);
        });
    }
}

// A NaN that reaches a transition matrix stops the pass at its interval with a report that names
// it, in the linear engine as in the log-space one.
TEST(LinearPasses, NaNInAMatrixStopsThePassAtItsInterval) {
    auto fx = MakeFixture(Chromosomes({30}), 71);
    fx->logRecomb[12][1] = NAN;
    for (FactorialEngine engine : {FactorialEngine::linear, FactorialEngine::logSpace}) {
        ExpectReport(RunInChild([&]() {
                         OneMRCAModel2 m(fx->data, fx->idxA, fx->idxB, fx->letterFreq, fx->errorFunction,
                                         fx->pascalTri, fx->logRecomb, fx->logNoRecomb, -1, 0);
                         m.passMode.engine = engine;
                         Table fwd;
                         m.factorialForward(fwd);
                     }),
                     "!std::isnan(logMats[k])", "FactorialPasses.cpp",
                     "The transition matrices of the interval from SNP 12 to SNP 13 hold a value that is not a number.");
    }
}

// A posterior group whose probability lies below the normal range is folded in log space: its
// value is the reference's to the bit, below the floor, never minus infinity.
TEST(LinearPasses, PosteriorGroupsBelowTheNormalRangeFoldInLogSpace) {
    auto fx = MakeFixture(Chromosomes({12, 12}), 53);
    ModelFixture& f = *fx;
    OneMRCAModel2 m(f.data, f.idxA, f.idxB, f.letterFreq, f.errorFunction, f.pascalTri, f.logRecomb, f.logNoRecomb,
                    1, 1);
    Table fwd, bwd;
    double logLik = m.factorialForward(fwd);
    m.factorialBackward(bwd);
    // At locus 5 every state with A's phase flipped is made 2000 log units less likely.
    for (size_t s = 0; s < m.states.size(); ++s)
        if (m.states[s].phaseA) fwd[5][s] -= 2000;
    Table ref, lin;
    WithPassMode(m, kLogSpace, [&]() { m.simplePosteriorIBD(fwd, bwd, logLik, ref); });
    m.fallbacks = FactorialFallbacks{0, 0, 0};
    m.simplePosteriorIBD(fwd, bwd, logLik, lin);
    EXPECT_GE(m.fallbacks.posteriorGroups, 1);
    EXPECT_EQ(lin[5][1], ref[5][1]);
    EXPECT_LT(lin[5][1], -1500);
    EXPECT_TRUE(std::isfinite(lin[5][1]));
    EXPECT_EQ(OutsideTolerance(lin, ref, 0, 1e-7, "posterior"), 0);
}

// The control word as the caller sees it, without the status flags that arithmetic sets.
unsigned long long ControlWord() { return floatControlWord() & ~kFloatStatusBits; }

// The kernels flush subnormals only while a linear step runs: after the passes the caller finds
// its own mode, flushing or not, and its rounding direction.
TEST(LinearPasses, CallersFloatingPointModeIsRestored) {
    auto fx = MakeFixture(Chromosomes({30}), 71);
    const unsigned long long start = ControlWord();
    struct Case {
        bool flush;
        int rounding;
    };
    for (const Case& c : {Case{false, FE_TONEAREST}, Case{true, FE_TONEAREST}, Case{false, FE_UPWARD}}) {
        for (LinearKernel kernel : Kernels()) {
            setFloatControlWord(c.flush ? start | kFlushSubnormalBits : start & ~kFlushSubnormalBits);
            std::fesetround(c.rounding);
            const unsigned long long before = ControlWord();
            FactorialFallbacks used = {0, 0, 0};
            WithModel(*fx, Triple{2, 1, 1}, [&](auto& m) {
                Passes p;
                m.fallbacks = FactorialFallbacks{0, 0, 0};
                RunPasses(m, PassMode{FactorialEngine::linear, kernel}, p);
                used = m.fallbacks;
            });
            const unsigned long long after = ControlWord();
            const int rounding = std::fegetround();
            volatile double smallest = DBL_MIN;
            const double half = smallest / 2;  // subnormal, unless the mode flushes it
            setFloatControlWord(start);
            std::fesetround(FE_TONEAREST);
            const std::string what = std::string(c.flush ? "flushing" : "not flushing") +
                                     (c.rounding == FE_UPWARD ? ", rounding upward" : "");
            EXPECT_EQ(used.forwardLoci, 0) << what;  // every locus took the linear step
            EXPECT_EQ(after, before) << what;
            EXPECT_EQ(rounding, c.rounding) << what;
            if (!c.flush) {
                EXPECT_EQ(half, DBL_MIN / 2) << what;
            } else if (kFlushSubnormalBits != 0) {
                EXPECT_EQ(half, 0.0) << what;
            }
        }
    }
}

}  // namespace
