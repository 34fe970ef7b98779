#include "QuenmarkUtils.h"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <system_error>

#include "RelationshipUtils.h"
#include "System.h"

// ---- haplotype log-frequencies -------------------------------------------

namespace {

// The window check: the last window position, in unsigned 64-bit arithmetic so that an empty
// query string at position 0 wraps and fails instead of passing.
bool windowInside(int startPos, const std::vector<int>& alleles, unsigned long long limit) {
    return (unsigned long long)startPos + alleles.size() - 1 < limit;
}

// correctLog(errorFunction[t][alleles[j]]) for every window position j and true letter t, laid out
// position-major. A haplotype's window sum then costs one table read per locus, and adding the
// same values in window order keeps the sums bit for bit those of the direct formula.
void errorLogTable(std::vector<std::vector<double>>& errorFunction, const std::vector<int>& alleles,
                   std::vector<double>& table) {
    size_t rows = errorFunction.size();
    table.resize(alleles.size() * rows);
    for (size_t j = 0; j < alleles.size(); ++j) {
        int allele = alleles[j];
        for (size_t t = 0; t < rows; ++t) {
            CHECK_TEXT_MSG(allele >= 0 && (size_t)allele < errorFunction[t].size(),
                           "alleles[j] >= 0 && alleles[j] < errorFunction[t].size()",
                           "Query allele " + ToString(allele) + " at window position " + ToString((int)j) +
                               " has no column in the error function");
            table[j * rows + t] = correctLog(errorFunction[t][allele]);
        }
    }
}

// A panel allele with no row in the error function (the missing code, in practice): the codes
// that getAllele itself refuses fail there, the rest here.
void badPanelAllele(SNPData& data, int h, int pos, size_t rows) {
    int allele = getAllele(data, h, pos);
    CHECK_TEXT_MSG(allele >= 0 && (size_t)allele < rows, "allele >= 0 && allele < errorFunction.size()",
                   "Haplotype " + ToString(h) + " has allele code " + ToString(allele) + " at locus " +
                       ToString(pos) + ", which has no row in the error function");
}

// Sum over the window of correctLog(errorFunction[allele of h][query allele]), in window order.
// Reads the haplotype's codes directly: the caller has checked the window against seq_len.
double windowLogSum(SNPData& data, int h, const std::vector<double>& table, size_t rows, int startPos,
                    size_t len) {
    const signed char* codes = data.haplos[h].data.data() + startPos;
    const double* col = table.data();
    double sum = 0.0;
    for (size_t j = 0; j < len; ++j, col += rows) {
        int code = codes[j];
        if ((unsigned)code >= rows) badPanelAllele(data, h, startPos + (int)j, rows);
        sum += col[code];
    }
    return sum;
}

}  // namespace

double haploLogFreq(SNPData& data, int numHaplos, std::vector<std::vector<double>>& errorFunction,
                    std::vector<int>& alleles, int startPos, int excluded) {
    CHECK(startPos >= 0);
    CHECK_TEXT(windowInside(startPos, alleles, (unsigned long long)data.seq_len),
               "startPos + alleles.size() - 1 < data.seq_len");
    CHECK(numHaplos >= 0 && numHaplos <= data.num_haplos);

    std::vector<double> table;
    errorLogTable(errorFunction, alleles, table);
    size_t rows = errorFunction.size();
    std::vector<double> logs;
    logs.reserve((size_t)numHaplos);
    for (int h = 0; h < numHaplos; ++h) {
        if (h == excluded) continue;
        logs.push_back(windowLogSum(data, h, table, rows, startPos, alleles.size()));
    }
    // The divisor is the panel before the exclusion.
    return computeLogSum(std::move(logs)) - correctLog((double)numHaplos);
}

double haploLogFreq(SNPData& data, std::vector<int>& haplos, std::vector<int>& exclusions,
                    std::vector<std::vector<double>>& errorFunction, std::vector<int>& alleles,
                    int startPos, int excluded) {
    CHECK(startPos >= 0);
    CHECK_TEXT(windowInside(startPos, alleles, (unsigned long long)data.seq_len),
               "startPos + alleles.size() - 1 < data.seq_len");

    std::vector<double> table;
    errorLogTable(errorFunction, alleles, table);
    size_t rows = errorFunction.size();
    std::vector<double> logs;
    logs.reserve(haplos.size());
    for (int h : haplos) {
        if (h == excluded || std::find(exclusions.begin(), exclusions.end(), h) != exclusions.end()) continue;
        // A listed index outside the data set fails getAllele's own check before the haplotype is
        // touched, also for an empty query, whose window sum reads no allele.
        if (h < 0 || h >= data.num_haplos) getAllele(data, h, startPos);
        logs.push_back(windowLogSum(data, h, table, rows, startPos, alleles.size()));
    }
    // Exclusions are subtracted by count, whether or not they are listed in the panel.
    unsigned long long divisor = (unsigned long long)haplos.size() - (unsigned long long)exclusions.size();
    return computeLogSum(std::move(logs)) - correctLog((double)divisor);
}

double haploLogFreqNoError(SNPData& data, int numHaplos, std::vector<int>& alleles, int startPos) {
    CHECK(startPos >= 0);
    CHECK_TEXT(windowInside(startPos, alleles, (unsigned long long)data.seq_len),
               "startPos + alleles.size() - 1 < data.seq_len");
    CHECK(numHaplos >= 0 && numHaplos <= data.num_haplos);

    int m = 0;
    for (int h = 0; h < numHaplos; ++h) {
        size_t j = 0;
        while (j < alleles.size() && getAllele(data, h, startPos + (int)j) == alleles[j]) ++j;
        if (j == alleles.size()) ++m;
    }
    float share = (float)m / (float)numHaplos;  // the share is formed in single precision
    return correctLog((double)share);
}

double logFreqError(std::vector<std::vector<double>>& letterFreq,
                    std::vector<std::vector<double>>& errorFunction, int allele, int pos) {
    CHECK_TEXT(pos >= 0 && (size_t)pos < letterFreq.size(), "pos >= 0 && pos < letterFreq.size()");
    CHECK_TEXT(allele >= 0 && (size_t)allele < errorFunction.size(),
               "allele >= 0 && allele < errorFunction.size()");
    double s = 0.0;
    for (size_t b = 0; b < errorFunction.size(); ++b) s += errorFunction[b][allele] * letterFreq[pos][b];
    return correctLog(s);
}

double haploLogFreqIndep(std::vector<std::vector<double>>& letterFreq,
                         std::vector<std::vector<double>>& errorFunction, std::vector<int>& alleles,
                         int startPos) {
    CHECK(startPos >= 0);
    CHECK_TEXT(windowInside(startPos, alleles, (unsigned long long)letterFreq.size()),
               "startPos + alleles.size() - 1 < letterFreq.size()");
    double sum = 0.0;
    for (size_t j = 0; j < alleles.size(); ++j)
        sum += logFreqError(letterFreq, errorFunction, alleles[j], startPos + (int)j);
    return sum;
}

double haploLogFreqIndepNoError(std::vector<std::vector<double>>& letterFreq, std::vector<int>& alleles,
                                int startPos) {
    CHECK(startPos >= 0);
    CHECK_TEXT(windowInside(startPos, alleles, (unsigned long long)letterFreq.size()),
               "startPos + alleles.size() - 1 < letterFreq.size()");
    double sum = 0.0;
    for (size_t j = 0; j < alleles.size(); ++j) {
        std::vector<double>& row = letterFreq[startPos + j];
        int allele = alleles[j];
        CHECK_TEXT_MSG(allele >= 0 && (size_t)allele < row.size(),
                       "alleles[j] >= 0 && alleles[j] < letterFreq[startPos + j].size()",
                       "Query allele " + ToString(allele) + " at window position " + ToString((int)j) +
                           " has no letter frequency");
        sum += correctLog(row[allele]);
    }
    return sum;
}

// ---- IBD changes and posterior count rows ----------------------------------

const char* const postcounts_header =
    "#prevIBD\tIBD\tidx\tchr\t"
    "startSNP\tendSNP\t"
    "mappedStartSNP\tmappedEndSNP\t"
    "blockGenomStart\tblockGenomEnd\t"
    "blockGenetStart\tblockGenetEnd\t"
    "freqA\tfreqB\t"
    "lastPos\tmappedLastPos\tgenomLastPos\tgenetLastPos\n";

namespace {

void writeRow(int prevIBD, int IBD, int idx, int chr, SNPData& data, std::vector<int>& posMap, int startSNP,
              int lastPos, int endSNP, double freqA, double freqB, std::ostream& out) {
    int ms = posMap[startSNP], me = posMap[endSNP], ml = posMap[lastPos];
    out << prevIBD << '\t' << IBD << '\t' << idx << '\t' << chr << '\t' << startSNP << '\t' << endSNP << '\t'
        << ms << '\t' << me << '\t' << data.locus_genomic_pos[ms] << '\t' << data.locus_genomic_pos[me] << '\t'
        << data.locus_genetic_pos[ms] << '\t' << data.locus_genetic_pos[me] << '\t' << freqA << '\t' << freqB
        << '\t' << lastPos << '\t' << ml << '\t' << data.locus_genomic_pos[ml] << '\t'
        << data.locus_genetic_pos[ml] << '\n';
    out.flush();
}

// One row to write: the copy pair (a, b) selects A's haplotype hA0 + a and B's haplotype hB0 + b.
struct EventRow {
    int prevIBD, IBD, idx, a, b;
};

void queryString(SNPData& data, int haplo, int lo, int hi, std::vector<int>& alleles) {
    alleles.clear();
    alleles.reserve((size_t)(hi - lo + 1));
    for (int pos = lo; pos <= hi; ++pos) alleles.push_back(getAllele(data, haplo, pos));
}

// The walk over the indicator rows, shared by both panel forms, which differ only in the row
// writer `print`. For every row of an event it takes the query strings of the copy pair over the
// window [lo, hi] and calls print(row, allelesA, allelesB, startSNP, lo, lastPos, endSNP, haploA,
// haploB), with the line indices startSNP (the block's first line), lastPos (the old state's last
// line) and endSNP (the new state's first line). The checks come before anything of the pair is
// looked up.
template <class Print>
int walkIBDChanges(SNPData& data, std::vector<int>& posMap, int numMRCAs, int genA, int genB, int idxA, int idxB,
                   std::vector<std::vector<int>>& indicators, int snpsBefore, int snpsAfter, Print print) {
    CHECK(snpsBefore > 0 && snpsAfter > 0);
    CHECK(posMap.size() == indicators.size());
    const int hA0 = data.diplos[idxA].haplos[0];
    const int hB0 = data.diplos[idxB].haplos[0];
    std::vector<int> allelesA, allelesB;
    auto emit = [&](const EventRow* rows, int numRows, int lo, int hi, int last, int prev, int cur) {
        for (int r = 0; r < numRows; ++r) {
            queryString(data, hA0 + rows[r].a, lo, hi, allelesA);
            queryString(data, hB0 + rows[r].b, lo, hi, allelesB);
            print(rows[r], allelesA, allelesB, last, lo, prev, cur, hA0 + rows[r].a, hB0 + rows[r].b);
        }
    };

    int n = (int)indicators.size();
    int prev = 0;
    while (prev < n && indicators[prev][ind_class] == -1) ++prev;
    if (prev >= n - 1) return 0;  // nothing decided, or only the last line
    int last = 0, count = 0;

    for (int cur = prev + 1; cur < n; ++cur) {
        std::vector<int>& rc = indicators[cur];
        std::vector<int>& rp = indicators[prev];
        if (rc[ind_class] == -1) continue;
        // Lines whose phases disagree with the reference are passed over until they agree again.
        if (rc[ind_phase_a] != rp[ind_phase_a] || rc[ind_phase_b] != rp[ind_phase_b]) continue;

        // The window reaches snpsBefore loci before the old state's last locus and snpsAfter past
        // the new state's first, never onto the neighbouring selected loci. Wide windows are
        // bounded in 64 bits first, so that huge widths cannot overflow.
        long long lo = std::max((long long)posMap[prev] - snpsBefore, 0LL);
        if (prev > 0) lo = std::max(lo, (long long)posMap[prev - 1] + 1);
        long long hi = std::min((long long)posMap[cur] + snpsAfter, (long long)data.seq_len - 1);
        if (cur < n - 1) hi = std::min(hi, (long long)posMap[cur + 1] - 1);

        int p = rp[ind_class], c = rc[ind_class];
        int pA = rp[ind_copy_a], pB = rp[ind_copy_b], cA = rc[ind_copy_a], cB = rc[ind_copy_b];
        EventRow rows[2];
        int numRows = 0;

        if (c != p) {
            if (p == 0 && c == 1) {
                rows[numRows++] = {p, c, 1, cA, cB};
            } else if (p == 1 && c == 0) {
                rows[numRows++] = {p, c, 1, pA, pB};
            } else if (p == 1 && c == 2) {
                rows[numRows++] = {p, c, 1, 1 - pA, 1 - pB};
            } else if (p == 2 && c == 1) {
                rows[numRows++] = {p, c, 1, 1 - cA, 1 - cB};
            } else if (p == 0 && c == 2) {
                rows[numRows++] = {p, c, 1, cA, cB};
                rows[numRows++] = {p, c, 2, 1 - cA, 1 - cB};
            } else if (p == 2 && c == 0) {
                rows[numRows++] = {p, c, 1, pA, pB};
                rows[numRows++] = {p, c, 2, 1 - pA, 1 - pB};
            }
            emit(rows, numRows, (int)lo, (int)hi, last, prev, cur);
            count += numRows;
            last = cur;
            prev = cur;
        } else if (c == 1 && (cA != pA || cB != pB)) {
            bool oneChanged = (cA != pA) != (cB != pB);
            if (genA == -1 || genB == -1) {
                if (oneChanged) rows[numRows++] = {1, 1, 1, pA, pB};
            } else if (numMRCAs != 2) {
                // one ancestor: a copy switch is counted, not reported
            } else if (genA == 0 && genB == 0) {
                rows[numRows++] = {1, 1, 1, pA, pB};
                rows[numRows++] = {1, 1, 2, cA, cB};
            } else if (oneChanged && ((genA == 0 && genB > 0) || (genB == 0 && genA > 0))) {
                rows[numRows++] = {1, 1, 1, pA, pB};
            }
            count += numRows == 2 ? 2 : 1;
            if (numRows > 0) {
                emit(rows, numRows, (int)lo, (int)hi, last, prev, cur);
                last = cur;  // a switch without rows leaves the next block starting where the last ended
            }
            prev = cur;
        } else {
            prev = cur;
        }
    }
    return count;
}

}  // namespace

int countAllelePairsPost(SNPData& data, std::vector<int>& posMap, int numHaplos, int numMRCAs, int genA,
                         int genB, int idxA, int idxB, int chr, std::vector<std::vector<int>>& indicators,
                         std::vector<std::vector<double>>& errorFunction, int snpsBefore, int snpsAfter,
                         std::ostream& out) {
    return walkIBDChanges(data, posMap, numMRCAs, genA, genB, idxA, idxB, indicators, snpsBefore, snpsAfter,
                          [&](const EventRow& row, std::vector<int>& allelesA, std::vector<int>& allelesB,
                              int startSNP, int lo, int lastPos, int endSNP, int haploA, int haploB) {
                              printFreq(row.prevIBD, row.IBD, row.idx, chr, data, posMap, numHaplos,
                                        errorFunction, allelesA, allelesB, startSNP, lo, lastPos, endSNP, out,
                                        haploA, haploB);
                          });
}

int countAllelePairsPost(SNPData& data, std::vector<int>& posMap, std::vector<int>& haplos,
                         std::vector<std::vector<int>>& exclusions, int numMRCAs, int genA, int genB,
                         int idxA, int idxB, int chr, std::vector<std::vector<int>>& indicators,
                         std::vector<std::vector<double>>& errorFunction, int snpsBefore, int snpsAfter,
                         std::ostream& out) {
    return walkIBDChanges(data, posMap, numMRCAs, genA, genB, idxA, idxB, indicators, snpsBefore, snpsAfter,
                          [&](const EventRow& row, std::vector<int>& allelesA, std::vector<int>& allelesB,
                              int startSNP, int lo, int lastPos, int endSNP, int haploA, int haploB) {
                              printFreq(row.prevIBD, row.IBD, row.idx, chr, data, posMap, haplos,
                                        errorFunction, allelesA, allelesB, startSNP, lo, lastPos, endSNP, out,
                                        haploA, haploB, exclusions[idxA], exclusions[idxB]);
                          });
}

void printFreq(int prevIBD, int IBD, int idx, int chr, SNPData& data, std::vector<int>& posMap, int numHaplos,
               std::vector<std::vector<double>>& errorFunction, std::vector<int>& allelesA,
               std::vector<int>& allelesB, int startSNP, int lo, int lastPos, int endSNP, std::ostream& out,
               int haploA, int haploB) {
    // Each haplotype is left out of its own panel sum.
    double freqA = haploLogFreq(data, numHaplos, errorFunction, allelesA, lo, haploA);
    double freqB = haploLogFreq(data, numHaplos, errorFunction, allelesB, lo, haploB);
    writeRow(prevIBD, IBD, idx, chr, data, posMap, startSNP, lastPos, endSNP, freqA, freqB, out);
}

void printFreq(int prevIBD, int IBD, int idx, int chr, SNPData& data, std::vector<int>& posMap,
               std::vector<int>& haplos, std::vector<std::vector<double>>& errorFunction,
               std::vector<int>& allelesA, std::vector<int>& allelesB, int startSNP, int lo, int lastPos,
               int endSNP, std::ostream& out, int haploA, int haploB, std::vector<int>& exclusionsA,
               std::vector<int>& exclusionsB) {
    double freqA = haploLogFreq(data, haplos, exclusionsA, errorFunction, allelesA, lo, haploA);
    double freqB = haploLogFreq(data, haplos, exclusionsB, errorFunction, allelesB, lo, haploB);
    writeRow(prevIBD, IBD, idx, chr, data, posMap, startSNP, lastPos, endSNP, freqA, freqB, out);
}

// ---- posterior IBD files -----------------------------------------------------

namespace {

// White space as word extraction in the C locale skips it.
inline bool isSpaceByte(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The reference semantics: stream extraction of a double from the word's start (0 on failure,
// the largest double on overflow).
double extractedValue(const char* begin, const char* end) {
    std::istringstream in(std::string(begin, end));
    double value = 0.0;
    in >> value;
    return value;
}

// Words of a stream, one pass, through a fixed block: nothing of the file is kept beyond the
// block and the one word that straddles two blocks.
class WordReader {
public:
    explicit WordReader(std::istream& in) : buf_(in.rdbuf()), block_(1 << 16) {}

    // The next word's value; false when the input holds no further word.
    bool Next(double& value) {
        for (;;) {
            while (pos_ < end_ && isSpaceByte(block_[pos_])) ++pos_;
            if (pos_ < end_) break;
            if (!Fill()) return false;
        }
        const char* base = block_.data();
        size_t start = pos_;
        while (pos_ < end_ && !isSpaceByte(block_[pos_])) ++pos_;
        if (pos_ < end_) {
            value = posteriorWordValue(base + start, base + pos_);
            return true;
        }
        // The word reaches the end of the block: gather its continuation.
        word_.assign(base + start, base + pos_);
        while (Fill()) {
            size_t s = pos_;
            while (pos_ < end_ && !isSpaceByte(block_[pos_])) ++pos_;
            word_.append(block_.data() + s, block_.data() + pos_);
            if (pos_ < end_) break;
        }
        value = posteriorWordValue(word_.data(), word_.data() + word_.size());
        return true;
    }

private:
    bool Fill() {
        pos_ = end_ = 0;
        if (eof_ || buf_ == nullptr) return false;
        std::streamsize got = buf_->sgetn(block_.data(), (std::streamsize)block_.size());
        if (got <= 0) {
            eof_ = true;
            return false;
        }
        end_ = (size_t)got;
        return true;
    }

    std::streambuf* buf_;
    std::vector<char> block_;
    size_t pos_ = 0, end_ = 0;
    bool eof_ = false;
    std::string word_;
};

}  // namespace

double posteriorWordValue(const char* begin, const char* end) {
    // Fast path for the plain decimal forms the likelihood program writes: [sign] digits
    // [. digits] [e [sign] digits] filling the whole word. from_chars rounds correctly, like the
    // strtod behind stream extraction, and so gives the same double. Every other word, and a
    // plain word whose value overflows or underflows (from_chars then reports it out of range
    // where extraction clamps or keeps strtod's result), takes the reference path.
    const char* p = begin;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    const char* digits = p;
    while (p < end && isDigit(*p)) ++p;
    bool plain = p > digits;
    if (plain && p < end && *p == '.') {
        const char* fraction = ++p;
        while (p < end && isDigit(*p)) ++p;
        plain = p > fraction;
    }
    if (plain && p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-')) ++p;
        const char* exponent = p;
        while (p < end && isDigit(*p)) ++p;
        plain = p > exponent;
    }
    if (plain && p == end) {
        double value = 0.0;
        std::from_chars_result r = std::from_chars(digits, end, value, std::chars_format::general);
        if (r.ec == std::errc() && r.ptr == end) return negative ? -value : value;
    }
    return extractedValue(begin, end);
}

int readPosteriorIndicators(std::istream& in, bool twoIBD, double lIBD, double lNon, double lCut,
                            std::vector<std::vector<int>>& indicators) {
    WordReader words(in);
    int n = (int)indicators.size();
    for (int z = 0; z < n; ++z) {
        // A file that ends anywhere inside line z leaves z lines read completely.
        double c0 = 0.0, c1 = 0.0, c2 = 0.0, c3 = 0.0, c4 = 0.0, c5 = 0.0;
        if (!words.Next(c0)) return z;
        if (twoIBD && !words.Next(c1)) return z;
        if (!words.Next(c2) || !words.Next(c3) || !words.Next(c4)) return z;
        double logIBD = twoIBD ? computeLogSumOfTwo(c0, c1) : c0;
        c4 -= logIBD;
        if (!words.Next(c5)) return z;
        c5 -= logIBD;

        int cls;
        if (c0 > lIBD)
            cls = 1;
        else if (twoIBD && c1 > lIBD)
            cls = 2;
        else if (lNon > c0 && (!twoIBD || lNon > c1))
            cls = 0;
        else
            cls = -1;
        std::vector<int>& row = indicators[z];
        row.resize(ind_width);
        row[ind_class] = cls;
        row[ind_phase_a] = c2 > lCut ? 1 : 0;
        row[ind_phase_b] = c3 > lCut ? 1 : 0;
        row[ind_copy_a] = c4 > lCut ? 1 : 0;
        row[ind_copy_b] = c5 > lCut ? 1 : 0;
    }
    return n;
}
