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

// ---- log-space arithmetic ---------------------------------------------------------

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

#endif
