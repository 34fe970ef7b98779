#include "RelationshipUtils.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <sstream>

#if defined(__x86_64__) && defined(__SSE2__)
#include <emmintrin.h>
#endif

// ---- individual records and pair files ----------------------------------------

void storeIndividual(Simulate::Diplo& indiv, double switchErrProb, std::string label, std::ofstream& out) {
    indiv.WriteBin(out);
    Write(out, switchErrProb);
    Write(out, indiv.pop);
    Write(out, label);
}

void restoreIndividual(Simulate::Diplo& indiv, std::ifstream& in, double& switchErrProb, int& pop,
                       std::string& label) {
    indiv.ReadBin(in);
    Read(in, switchErrProb);
    Read(in, pop);
    Read(in, label);
}

int restoreIndividual(SNPData& source, SNPData& target, Simulate::Diplo& indiv, std::ifstream& in) {
    // The models read A and B through the target's panel: alleles generated over another number
    // of loci would sit silently out of line with it.
    CHECK_MSG((source.seq_len) == (target.seq_len),
              "Source data set has " + ToString(source.seq_len) + " loci, target data set has " +
                  ToString(target.seq_len));
    double switchErrProb = 0.0;
    int pop = 0;
    std::string label;
    restoreIndividual(indiv, in, switchErrProb, pop, label);
    // Both mosaics are checked against the source before either is turned into alleles.
    indiv.haplos[0].CheckSources(source);
    indiv.haplos[1].CheckSources(source);
    std::vector<signed char> haplo0, haplo1;
    indiv.haplos[0].Generate(source, haplo0);
    indiv.haplos[1].Generate(source, haplo1);
    target.AddDiplo(haplo0, haplo1, switchErrProb, pop, label, 0, 0);
    target.ComputeDerived();
    indiv.pop = pop;
    indiv.index = target.num_diplos - 1;
    return target.num_diplos - 1;
}

int restoreIndividual(SNPData& data, Simulate::Diplo& indiv, std::ifstream& in) {
    return restoreIndividual(data, data, indiv, in);
}

// ---- selection files ---------------------------------------------------------------

std::vector<int> ReadSelection(const std::string& name, int seq_len, const char* file, int line) {
    std::ifstream f;
    OpenInput(f, name, std::ios::in | std::ios::binary, file, line);
    std::vector<int> selection;
    ReadBin(f, selection);
    CHECK_MSG(selection.size() == (size_t)seq_len, "Selection file \"" + name + "\" holds " +
                                                       ToString(selection.size()) + " flags for " +
                                                       ToString(seq_len) + " loci");
    for (size_t k = 0; k < selection.size(); ++k)
        CHECK_MSG(selection[k] == 0 || selection[k] == 1,
                  "Selection file \"" + name + "\" holds flag " + ToString(selection[k]) + " at locus " +
                      ToString(k));
    return selection;
}

// ---- log-space arithmetic ---------------------------------------------------------

namespace {
const double log_floor = -708.3964185322641;  // ln(DBL_MIN)
}  // namespace

double correctLog(double badNum) {
    CHECK_MSG(badNum >= 0.0, ToString(badNum));
    if (badNum <= DBL_MIN) return log_floor;
    if (badNum > 1) return std::log(badNum);
    if (1 - badNum <= DBL_MIN) return 0;
    return std::log(badNum);
}

double computeLogSumOfTwo(double a, double b) {
    double m = a, d = b - a;
    if (b > a) {
        m = b;
        d = a - b;
    }
    return m + correctLog(std::exp(d) + 1);
}

// A sequential left fold, element by element: the printed likelihoods depend on this order of
// rounding, so it is neither sorted nor pairwise.
double computeLogSum(std::vector<double> logs) {
    CHECK(!logs.empty());
    double running = logs[0];
    for (size_t k = 1; k < logs.size(); ++k) {
        double v = logs[k];
        if (v > running)
            running = v + correctLog(std::exp(running - v) + 1);
        else
            running = running + correctLog(std::exp(v - running) + 1);
    }
    return running;
}

// ---- alleles and model inputs -----------------------------------------------------

int getAllele(SNPData& data, int haploIdx, int pos) {
    CHECK_TEXT_MSG((haploIdx >= 0) && (haploIdx < data.num_haplos), "haploIdx < data.num_haplos",
                   "Invalid haplo index " + ToString(haploIdx));
    CHECK_TEXT_MSG((pos >= 0) && (pos < data.seq_len), "pos < data.seq_len", "Invalid index " + ToString(pos));
    int returnValue = data.haplos[(size_t)haploIdx].data[(size_t)pos];
    CHECK(returnValue >= 0 && returnValue < 5);
    return returnValue;
}

bool areAllMissing(SNPData& data, int snpIdx) {
    CHECK_MSG(snpIdx >= 0 && snpIdx < data.seq_len, "SNP index out of range.");
    for (int j = 0; j < data.num_haplos; ++j)
        if (getAllele(data, j, snpIdx) != 4) return false;
    return true;
}

namespace {

// The letter frequencies locus by locus and haplotype by haplotype through the checked access:
// the reference order, used whenever a code that the fast pass cannot count is present, so that
// the failure reported is the first one in this order.
void LetterFreqByLocus(SNPData& data, double pseudocount, std::vector<std::vector<double>>& letterFreq, int size) {
    double D = size * pseudocount + data.num_haplos;
    for (int i = 0; i < data.seq_len; ++i) {
        std::vector<double>& row = letterFreq[(size_t)i];
        row.assign((size_t)size, pseudocount / D);
        for (int j = 0; j < data.num_haplos; ++j) {
            CHECK(getAllele(data, j, i) < size);
            row[(size_t)getAllele(data, j, i)] += 1 / D;
        }
    }
}

// Per-locus tallies of the codes 0 .. K-1 over all haplotypes, read row by row in storage order
// (the per-locus order of the reference reads one byte per haplotype row and misses the cache on
// every access). Loci are taken in blocks so that the byte counters stay in the first-level
// cache; a byte counter absorbs at most 255 haplotypes before it is added to the full counts.
// Rows are taken R at a time so that each counter is loaded and stored once per R rows.
const int tally_block = 4096;

template <int K, int R>
void TallyRows(const unsigned char* const* rows, int width, unsigned char (*tally)[tally_block],
               unsigned char& highest) {
    int x = 0;
#if defined(__x86_64__) && defined(__SSE2__)
    __m128i high = _mm_set1_epi8((char)highest);
    __m128i code[K > 0 ? K : 1];
    for (int c = 0; c < K; ++c) code[c] = _mm_set1_epi8((char)c);
    for (; x + 16 <= width; x += 16) {
        __m128i a[R];
        for (int r = 0; r < R; ++r) {
            a[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[r] + x));
            high = _mm_max_epu8(high, a[r]);
        }
        for (int c = 0; c < K; ++c) {
            __m128i* t = reinterpret_cast<__m128i*>(tally[c] + x);
            __m128i sum = _mm_load_si128(t);
            // A match compares to all ones (-1), so subtracting it counts one.
            for (int r = 0; r < R; ++r) sum = _mm_sub_epi8(sum, _mm_cmpeq_epi8(a[r], code[c]));
            _mm_store_si128(t, sum);
        }
    }
    alignas(16) unsigned char lanes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), high);
    for (int l = 0; l < 16; ++l) highest = lanes[l] > highest ? lanes[l] : highest;
#endif
    for (; x < width; ++x) {
        for (int r = 0; r < R; ++r) {
            const unsigned char a = rows[r][x];
            for (int c = 0; c < K; ++c) tally[c][x] = (unsigned char)(tally[c][x] + (a == c));
            highest = a > highest ? a : highest;
        }
    }
}

// Returns false when some code lies outside [0, limit), which the caller must then report.
template <int K>
bool TallyCodes(const SNPData& data, int limit, std::vector<int>& counts) {
    const int n = data.num_haplos, len = data.seq_len;
    counts.assign((size_t)len * K, 0);
    alignas(16) unsigned char tally[K > 0 ? K : 1][tally_block];
    std::vector<const unsigned char*> rows((size_t)n);
    unsigned char highest = 0;
    for (int start = 0; start < len; start += tally_block) {
        const int width = std::min(tally_block, len - start);
        for (int h = 0; h < n; ++h)
            rows[(size_t)h] = reinterpret_cast<const unsigned char*>(data.haplos[(size_t)h].data.data()) + start;
        for (int h0 = 0; h0 < n; h0 += 255) {
            const int h1 = std::min(n, h0 + 255);
            for (int c = 0; c < K; ++c) std::fill(tally[c], tally[c] + width, (unsigned char)0);
            int h = h0;
            for (; h + 4 <= h1; h += 4) TallyRows<K, 4>(rows.data() + h, width, tally, highest);
            for (; h < h1; ++h) TallyRows<K, 1>(rows.data() + h, width, tally, highest);
            for (int c = 0; c < K; ++c)
                for (int x = 0; x < width; ++x) counts[(size_t)(start + x) * K + c] += tally[c][x];
        }
    }
    // Negative codes read as bytes of 128 and above.
    return highest < limit;
}

}  // namespace

void computeLetterFreq(SNPData& data, double pseudocount, std::vector<std::vector<double>>& letterFreq, int size) {
    CHECK_MSG(size >= 0, "Invalid alphabet size " + ToString(size));
    std::vector<std::vector<double>>().swap(letterFreq);
    letterFreq.resize((size_t)(data.seq_len > 0 ? data.seq_len : 0));
    const int n = data.num_haplos;
    // Every count c of a letter gives the same entry: pseudocount / D with 1 / D added c times in
    // sequence. Tabulating those sums once keeps every entry bit-identical to the per-haplotype
    // additions while the codes are only counted.
    //
    // The codes that may be counted are 0 .. min(size, 5) - 1; the tally keeps all but the last
    // of them, whose count is the rest.
    const int limit = std::min(size, 5);
    std::vector<int> counts;
    bool countable = limit >= 1 && data.seq_len > 0 && n > 0;
    if (countable) {
        switch (limit - 1) {
            case 0: countable = TallyCodes<0>(data, limit, counts); break;
            case 1: countable = TallyCodes<1>(data, limit, counts); break;
            case 2: countable = TallyCodes<2>(data, limit, counts); break;
            case 3: countable = TallyCodes<3>(data, limit, counts); break;
            default: countable = TallyCodes<4>(data, limit, counts); break;
        }
    }
    if (!countable) {
        LetterFreqByLocus(data, pseudocount, letterFreq, size);
        return;
    }
    const double D = size * pseudocount + n;
    std::vector<double> sums((size_t)n + 1);
    sums[0] = pseudocount / D;
    for (int c = 1; c <= n; ++c) sums[(size_t)c] = sums[(size_t)c - 1] + 1 / D;
    const int K = limit - 1;
    for (int i = 0; i < data.seq_len; ++i) {
        std::vector<double>& row = letterFreq[(size_t)i];
        row.assign((size_t)size, sums[0]);
        const int* count = counts.data() + (size_t)i * K;
        int rest = n;
        for (int c = 0; c < K; ++c) {
            row[(size_t)c] = sums[(size_t)count[c]];
            rest -= count[c];
        }
        row[(size_t)K] = sums[(size_t)rest];
    }
}

void computeRecomb(SNPData& data, std::vector<std::vector<double>>& logRecomb,
                   std::vector<std::vector<double>>& logNoRecomb, int maxGen) {
    CHECK_MSG(maxGen >= 0, "Invalid generation count " + ToString(maxGen));
    std::vector<std::vector<double>>().swap(logRecomb);
    std::vector<std::vector<double>>().swap(logNoRecomb);
    if (data.seq_len < 2) return;
    logRecomb.resize((size_t)data.seq_len - 1);
    logNoRecomb.resize((size_t)data.seq_len - 1);
    for (int i = 0; i + 1 < data.seq_len; ++i) {
        double lnR = -ln2, lnNoR = -ln2;  // across chromosomes r = 1/2
        if (data.locus_chrom[i] == data.locus_chrom[i + 1]) {
            // Haldane: r = (1 - exp(-2d)) / 2.
            double d = data.locus_genetic_pos[i + 1] - data.locus_genetic_pos[i];
            double x = std::exp(-2 * d);
            lnR = correctLog(1 - x) - ln2;
            lnNoR = correctLog(1 + x) - ln2;
        }
        std::vector<double>& rec = logRecomb[(size_t)i];
        std::vector<double>& noRec = logNoRecomb[(size_t)i];
        rec.assign((size_t)maxGen + 1, 0.0);
        noRec.assign((size_t)maxGen + 1, 0.0);
        for (int k = 1; k <= maxGen; ++k) {
            rec[(size_t)k] = k * lnR;
            noRec[(size_t)k] = k * lnNoR;
        }
    }
}

void computePascalTri(std::vector<std::vector<int>>& pascalTri, int n) {
    // C(34, 17) = 2333606220 is the first coefficient beyond the 32-bit signed range.
    CHECK_MSG((n >= 0) && (n <= 33),
              "Pascal triangle of " + ToString(n) + " rows requested: rows 0 to 33 fit 32-bit entries");
    pascalTri.resize((size_t)n + 1);
    for (int i = 0; i <= n; ++i) {
        std::vector<int>& row = pascalTri[(size_t)i];
        row.resize((size_t)i + 1);
        row[0] = 1;
        row[(size_t)i] = 1;
        for (int j = 1; j < i; ++j) row[(size_t)j] = pascalTri[(size_t)i - 1][(size_t)j] + pascalTri[(size_t)i - 1][(size_t)j - 1];
    }
}

void initErrorFunction(std::vector<std::vector<double>>& errorFunction) {
    std::vector<std::vector<double>>().swap(errorFunction);
    errorFunction.assign(5, std::vector<double>(5, 0.00333));
    for (int t = 0; t < 4; ++t) {
        errorFunction[(size_t)t][(size_t)t] = 0.94;
        errorFunction[(size_t)t][4] = 0.05001;
        errorFunction[4][(size_t)t] = 0.05001;
    }
    errorFunction[4][4] = 0.79996;
}

// ---- relationship hypotheses ------------------------------------------------------

namespace {

// The integer value of a word as the stream extraction of an int reads it: its leading
// decimal digits (with an optional sign). False when it has none or they overflow.
bool LeadingInt(const std::string& word, int& value) {
    std::istringstream s(word);
    s >> value;
    return !s.fail();
}

// The next word of a triple; a config that ends inside a triple is rejected.
std::string NextTripleWord(std::istream& in, const std::string& start) {
    std::string word;
    in >> word;
    CHECK_MSG(!in.fail(), in.bad() ? std::string("Error reading the relationship config")
                                   : "Relationship config ends inside the triple that starts with \"" + start + "\"");
    return word;
}

}  // namespace

int readConfig(std::istream& in, std::vector<int>& numMRCAs, std::vector<int>& genA, std::vector<int>& genB) {
    int maxGen = 2;
    std::string token;
    for (;;) {
        if (!(in >> token)) {
            // Only the end of the input ends the loop; an error would never reach it.
            CHECK_MSG(in.eof() && !in.bad(), "Error reading the relationship config");
            break;
        }
        if (token[0] == 'u') {
            numMRCAs.push_back(0);
            genA.push_back(0);
            genB.push_back(0);
            continue;
        }
        if (token[0] != '1' && token[0] != '2') continue;
        int num = 0;
        bool isInt = LeadingInt(token, num);
        CHECK_MSG(isInt && (num == 1 || num == 2),
                  "Invalid number of common ancestors \"" + token + "\" in relationship config");
        std::string wordA = NextTripleWord(in, token);
        std::string wordB = NextTripleWord(in, token);
        int a = 0, b = 0;
        CHECK_MSG(LeadingInt(wordA, a), "Invalid generation count \"" + wordA + "\" in relationship config");
        CHECK_MSG(LeadingInt(wordB, b), "Invalid generation count \"" + wordB + "\" in relationship config");
        numMRCAs.push_back(num);
        genA.push_back(a);
        genB.push_back(b);
        maxGen = std::max(maxGen, std::max(a, b));
    }
    return maxGen;
}

std::string getRelStr(int numMRCAs, int genA, int genB) {
    std::string s = std::to_string(numMRCAs) + "_";
    s += genA < 0 ? std::string("n1_") : std::to_string(genA) + "_";
    s += genB < 0 ? std::string("n1") : std::to_string(genB);
    return s;
}

// ---- simulation of relatives ------------------------------------------------------

namespace {

// Position p (from 1) is exchanged with position rand() mod (p + 1): one draw per position, in
// order, so that a seeded run shuffles alike.
template <class T>
void ShuffleInPlace(std::vector<T>& list) {
    for (size_t p = 1; p < list.size(); ++p) {
        size_t r = (size_t)rand() % (p + 1);
        std::swap(list[p], list[r]);
    }
}

// Breeds a lineage down to one individual: the generation is paired in order (members 0 and 1, 2
// and 3, ...), every pair has one child, and the children, shuffled, are the next generation. Only
// the last mating carries the caller's label and appending; the others are "temp" and never
// appended. Only mosaics are carried from one generation to the next.
void BreedLineage(SNPProfile& profile, SNPData& data, std::vector<Simulate::Diplo>& generation,
                  const std::string& label, bool verbose, bool addToData, Simulate::Diplo& last) {
    while (generation.size() > 1) {
        std::vector<Simulate::Diplo> next(generation.size() / 2);
        bool lastTime = next.size() == 1;
        for (size_t m = 0; m < next.size(); ++m)
            mate(profile, data, generation[2 * m], generation[2 * m + 1], next[m], lastTime ? label : "temp", verbose,
                 lastTime && addToData);
        ShuffleInPlace(next);
        generation.swap(next);
    }
    last = generation[0];
}

// The parent's part of a label: a child label is cut before its first ':'.
std::string ParentLabelPart(const std::string& label) {
    if (label.compare(0, 5, "child") != 0) return label;
    return label.substr(0, label.find(':'));
}

}  // namespace

std::vector<int> createRelatives(SNPProfile& profile, SNPData& data, Simulate::Diplo& A, Simulate::Diplo& B,
                                 int numMRCAs, int genA, int genB, int maxIndiv, bool verbose, bool addToData) {
    // The sum is taken in 64 bits: generation counts come from the command line.
    CHECK_TEXT((numMRCAs == 1 && genA >= -1 && genB >= -1 && (long long)genA + genB >= -1) ||
                   (numMRCAs == 2 && genA >= 0 && genB >= 0),
               "(numMRCAs == 1 && genA >= -1 && genB >= -1 && genA + genB >= -1) || "
               "(numMRCAs == 2 && genA >= 0 && genB >= 0)");
    int numInitialIndiv = data.num_diplos;
    CHECK(maxIndiv > 1);
    CHECK(numInitialIndiv >= maxIndiv);
    // In double, so that 2 * 2^-1 is 1 and a huge generation count gives infinity, not overflow.
    double neededIndiv = 2 * std::pow(2.0, genA) + 2 * std::pow(2.0, genB) - numMRCAs;
    if (verbose) std::cerr << "neededIndiv:" << neededIndiv << std::endl;
    CHECK_MSG(neededIndiv<=maxIndiv, "Not enough individuals to avoid inbreeding");

    // Founders are taken front to back from one shuffled order, each at most once: position 0 is
    // the shared ancestor, position 1 its partner (the second shared ancestor of a couple).
    std::vector<int> order((size_t)maxIndiv);
    for (int p = 0; p < maxIndiv; ++p) order[(size_t)p] = p;
    ShuffleInPlace(order);
    size_t cursor = 2;
    Simulate::Diplo F0(data, order[0]);
    Simulate::Diplo F1(data, order[1]);
    std::vector<int> result(2, -1);

    if (verbose) std::cerr << "Generating lineage of A..." << std::endl;
    if (genA == -1) {
        A = F0;
        result[0] = F0.index;
    } else {
        // neededIndiv <= maxIndiv bounds 2^(genA+1) well inside an int.
        size_t size = (size_t)1 << (genA + 1);
        std::vector<Simulate::Diplo> generation;
        generation.reserve(size);
        generation.push_back(F0);
        generation.push_back(F1);
        while (generation.size() < size) generation.push_back(Simulate::Diplo(data, order[cursor++]));
        BreedLineage(profile, data, generation, "indivA", verbose, addToData, A);
        result[0] = addToData ? data.num_diplos - 1 : -1;
    }

    if (verbose) std::cerr << "Generating lineage of B..." << std::endl;
    if (genB == -1) {
        B = F0;
        result[1] = F0.index;
    } else {
        size_t size = (size_t)1 << (genB + 1);
        std::vector<Simulate::Diplo> generation;
        generation.reserve(size);
        generation.push_back(F0);
        // With one shared ancestor, B's line takes a partner of its own unless A is the ancestor
        // and used no partner: otherwise A and B would share a second ancestor.
        if (numMRCAs == 2 || genA == -1)
            generation.push_back(F1);
        else
            generation.push_back(Simulate::Diplo(data, order[cursor++]));
        while (generation.size() < size) generation.push_back(Simulate::Diplo(data, order[cursor++]));
        BreedLineage(profile, data, generation, "indivB", verbose, addToData, B);
        result[1] = addToData ? data.num_diplos - 1 : -1;
    }
    return result;
}

void mate(SNPProfile& profile, SNPData& data, Simulate::Diplo& parent1, Simulate::Diplo& parent2,
          Simulate::Diplo& child, std::string label, bool verbose, bool addToData) {
    if (verbose) {
        std::cerr << "Mating Parent1:" << std::endl;
        printDiploSegments(parent1);
        std::cerr << "and Parent2:" << std::endl;
        printDiploSegments(parent2);
    }
    Simulate::MateDiplos(profile, parent1, parent2, child, -1);
    // The alleles are generated also when the child is not kept: this checks every mosaic against
    // the data set at each mating.
    std::vector<signed char> sequence0, sequence1;
    child.haplos[0].Generate(data, sequence0);
    child.haplos[1].Generate(data, sequence1);
    child.pop = parent1.pop;
    if (addToData) {
        data.AddDiplo(sequence0, sequence1, 0.0, parent1.pop, label, 0, 0);
        data.ComputeDerived();
        child.index = data.num_diplos - 1;
    }
    if (verbose) {
        std::cerr << "Child " << label << std::endl;
        printDiploSegments(child);
    }
}

std::vector<int> createUnrelated(SNPProfile& /*profile*/, SNPData& data, Simulate::Diplo& A, Simulate::Diplo& B,
                                 int maxIndiv, bool /*verbose*/) {
    int numIndiv = data.num_diplos;
    CHECK(maxIndiv > 1);
    CHECK(maxIndiv<=numIndiv);
    srand((unsigned int)time(NULL));
    std::vector<int> result(2);
    result[0] = rand() % maxIndiv;
    do {
        result[1] = rand() % maxIndiv;
    } while (result[1] == result[0]);
    A.Set(data, result[0]);
    B.Set(data, result[1]);
    return result;
}

std::string getChildLabel(std::string label1, std::string label2, int n) {
    return "child" + std::to_string(n) + ":" + ParentLabelPart(label1) + "-" + ParentLabelPart(label2);
}

void printSegment(std::pair<TSegment<int>, int>& seg) {
    std::cerr << seg.first.left() << "\t" << seg.first.right() << "\t" << seg.second << std::endl;
}

void printDiploSegments(Simulate::Diplo& indiv) {
    for (int k = 0; k < 2; ++k) {
        std::cerr << "Haplotype " << k << std::endl;
        for (const SourceSegment& s : indiv.haplos[k].sources)
            std::cerr << "\t" << s.first.left() << "\t" << s.first.right() << "\t" << s.second << std::endl;
    }
}

void printDiploSegments(SNPData& data, int idx) {
    Simulate::Diplo indiv(data, idx);
    printDiploSegments(indiv);
}

Simulate::Diplo getSimulateDiploAt(SNPData& data, int idx) {
    CHECK(idx >= 0 && idx < data.num_diplos);
    Simulate::Diplo indiv(data, idx);
    for (int k = 0; k < 2; ++k) {
        int h = data.diplos[(size_t)idx].haplos[k];
        const std::vector<signed char>& codes = data.haplos[(size_t)h].data;
        // The runs are read straight from the haplotype's codes, so a short list must stop here.
        CHECK_MSG(codes.size() >= (size_t)data.seq_len,
                  "Haplotype " + ToString(h) + " holds " + ToString(codes.size()) + " allele codes for " +
                      ToString(data.seq_len) + " loci");
        setSimulateHaploSources(std::vector<signed char>(codes.begin(), codes.begin() + data.seq_len),
                                indiv.haplos[k]);
    }
    return indiv;
}

// ---- true IBD of simulated pairs ----------------------------------------------------

namespace {

// The four mosaics of a pair walked locus by locus with one cursor each.
class PairCursors {
public:
    Simulate::Haplo haplos[4];  // A0, A1, B0, B1
    size_t sourceIndex[4];
    bool advanced[4];  // the mosaic starts a new segment at the current locus
    int numSNPs;

    PairCursors(const Simulate::Diplo& A, const Simulate::Diplo& B) : sourceIndex{0, 0, 0, 0}, numSNPs(0) {
        haplos[0] = A.haplos[0];
        haplos[1] = A.haplos[1];
        haplos[2] = B.haplos[0];
        haplos[3] = B.haplos[1];
        for (int i = 0; i < 4; ++i) {
            CHECK(!haplos[i].sources.empty());
            if (i == 0) numSNPs = haplos[0].sources.back().first.right();
            CHECK(haplos[i].sources.back().first.right() == numSNPs);
            advanced[i] = false;
        }
    }

    // Moves every cursor onto the segment that holds locus i. Every segment ending at or before i is
    // passed, so empty pieces inside a mosaic never hold a cursor back on a stale id.
    void Advance(int i) {
        for (size_t j = 0; j < 4; ++j) {
            advanced[j] = false;
            while (haplos[j].sources[sourceIndex[j]].first.right() <= i) {
                ++sourceIndex[j];
                CHECK(sourceIndex[j] < haplos[j].sources.size());
                advanced[j] = true;
            }
            // A locus in a gap has no source; taking the next segment's id would report an IBD
            // state the mosaics do not have.
            CHECK_MSG(haplos[j].sources[sourceIndex[j]].first.left() <= i,
                      std::string(j < 2 ? "A" : "B") + "'s haplotype " + ToString(j % 2) +
                          " has no source segment at locus " + ToString(i));
        }
    }

    int id(int j) const { return haplos[j].sources[sourceIndex[j]].second; }
};

// Mosaic indices of the four pairs in visiting order: A's haplotype a is mosaic a, B's b is 2 + b.
const int pair_a[4] = {0, 0, 1, 1};
const int pair_b[4] = {0, 1, 0, 1};

// Attributes an opening or closing at the current locus to A (entry 0) or B (entry 1) when exactly
// one of the two haplotypes starts a new segment there.
void Attribute(const PairCursors& c, int pair, std::vector<int>& tally) {
    bool a = c.advanced[pair_a[pair]], b = c.advanced[2 + pair_b[pair]];
    if (a && !b) ++tally[0];
    if (b && !a) ++tally[1];
}

}  // namespace

std::vector<int> trueIBDBlocks(Simulate::Diplo& A, Simulate::Diplo& B, std::vector<int>& blockStarts,
                               std::vector<int>& blockEnds, int& numStarts, int& numEnds) {
    PairCursors c(A, B);
    blockStarts.assign(2, 0);
    blockEnds.assign(2, 0);
    numStarts = 0;
    numEnds = 0;
    std::vector<int> lengths;
    bool open[4] = {false, false, false, false};
    int length[4] = {0, 0, 0, 0};
    for (int i = 0; i < c.numSNPs; ++i) {
        c.Advance(i);
        for (int p = 0; p < 4; ++p) {
            if (c.id(pair_a[p]) == c.id(2 + pair_b[p])) {
                if (!open[p]) {
                    open[p] = true;
                    if (i != 0) {
                        ++numStarts;
                        Attribute(c, p, blockStarts);
                    }
                }
                ++length[p];
            } else if (open[p]) {
                ++numEnds;
                lengths.push_back(length[p]);
                Attribute(c, p, blockEnds);
                open[p] = false;
                length[p] = 0;
            }
        }
    }
    for (int p = 0; p < 4; ++p)
        if (open[p]) lengths.push_back(length[p]);
    return lengths;
}

void trueIBDCounts(Simulate::Diplo& A, Simulate::Diplo& B, int* counts, std::vector<std::vector<int>>& locusIBD) {
    counts[0] = 0;
    counts[1] = 0;
    locusIBD.clear();
    PairCursors c(A, B);
    locusIBD.resize((size_t)c.numSNPs);
    for (int i = 0; i < c.numSNPs; ++i) {
        c.Advance(i);
        std::vector<int>& row = locusIBD[(size_t)i];
        row.assign(3, 0);
        for (int p = 0; p < 4; ++p) {
            if (c.id(pair_a[p]) != c.id(2 + pair_b[p])) continue;
            ++row[0];
            row[1] = pair_a[p];
            row[2] = pair_b[p];
        }
        // counts holds two entries: loci with three or four IBD pairs are recorded in their rows only.
        if (row[0] == 1 || row[0] == 2) ++counts[row[0] - 1];
    }
}

double squareErrorIBD(std::vector<double>& predictions, std::vector<bool>& trueIBD) {
    CHECK_MSG(predictions.size() == trueIBD.size(), "Input vectors have incompatible sizes.");
    double sum = 0.0;
    for (size_t i = 0; i < predictions.size(); ++i) {
        double t = trueIBD[i] ? 1.0 : 0.0;
        double e = t - std::exp(predictions[i]);
        sum += e * e;
    }
    // Empty lists give 0 / 0, not a number: there is no mean of nothing.
    return sum / (double)predictions.size();
}

void setSimulateHaploSources(std::vector<signed char> alleles, Simulate::Haplo& haplo) {
    haplo.sources.clear();
    for (size_t j = 0; j < alleles.size(); ++j) {
        int code = alleles[j];
        if (haplo.sources.empty() || haplo.sources.back().second != code)
            haplo.sources.push_back(SourceSegment(TSegment<int>((int)j, (int)j + 1), code));
        else
            haplo.sources.back().first.right() = (int)j + 1;
    }
}
