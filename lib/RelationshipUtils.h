// The relationship toolkit shared by the models and the programs: individual records and pair
// files, log-space arithmetic, allele access, the model input tables, and the relationship
// hypotheses of the config file.
#ifndef RELATIONSHIP_UTILS_H
#define RELATIONSHIP_UTILS_H

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "SNPData.h"
#include "Simulate.h"

// ---- individual records and pair files ----------------------------------------

// Appends one individual record: the Diplo record, switchErrProb, indiv.pop and label.
void storeIndividual(Simulate::Diplo& indiv, double switchErrProb, std::string label, std::ofstream& out);
// Reads one individual record, generates its alleles from source and appends it to target
// (female, labelled by the record); returns its diplotype index in target.
int restoreIndividual(SNPData& source, SNPData& target, Simulate::Diplo& indiv, std::ifstream& in);
int restoreIndividual(SNPData& data, Simulate::Diplo& indiv, std::ifstream& in);
// Reads one individual record only; indiv.pop and indiv.index stay as they are.
void restoreIndividual(Simulate::Diplo& indiv, std::ifstream& in, double& switchErrProb, int& pop,
                       std::string& label);

// ---- selection files ---------------------------------------------------------------

// Reads the selection file `name`: one counted vector of int32 flags, one per locus of a data set
// of seq_len loci, 1 for a selected locus and 0 for another. A file of another length, or with
// another flag, ends the process naming the file: it would select loci that the data set does not
// have. A file that cannot be opened is reported at the caller's line, like OpenInput.
std::vector<int> ReadSelection(const std::string& name, int seq_len, const char* file = __builtin_FILE(),
                               int line = __builtin_LINE());

// ---- log-space arithmetic ---------------------------------------------------------

// The natural logarithm of 2, written once for the recombination tables and the models.
const double ln2 = 0.6931471805599453;

// correctLog floors the logarithm of zero at ln(DBL_MIN) = -708.3964185322641.
double correctLog(double badNum);
double computeLogSum(std::vector<double> logs);
double computeLogSumOfTwo(double a, double b);

// ---- alleles and model inputs -----------------------------------------------------

int getAllele(SNPData& data, int haploIdx, int pos);
bool areAllMissing(SNPData& data, int snpIdx);
void computeLetterFreq(SNPData& data, double pseudocount, std::vector<std::vector<double>>& letterFreq, int size);
void computeRecomb(SNPData& data, std::vector<std::vector<double>>& logRecomb,
                   std::vector<std::vector<double>>& logNoRecomb, int maxGen);
// Rows 0 to n of the binomial coefficients; n above 33 would overflow 32-bit entries.
void computePascalTri(std::vector<std::vector<int>>& pascalTri, int n);
void initErrorFunction(std::vector<std::vector<double>>& errorFunction);

// ---- relationship hypotheses ------------------------------------------------------

// Appends every triple of the config stream to the three vectors; returns maxGen (at least 2).
int readConfig(std::istream& in, std::vector<int>& numMRCAs, std::vector<int>& genA, std::vector<int>& genB);
// The label that names the per-hypothesis files, e.g. 1_n1_3.
std::string getRelStr(int numMRCAs, int genA, int genB);

// ---- simulation of relatives ------------------------------------------------------

// Simulates A and B below one shared founder (numMRCAs 1) or a founder couple (numMRCAs 2), genA
// and genB generations down (-1: the individual is the shared founder itself). Every other
// ancestor is a distinct founder among the first maxIndiv diplotypes of data, so A and B are
// related only through the shared ones. Returns their diplotype indices in data: a founder's own
// index, the appended index with addToData, else -1.
std::vector<int> createRelatives(SNPProfile& profile, SNPData& data, Simulate::Diplo& A, Simulate::Diplo& B,
                                 int numMRCAs, int genA, int genB, int maxIndiv, bool verbose, bool addToData);
// One mating of either gender; generates the child's alleles from data, gives it parent1's pop and,
// with addToData, appends it to data under label.
void mate(SNPProfile& profile, SNPData& data, Simulate::Diplo& parent1, Simulate::Diplo& parent2,
          Simulate::Diplo& child, std::string label, bool verbose, bool addToData);
// Two distinct founders drawn from the first maxIndiv diplotypes, after reseeding from the clock.
std::vector<int> createUnrelated(SNPProfile& profile, SNPData& data, Simulate::Diplo& A, Simulate::Diplo& B,
                                 int maxIndiv, bool verbose);
// child<n>:<p1>-<p2>, with the parents' own child labels cut to their first part.
std::string getChildLabel(std::string label1, std::string label2, int n);
// Diagnostic listings of mosaics on standard error.
void printSegment(std::pair<TSegment<int>, int>& seg);
void printDiploSegments(Simulate::Diplo& indiv);
void printDiploSegments(SNPData& data, int idx);
// Diplotype idx of data with mosaics made of its own allele runs: the ids are allele codes (0 to
// 4), so two such mosaics carry equal ids exactly where their alleles agree.
Simulate::Diplo getSimulateDiploAt(SNPData& data, int idx);

// ---- true IBD of simulated pairs ----------------------------------------------------
//
// Two haplotypes are IBD at a locus when their mosaics copy it from the same source id. The four
// haplotype pairs are always visited as (A0, B0), (A0, B1), (A1, B0), (A1, B1). All four mosaics
// must end at the same locus, numSNPs, and cover every locus before it.

// The lengths (in loci) of all IBD blocks of the four pairs: the closed ones in the order they
// closed, then those still open at the last locus. blockStarts[0] / [1] count the blocks opened
// by a new segment of A's / B's haplotype alone, blockEnds the same for closing; numStarts counts
// the blocks opening after locus 0 and numEnds those closing before the end.
std::vector<int> trueIBDBlocks(Simulate::Diplo& A, Simulate::Diplo& B, std::vector<int>& blockStarts,
                               std::vector<int>& blockEnds, int& numStarts, int& numEnds);
// One row per locus: the number of IBD pairs (0 to 4), then A's and B's haplotype of the last IBD
// pair (0 and 0 when none). counts[0] and counts[1] receive the numbers of loci with exactly one
// and exactly two IBD pairs; loci with three or four (one individual carrying one id on both
// haplotypes) are in the rows only.
void trueIBDCounts(Simulate::Diplo& A, Simulate::Diplo& B, int* counts, std::vector<std::vector<int>>& locusIBD);
// Mean over loci of (truth - exp(prediction))^2, predictions being natural logarithms.
double squareErrorIBD(std::vector<double>& predictions, std::vector<bool>& trueIBD);
// The allele-run mosaic of alleles: one segment per run of equal codes, the code as its id.
void setSimulateHaploSources(std::vector<signed char> alleles, Simulate::Haplo& haplo);

#endif
