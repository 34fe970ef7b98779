// Skerrit: inserts random phase switches into stored pairs, chromosome by chromosome.
//
// For each of the chromosomes 1 to 22: read the chromosome's data set, restore the pair A, B against
// it, switch each individual at heterozygous selected loci with the given probability, and write the
// switch loci, the switched pair, and the switched pair restricted to the selected loci.
#include <fstream>
#include <iostream>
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
    // A word that does not start with a number leaves 0: no switches.
    double switchProb = 0;
    ReadArgument(args[4], switchProb);
    // Every record written carries switchProb as its switch-error probability, and a negative one
    // cannot be restored from them: refused before anything is read or written.
    CHECK_MSG(switchProb >= 0, ArgumentMessage(usage, "switchProb", "0 or more", args[4]));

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
            std::ifstream f;
            OpenInput(f, pairPref + "chrom" + chr + "_cleared", std::ios::in | std::ios::binary);
            idxA = restoreIndividual(data, data, A, f);
            idxB = restoreIndividual(data, data, B, f);
            f.close();
        }
        const std::string labelA = data.diplos[idxA].label;
        const std::string labelB = data.diplos[idxB].label;

        // Checked in full before anything of the chromosome is written: a bad selection must not
        // leave a switch file and a switched pair behind.
        const std::vector<int> selection =
            ReadSelection(binPref + "Pruned_Cleared_chrom" + chr + "_select", data.seq_len);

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
