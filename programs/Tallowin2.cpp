// Tallowin: for a pair A, B and a list of relationship hypotheses, reads the posterior IBD files
// chromosome by chromosome, classes every selected locus by thresholds, and writes the IBD changes
// with the windowed haplotype log-frequencies of A and B into one posterior count file per
// hypothesis.
#include <cmath>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "QuenmarkUtils.h"
#include "RelationshipUtils.h"
#include "SNPData.h"
#include "Simulate.h"
#include "System.h"
#include "Utility.h"

namespace {

const char* const usage =
    "Usage: Tallowin restoreBinPref binPref pairPref postPref postSuf configPath outPref snpsBefore "
    "ibdCutoff nonIBDcutoff cutoff cleared";

// The count rows echo the cumulative genetic position of their loci: one that is not finite would
// be written as "nan" or "inf" into a file that reports success. The sex-specific positions only
// set the switch codes of A and B, which nothing here reads.
void CheckGeneticPositions(const SNPProfile& profile, const std::string& name) {
    for (size_t k = 0; k < profile.loci.size(); ++k) {
        const SNPProfile::Locus& locus = profile.loci[k];
        CHECK_MSG(std::isfinite(locus.genetic_pos),
                  "Locus " + ToString(k) + " (\"" + locus.name + "\") of file \"" + name +
                      "\" has genetic position " + ToString(locus.genetic_pos));
    }
}

// A and B enter the log-frequencies, whose error function has a row only for the four letters;
// the model data set is checked by the letter frequencies, a separate restore data set is not.
void CheckRestoredAlleles(SNPData& data, int d, const std::string& who) {
    for (int k = 0; k < 2; ++k) {
        int h = data.diplos[d].haplos[k];
        for (int pos = 0; pos < data.seq_len; ++pos) {
            int allele = getAllele(data, h, pos);
            CHECK_MSG(allele >= 0 && allele < 4,
                      "Individual " + who + " restored with allele code " + ToString(allele) + " on haplotype " +
                          ToString(k) + " at locus " + ToString(pos) + ": only the letters 0 to 3 can be counted");
        }
    }
}

}  // namespace

int Main(std::vector<std::string> args) {
    const size_t numArgs = 13;
    CHECK_MSG(args.size() == numArgs, usage);

    const std::string restoreBinPref = args[1], binPref = args[2], pairPref = args[3], postPref = args[4],
                      postSuf = args[5], configPath = args[6], outPref = args[7];
    // The numbers must fill their words: a value the extraction cannot vouch for is refused, not
    // guessed.
    int snpsBefore = 0;
    double ibdCutoff = 0.0, nonIBDcutoff = 0.0, cutoff = 0.0;
    bool cleared = false;
    CHECK_MSG(ReadArgument(args[8], snpsBefore, true), ArgumentMessage(usage, "snpsBefore", "an integer", args[8]));
    CHECK_MSG(ReadArgument(args[9], ibdCutoff, true), ArgumentMessage(usage, "ibdCutoff", "a number", args[9]));
    CHECK_MSG(ReadArgument(args[10], nonIBDcutoff, true),
              ArgumentMessage(usage, "nonIBDcutoff", "a number", args[10]));
    CHECK_MSG(ReadArgument(args[11], cutoff, true), ArgumentMessage(usage, "cutoff", "a number", args[11]));
    CHECK_MSG(ReadArgument(args[12], cleared, true), ArgumentMessage(usage, "cleared", "0 or 1", args[12]));
    // The thresholds are probabilities: a negative one has no logarithm, would class no locus at all
    // and end in count files without rows as if the run had succeeded.
    CHECK_MSG(ibdCutoff >= 0.0, ArgumentMessage(usage, "ibdCutoff", "0 or more", args[9]));
    CHECK_MSG(nonIBDcutoff >= 0.0, ArgumentMessage(usage, "nonIBDcutoff", "0 or more", args[10]));
    CHECK_MSG(cutoff >= 0.0, ArgumentMessage(usage, "cutoff", "0 or more", args[11]));
    const double lIBD = std::log(ibdCutoff), lNon = std::log(nonIBDcutoff), lCut = std::log(cutoff);
    std::cerr << "Using cutoffs " << ibdCutoff << " (" << lIBD << "), " << nonIBDcutoff << " (" << lNon << "), "
              << cutoff << " (" << lCut << ")" << std::endl;

    std::vector<std::vector<double>> errorFunction(4, std::vector<double>(4, 0.003));
    for (int t = 0; t < 4; ++t) errorFunction[t][t] = 0.991;

    std::vector<int> numMRCAs, genA, genB;
    {
        std::ifstream f;
        OpenInput(f, configPath);
        readConfig(f, numMRCAs, genA, genB);
    }
    const size_t numRels = numMRCAs.size();

    // Every posterior count file is created with its header before the first chromosome.
    std::vector<std::string> labels(numRels), outNames(numRels);
    for (size_t r = 0; r < numRels; ++r) {
        if (numMRCAs[r] == 0) {
            std::cerr << "Unrelated not supported.";
            Exit(1);
        }
        labels[r] = getRelStr(numMRCAs[r], genA[r], genB[r]);
        outNames[r] = outPref + "w" + ToString(snpsBefore) + "_i" + ToString(ibdCutoff) + "_n" +
                      ToString(nonIBDcutoff) + "_c" + ToString(cutoff) + "_" + labels[r] + ".postcounts2";
        std::ofstream out;
        OpenOutput(out, outNames[r]);
        out << postcounts_header;
        CloseOutput(out, outNames[r]);
    }

    const std::string clearedPrefix = cleared ? "Cleared_" : "";
    for (int i = 1; i <= 22; ++i) {
        std::cerr << "Starting chromosome " << i << std::endl;
        const std::string chrom = ToString(i);

        // Everything of one chromosome lives in this scope and is released before the next.
        SNPProfile profile;
        SNPData data;
        const std::string modelName = binPref + clearedPrefix + "chrom" + chrom + ".snpprofiledata.bin";
        ReadBinSNPProfileData(modelName, profile, data);
        CheckGeneticPositions(profile, modelName);
        {
            // Ends the run on any missing allele of the model data set; the table is not needed.
            std::vector<std::vector<double>> letterFreq;
            computeLetterFreq(data, 0.01, letterFreq, 4);
        }

        std::vector<int> posMap;
        {
            const std::vector<int> select = ReadSelection(
                restoreBinPref + "Pruned" + (cleared ? "_Cleared" : "") + "_chrom" + chrom + "_select", data.seq_len);
            for (size_t k = 0; k < select.size(); ++k)
                if (select[k] == 1) posMap.push_back((int)k);
        }

        SNPProfile restoreProfile;
        SNPData restoreData;
        const bool separateRestore = restoreBinPref != binPref;
        if (separateRestore) {
            const std::string restoreName = restoreBinPref + clearedPrefix + "chrom" + chrom + ".snpprofiledata.bin";
            ReadBinSNPProfileData(restoreName, restoreProfile, restoreData);
            CheckGeneticPositions(restoreProfile, restoreName);
        }
        SNPData& source = separateRestore ? restoreData : data;

        int idxA = 0, idxB = 0;
        {
            std::ifstream f;
            OpenInput(f, pairPref + "chrom" + chrom + (cleared ? "_cleared" : ""), std::ios::in | std::ios::binary);
            Simulate::Diplo a, b;
            idxA = restoreIndividual(source, data, a, f);
            idxB = restoreIndividual(source, data, b, f);
        }
        CheckRestoredAlleles(data, idxA, "A");
        CheckRestoredAlleles(data, idxB, "B");

        for (size_t r = 0; r < numRels; ++r) {
            const double tk = WallClock();
            std::ofstream out;
            OpenOutput(out, outNames[r], std::ios::app);

            const bool twoIBD = numMRCAs[r] == 2 && genA[r] == 0 && genB[r] == 0;
            std::vector<std::vector<int>> indicators(posMap.size(), std::vector<int>(ind_width, 0));
            {
                std::ifstream f;
                OpenInput(f, postPref + "chr" + chrom + postSuf + "_" + labels[r] + ".postibd");
                int read = readPosteriorIndicators(f, twoIBD, lIBD, lNon, lCut, indicators);
                if (read < (int)indicators.size()) {
                    std::cerr << "Expected " << indicators.size() << " lines in posteriors file, found " << read
                              << std::endl;
                    Exit(1);
                }
            }

            int count = countAllelePairsPost(data, posMap, data.num_haplos, numMRCAs[r], genA[r], genB[r], idxA,
                                             idxB, i, indicators, errorFunction, snpsBefore, snpsBefore, out);
            CloseOutput(out, outNames[r]);
            std::cerr << "Rel " << labels[r] << " (" << count << " trans, " << WallClock() - tk << " sec)"
                      << std::endl;
        }
    }
    return 0;
}
