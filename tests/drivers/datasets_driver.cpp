// Validation, restriction and joining of panels and data sets as real processes: each command
// builds a small valid panel and data set, breaks one thing, and runs the operation, so that tests
// see the status pieces, the reports and the exit statuses.
#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "SNPData.h"

namespace {

// Status 2 marks a wrong command line, so that a mistyped name is not taken for a run that went
// through, which gives 0.
int Usage() {
    std::cerr << "datasets_driver: unknown command" << std::endl;
    return 2;
}

// Nine loci: chromosome "1" holds 0-2, chromosome "X" holds 3-8 laid out as PAR1 [3, 4),
// Y non-PAR [4, 6), X non-PAR [6, 8), PAR2 [8, 9). Locus 3 repeats the position of locus 2 on
// another chromosome, locus 6 restarts at the position of locus 5 where the X-specific block
// begins, and the male map stands still from locus 3 to 4: all allowed.
void BasePanel(SNPProfile& panel) {
    // The breaks are set against these values by locus index, so a change here can turn an entry
    // into a valid panel or trip another check: same_position, for one, needs locus 1 at 200.
    const int chrom[9] = {0, 0, 0, 1, 1, 1, 1, 1, 1};
    const int pos[9] = {100, 200, 300, 300, 2000, 3000, 3000, 3500, 5000};
    const double genetic[9] = {0.0, 0.01, 0.02, 0.5, 0.51, 0.52, 0.53, 0.54, 0.6};
    const double female[9] = {0.0, 0.02, 0.04, 0.6, 0.62, 0.64, 0.66, 0.68, 0.7};
    const double male[9] = {0.0, 0.005, 0.01, 0.4, 0.4, 0.41, 0.42, 0.43, 0.45};
    panel.loci.resize(9);
    for (int i = 0; i < 9; i++) {
        SNPProfile::Locus& l = panel.loci[i];
        l.name = "rs" + std::to_string(i);
        l.chrom = chrom[i];
        l.genomic_pos = pos[i];
        l.genetic_pos = genetic[i];
        l.gender_genetic_pos[0] = female[i];
        l.gender_genetic_pos[1] = male[i];
    }
    panel.chroms.resize(2);
    panel.chroms[0].name = "1";
    panel.chroms[0].range = TSegment<int>(0, 3);
    panel.chroms[1].name = "X";
    panel.chroms[1].range = TSegment<int>(3, 9);
    // The four blocks follow one another, each starting where the one before it ends. par1_y_gap,
    // y_x_gap and x_par2_gap move one end so that two neighbours no longer meet: PAR1 as [3, 5)
    // runs into the Y block that starts at 4.
    panel.par1_range = TSegment<int>(3, 4);
    panel.y_nonpar_range = TSegment<int>(4, 6);
    panel.x_nonpar_range = TSegment<int>(6, 8);
    panel.par2_range = TSegment<int>(8, 9);
    panel.sry_genomic_pos = 2500;
    // Comes last, because seq_len, num_chroms and the per-locus arrays are not set above and are
    // worked out by this call.
    panel.ComputeDerived();
}

// Digits 0 to 4 give the allele codes that pass validation; DataBreaks uses 5 and -1 as bad ones.
// For this panel the string must have nine digits, one per locus.
std::vector<signed char> Codes(const std::string& digits) {
    std::vector<signed char> codes;
    for (char c : digits) codes.push_back((signed char)(c - '0'));
    return codes;
}

// Populations "A" and "B"; individual "m" (haplotypes 0 and 1, male through haplotype 0) in A,
// individual "f" (haplotypes 2 and 3) in B, and the unpaired haplotype 4 "lone" in A.
void BaseData(const SNPProfile& panel, SNPData& data) {
    data.SetProfile(panel);
    data.pops.resize(2);
    data.pops[0].label = "A";
    data.pops[1].label = "B";
    // The order of the calls fixes the indices the breaks rely on: population A ends up with
    // haplotypes 0, 1 and 4 and diplotype 0, population B with haplotypes 2 and 3 and diplotype 1.
    // The list entries, such as pop_list_haplo_order with 1, 0, 4, are measured against this.
    data.AddDiplo(Codes("012301234"), Codes("012310234"), 0.01, 0, "m", 1, 0);
    data.AddDiplo(Codes("333300001"), Codes("302144440"), 0.01, 1, "f", 0, 0);
    data.AddHaplo(Codes("444444444"), 0, "lone", 0);
    data.ComputeDerived();
}

typedef std::function<void(SNPProfile&)> PanelBreak;
typedef std::function<void(SNPProfile&, SNPData&)> DataBreak;

// One entry per way of breaking the panel; each breaks only what its check looks at.
const std::map<std::string, PanelBreak>& PanelBreaks() {
    // Entries that set a derived member leave it at odds with the loci, and a call to
    // ComputeDerived would undo them: derived_chrom puts locus 4 on chromosome 0 while its record
    // says 1. Entries that edit a locus recompute afterwards, so that the derived copies follow
    // and the bad value itself is what is left to find.
    static const std::map<std::string, PanelBreak> breaks = {
        {"valid", [](SNPProfile&) {}},
        {"no_loci", [](SNPProfile& p) { p.loci.clear(); }},
        {"no_chroms", [](SNPProfile& p) { p.chroms.clear(); }},
        {"seq_len_0", [](SNPProfile& p) { p.seq_len = 0; }},
        {"seq_len_10", [](SNPProfile& p) { p.seq_len = 10; }},
        {"num_chroms_3", [](SNPProfile& p) { p.num_chroms = 3; }},
        {"chrom_range_long", [](SNPProfile& p) { p.chroms[1].range = TSegment<int>(3, 10); }},
        {"chrom_range_reversed", [](SNPProfile& p) { p.chroms[0].range = TSegment<int>(2, 1); }},
        {"par1_negative", [](SNPProfile& p) { p.par1_range = TSegment<int>(-1, 4); }},
        {"par2_long", [](SNPProfile& p) { p.par2_range = TSegment<int>(8, 10); }},
        {"x_reversed", [](SNPProfile& p) { p.x_nonpar_range = TSegment<int>(7, 6); }},
        {"y_negative", [](SNPProfile& p) { p.y_nonpar_range = TSegment<int>(-2, 6); }},
        {"mito_long", [](SNPProfile& p) { p.mito_range = TSegment<int>(0, 12); }},
        {"sex_range_long", [](SNPProfile& p) { p.sex_range = TSegment<int>(3, 10); }},
        {"sex_chrom_2", [](SNPProfile& p) { p.sex_chrom = 2; }},
        {"sex_chrom_minus2", [](SNPProfile& p) { p.sex_chrom = -2; }},
        {"par1_y_gap", [](SNPProfile& p) { p.par1_range = TSegment<int>(3, 5); }},
        {"y_x_gap", [](SNPProfile& p) { p.y_nonpar_range = TSegment<int>(4, 7); }},
        {"x_par2_gap", [](SNPProfile& p) { p.x_nonpar_range = TSegment<int>(6, 7); }},
        {"sry_pos_seq_len", [](SNPProfile& p) { p.sry_pos = 9; }},  // allowed
        {"sry_pos_beyond", [](SNPProfile& p) { p.sry_pos = 10; }},
        {"sry_pos_minus2", [](SNPProfile& p) { p.sry_pos = -2; }},
        {"locus_chrom_short", [](SNPProfile& p) { p.locus_chrom.resize(8); }},
        {"locus_genomic_short", [](SNPProfile& p) { p.locus_genomic_pos.resize(8); }},
        {"locus_genetic_short", [](SNPProfile& p) { p.locus_genetic_pos.resize(8); }},
        {"one_map", [](SNPProfile& p) { p.gender_locus_genetic_pos.resize(1); }},
        {"female_map_short", [](SNPProfile& p) { p.gender_locus_genetic_pos[0].resize(7); }},
        {"male_map_short", [](SNPProfile& p) { p.gender_locus_genetic_pos[1].resize(8); }},
        {"derived_chrom", [](SNPProfile& p) { p.locus_chrom[4] = 0; }},
        {"derived_genomic", [](SNPProfile& p) { p.locus_genomic_pos[4] = 2001; }},
        {"derived_genetic", [](SNPProfile& p) { p.locus_genetic_pos[4] = 0.7; }},
        {"derived_female", [](SNPProfile& p) { p.gender_locus_genetic_pos[0][4] = 0.125; }},
        {"derived_male", [](SNPProfile& p) { p.gender_locus_genetic_pos[1][8] = 1.5; }},
        {"derived_nan", [](SNPProfile& p) {
             // NaN is not equal to itself, so the derived copy does not compare equal to its
             // source even right after recomputing.
             p.loci[5].genetic_pos = std::nan("");
             p.ComputeDerived();
         }},
        {"locus_chrom_2", [](SNPProfile& p) {
             p.loci[2].chrom = 2;
             p.ComputeDerived();
         }},
        {"locus_chrom_minus1", [](SNPProfile& p) {
             p.loci[0].chrom = -1;
             p.ComputeDerived();
         }},
        {"same_position", [](SNPProfile& p) {
             // Equal to the position of locus 1 on the same chromosome. Positions there have to
             // rise strictly, though the base panel may repeat one across a chromosome boundary.
             p.loci[2].genomic_pos = 200;
             p.ComputeDerived();
         }},
        {"position_drops_in_x", [](SNPProfile& p) {
             // One below locus 6 at 3000. Both lie in the X non-PAR block [6, 8), so the restart
             // allowed where that block begins does not apply.
             p.loci[7].genomic_pos = 2999;
             p.ComputeDerived();
         }},
        {"genetic_drops_at_boundary", [](SNPProfile& p) {
             // Below the 0.02 of locus 2, which is on the other chromosome: the genetic map must
             // not fall across the boundary either.
             p.loci[3].genetic_pos = 0.015;
             p.ComputeDerived();
         }},
        {"female_drops", [](SNPProfile& p) {
             // 0.65 is below the 0.68 of locus 7. The next entry breaks the male map the same way,
             // with -0.25 after 0.0.
             p.loci[8].gender_genetic_pos[0] = 0.65;
             p.ComputeDerived();
         }},
        {"male_drops", [](SNPProfile& p) {
             p.loci[1].gender_genetic_pos[1] = -0.25;
             p.ComputeDerived();
         }},
    };
    return breaks;
}

// A diplotype appended by hand with the given slots, its derived members set as given; nothing
// else is recomputed, so the rest of the data set stays consistent.
void PushDiplo(SNPData& d, int h0, int h1, int pop, int gender) {
    SNPData::Diplo x;
    x.label = "extra";
    x.haplos[0] = h0;
    x.haplos[1] = h1;
    // Eight codes for the eight gaps between nine loci, so the length is right and the slots are
    // what an entry gets wrong.
    x.switches.assign(8, 0);
    x.pop = pop;
    x.gender = gender;
    d.diplos.push_back(x);
    // Keeps the count in step with the vector. The haplotypes' back links, the population lists
    // and the views stay as they were, so an entry that needs those to agree has to set them after
    // the call.
    d.num_diplos = (int)d.diplos.size();
}

const std::map<std::string, DataBreak>& DataBreaks() {
    // BaseData has already computed the derived members. An entry that stops at its own change
    // leaves counts, lists or views stale, while one that calls ComputeDerived brings them in line
    // first: compare num_pops_stale with no_pops. no_switch_table empties a static table, so it
    // affects the whole process and not just d.
    static const std::map<std::string, DataBreak> breaks = {
        {"valid", [](SNPProfile&, SNPData&) {}},
        {"no_switch_table", [](SNPProfile&, SNPData&) { SNPData::switch_code.clear(); }},
        {"unbound", [](SNPProfile&, SNPData& d) { d.SetProfile(nullptr); }},
        {"view_loci", [](SNPProfile&, SNPData& d) { d.loci = nullptr; }},
        {"view_chroms", [](SNPProfile&, SNPData& d) { d.chroms = nullptr; }},
        {"view_locus_chrom", [](SNPProfile&, SNPData& d) { d.locus_chrom = nullptr; }},
        {"view_genomic", [](SNPProfile&, SNPData& d) { d.locus_genomic_pos = nullptr; }},
        {"view_genetic", [](SNPProfile&, SNPData& d) { d.locus_genetic_pos = nullptr; }},
        {"view_maps", [](SNPProfile&, SNPData& d) { d.gender_locus_genetic_pos = nullptr; }},
        {"sry_pos_beyond", [](SNPProfile&, SNPData& d) { d.sry_pos = 10; }},
        {"sry_pos_seq_len", [](SNPProfile&, SNPData& d) { d.sry_pos = 9; }},  // allowed
        {"seq_len_0", [](SNPProfile&, SNPData& d) { d.seq_len = 0; }},
        {"seq_len_10", [](SNPProfile&, SNPData& d) { d.seq_len = 10; }},
        {"num_chroms_1", [](SNPProfile&, SNPData& d) { d.num_chroms = 1; }},
        {"num_pops_stale", [](SNPProfile&, SNPData& d) { d.num_pops = 3; }},
        {"num_haplos_stale", [](SNPProfile&, SNPData& d) { d.num_haplos = 4; }},
        {"num_diplos_stale", [](SNPProfile&, SNPData& d) { d.num_diplos = 3; }},
        {"no_pops", [](SNPProfile&, SNPData& d) {
             d.pops.clear();
             d.ComputeDerived();
         }},
        {"pops_64", [](SNPProfile&, SNPData& d) {  // allowed
             d.pops.resize(64);
             d.ComputeDerived();
         }},
        {"pops_65", [](SNPProfile&, SNPData& d) {
             // One more than the 64 populations that the entry before shows to be accepted.
             d.pops.resize(65);
             d.ComputeDerived();
         }},
        {"no_haplos", [](SNPProfile&, SNPData& d) {
             // The diplotypes go too, since they would otherwise name haplotypes that are gone.
             d.haplos.clear();
             d.diplos.clear();
             d.ComputeDerived();
         }},
        {"pop_list_haplo_range", [](SNPProfile&, SNPData& d) { d.pops[0].haplos[2] = 7; }},
        {"pop_list_haplo_member", [](SNPProfile&, SNPData& d) { d.pops[0].haplos[1] = 2; }},
        {"pop_list_haplo_order", [](SNPProfile&, SNPData& d) { d.pops[0].haplos = {1, 0, 4}; }},
        {"pop_list_diplo_range", [](SNPProfile&, SNPData& d) { d.pops[1].diplos = {5}; }},
        {"pop_list_diplo_member", [](SNPProfile&, SNPData& d) { d.pops[0].diplos = {1}; }},
        {"pop_list_diplo_order", [](SNPProfile&, SNPData& d) { d.pops[0].diplos = {0, 0}; }},
        {"haplo_pop_range", [](SNPProfile&, SNPData& d) {
             d.haplos[4].pop = 2;
             d.ComputeDerived();
         }},
        {"haplo_not_listed", [](SNPProfile&, SNPData& d) { d.pops[0].haplos = {0, 1}; }},
        {"haplo_sry_2", [](SNPProfile&, SNPData& d) { d.haplos[4].sry = 2; }},
        {"haplo_short", [](SNPProfile&, SNPData& d) { d.haplos[4].data.resize(8); }},
        {"allele_5", [](SNPProfile&, SNPData& d) { d.haplos[2].data[3] = 5; }},
        {"allele_minus1", [](SNPProfile&, SNPData& d) { d.haplos[4].data[8] = -1; }},
        {"allele_beyond_seq_len", [](SNPProfile&, SNPData& d) {  // allowed: past the data set's loci
             // The code 9 would be refused at a locus of the data set. With seq_len cut to 8 the
             // loci are 0 to 7, so locus 8 is not looked at. A seq_len below the panel's 9 is
             // itself accepted.
             d.haplos[4].data[8] = 9;
             d.seq_len = 8;
         }},
        {"diplo_range", [](SNPProfile&, SNPData& d) { d.haplos[0].diplo = 2; }},
        {"diplo_pair_range", [](SNPProfile&, SNPData& d) { d.haplos[1].diplo_pair = 5; }},
        {"diplo_pair_wrong", [](SNPProfile&, SNPData& d) { d.haplos[0].diplo_pair = 4; }},
        {"unpaired_with_pair", [](SNPProfile&, SNPData& d) { d.haplos[4].diplo_pair = 3; }},
        {"slot_range", [](SNPProfile&, SNPData& d) { PushDiplo(d, 5, 4, 0, 0); }},
        {"slot_twice", [](SNPProfile&, SNPData& d) {
             // The new diplotype gets index 2. Pointing haplotype 4 back at it, with itself as its
             // pair, makes the links agree and leaves the doubled slot as the fault;
             // slot_no_back_link is the same diplotype without the links.
             PushDiplo(d, 4, 4, 0, 0);
             d.haplos[4].diplo = 2;
             d.haplos[4].diplo_pair = 4;
         }},
        {"slot_no_back_link", [](SNPProfile&, SNPData& d) { PushDiplo(d, 4, 4, 0, 0); }},
        {"slot_second_diplo", [](SNPProfile&, SNPData& d) { PushDiplo(d, 2, 4, 1, 0); }},
        {"slot_pop", [](SNPProfile&, SNPData& d) {
             // The population lists are moved along with the diplotype, so they agree with it.
             // What disagrees is diplotype 0 in population 1 and its haplotypes 0 and 1, still in
             // population 0.
             d.diplos[0].pop = 1;
             d.pops[0].diplos.clear();
             d.pops[1].diplos = {0, 1};
         }},
        {"switches_short", [](SNPProfile&, SNPData& d) { d.diplos[1].switches.resize(7); }},
        {"gender_2", [](SNPProfile&, SNPData& d) { d.diplos[1].gender = 2; }},
        {"two_sry", [](SNPProfile&, SNPData& d) { d.haplos[1].sry = 1; }},
        {"male_as_female", [](SNPProfile&, SNPData& d) { d.diplos[0].gender = 0; }},
        {"female_as_male", [](SNPProfile&, SNPData& d) { d.diplos[1].gender = 1; }},
        {"haplo_pop_view_size", [](SNPProfile&, SNPData& d) { d.haplo_pop.resize(4); }},
        {"haplo_data_view_size", [](SNPProfile&, SNPData& d) { d.haplo_data.push_back(nullptr); }},
        {"haplo_pop_view", [](SNPProfile&, SNPData& d) { d.haplo_pop[2] = 0; }},
        {"haplo_data_view", [](SNPProfile&, SNPData& d) { d.haplo_data[2] = d.haplo_data[3]; }},
        {"diplo_pop_view_size", [](SNPProfile&, SNPData& d) { d.diplo_pop.resize(1); }},
        {"diplo_switches_view_size", [](SNPProfile&, SNPData& d) { d.diplo_switches.resize(3); }},
        {"diplo_pop_view", [](SNPProfile&, SNPData& d) { d.diplo_pop[1] = 0; }},
        {"diplo_switches_view", [](SNPProfile&, SNPData& d) { d.diplo_switches[1] = nullptr; }},
    };
    return breaks;
}

// The operations of restriction and joining, each given what its entry check refuses.
const std::map<std::string, DataBreak>& Operations() {
    // These entries run an operation without a call to Validate, so the operation has to refuse by
    // itself. The base has 5 haplotypes, 2 populations, 2 diplotypes, 9 loci and 2 chromosomes,
    // and a flag vector needs one entry per item: restrict_haplos_size passes 4 for 5,
    // copy_haplos_size 6 for 5.
    static const std::map<std::string, DataBreak> ops = {
        {"restrict_haplos_size", [](SNPProfile&, SNPData& d) { d.RestrictHaplos({1, 1, 1, 1}); }},
        {"restrict_pops_size", [](SNPProfile&, SNPData& d) { d.RestrictPops(std::vector<int>{1, 1, 1}); }},
        {"restrict_pop_negative", [](SNPProfile&, SNPData& d) { d.RestrictPop(-1); }},
        {"restrict_pop_beyond", [](SNPProfile&, SNPData& d) { d.RestrictPop(2); }},
        {"restrict_diplos_size", [](SNPProfile&, SNPData& d) { d.RestrictDiplos({1}); }},
        {"copy_haplos_size", [](SNPProfile&, SNPData& d) {
             SNPData out;
             out.CopyRestrictHaplos(d, {1, 1, 1, 1, 1, 1});
         }},
        {"copy_pops_size", [](SNPProfile&, SNPData& d) {
             SNPData out;
             out.CopyRestrictPops(d, std::vector<int>{1});
         }},
        {"copy_pop_beyond", [](SNPProfile&, SNPData& d) {
             SNPData out;
             out.CopyRestrictPop(d, 2);
         }},
        {"copy_diplos_size", [](SNPProfile&, SNPData& d) {
             SNPData out;
             out.CopyRestrictDiplos(d, {1, 1, 1});
         }},
        {"copy_loci_size", [](SNPProfile&, SNPData& d) {
             // Eight flags for nine loci; profile_loci_size tries ten, so lengths on both sides of
             // the right one are covered.
             SNPData out;
             out.CopyRestrictLoci(d, std::vector<int>(8, 1));
         }},
        {"copy_chrom_beyond", [](SNPProfile&, SNPData& d) {
             SNPData out;
             out.CopyRestrictChrom(d, 2);
         }},
        {"profile_loci_size", [](SNPProfile& p, SNPData&) {
             SNPProfile out;
             out.CopyRestrictLoci(p, std::vector<int>(10, 1));
         }},
        {"profile_locus_chrom_dropped", [](SNPProfile& p, SNPData&) {
             // Locus 2 sits in the range of chromosome 0 but names chromosome 1, which keeps no locus.
             p.loci[2].chrom = 1;
             SNPProfile out;
             out.CopyRestrictLoci(p, {0, 0, 1, 0, 0, 0, 0, 0, 0});
         }},
        {"profile_chrom_negative", [](SNPProfile& p, SNPData&) {
             SNPProfile out;
             out.CopyRestrictChrom(p, -1);
         }},
        {"profile_range_outside", [](SNPProfile& p, SNPData&) {
             // The flags have the right length here, so it is the range [9, 11), beyond loci 0 to
             // 8, that has to be refused.
             p.mito_range = TSegment<int>(9, 11);
             SNPProfile out;
             out.CopyRestrictLoci(p, std::vector<int>(9, 1));
         }},
        {"restrict_pops_haplo_outside", [](SNPProfile&, SNPData& d) {
             // Two flags fit the two populations, but haplotype 4 now names population 2, for
             // which there is no flag to look up.
             d.haplos[4].pop = 2;
             d.RestrictPops(std::vector<int>{1, 1});
         }},
        {"restrict_loci_short_haplo", [](SNPProfile&, SNPData& d) {
             // The flags keep all nine loci, which calls for letter 8 of haplotype 4, while it now
             // holds letters 0 to 7. The next entry does the same to the switch codes, with seven
             // instead of eight.
             d.haplos[4].data.resize(8);
             SNPData out;
             out.CopyRestrictLoci(d, std::vector<int>(9, 1));
         }},
        {"restrict_loci_short_switches", [](SNPProfile&, SNPData& d) {
             d.diplos[1].switches.resize(7);
             SNPData out;
             out.CopyRestrictLoci(d, std::vector<int>(9, 1));
         }},
        {"map_size", [](SNPProfile&, SNPData& d) { d.MapPops({0}); }},
        {"map_negative", [](SNPProfile&, SNPData& d) { d.MapPops({0, -1}); }},
        {"map_haplo_outside", [](SNPProfile&, SNPData& d) {
             // The map covers populations 0 and 1 and has the right size, so the fault is the
             // haplotype's population 5, for which it has no entry.
             d.haplos[4].pop = 5;
             d.MapPops({0, 1});
         }},
        {"merge_label_haplo_outside", [](SNPProfile&, SNPData& d) {
             // other is made from d, so the panels are compatible and the call gets as far as the
             // haplotype whose population is no valid index.
             SNPData other(d, true);
             other.haplos[4].pop = -1;
             d.MergePopLabel(other);
         }},
        {"concat_incompatible", [](SNPProfile& p, SNPData& d) {
             // Copies the panel so that one chromosome name is the difference; the next entry does
             // the same with one range. other gets no haplotypes, so the panels alone have to stop
             // the call. q is declared first and therefore outlives the data set built on it.
             SNPProfile q;
             q.Copy(p);
             q.chroms[1].name = "Y";
             SNPData other(q);
             d.Concat(other);
         }},
        {"merge_index_incompatible", [](SNPProfile& p, SNPData& d) {
             SNPProfile q;
             q.Copy(p);
             q.par2_range = TSegment<int>(9, 9);
             SNPData other(q);
             d.MergePopIndex(other);
         }},
        {"merge_label_incompatible", [](SNPProfile&, SNPData& d) {
             SNPProfile q;
             SNPData other(q);
             d.MergePopLabel(other);
         }},
    };
    return ops;
}

}  // namespace

int Main(std::vector<std::string> args) {
    if (args.size() < 3) return Usage();
    const std::string& cmd = args[1];
    const std::string& what = args[2];
    if (args.size() > 3 && args[3] == "quiet") {
        // Both flags are static and hold for the whole process. They are cleared before a panel is
        // built or read, so that this work is covered too.
        SNPProfile::status_output = false;
        SNPData::status_output = false;
    }
    if (cmd == "file") {  // a profile-data file read and validated whole
        SNPProfile panel;
        SNPData data;
        // This command needs no base panel and is served before one is built; what is a path here
        // and not a name in a table.
        ReadBinSNPProfileData(what, panel, data);
        panel.Validate();
        data.Validate();
        return 0;
    }
    SNPProfile panel;
    // The data set is bound to this panel, so the panel is built first and, being declared first,
    // is destroyed after it.
    BasePanel(panel);
    SNPData data;
    BaseData(panel, data);
    if (cmd == "profile") {
        // find and end are taken from separate calls, which works because the table is a static
        // local and both calls return the same object.
        auto it = PanelBreaks().find(what);
        if (it == PanelBreaks().end()) return Usage();
        // The break comes after the panel and the data set were built from good values, so
        // building them succeeds and what fails is the check. Exit status 0 means that Validate
        // returned.
        it->second(panel);
        panel.Validate();
        return 0;
    }
    if (cmd == "data") {
        auto it = DataBreaks().find(what);
        if (it == DataBreaks().end()) return Usage();
        it->second(panel, data);
        data.Validate();
        return 0;
    }
    // Another name given with this command matches no branch and ends at the Usage call at the
    // bottom.
    if (cmd == "both" && what == "valid") {
        panel.Validate();
        data.Validate();
        return 0;
    }
    if (cmd == "op") {
        auto it = Operations().find(what);
        if (it == Operations().end()) return Usage();
        it->second(panel, data);
        // Printed once the operation has returned, so a test can tell from standard output that it
        // was not refused.
        std::cout << "done" << std::endl;
        return 0;
    }
    return Usage();
}
