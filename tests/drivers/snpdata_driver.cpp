// Runs one data-model operation as a real process, so that tests can see its failure reports and
// exit statuses.
#include <cmath>
#include <cstdlib>
#include <iostream>

#include "SNPData.h"

// Matches a command together with its argument count, runs one read, write or encoding operation,
// and prints a short summary where there is a result to show. Commands that need loci but load no
// panel build the same small one in memory, and the write commands fill it with individuals whose
// alleles follow from their index, so their content is the same on each run. Status 0 means that
// the operation returned.
static int Usage() {
    std::cerr << "snpdata_driver: unknown command" << std::endl;
    return 2;
}

// A two-chromosome panel of six loci with distinct map positions.
static void SmallPanel(SNPProfile& panel) {
    panel.loci.resize(6);
    for (int i = 0; i < 6; i++) {
        SNPProfile::Locus& locus = panel.loci[i];
        locus.name = "rs" + std::to_string(i);
        locus.chrom = i < 3 ? 0 : 1;
        locus.genomic_pos = 100 * (i + 1);
        locus.genetic_pos = 0.01 * i;
        locus.gender_genetic_pos[0] = 0.01 * i;
        locus.gender_genetic_pos[1] = 0.01 * i;
    }
    panel.chroms.resize(2);
    panel.chroms[0].name = "1";
    // Ranges exclude their right end, so these two hold loci 0 to 2 and 3 to 5. They must agree
    // with the chrom values set in the loop above.
    panel.chroms[0].range = TSegment<int>(0, 3);
    panel.chroms[1].name = "2";
    panel.chroms[1].range = TSegment<int>(3, 6);
    // Comes last because the loci and chromosome ranges must be in place before anything is
    // derived from them.
    panel.ComputeDerived();
}

int Main(std::vector<std::string> args) {
    if (args.size() < 2) return Usage();
    const std::string& cmd = args[1];
    if (cmd == "read" && args.size() == 3) {  // a profile-data file, summarised on standard output
        SNPProfile panel;
        SNPData data;
        ReadBinSNPProfileData(args[2], panel, data);
        std::cout << panel.seq_len << " loci, " << panel.num_chroms << " chromosomes, " << data.num_pops
                  << " populations, " << data.num_haplos << " haplotypes, " << data.num_diplos << " diplotypes"
                  << std::endl;
        return 0;
    }
    if (cmd == "read_profile" && args.size() == 3) {
        SNPProfile panel(args[2]);
        std::cout << panel.seq_len << " loci" << std::endl;
        return 0;
    }
    if (cmd == "read_data" && args.size() == 3) {  // a data record alone, against the small panel
        SNPProfile panel;
        SmallPanel(panel);
        SNPData data(panel, args[2]);
        std::cout << data.num_haplos << " haplotypes" << std::endl;
        return 0;
    }
    // The three commands share the whole build and differ only in what is written at the end;
    // write_profile needs the count argument too, although it writes the panel alone.
    if ((cmd == "write" || cmd == "write_profile" || cmd == "write_data") && args.size() == 4) {
        // The small panel with `count` individuals whose alleles vary, written to the named file.
        SNPProfile panel;
        SmallPanel(panel);
        SNPData data(panel);
        data.pops.resize(1);
        data.pops[0].label = "pop";
        // Text that is not a number gives 0, and then the loop adds no individuals.
        int count = std::atoi(args[3].c_str());
        for (int d = 0; d < count; d++) {
            std::vector<signed char> h0(6), h1(6);
            for (int i = 0; i < 6; i++) {
                // The first haplotype uses codes 0 to 3 and the second 0 to 4, so missing alleles
                // occur as well. Individual 1 gets 1 2 3 0 1 2 and 3 4 0 1 2 3.
                h0[i] = (signed char)((d + i) % 4);
                h1[i] = (signed char)((d * 3 + i) % 5);
            }
            data.AddDiplo(h0, h1, 0.01, 0, "ind" + std::to_string(d), 0, 0);
        }
        // Must follow the last AddDiplo, so that the derived values cover all the individuals
        // before the data is written.
        data.ComputeDerived();
        if (cmd == "write") WriteBinSNPProfileData(args[2], data);
        if (cmd == "write_profile") panel.WriteBin(args[2]);
        if (cmd == "write_data") data.WriteBin(args[2]);
        return 0;
    }
    if (cmd == "encode" && args.size() == 3) {
        // Text that atof cannot read becomes 0 and is encoded as such.
        double v = args[2] == "nan" ? std::nan("") : std::atof(args[2].c_str());
        std::cout << (int)SNPData::switch_encode(v) << std::endl;
        return 0;
    }
    if (cmd == "set_switch" && args.size() == 5) {  // SetDiploSwitch on lists of the given lengths
        SNPProfile panel;
        SNPData data;
        // Any word other than "unbound" binds the small panel, and "gender2" also passes 2 as the
        // gender.
        if (args[2] != "unbound") {
            SmallPanel(panel);
            data.SetProfile(panel);
        }
        // A negative length turns into a huge unsigned size, and the vector constructor throws
        // before SetDiploSwitch is reached.
        std::vector<signed char> h0(std::atoi(args[3].c_str())), h1(std::atoi(args[4].c_str()));
        std::vector<unsigned char> codes;
        int gender = args[2] == "gender2" ? 2 : 0;
        data.SetDiploSwitch(h0, h1, gender, codes, 200);
        std::cout << codes.size() << " codes" << std::endl;
        return 0;
    }
    if (cmd == "add_diplo_unbound") {  // a switch probability needs loci to place its code on
        SNPData data;
        data.AddDiplo(std::vector<signed char>(), std::vector<signed char>(), 0.01, 0, "x", 0, 0);
        std::cout << data.haplos.size() << " haplotypes" << std::endl;
        return 0;
    }
    if (cmd == "mixed_pops") {  // a diplotype whose haplotypes lie in populations 0 and 1
        SNPProfile panel;
        SmallPanel(panel);
        SNPData data(panel);
        data.pops.resize(2);
        data.AddHaplo(std::vector<signed char>(6, 0), 0, "a", 0);
        data.AddHaplo(std::vector<signed char>(6, 0), 1, "b", 0);
        // Put together by hand from haplotypes 0 and 1, the two just added, so that each can keep
        // its own population.
        SNPData::Diplo d;
        d.label = "ab";
        d.haplos[0] = 0;
        d.haplos[1] = 1;
        // Six loci have five gaps between neighbours, with one switch code for each.
        d.switches.assign(5, 0);
        data.diplos.push_back(d);
        data.ComputeDerived();
        return 0;
    }
    // A known command with the wrong number of arguments also ends here.
    return Usage();
}
