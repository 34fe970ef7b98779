// The counting program's helpers: windowed haplotype log-frequencies against a reference panel,
// the walk that finds IBD changes and haplotype-copy switches of a pair, the rows of the posterior
// count file, and the reader that turns a posterior IBD file into indicator rows.
#ifndef QUENMARK_UTILS_H
#define QUENMARK_UTILS_H

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "SNPData.h"

// ---- haplotype log-frequencies -------------------------------------------
// Every result is a natural logarithm, floored like correctLog (never minus infinity).
// `alleles` is the query string: allele codes at the loci startPos, startPos + 1, ...

// ln of (1 / numHaplos) * sum over haplotypes h < numHaplos, h != excluded, of the probability of
// observing the query string when h is the truth (errorFunction[true][observed]).
double haploLogFreq(SNPData& data, int numHaplos, std::vector<std::vector<double>>& errorFunction,
                    std::vector<int>& alleles, int startPos, int excluded);

// The same over a list of haplotypes, leaving out those in `exclusions` and `excluded`; the
// divisor is the length of `haplos` minus the length of `exclusions`.
double haploLogFreq(SNPData& data, std::vector<int>& haplos, std::vector<int>& exclusions,
                    std::vector<std::vector<double>>& errorFunction, std::vector<int>& alleles,
                    int startPos, int excluded);

// ln of the share of haplotypes h < numHaplos that carry the query string exactly.
double haploLogFreqNoError(SNPData& data, int numHaplos, std::vector<int>& alleles, int startPos);

// ln of the probability of observing `allele` at SNP `pos` under the letter frequencies.
double logFreqError(std::vector<std::vector<double>>& letterFreq,
                    std::vector<std::vector<double>>& errorFunction, int allele, int pos);

// Sum of logFreqError over the window (SNPs taken as independent).
double haploLogFreqIndep(std::vector<std::vector<double>>& letterFreq,
                         std::vector<std::vector<double>>& errorFunction, std::vector<int>& alleles,
                         int startPos);

// Sum of the log letter frequencies of the query alleles over the window.
double haploLogFreqIndepNoError(std::vector<std::vector<double>>& letterFreq, std::vector<int>& alleles,
                                int startPos);

// ---- IBD changes and posterior count rows ----------------------------------

// Entries of an indicator row, one row per posterior line (selected locus).
enum IndicatorEntry {
    ind_class = 0,    // -1 undecided, 0 no IBD, 1 one haplotype pair IBD, 2 both pairs IBD
    ind_phase_a = 1,  // phaseA posterior above the cutoff
    ind_phase_b = 2,  // phaseB posterior above the cutoff
    ind_copy_a = 3,   // A's haplotype 1 is the IBD one, posterior above the cutoff
    ind_copy_b = 4,   // the same for B
    ind_width = 5
};

// Walks the indicator rows of one chromosome and triple, writes one or two posterior count rows
// per event and returns the number of events. The panel is haplotypes 0 to numHaplos - 1.
int countAllelePairsPost(SNPData& data, std::vector<int>& posMap, int numHaplos, int numMRCAs, int genA,
                         int genB, int idxA, int idxB, int chr, std::vector<std::vector<int>>& indicators,
                         std::vector<std::vector<double>>& errorFunction, int snpsBefore, int snpsAfter,
                         std::ostream& out);

// The same with the panel as a haplotype list and one exclusion list per diplotype index.
int countAllelePairsPost(SNPData& data, std::vector<int>& posMap, std::vector<int>& haplos,
                         std::vector<std::vector<int>>& exclusions, int numMRCAs, int genA, int genB,
                         int idxA, int idxB, int chr, std::vector<std::vector<int>>& indicators,
                         std::vector<std::vector<double>>& errorFunction, int snpsBefore, int snpsAfter,
                         std::ostream& out);

// Writes one posterior count row (18 tab-separated fields) and flushes.
void printFreq(int prevIBD, int IBD, int idx, int chr, SNPData& data, std::vector<int>& posMap, int numHaplos,
               std::vector<std::vector<double>>& errorFunction, std::vector<int>& allelesA,
               std::vector<int>& allelesB, int startSNP, int lo, int lastPos, int endSNP, std::ostream& out,
               int haploA, int haploB);

// The list form: freqA over (haplos, exclusionsA, haploA), freqB over (haplos, exclusionsB, haploB).
void printFreq(int prevIBD, int IBD, int idx, int chr, SNPData& data, std::vector<int>& posMap,
               std::vector<int>& haplos, std::vector<std::vector<double>>& errorFunction,
               std::vector<int>& allelesA, std::vector<int>& allelesB, int startSNP, int lo, int lastPos,
               int endSNP, std::ostream& out, int haploA, int haploB, std::vector<int>& exclusionsA,
               std::vector<int>& exclusionsB);

// The header line of a posterior count file, line feed included.
extern const char* const postcounts_header;

// ---- posterior IBD files -----------------------------------------------------

// Turns one word of a posterior IBD file into a double exactly as stream extraction from the
// word's start does: a word that does not start with a number gives 0.
double posteriorWordValue(const char* begin, const char* end);

// Reads posterior lines (five values, six when twoIBD) word by word and fills the indicator rows
// already made by the caller, one per line, with the thresholds lIBD, lNon and lCut (natural
// logarithms). Returns the number of lines read completely: indicators.size() unless the input
// ended first. Input after the last needed line is not interpreted.
int readPosteriorIndicators(std::istream& in, bool twoIBD, double lIBD, double lNon, double lCut,
                            std::vector<std::vector<int>>& indicators);

#endif
