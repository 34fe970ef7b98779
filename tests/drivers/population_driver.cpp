// Runs one operation of the population tools (true IBD, founder populations, composites, full
// pedigrees) on the small fixed founder data set as a real process, so that tests can see the
// failure reports and exit statuses. A file argument, where a command takes one, is args[2].
#include <iostream>
#include <map>

#include "../PanelFixture.h"
#include "RelationshipUtils.h"
#include "Simulate.h"

namespace {

// Sets up a founder panel, then runs the one population operation that args[1] names, mostly with
// a single input made wrong. The small builders at the top make ancestry mosaics by hand, and Main
// passes them to the IBD, population, composite or pedigree routines. Populations start unbound,
// so a command binds one with SetSNPData before filling or using it, unless the missing binding is
// what it tests. Each recognised command returns 0 if its operation comes back, so a failure shows
// as a report and a different exit status.
SourceSegment Seg(int l, int r, int id) { return SourceSegment(TSegment<int>(l, r), id); }

Simulate::Haplo Mosaic(const std::vector<SourceSegment>& segs) {
    Simulate::Haplo h;
    h.sources = segs;
    return h;
}

// Only the two mosaics are set; everything else, the SRY marks included, keeps what the default
// constructor gives.
Simulate::Diplo Individual(const std::vector<SourceSegment>& h0, const std::vector<SourceSegment>& h1) {
    Simulate::Diplo d;
    d.haplos[0].sources = h0;
    d.haplos[1].sources = h1;
    return d;
}

int Usage() {
    std::cerr << "population_driver: unknown command" << std::endl;
    return 2;
}

// Three members of one population over the 8 loci: member m's haplotype h is split at locus 4
// into ids 10m + 2h and 10m + 2h + 1, except member 1's haplotype 0, which ends early at 6.
Simulate::DiploPop ReportPop(const SNPData& data) {
    Simulate::DiploPop pop;
    pop.SetSNPData(data);
    for (int m = 0; m < 3; ++m) {
        Simulate::Diplo d;
        for (int h = 0; h < 2; ++h) {
            // Ids are unique across the population: member 2, haplotype 1 gets id 22 for [0, 4)
            // and 23 for [4, 8). A composite's output therefore shows which member, haplotype and
            // half a piece came from.
            int id = 10 * m + 2 * h;
            // The short end leaves loci 6 and 7 of this one haplotype without a source, which the
            // "diplo_composite_report" command relies on.
            int end = (m == 1 && h == 0) ? 6 : 8;
            d.haplos[h].sources = {Seg(0, 4, id), Seg(4, end, id + 1)};
        }
        pop.diplos.push_back(d);
    }
    return pop;
}

}  // namespace

int Main(std::vector<std::string> args) {
    if (args.size() < 2) return Usage();
    const std::string& cmd = args[1];
    const std::string file = args.size() > 2 ? args[2] : std::string();
    FixturePanel p({5, 3});
    AddFounders(p);
    // This is a read-only view of p.data, so a command that needs altered founders changes p.data
    // itself and the view follows.
    const SNPData& data = p.data;
    // A and B are founders 0 and 1. The IBD commands below damage these local objects and leave
    // the panel as it was.
    Simulate::Diplo A(data, 0), B(data, 1);
    std::vector<int> starts, ends;
    int numStarts = 0, numEnds = 0, counts[2] = {0, 0};
    std::vector<std::vector<int>> rows;

    // ---- true IBD
    if (cmd == "ibd_empty_mosaic") {
        B.haplos[0].sources.clear();
        trueIBDBlocks(A, B, starts, ends, numStarts, numEnds);
        return 0;
    }
    if (cmd == "ibd_other_end") {
        // This mosaic stops at 7 although the panel has 8 loci. Id 3 is the haplotype's ordinary
        // one, 2 * 1 + 1, so only the end is wrong.
        B.haplos[1].sources = {Seg(0, 7, 3)};
        trueIBDCounts(A, B, counts, rows);
        return 0;
    }
    if (cmd == "ibd_gap") {
        // Locus 3 belongs to neither segment, as ends are exclusive. Both pieces keep id 1 and the
        // mosaic still runs from 0 to 8, so the hole is the only defect.
        A.haplos[1].sources = {Seg(0, 3, 1), Seg(4, 8, 1)};
        trueIBDCounts(A, B, counts, rows);
        return 0;
    }
    if (cmd == "square_error_sizes") {
        std::vector<double> predictions(3, 0.0);
        std::vector<bool> truth(2, true);
        squareErrorIBD(predictions, truth);
        return 0;
    }

    // ---- founder populations
    Simulate::HaploPop hpop;
    // Both populations are left unbound here so that the "unbound" commands can use them as they
    // are.
    Simulate::DiploPop dpop;
    if (cmd == "haplopop_unbound") {
        hpop.SetAll();
        return 0;
    }
    if (cmd == "diplopop_unbound_write") {
        dpop.WriteBin(std::cout);
        return 0;
    }
    if (cmd == "haplopop_no_profile") {
        // This data set has no profile, unlike the one in "sample_empty_data", which has a profile
        // but no members.
        SNPData bare;
        hpop.SetSNPData(bare);
        hpop.CreateSNPData(bare);
        return 0;
    }
    if (cmd == "derive_unbound_sources") {
        dpop.DerivePop(Simulate::DiploPop(), 1);
        return 0;
    }
    if (cmd == "haplopop_set_size") {
        hpop.SetSNPData(data);
        // The panel has three founders and so six haplotypes; five entries are one too few.
        hpop.Set(std::vector<int>(5, 1));
        return 0;
    }
    if (cmd == "diplopop_set_size") {
        dpop.SetSNPData(data);
        // Individuals are counted here, not haplotypes, so six entries are twice the three that
        // fit.
        dpop.Set(std::vector<int>(6, 1));
        return 0;
    }
    if (cmd == "diplopop_setpops_size") {
        dpop.SetSNPData(data);
        // The panel has two populations, so three entries are one too many.
        dpop.SetPops(std::vector<int>(3, 1));
        return 0;
    }
    if (cmd == "haplopop_setpop_range") {
        hpop.SetSNPData(data);
        // Populations are numbered from 0, so 2 is the first index past the panel's two.
        hpop.SetPop(2);
        return 0;
    }
    if (cmd == "haplopop_derive_empty") {
        hpop.SetSNPData(data);
        Simulate::Haplo child;
        // The population is bound but has no members, so there is no parent to draw from.
        hpop.Derive(child);
        return 0;
    }
    if (cmd == "diplopop_derive_no_male") {
        dpop.SetSNPData(data);
        dpop.SetPop(0);  // F0 and F2, both female
        dpop.DerivePop(dpop, 1);
        return 0;
    }
    if (cmd == "derivepop_negative") {
        hpop.SetSNPData(data);
        hpop.SetAll();
        // The population is bound and filled first, which leaves the negative count as the only
        // thing wrong.
        hpop.DerivePop(hpop, -1);
        return 0;
    }
    if (cmd == "diplopop_derive_two_sry") {
        dpop.SetSNPData(data);
        dpop.SetAll();
        dpop.diplos[1].haplo_sry[0] = 1;  // gender stays 1: the father now carries SRY twice
        Simulate::Diplo child;
        dpop.Derive(child);
        return 0;
    }
    if (cmd == "write_haplopop" || cmd == "write_diplopop") {
        // Many members, so that a file-size limit cuts the file short.
        if (cmd == "write_haplopop") {
            hpop.SetSNPData(data);
            // The ids cycle through the six founder haplotypes, so member 6 has id 0 again and
            // each id is valid.
            for (int k = 0; k < 200; ++k) hpop.haplos.push_back(Mosaic({Seg(0, 8, k % 6)}));
            hpop.WriteBin(file);
        } else {
            dpop.SetSNPData(data);
            dpop.SetAll();
            dpop.WriteBin(file);
        }
        return 0;
    }
    if (cmd == "read_haplopop" || cmd == "read_diplopop") {
        if (cmd == "read_haplopop") {
            hpop.SetSNPData(data);
            // Binding comes before reading, as the file is read into a population that already has
            // its SNP data. The size printed next tells the test how many members arrived.
            hpop.ReadBin(file);
            std::cout << hpop.haplos.size() << std::endl;
        } else {
            dpop.SetSNPData(data);
            dpop.ReadBin(file);
            std::cout << dpop.diplos.size() << std::endl;
        }
        return 0;
    }
    if (cmd == "haplo_sample_size") {
        Simulate::Haplo h;
        h.Sample(data, std::vector<int>(5, 1));
        return 0;
    }
    if (cmd == "diplo_sample_size") {
        Simulate::Diplo d;
        d.Sample(data, std::vector<int>(2, 1));
        return 0;
    }
    if (cmd == "sample_none") {
        Simulate::Diplo d;
        // Three entries match the three founders, so the length is right and only the lack of any
        // positive weight is tested.
        d.Sample(data, std::vector<int>(3, 0));
        return 0;
    }
    if (cmd == "samplepops_size") {
        Simulate::Haplo h;
        h.SamplePops(data, std::vector<int>(1, 1));
        return 0;
    }
    if (cmd == "samplepop_range") {
        Simulate::Diplo d;
        d.SamplePop(data, -1);
        return 0;
    }
    if (cmd == "samplepop_empty") {
        p.data.pops.resize(3);  // a third population without members
        // The derived fields must be recomputed after pops grows, or they would still describe two
        // populations.
        p.data.ComputeDerived();
        Simulate::Haplo h;
        h.SamplePop(p.data, 2);
        return 0;
    }
    if (cmd == "sample_empty_data") {
        SNPData empty(p.profile);
        Simulate::Haplo h;
        h.Sample(empty);
        return 0;
    }

    // ---- composites
    if (cmd == "haplo_composite_range") {
        hpop.SetSNPData(data);
        hpop.SetAll();
        Simulate::Haplo out;
        // Segment ids pick members of hpop, numbered 0 to 5. The first half asks for member 0,
        // which exists, and the second for 6, one past the end.
        out.Composite(hpop, Mosaic({Seg(0, 4, 0), Seg(4, 8, 6)}));
        return 0;
    }
    if (cmd == "haplo_composite_list_pop" || cmd == "haplo_composite_list_negative" ||
        cmd == "haplo_composite_list_member") {
        std::vector<Simulate::HaploPop> pops(2);
        for (Simulate::HaploPop& q : pops) {
            q.SetSNPData(data);
            q.SetAll();
        }
        // With a list of populations an id is 65536 times the population index plus the member.
        // For two populations of six, 2 * 65536 names a third population, 65536 + 6 names member 6
        // of the second, and -1 is below the range.
        int id = cmd == "haplo_composite_list_pop" ? 2 * 65536 : cmd == "haplo_composite_list_negative" ? -1 : 65536 + 6;
        Simulate::Haplo out;
        out.Composite(pops, Mosaic({Seg(0, 8, id)}));
        return 0;
    }
    if (cmd == "diplo_composite_negative") {
        dpop.SetSNPData(data);
        dpop.SetAll();
        Simulate::Diplo out;
        out.Composite(dpop, Individual({Seg(0, 8, -1)}, {Seg(0, 8, 0)}));
        return 0;
    }
    if (cmd == "diplo_composite_range") {
        dpop.SetSNPData(data);
        dpop.SetAll();
        Simulate::Diplo out;
        // In a population of individuals an id counts haplotypes, member d owning 2d and 2d + 1.
        // Three members use up 0 to 5, so id 6 would need a fourth.
        out.Composite(dpop, Individual({Seg(0, 8, 0)}, {Seg(0, 4, 1), Seg(4, 8, 6)}));
        return 0;
    }
    if (cmd == "diplo_composite_list_pop" || cmd == "diplo_composite_list_negative" ||
        cmd == "diplo_composite_list_member") {
        std::vector<Simulate::DiploPop> pops(1, ReportPop(data));
        // The list holds one population, so 65536 already points past it, while 6 stays in
        // population 0 but is beyond its three members' haplotypes.
        int id = cmd == "diplo_composite_list_pop" ? 65536 : cmd == "diplo_composite_list_negative" ? -2 : 6;
        Simulate::Diplo out;
        out.Composite(pops, Individual({Seg(0, 8, 0)}, {Seg(0, 8, id)}));
        return 0;
    }
    if (cmd == "haplo_composite_uncovered") {
        hpop.SetSNPData(data);
        hpop.haplos.push_back(Mosaic({Seg(0, 4, 0)}));
        Simulate::Haplo out;
        // Id 0 is valid in both segments, but the member covers only [0, 4), so [4, 6) has no
        // source to copy.
        out.Composite(hpop, Mosaic({Seg(0, 4, 0), Seg(4, 6, 0)}));
        return 0;
    }
    if (cmd == "diplo_composite_report") {
        // Member args[2] of the population, haplotype 0 (id 2d), over [6, 8): member 1's haplotype 0
        // ends at 6, the others reach 8 (for them the segment [8, 9) finds nothing).
        int d = std::stoi(file);
        std::vector<Simulate::DiploPop> pops(2, ReportPop(data));
        Simulate::Diplo out;
        int l = d == 1 ? 6 : 8;
        // For d = 1 the id is 65538: second population, member 1, haplotype 0. The segment [0, 6)
        // is covered and [6, 7) is not. The other haplotype uses id 1, which covers all 8 loci, so
        // it adds no failure of its own.
        out.Composite(pops, Individual({Seg(0, l, 65536 + 2 * d), Seg(l, l + 1, 65536 + 2 * d)}, {Seg(0, 8, 1)}));
        return 0;
    }

    // ---- full pedigrees
    if (cmd == "haplo_fulltree_zero") {
        Simulate::Haplo h;
        h.SetFullTree(p.profile, 0);
        return 0;
    }
    if (cmd == "diplo_fulltree_zero") {
        Simulate::Diplo d;
        d.SetFullTree(p.profile, 0);
        return 0;
    }
    if (cmd == "haplo_fulltree_big") {
        Simulate::Haplo h;
        h.SetFullTree(p.profile, 32);
        return 0;
    }
    if (cmd == "diplo_fulltree_big") {
        Simulate::Diplo d;
        d.SetFullTree(p.profile, 31);
        return 0;
    }
    if (cmd == "haplo_recurse_empty") {
        Simulate::Haplo h;
        // The segment list is empty, and the object's own sources are passed in, so argument and
        // member are the same vector.
        h.SetFullTreeRecurse(p.profile, 1, std::vector<TSegment<int>>(), h.sources, 0);
        return 0;
    }
    if (cmd == "diplo_recurse_empty") {
        Simulate::Diplo d;
        d.SetFullTreeRecurse(p.profile, 0, std::vector<TSegment<int>>(), d.haplos[0].sources, 0, 0);
        return 0;
    }
    // Only a name that matched no command gets here, since each branch above returns.
    return Usage();
}
