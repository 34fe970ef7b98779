// Runs one mosaic operation on a fixed small data set as a real process, so that tests can see
// the failure reports and exit statuses.
#include <iostream>
#include <map>

#include "../PanelFixture.h"
#include "Simulate.h"

namespace {

// Turns a command name into one operation on the founders' data set of eight loci and six
// haplotypes. The allele-generation commands build a mosaic by hand from segments and print the
// alleles it yields, while the others construct or change a diplotype directly. A command that
// returns normally gives status 0, so a test expecting a failure must see another status.
Simulate::Haplo Mosaic(const std::vector<SourceSegment>& segs) {
    Simulate::Haplo h;
    h.sources = segs;
    return h;
}

// Covers loci l up to but not including r, so neighbours share a boundary: 0 to 4 and 4 to 8 cover
// all eight loci once.
SourceSegment Seg(int l, int r, int id) { return SourceSegment(TSegment<int>(l, r), id); }

int Generate(const Simulate::Haplo& h, const SNPData& data) {
    std::vector<signed char> out;
    h.Generate(data, out);
    // The cast prints the code as a number; a signed char would be written as a raw character.
    for (signed char c : out) std::cout << (int)c;
    std::cout << std::endl;
    return 0;
}

int Usage() {
    std::cerr << "simulate_driver: unknown command" << std::endl;
    return 2;
}

}  // namespace

int Main(std::vector<std::string> args) {
    if (args.size() < 2) return Usage();
    const std::string& cmd = args[1];
    FixturePanel p({5, 3});
    AddFounders(p);
    const SNPData& data = p.data;

    // Allele generation: a good mosaic, then one fault per command.
    if (cmd == "generate") return Generate(Mosaic({Seg(0, 4, 0), Seg(4, 4, 99), Seg(4, 8, 5)}), data);
    if (cmd == "generate_empty") return Generate(Mosaic({}), data);
    // Locus 0 is left without a source; the next command leaves out locus 7 instead.
    if (cmd == "generate_late_start") return Generate(Mosaic({Seg(1, 5, 0), Seg(5, 8, 3)}), data);
    if (cmd == "generate_short") return Generate(Mosaic({Seg(0, 5, 0), Seg(5, 7, 3)}), data);
    // The founders' haplotype ids run from 0 to 5, so 6 is the first one outside.
    if (cmd == "generate_bad_id") return Generate(Mosaic({Seg(0, 4, 0), Seg(4, 8, 6)}), data);
    if (cmd == "generate_negative_id") return Generate(Mosaic({Seg(0, 4, -1), Seg(4, 8, 1)}), data);
    // Each segment still starts where the one before it ended (5, then 3), so comparing neighbours
    // alone would not show the reversed one.
    if (cmd == "generate_backwards") return Generate(Mosaic({Seg(0, 5, 0), Seg(5, 3, 1), Seg(3, 8, 2)}), data);
    // The last segment still ends at 8, so a look at the final end alone would miss the one that
    // runs to 12.
    if (cmd == "generate_outside") return Generate(Mosaic({Seg(0, 3, 0), Seg(3, 12, 1), Seg(7, 8, 2)}), data);
    if (cmd == "generate_negative_left") return Generate(Mosaic({Seg(0, 3, 0), Seg(-2, 5, 1), Seg(5, 8, 2)}), data);

    if (cmd == "set_bad_index") {
        // Valid indices end at num_diplos - 1, so this is the first one past the end.
        Simulate::Diplo d(data, data.num_diplos);
        return 0;
    }
    if (cmd == "set_negative_index") {
        Simulate::Diplo d(data, -1);
        return 0;
    }
    if (cmd == "set_two_sry") {
        // The new individual follows the three founders and so has index 3.
        p.Add("00000000", "11111111", 0, "XY", 1, 1);
        Simulate::Diplo d(p.data, 3);
        return 0;
    }
    if (cmd == "setgender_two_sry") {
        Simulate::Diplo d;
        d.haplo_sry[0] = d.haplo_sry[1] = 1;
        d.SetGender();
        return 0;
    }
    if (cmd == "map_missing") {
        Simulate::Diplo d(data, 1);  // ids 2 and 3
        d.MapSources(std::map<int, int>{{2, 20}});
        return 0;
    }
    if (cmd == "map_vector_out") {
        Simulate::Diplo d(data, 2);  // ids 4 and 5
        // Five entries give indices 0 to 4, so id 4 can be mapped and id 5 is one past the end.
        d.MapSources(std::vector<int>{0, 1, 2, 3, 4});
        return 0;
    }
    if (cmd == "map_vector_negative") {
        Simulate::Haplo h = Mosaic({Seg(0, 8, -1)});
        h.MapSources(std::vector<int>{0, 1});
        return 0;
    }
    if (cmd == "restrict_size") {
        Simulate::Diplo d(data, 0);
        std::vector<int> kept;
        d.RestrictDiplo(std::vector<int>(7, 1), kept);
        return 0;
    }
    if (cmd == "restrict_flag") {
        Simulate::Diplo d(data, 0);
        std::vector<int> kept;
        // The list has the right length of eight, so only the value 2 is at fault.
        d.RestrictDiplo({1, 0, 2, 1, 1, 1, 1, 1}, kept);
        return 0;
    }
    return Usage();
}
