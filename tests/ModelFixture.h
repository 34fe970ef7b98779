// A small panel with a pair of individuals and every table the relationship models read, built by
// hand in the test (not through the toolkit's table builders), so that an oracle can be worked out
// from the same recombination fractions and switch probabilities.
#ifndef MODEL_FIXTURE_H
#define MODEL_FIXTURE_H

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "OneMRCAModel2.h"
#include "RelationshipUtils.h"
#include "SNPData.h"
#include "TwoMRCAModel.h"

class ModelFixture {
public:
    SNPProfile profile;
    SNPData data;
    int idxA = 1;
    int idxB = 2;
    std::vector<std::vector<double>> letterFreq;
    std::vector<std::vector<double>> errorFunction;
    std::vector<std::vector<int>> pascalTri;
    std::vector<std::vector<double>> logRecomb;
    std::vector<std::vector<double>> logNoRecomb;
    std::vector<double> recomb;  // per interval: the recombination fraction of one meiosis

    ModelFixture() {}
    ModelFixture(const ModelFixture&) = delete;
    ModelFixture& operator=(const ModelFixture&) = delete;

    // The switch probability of diplotype d on the interval pos -> pos+1.
    double SwitchProb(int d, int pos) const { return SNPData::switch_code[data.diplos[d].switches[pos]]; }
    int Allele(int d, int k, int pos) const { return data.haplos[2 * d + k].data[pos]; }
};

// Builds `numLoci` loci on chromosomes given by chromOf (loci of one chromosome contiguous), with
// random map steps, letter frequencies, alleles and switch codes from `seed`. Diplotype 0 is a
// bystander, A is diplotype 1 and B diplotype 2. The error function is the programs' own when
// plainErrors is set, otherwise a random one.
inline std::unique_ptr<ModelFixture> MakeFixture(const std::vector<int>& chromOf, unsigned seed, int maxGen = 4,
                                                 bool plainErrors = false) {
    std::unique_ptr<ModelFixture> fx(new ModelFixture);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int L = (int)chromOf.size();
    SNPProfile& p = fx->profile;
    p.loci.resize(L);
    double pos = 0;
    for (int i = 0; i < L; ++i) {
        if (i > 0) pos += 0.002 + 0.3 * unit(rng);  // Morgans
        p.loci[i].name = "snp" + std::to_string(i);
        p.loci[i].chrom = chromOf[i];
        p.loci[i].genomic_pos = 1000 * (i + 1);
        p.loci[i].genetic_pos = pos;
        p.loci[i].gender_genetic_pos[0] = p.loci[i].gender_genetic_pos[1] = pos;
    }
    int numChroms = L == 0 ? 0 : chromOf.back() + 1;
    p.chroms.resize(numChroms);
    for (int c = 0; c < numChroms; ++c) {
        int l = L, r = 0;
        for (int i = 0; i < L; ++i)
            if (chromOf[i] == c) {
                l = std::min(l, i);
                r = std::max(r, i + 1);
            }
        p.chroms[c].name = std::to_string(c + 1);
        p.chroms[c].range = TSegment<int>(l, r);
    }
    p.ComputeDerived();

    SNPData& d = fx->data;
    d.SetProfile(p);
    d.pops.resize(1);
    d.pops[0].label = "pop";
    // Switch codes: mostly informative values, some 0 (the floor in the models), 255 across chromosomes.
    const unsigned char codes[] = {0, 120, 180, 200, 230, 245, 255};
    for (int k = 0; k < 3; ++k) {
        std::vector<signed char> h0(L), h1(L);
        for (int i = 0; i < L; ++i) {
            h0[i] = (signed char)(rng() % 4);
            h1[i] = (signed char)(rng() % 4);
        }
        std::vector<unsigned char> sw(L > 0 ? L - 1 : 0);
        for (int i = 0; i + 1 < L; ++i) sw[i] = chromOf[i] != chromOf[i + 1] ? 255 : codes[rng() % 7];
        d.AddDiplo(h0, h1, sw, 0, "ind" + std::to_string(k), 0, 0);
    }
    d.ComputeDerived();

    fx->letterFreq.assign(L, std::vector<double>(4));
    for (int i = 0; i < L; ++i) {
        double total = 0;
        for (int b = 0; b < 4; ++b) total += (fx->letterFreq[i][b] = 0.05 + unit(rng));
        for (int b = 0; b < 4; ++b) fx->letterFreq[i][b] /= total;
    }
    fx->errorFunction.assign(4, std::vector<double>(4));
    for (int b = 0; b < 4; ++b)
        for (int a = 0; a < 4; ++a)
            fx->errorFunction[b][a] = plainErrors ? (a == b ? 0.991 : 0.003) : (a == b ? 0.8 + 0.15 * unit(rng) : 0.02 + 0.05 * unit(rng));

    // Haldane's map function within a chromosome; a half between chromosomes.
    fx->recomb.resize(L > 0 ? L - 1 : 0);
    for (int i = 0; i + 1 < L; ++i) {
        double dist = p.loci[i + 1].genetic_pos - p.loci[i].genetic_pos;
        fx->recomb[i] = chromOf[i] == chromOf[i + 1] ? (1 - std::exp(-2 * dist)) / 2 : 0.5;
    }
    fx->logRecomb.assign(fx->recomb.size(), std::vector<double>(maxGen + 1));
    fx->logNoRecomb.assign(fx->recomb.size(), std::vector<double>(maxGen + 1));
    for (size_t i = 0; i < fx->recomb.size(); ++i)
        for (int k = 0; k <= maxGen; ++k) {
            fx->logRecomb[i][k] = k * std::log(fx->recomb[i]);
            fx->logNoRecomb[i][k] = k * std::log(1 - fx->recomb[i]);
        }
    fx->pascalTri.assign(maxGen + 1, std::vector<int>());
    for (int n = 0; n <= maxGen; ++n) {
        fx->pascalTri[n].assign(n + 1, 1);
        for (int k = 1; k < n; ++k) fx->pascalTri[n][k] = fx->pascalTri[n - 1][k - 1] + fx->pascalTri[n - 1][k];
    }
    return fx;
}

// A data set holding only A (diplotype 0) and B (diplotype 1) on one chromosome, with the given
// haplotypes (one allele code per locus), the programs' 4x4 error function and letter frequencies
// counted from these four haplotypes with pseudocount 0.01. Map steps of 0.01 Morgans.
inline std::unique_ptr<ModelFixture> MakePairOnly(const std::vector<signed char>& a0, const std::vector<signed char>& a1,
                                                  const std::vector<signed char>& b0, const std::vector<signed char>& b1,
                                                  unsigned char switchCode = 0) {
    std::unique_ptr<ModelFixture> fx = MakeFixture(std::vector<int>(a0.size(), 0), 3, 2, true);
    const int L = (int)a0.size();
    for (int i = 0; i < L; ++i) fx->profile.loci[i].genetic_pos = 0.01 * i;
    fx->profile.ComputeDerived();
    fx->data.SetProfile(fx->profile);
    fx->data.diplos.clear();
    fx->data.haplos.clear();
    std::vector<unsigned char> sw(L > 0 ? L - 1 : 0, switchCode);
    fx->data.AddDiplo(a0, a1, sw, 0, "A", 0, 0);
    fx->data.AddDiplo(b0, b1, sw, 0, "B", 0, 0);
    fx->data.ComputeDerived();
    fx->idxA = 0;
    fx->idxB = 1;
    for (int i = 0; i < L; ++i) {
        double count[4] = {0, 0, 0, 0};
        for (const auto* h : {&a0, &a1, &b0, &b1}) count[(*h)[i]] += 1;
        for (int b = 0; b < 4; ++b) fx->letterFreq[i][b] = (count[b] + 0.01) / (4 + 4 * 0.01);
    }
    for (int i = 0; i + 1 < L; ++i) {
        fx->recomb[i] = (1 - std::exp(-2 * 0.01)) / 2;
        for (int k = 0; k <= 2; ++k) {
            fx->logRecomb[i][k] = k * std::log(fx->recomb[i]);
            fx->logNoRecomb[i][k] = k * std::log(1 - fx->recomb[i]);
        }
    }
    return fx;
}

// A relationship hypothesis, its label, and a model of it built over a fixture.
struct Triple {
    int numMRCAs, genA, genB;
};

inline std::string Name(const Triple& t) { return getRelStr(t.numMRCAs, t.genA, t.genB); }

template <class F>
void WithModel(ModelFixture& fx, const Triple& t, F f) {
    if (t.numMRCAs == 1) {
        OneMRCAModel2 m(fx.data, fx.idxA, fx.idxB, fx.letterFreq, fx.errorFunction, fx.pascalTri, fx.logRecomb,
                        fx.logNoRecomb, t.genA, t.genB);
        f(m);
    } else {
        TwoMRCAModel m(fx.data, fx.idxA, fx.idxB, fx.letterFreq, fx.errorFunction, fx.pascalTri, fx.logRecomb,
                       fx.logNoRecomb, t.genA, t.genB);
        f(m);
    }
}

// Two individuals over five loci of one chromosome, and builders of either ancestral model over
// them: the set-up of the failure cases.
struct FailureModels {
    std::unique_ptr<ModelFixture> fx = MakeFixture(std::vector<int>(5, 0), 7);
    ModelFixture& f = *fx;

    OneMRCAModel2 One(int a, int b) {
        return OneMRCAModel2(f.data, f.idxA, f.idxB, f.letterFreq, f.errorFunction, f.pascalTri, f.logRecomb,
                             f.logNoRecomb, a, b);
    }
    TwoMRCAModel Two(int a, int b) {
        return TwoMRCAModel(f.data, f.idxA, f.idxB, f.letterFreq, f.errorFunction, f.pascalTri, f.logRecomb,
                            f.logNoRecomb, a, b);
    }
};

#endif
