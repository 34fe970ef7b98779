// An independent oracle for the ancestral models, in probability space. Its hidden state is a
// plain assignment of the model's variables; which haplotypes of A and B are IBD is derived from
// the genealogy (which ancestral haplotype each stored haplotype carries), the transitions are the
// closed forms of one meiosis, two meioses, a lineage of n meioses and a phase switch, multiplied
// variable by variable. Nothing here calls the model code.
#ifndef MODEL_ORACLE_H
#define MODEL_ORACLE_H

#include <cmath>
#include <vector>

#include "ModelFixture.h"

class OracleState {
public:
    // Variables by name; those a triple does not have stay 0.
    int sharedAnc = 0, shared0 = 0, shared1 = 0, passedA = 0, passedB = 0;
    int donA = 0, donB = 0, phaseA = 0, phaseB = 0;
    double init = 0;
    // Label of the ancestral haplotype carried by A's and B's stored haplotypes; equal labels are IBD.
    int labelA[2], labelB[2];
    int numPairs = 0;
    int firstPairA = -1, firstPairB = -1;  // stored haplotypes of the first IBD pair
};

class ModelOracle {
public:
    const ModelFixture& fx;
    int numMRCAs, gA, gB;
    std::vector<OracleState> states;

    ModelOracle(const ModelFixture& f, int n, int a, int b) : fx(f), numMRCAs(n), gA(a), gB(b) { Enumerate(); }

    void Enumerate() {
        const int unrelated = 100;
        int maxPassA = (numMRCAs == 2 && gA >= 1) ? 1 : 0, maxPassB = (numMRCAs == 2 && gB >= 1) ? 1 : 0;
        int lineageA = numMRCAs == 2 ? gA - 1 : gA, lineageB = numMRCAs == 2 ? gB - 1 : gB;
        int maxDonA = lineageA >= 1 ? 1 : 0, maxDonB = lineageB >= 1 ? 1 : 0;
        int maxShared = numMRCAs == 1 ? 1 : 0, maxCouple = numMRCAs == 2 ? 1 : 0;
        for (int sa = 0; sa <= maxShared; ++sa)
            for (int s0 = 0; s0 <= maxCouple; ++s0)
                for (int s1 = 0; s1 <= maxCouple; ++s1)
                    for (int pa = 0; pa <= maxPassA; ++pa)
                        for (int pb = 0; pb <= maxPassB; ++pb)
                            for (int da = 0; da <= maxDonA; ++da)
                                for (int db = 0; db <= maxDonB; ++db)
                                    for (int fa = 0; fa <= 1; ++fa)
                                        for (int fb = 0; fb <= 1; ++fb) {
                                            OracleState s;
                                            s.sharedAnc = sa, s.shared0 = s0, s.shared1 = s1, s.passedA = pa;
                                            s.passedB = pb, s.donA = da, s.donB = db, s.phaseA = fa, s.phaseB = fb;
                                            s.labelA[0] = unrelated, s.labelA[1] = unrelated + 1;
                                            s.labelB[0] = unrelated + 2, s.labelB[1] = unrelated + 3;
                                            double p = 1;
                                            // A lineage of n meioses keeps the lineage haplotype with probability 2^-n.
                                            if (maxDonA) p *= da ? 1 - std::pow(0.5, lineageA) : std::pow(0.5, lineageA);
                                            if (maxDonB) p *= db ? 1 - std::pow(0.5, lineageB) : std::pow(0.5, lineageB);
                                            if (numMRCAs == 1) {
                                                p *= 0.5;  // which ancestral haplotype
                                                if (gA == -1) {
                                                    // A is the ancestor: its phase is fixed at the first SNP.
                                                    p *= fa == 0 ? 1 : 0;
                                                    p *= 0.5;
                                                    s.labelA[fa] = 0, s.labelA[1 - fa] = 1;
                                                    if (!db) s.labelB[fb] = sa ? 1 : 0;
                                                } else if (gB == -1) {
                                                    p *= fb == 0 ? 1 : 0;
                                                    p *= 0.5;
                                                    s.labelB[fb] = 0, s.labelB[1 - fb] = 1;
                                                    if (!da) s.labelA[fa] = sa ? 1 : 0;
                                                } else {
                                                    p *= 0.25;
                                                    if (!da) s.labelA[fa] = 0;
                                                    if (!db) s.labelB[fb] = sa ? 0 : 1;
                                                }
                                            } else {
                                                // Ancestor k's haplotypes are 2k and 2k+1; A's line gets 2k,
                                                // B's line 2k when it shares that ancestor's haplotype.
                                                p *= 0.5 * 0.5 * 0.5 * 0.5;
                                                if (maxPassA) p *= 0.5;
                                                if (maxPassB) p *= 0.5;
                                                int b0 = s0 ? 0 : 1, b1 = s1 ? 2 : 3;
                                                if (gA == 0) {
                                                    s.labelA[fa] = 0, s.labelA[1 - fa] = 2;
                                                } else if (!da) {
                                                    s.labelA[fa] = pa ? 2 : 0;
                                                }
                                                if (gB == 0) {
                                                    s.labelB[fb] = b0, s.labelB[1 - fb] = b1;
                                                } else if (!db) {
                                                    s.labelB[fb] = pb ? b1 : b0;
                                                }
                                            }
                                            s.init = p;
                                            // The pair through the lower ancestral label comes first.
                                            int best = 1000;
                                            for (int i = 0; i < 2; ++i)
                                                for (int j = 0; j < 2; ++j)
                                                    if (s.labelA[i] == s.labelB[j]) {
                                                        ++s.numPairs;
                                                        if (s.labelA[i] < best) {
                                                            best = s.labelA[i];
                                                            s.firstPairA = i, s.firstPairB = j;
                                                        }
                                                    }
                                            states.push_back(s);
                                        }
    }

    double Emission(const OracleState& s, int pos) const {
        const std::vector<double>& f = fx.letterFreq[pos];
        const std::vector<std::vector<double>>& e = fx.errorFunction;
        int xa[2] = {fx.Allele(fx.idxA, 0, pos), fx.Allele(fx.idxA, 1, pos)};
        int xb[2] = {fx.Allele(fx.idxB, 0, pos), fx.Allele(fx.idxB, 1, pos)};
        bool pairedB[2] = {false, false};
        double p = 1;
        for (int i = 0; i < 2; ++i) {
            int j = s.labelA[i] == s.labelB[0] ? 0 : (s.labelA[i] == s.labelB[1] ? 1 : -1);
            double t = 0;
            for (int b = 0; b < 4; ++b) t += f[b] * e[b][xa[i]] * (j >= 0 ? e[b][xb[j]] : 1.0);
            if (j >= 0) pairedB[j] = true;
            p *= t;
        }
        for (int j = 0; j < 2; ++j) {
            if (pairedB[j]) continue;
            double t = 0;
            for (int b = 0; b < 4; ++b) t += f[b] * e[b][xb[j]];
            p *= t;
        }
        return p;
    }

    static double Flip(int u, int v, double change) { return u == v ? 1 - change : change; }
    // The lineage indicator over n meioses: false when all passed the lineage's haplotype; from
    // true, every donating configuration is taken as equally likely.
    static double Lineage(int u, int v, int n, double r) {
        double stay = std::pow(1 - r, n);
        double fromTrue = (1 - stay) / (std::pow(2.0, n) - 1);
        if (u == 0) return v == 0 ? stay : 1 - stay;
        return v == 0 ? fromTrue : 1 - fromTrue;
    }

    double Transition(const OracleState& u, const OracleState& v, int pos) const {
        double r = fx.recomb[pos];
        double p = Flip(u.phaseA, v.phaseA, fx.SwitchProb(fx.idxA, pos)) *
                   Flip(u.phaseB, v.phaseB, fx.SwitchProb(fx.idxB, pos));
        double two = 2 * r * (1 - r);  // exactly one of two meioses recombines
        if (numMRCAs == 1) {
            p *= Flip(u.sharedAnc, v.sharedAnc, (gA < 0 || gB < 0) ? r : two);
            if (gA >= 1) p *= Lineage(u.donA, v.donA, gA, r);
            if (gB >= 1) p *= Lineage(u.donB, v.donB, gB, r);
        } else {
            p *= Flip(u.shared0, v.shared0, two) * Flip(u.shared1, v.shared1, two);
            if (gA >= 1) p *= Flip(u.passedA, v.passedA, r);
            if (gB >= 1) p *= Flip(u.passedB, v.passedB, r);
            if (gA >= 2) p *= Lineage(u.donA, v.donA, gA - 1, r);
            if (gB >= 2) p *= Lineage(u.donB, v.donB, gB - 1, r);
        }
        return p;
    }

    // Log-likelihood by summing over every path of hidden states (only for a few loci).
    double LogLikByPaths() const {
        const int L = fx.data.seq_len, S = (int)states.size();
        std::vector<std::vector<double>> E(L, std::vector<double>(S));
        for (int pos = 0; pos < L; ++pos)
            for (int s = 0; s < S; ++s) E[pos][s] = Emission(states[s], pos);
        std::vector<std::vector<std::vector<double>>> T(L > 0 ? L - 1 : 0, std::vector<std::vector<double>>(S, std::vector<double>(S)));
        for (int pos = 0; pos + 1 < L; ++pos)
            for (int u = 0; u < S; ++u)
                for (int v = 0; v < S; ++v) T[pos][u][v] = Transition(states[u], states[v], pos);
        std::vector<int> path(L, 0);
        double total = 0;
        for (;;) {
            double p = states[path[0]].init * E[0][path[0]];
            for (int pos = 1; pos < L && p > 0; ++pos) p *= T[pos - 1][path[pos - 1]][path[pos]] * E[pos][path[pos]];
            total += p;
            int k = L - 1;
            while (k >= 0 && ++path[k] == S) path[k--] = 0;
            if (k < 0) break;
        }
        return std::log(total);
    }

    // Per locus and state, the posterior probability, by a plain forward-backward over whole
    // states (every state to every state).
    std::vector<std::vector<double>> Posteriors(double* logLik = nullptr) const {
        const int L = fx.data.seq_len, S = (int)states.size();
        std::vector<std::vector<double>> f(L, std::vector<double>(S)), b(L, std::vector<double>(S, 1.0));
        for (int s = 0; s < S; ++s) f[0][s] = states[s].init * Emission(states[s], 0);
        for (int pos = 1; pos < L; ++pos)
            for (int v = 0; v < S; ++v) {
                double t = 0;
                for (int u = 0; u < S; ++u) t += f[pos - 1][u] * Transition(states[u], states[v], pos - 1);
                f[pos][v] = t * Emission(states[v], pos);
            }
        for (int pos = L - 2; pos >= 0; --pos)
            for (int u = 0; u < S; ++u) {
                double t = 0;
                for (int v = 0; v < S; ++v)
                    t += Transition(states[u], states[v], pos) * Emission(states[v], pos + 1) * b[pos + 1][v];
                b[pos][u] = t;
            }
        double total = 0;
        for (int s = 0; s < S; ++s) total += f[L - 1][s];
        if (logLik) *logLik = std::log(total);
        std::vector<std::vector<double>> post(L, std::vector<double>(S));
        for (int pos = 0; pos < L; ++pos)
            for (int s = 0; s < S; ++s) post[pos][s] = f[pos][s] * b[pos][s] / total;
        return post;
    }

    // The posterior columns the models write, as probabilities: one ancestor [IBD, phaseA, phaseB,
    // A's haplotype 1 IBD, B's haplotype 1 IBD]; two ancestors [one pair, two pairs, phaseA, phaseB,
    // first pair on A's haplotype 1, first pair on B's haplotype 1], without the second column
    // unless both counts are 0.
    std::vector<std::vector<double>> PosteriorColumns() const {
        std::vector<std::vector<double>> post = Posteriors();
        std::vector<std::vector<double>> out;
        for (const std::vector<double>& row : post) {
            std::vector<double> c(6, 0.0);
            for (size_t s = 0; s < states.size(); ++s) {
                const OracleState& st = states[s];
                if (st.numPairs == 1) c[0] += row[s];
                if (st.numPairs == 2) c[1] += row[s];
                if (st.phaseA) c[2] += row[s];
                if (st.phaseB) c[3] += row[s];
                if (st.numPairs > 0 && st.firstPairA == 1) c[4] += row[s];
                if (st.numPairs > 0 && st.firstPairB == 1) c[5] += row[s];
            }
            if (numMRCAs == 1 || gA != 0 || gB != 0) c.erase(c.begin() + 1);
            out.push_back(c);
        }
        return out;
    }
};

#endif
