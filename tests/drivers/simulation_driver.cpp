// Runs meiosis, mating and the building of relatives as a real process, with the C library's
// generator replaced by a script of values given on the command line. Tests fix every draw this
// way (values that make drand exactly 1.0 included), count the draws, and see the failure reports.
//
//   simulation_driver list|alt|recombine PANEL SRY [RAND...]
//   simulation_driver mate PANEL SRY P0 P1 GENDER [RAND...]   (P0, P1: "sry0,sry1,gender")
//   simulation_driver relatives NUMMRCAS GENA GENB MAXINDIV NUMDIPLOS [RAND...]
//   simulation_driver unrelated MAXINDIV NUMDIPLOS [RAND...]
//   simulation_driver diplo_at IDX NUMDIPLOS
//
// PANEL lists the genetic positions of each chromosome's loci, chromosomes separated by '|' and
// loci by ',' (an empty chromosome is an empty field). SRY is the sex-determining locus or -1.
// Draws beyond the script end the process with status 3.
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "../SimulationFixture.h"
#include "RelationshipUtils.h"
#include "Simulate.h"
#include "System.h"

static std::vector<int> script;
static size_t draws = 0;

// Replaces the C library's generator for the whole process (the library's calls resolve here).
extern "C" int rand(void) noexcept {
    if (draws >= script.size()) {
        std::cout << "rand script exhausted after " << draws << " draws" << std::endl;
        std::exit(3);
    }
    return script[draws++];
}

static std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep)) parts.push_back(part);
    if (!s.empty() && s.back() == sep) parts.push_back("");
    return parts;
}

static void ParsePanel(const std::string& layout, int sry, SNPProfile& profile) {
    std::vector<std::vector<double>> chroms;
    for (const std::string& chrom : Split(layout, '|')) {
        chroms.push_back(std::vector<double>());
        if (chrom.empty()) continue;
        for (const std::string& pos : Split(chrom, ',')) chroms.back().push_back(std::stod(pos));
    }
    BuildPanel(profile, chroms, sry);
}

static void ParseScript(const std::vector<std::string>& args, size_t from) {
    for (size_t k = from; k < args.size(); ++k) script.push_back(std::stoi(args[k]));
}

static std::string SegText(const std::vector<TSegment<int>>& segs) {
    std::string s;
    for (const TSegment<int>& g : segs) s += " [" + std::to_string(g.left()) + "," + std::to_string(g.right()) + ")";
    return s;
}

static std::string MosaicText(const Simulate::Haplo& h) {
    std::string s;
    for (const SourceSegment& g : h.sources)
        s += " [" + std::to_string(g.first.left()) + "," + std::to_string(g.first.right()) + ")=" +
             std::to_string(g.second);
    return s;
}

// A founder over haplotype ids 2k and 2k+1 with the given flags and gender, as written.
static Simulate::Diplo Parent(const std::string& flags, int k, int seq_len) {
    std::vector<std::string> f = Split(flags, ',');
    Simulate::Diplo p;
    for (int h = 0; h < 2; ++h) {
        p.haplos[h].sources.push_back(SourceSegment(TSegment<int>(0, seq_len), 2 * k + h));
        p.haplo_sry[h] = std::stoi(f[(size_t)h]);
    }
    p.gender = std::stoi(f[2]);
    return p;
}

int Main(std::vector<std::string> args) {
    if (args.size() < 2) return 2;
    const std::string& cmd = args[1];
    SNPProfile profile;
    if (cmd == "list" || cmd == "alt" || cmd == "recombine") {
        ParsePanel(args.at(2), std::stoi(args.at(3)), profile);
        ParseScript(args, 4);
        if (cmd == "list") {
            std::vector<int> recombs(3, 99);  // replaced, not appended to
            Simulate::GenerateRecombs(profile, recombs, 0);
            std::cout << "recombs:";
            for (int j : recombs) std::cout << " " << j;
            std::cout << std::endl;
        } else if (cmd == "alt") {
            std::vector<TSegment<int>> segs0, segs1;
            int k = Simulate::GenerateRecombs(profile, segs0, segs1, 1);
            std::cout << "segs0:" << SegText(segs0) << std::endl;
            std::cout << "segs1:" << SegText(segs1) << std::endl;
            std::cout << "result: " << k << std::endl;
        } else {
            Simulate::Haplo h0, h1;
            h0.sources.push_back(SourceSegment(TSegment<int>(0, profile.seq_len), 0));
            h1.sources.push_back(SourceSegment(TSegment<int>(0, profile.seq_len), 1));
            Simulate::RecombineHaplos(profile, h0, h1, h0);  // out is one of the inputs
            std::cout << "out:" << MosaicText(h0) << std::endl;
        }
    } else if (cmd == "mate") {
        ParsePanel(args.at(2), std::stoi(args.at(3)), profile);
        Simulate::Diplo p0 = Parent(args.at(4), 0, profile.seq_len);
        Simulate::Diplo p1 = Parent(args.at(5), 1, profile.seq_len);
        int gender = std::stoi(args.at(6));
        ParseScript(args, 7);
        Simulate::Diplo child;
        Simulate::MateDiplos(profile, p0, p1, child, gender);
        std::cout << "child0:" << MosaicText(child.haplos[0]) << std::endl;
        std::cout << "child1:" << MosaicText(child.haplos[1]) << std::endl;
        std::cout << "sry: " << child.haplo_sry[0] << " " << child.haplo_sry[1] << std::endl;
        std::cout << "gender: " << child.gender << std::endl;
    } else if (cmd == "relatives" || cmd == "unrelated" || cmd == "diplo_at") {
        BuildPanel(profile, {{0.0, 0.0}});
        SNPData data(profile);
        size_t numDiplosArg = cmd == "relatives" ? 6 : 3;
        AddFounders(data, std::stoi(args.at(numDiplosArg)));
        ParseScript(args, numDiplosArg + 1);
        Simulate::Diplo A, B;
        if (cmd == "relatives") {
            createRelatives(profile, data, A, B, std::stoi(args.at(2)), std::stoi(args.at(3)), std::stoi(args.at(4)),
                            std::stoi(args.at(5)), false, false);
        } else if (cmd == "unrelated") {
            createUnrelated(profile, data, A, B, std::stoi(args.at(2)), false);
        } else {
            getSimulateDiploAt(data, std::stoi(args.at(2)));
        }
        std::cout << "done" << std::endl;
    } else {
        return 2;
    }
    std::cout << "draws: " << draws << std::endl;
    return 0;
}
