// Skerrit: inserts random phase switches into stored pairs, chromosome by chromosome.
//
// For each of the chromosomes 1 to 22: read the chromosome's data set, restore the pair A, B against
// it, switch each individual at heterozygous selected loci with the given probability, and write the
// switch loci, the switched pair, and the switched pair restricted to the selected loci.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "RelationshipUtils.h"
#include "SNPData.h"
#include "Simulate.h"
#include "Skerrit.h"
#include "System.h"
#include "Utility.h"

namespace {

const char* const usage = "Usage: Skerrit binPref pairPref outPref switchProb";

std::vector<int> ReadSelection(const std::string& name) {
    std::ifstream f(name.c_str(), std::ios::in | std::ios::binary);
    CHECK_MSG(f.is_open(), "Unable to open file \"" + name + "\"");
    std::vector<int> selection;
    ReadBin(f, selection);
    f.close();
    return selection;
}

// The selection decides what is drawn, written and kept, so it is checked in full before anything of
// the chromosome is written: a bad file must not leave a switch file and a switched pair behind.
void CheckSelection(const std::vector<int>& selection, int seq_len, const std::string& name) {
    CHECK_MSG(selection.size() == (size_t)seq_len,
              "Selection file \"" + name + "\" holds " + ToString(selection.size()) + " flags for " +
                  ToString(seq_len) + " loci");
    for (size_t k = 0; k < selection.size(); k++)
        CHECK_MSG(selection[k] == 0 || selection[k] == 1,
                  "Selection file \"" + name + "\" holds flag " + ToString(selection[k]) + " at locus " +
                      ToString(k));
}

void WritePair(const std::string& name, Simulate::Diplo& a, Simulate::Diplo& b, double switchProb,
               const std::string& labelA, const std::string& labelB) {
    std::ofstream f;
    OpenOutput(f, name, std::ios::out | std::ios::binary | std::ios::trunc);
    storeIndividual(a, switchProb, labelA, f);
    storeIndividual(b, switchProb, labelB, f);
    CloseOutput(f, name);
}

}  // namespace

int Main(std::vector<std::string> args) {
    CHECK_MSG(args.size() == 5, usage);

    const std::string binPref = args[1];
    const std::string pairPref = args[2];
    const std::string outPref = args[3];
    double switchProb = 0;
    {
        // A word that does not start with a number leaves 0: no switches.
        std::istringstream ss(args[4]);
        ss >> switchProb;
    }
    // Every record written carries switchProb as its switch-error probability, and a negative one
    // cannot be restored from them: refused before anything is read or written.
    CHECK_MSG(switchProb >= 0, std::string(usage) + " (switchProb must be 0 or more, not \"" + args[4] + "\")");

    for (int i = 1; i <= 22; i++) {
        const std::string chr = ToString(i);
        SNPProfile profile;
        SNPData data;
        ReadBinSNPProfileData(binPref + "Cleared_chrom" + chr + ".snpprofiledata.bin", profile, data);

        std::cerr << "Chr" << i << ": ";

        // Both individuals are regenerated from, and appended to, the chromosome's own data set.
        Simulate::Diplo A, B;
        int idxA, idxB;
        {
            const std::string name = pairPref + "chrom" + chr + "_cleared";
            std::ifstream f(name.c_str(), std::ios::in | std::ios::binary);
            CHECK_MSG(f.is_open(), "Unable to open file \"" + name + "\"");
            idxA = restoreIndividual(data, data, A, f);
            idxB = restoreIndividual(data, data, B, f);
            f.close();
        }
        const std::string labelA = data.diplos[idxA].label;
        const std::string labelB = data.diplos[idxB].label;

        const std::string selName = binPref + "Pruned_Cleared_chrom" + chr + "_select";
        const std::vector<int> selection = ReadSelection(selName);
        CheckSelection(selection, data.seq_len, selName);

        Simulate::Diplo A2, B2;
        std::vector<int> switchesA, switchesB;
        // A's draws come before B's: the order is part of what a run reproduces.
        int hetA = createPhaseErrors(data, idxA, switchProb, selection, A, A2, switchesA);
        int hetB = createPhaseErrors(data, idxB, switchProb, selection, B, B2, switchesB);

        std::cerr << (switchesA.size() - 1) << " switches in A (" << hetA << " heter pos) and "
                  << (switchesB.size() - 1) << " in B (" << hetB << " heter pos)" << std::endl;

        {
            const std::string name = outPref + "chrom" + chr + "_switches";
            std::ofstream f;
            OpenOutput(f, name, std::ios::out | std::ios::binary | std::ios::trunc);
            WriteBin(f, switchesA);
            WriteBin(f, switchesB);
            CloseOutput(f, name);
        }

        WritePair(outPref + "chrom" + chr + "_cleared", A2, B2, switchProb, labelA, labelB);

        std::vector<int> kept;
        A2.RestrictDiplo(selection, kept);
        B2.RestrictDiplo(selection, kept);
        WritePair(outPref + "chrom" + chr + "_pruned", A2, B2, switchProb, labelA, labelB);
    }
    return 0;
}
