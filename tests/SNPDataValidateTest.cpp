// Self-checks of panels and data sets: every check on a data set broken for it alone (validated in a
// child of the test, with the status pieces and the exact reports), and the data sets the project
// builds and reads validating.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "PanelFixture.h"
#include "SNPData.h"
#include "TestUtil.h"

namespace {

// What the base panel and data set print before their checks run.
const std::string kProfileStatus = "Validating SNP profile: 9 SNPs, 2 chromosomes, 0.6 Morgans";
// Haplotypes 0 to 3 form the two diplotypes and haplotype 4 has no partner. The counts come from
// the data set's own members, so a case that changes one of them needs its own status text.
const std::string kDataStatus = "Validating SNP data: 9 SNPs, 2 chromosomes, 2 populations, 5 haplotypes, 2 diploid";

using PanelBreak = std::function<void(SNPProfile&)>;
using DataBreak = std::function<void(SNPProfile&, SNPData&)>;

// The base panel and data set, validated in a child of the test. Made in the test process, so that
// the addresses of their storage are known to the test as well.
struct Base {
    // The panel is declared before the data set bound to it, so it is constructed first and
    // destroyed last.
    SNPProfile panel;
    SNPData data;
    // The status flags are static, hence shared by the whole process. They are set before the
    // panel and data set are built, and a child started later begins with these values.
    explicit Base(bool quiet = false) {
        SNPProfile::status_output = !quiet;
        SNPData::status_output = !quiet;
        SexChromosomePanel(panel);
        SexChromosomeData(panel, data);
    }
    // Both flags go back to true, not to the values found at construction. Two Base objects that
    // overlap in time would therefore disturb each other: the end of one switches on the output of
    // a quiet one that is still in use.
    ~Base() {
        SNPProfile::status_output = true;
        SNPData::status_output = true;
    }
    // A failing check ends the process that runs it with status 1, so Validate runs in a child and
    // the outcome comes back as exit status and captured output. The child works on its own copy
    // of the object as it stands at the call, including breaks made beforehand.
    RunResult ValidatePanel() {
        return RunInChild([this] { panel.Validate(); });
    }
    RunResult ValidateData() {
        return RunInChild([this] { data.Validate(); });
    }
    // The panel goes first, which fixes the order of the two status lines. A failure in the panel
    // ends the child before the data set is looked at.
    RunResult ValidateBoth() {
        return RunInChild([this] {
            panel.Validate();
            data.Validate();
        });
    }
};

// A profile-data file read and validated whole in a child of the test.
RunResult ValidateFile(const std::string& path, bool quiet) {
    // The flags are changed inside the child, so the test process keeps its own values and nothing
    // has to be restored afterwards, unlike in Base.
    return RunInChild([&] {
        SNPProfile::status_output = !quiet;
        SNPData::status_output = !quiet;
        SNPProfile panel;
        SNPData data;
        // The reader fills the panel as well as the data set, so both are validated from the
        // file's contents alone.
        ReadBinSNPProfileData(path, panel, data);
        panel.Validate();
        data.Validate();
    });
}

// One broken object and the report it must cause. Break is the signature of the breaking function:
// PanelBreak takes the panel alone, DataBreak takes panel and data set. Since validation stops at
// the first failing check, a break must leave the checks that run earlier intact, or another
// report appears.
template <class Break>
struct FailCase {
    const char* name;
    Break breakIt;          // breaks only what its check looks at
    std::string status;     // the status piece that precedes the report on its line ("" for none)
    // The text of the check as the report must show it, variable names and parentheses included.
    // Rewording a check or renaming a variable in it means changing the text here too.
    std::string condition;
    const char* message;    // nullptr: a check without message
};

// The report after the status piece, the message line where the check has one; exit status 1.
void ExpectBreakReported(const RunResult& r, const std::string& name, const std::string& status,
                         const std::string& condition, const char* message) {
    // The cases run in loops, so the trace is what tells which of them a failed expectation
    // belongs to.
    SCOPED_TRACE(name);
    // The report and the status lines are expected on the error stream; standard output has to
    // stay empty.
    EXPECT_EQ(r.out, "");
    // A null message becomes an empty optional, because a std::string must not be built from a
    // null pointer. The status piece goes last, as the text that precedes the report.
    ExpectReport(r, condition, "SNPData.cpp", message ? std::optional<std::string>(message) : std::nullopt, status);
}

// A diplotype appended by hand with the given slots, its derived members set as given; nothing
// else is recomputed, so the rest of the data set stays consistent.
void PushDiplo(SNPData& d, int h0, int h1, int pop, int gender) {
    // Haplotypes h0 and h1 are not linked back to the new diplotype, and diplo_pop and
    // diplo_switches keep their two entries while num_diplos becomes 3. The cases that use this
    // helper therefore rely on the slot checks reporting before the size checks of those two
    // views.
    SNPData::Diplo x;
    x.label = "extra";
    x.haplos[0] = h0;
    x.haplos[1] = h1;
    // Nine loci have eight adjacent pairs, and a diplotype needs at least seq_len - 1 codes. With
    // fewer, the switches check could fail as well as the one under test.
    x.switches.assign(8, 0);
    x.pop = pop;
    x.gender = gender;
    d.diplos.push_back(x);
    // The count must follow the vector, or the comparison of num_diplos with diplos.size() would
    // report first, as in the num_diplos_stale case.
    d.num_diplos = (int)d.diplos.size();
}

// The segment form of a range condition.
std::string Segment(const std::string& name) {
    // The condition has three parts: left is not negative, left does not exceed right, and right
    // does not exceed seq_len. With nine loci, [3, 10) fails on the last part, [2, 1) on the
    // middle one and [-1, 4) on the first. An empty range such as [4, 4) meets all three.
    return "((" + name + ").left() >= (0)) && ((" + name + ").left() <= (" + name + ").right()) && ((" + name +
           ").right() <= (seq_len))";
}

// Breaks come in two kinds. Those aimed at a derived table change the table alone, so that it
// disagrees with the loci. Those aimed at the loci change a locus and then call ComputeDerived, so
// that the tables agree again and the check on the locus itself is what fails.
TEST(ValidateProfile, EveryCheckFailsOnItsOwnBreak) {
    const std::string S = kProfileStatus;
    // The names must be spelled as the checks spell them, down to the index variable in
    // chroms[chrom].range, because they become part of the expected report.
    const std::string seg_chrom = Segment("chroms[chrom].range"), seg_par1 = Segment("par1_range"),
                      seg_par2 = Segment("par2_range"), seg_x = Segment("x_nonpar_range"),
                      seg_y = Segment("y_nonpar_range"), seg_mito = Segment("mito_range"),
                      seg_sex = Segment("sex_range");
    // The two cases with an empty status fail before the status line is printed; the others report
    // behind it. The base layout is par1 [3, 4), Y [4, 6), X [6, 8), par2 [8, 9), and the gap
    // cases move one edge while keeping each range valid by itself. For example, par1 as [3, 5) is
    // in bounds but ends at 5 where Y starts at 4, which gives "5 != 4".
    const std::vector<FailCase<PanelBreak>> cases = {
        {"no_loci", [](SNPProfile& p) { p.loci.clear(); }, "", "!(loci).empty()", nullptr},
        {"no_chroms", [](SNPProfile& p) { p.chroms.clear(); }, "", "!(chroms).empty()", nullptr},
        {"seq_len_0", [](SNPProfile& p) { p.seq_len = 0; }, S, "(seq_len) > (0)", "0 <= 0"},
        {"seq_len_10", [](SNPProfile& p) { p.seq_len = 10; }, S, "(seq_len) <= (loci.size())", "10 > 9"},
        {"num_chroms_3", [](SNPProfile& p) { p.num_chroms = 3; }, S, "(num_chroms) == (chroms.size())", "3 != 2"},
        {"chrom_range_long", [](SNPProfile& p) { p.chroms[1].range = TSegment<int>(3, 10); }, S, seg_chrom.c_str(),
         "[3, 10) !in [0, 9)"},
        {"chrom_range_reversed", [](SNPProfile& p) { p.chroms[0].range = TSegment<int>(2, 1); }, S, seg_chrom.c_str(),
         "[2, 1) !in [0, 9)"},
        {"par1_negative", [](SNPProfile& p) { p.par1_range = TSegment<int>(-1, 4); }, S, seg_par1.c_str(),
         "[-1, 4) !in [0, 9)"},
        {"par2_long", [](SNPProfile& p) { p.par2_range = TSegment<int>(8, 10); }, S, seg_par2.c_str(),
         "[8, 10) !in [0, 9)"},
        {"x_reversed", [](SNPProfile& p) { p.x_nonpar_range = TSegment<int>(7, 6); }, S, seg_x.c_str(),
         "[7, 6) !in [0, 9)"},
        {"y_negative", [](SNPProfile& p) { p.y_nonpar_range = TSegment<int>(-2, 6); }, S, seg_y.c_str(),
         "[-2, 6) !in [0, 9)"},
        {"mito_long", [](SNPProfile& p) { p.mito_range = TSegment<int>(0, 12); }, S, seg_mito.c_str(),
         "[0, 12) !in [0, 9)"},
        {"sex_range_long", [](SNPProfile& p) { p.sex_range = TSegment<int>(3, 10); }, S, seg_sex.c_str(),
         "[3, 10) !in [0, 9)"},
        {"sex_chrom_2", [](SNPProfile& p) { p.sex_chrom = 2; }, S,
         "((sex_chrom) >= (-1)) && ((sex_chrom) < (num_chroms))", "2 !in [-1, 2)"},
        {"sex_chrom_minus2", [](SNPProfile& p) { p.sex_chrom = -2; }, S,
         "((sex_chrom) >= (-1)) && ((sex_chrom) < (num_chroms))", "-2 !in [-1, 2)"},
        {"par1_y_gap", [](SNPProfile& p) { p.par1_range = TSegment<int>(3, 5); }, S,
         "(par1_range.right()) == (y_nonpar_range.left())", "5 != 4"},
        {"y_x_gap", [](SNPProfile& p) { p.y_nonpar_range = TSegment<int>(4, 7); }, S,
         "(y_nonpar_range.right()) == (x_nonpar_range.left())", "7 != 6"},
        {"x_par2_gap", [](SNPProfile& p) { p.x_nonpar_range = TSegment<int>(6, 7); }, S,
         "(x_nonpar_range.right()) == (par2_range.left())", "7 != 8"},
        {"sry_pos_beyond", [](SNPProfile& p) { p.sry_pos = 10; }, S,
         "((sry_pos) >= (-1)) && ((sry_pos) < (seq_len + 1))", "10 !in [-1, 10)"},
        {"sry_pos_minus2", [](SNPProfile& p) { p.sry_pos = -2; }, S,
         "((sry_pos) >= (-1)) && ((sry_pos) < (seq_len + 1))", "-2 !in [-1, 10)"},
        {"locus_chrom_short", [](SNPProfile& p) { p.locus_chrom.resize(8); }, S, "(locus_chrom.size()) >= (seq_len)",
         "8 < 9"},
        {"locus_genomic_short", [](SNPProfile& p) { p.locus_genomic_pos.resize(8); }, S,
         "(locus_genomic_pos.size()) >= (seq_len)", "8 < 9"},
        {"locus_genetic_short", [](SNPProfile& p) { p.locus_genetic_pos.resize(8); }, S,
         "(locus_genetic_pos.size()) >= (seq_len)", "8 < 9"},
        {"one_map", [](SNPProfile& p) { p.gender_locus_genetic_pos.resize(1); }, S,
         "(gender_locus_genetic_pos.size()) >= (2)", "1 < 2"},
        {"female_map_short", [](SNPProfile& p) { p.gender_locus_genetic_pos[0].resize(7); }, S,
         "(gender_locus_genetic_pos[0].size()) >= (seq_len)", "7 < 9"},
        {"male_map_short", [](SNPProfile& p) { p.gender_locus_genetic_pos[1].resize(8); }, S,
         "(gender_locus_genetic_pos[1].size()) >= (seq_len)", "8 < 9"},
        // The derived value comes first in the message.
        {"derived_chrom", [](SNPProfile& p) { p.locus_chrom[4] = 0; }, S, "(locus_chrom[i]) == (loci[i].chrom)",
         "0 != 1"},
        {"derived_genomic", [](SNPProfile& p) { p.locus_genomic_pos[4] = 2001; }, S,
         "(locus_genomic_pos[i]) == (loci[i].genomic_pos)", "2001 != 2000"},
        {"derived_genetic", [](SNPProfile& p) { p.locus_genetic_pos[4] = 0.7; }, S,
         "(locus_genetic_pos[i]) == (loci[i].genetic_pos)", "0.7 != 0.51"},
        {"derived_female", [](SNPProfile& p) { p.gender_locus_genetic_pos[0][4] = 0.125; }, S,
         "(gender_locus_genetic_pos[0][i]) == (loci[i].gender_genetic_pos[0])", "0.125 != 0.62"},
        {"derived_male", [](SNPProfile& p) { p.gender_locus_genetic_pos[1][8] = 1.5; }, S,
         "(gender_locus_genetic_pos[1][i]) == (loci[i].gender_genetic_pos[1])", "1.5 != 0.45"},
        // A NaN equals nothing, not even its own copy.
        {"derived_nan",
         [](SNPProfile& p) {
             // The NaN goes into the locus, not into the table, and ComputeDerived copies it over.
             // The table is then a faithful copy and the equality check fails all the same, so a
             // NaN position cannot pass validation.
             p.loci[5].genetic_pos = std::nan("");
             p.ComputeDerived();
         },
         S, "(locus_genetic_pos[i]) == (loci[i].genetic_pos)", "nan != nan"},
        {"locus_chrom_2",
         [](SNPProfile& p) {
             // With two chromosomes the valid indices are 0 and 1, so 2 is the first value beyond
             // them.
             p.loci[2].chrom = 2;
             // Without this call locus_chrom[2] would still hold the old index, and the case would
             // break the table comparison as well as the range.
             p.ComputeDerived();
         },
         S, "((loci[i].chrom) >= (0)) && ((loci[i].chrom) < (num_chroms))", "2 !in [0, 2)"},
        {"locus_chrom_minus1",
         [](SNPProfile& p) {
             // A locus has to lie on a chromosome, so -1 is rejected here although sex_chrom
             // accepts it.
             p.loci[0].chrom = -1;
             p.ComputeDerived();
         },
         S, "((loci[i].chrom) >= (0)) && ((loci[i].chrom) < (num_chroms))", "-1 !in [0, 2)"},
        // Sex-averaged positions may not drop even where a chromosome ends.
        {"genetic_drops_at_boundary",
         [](SNPProfile& p) {
             // Locus 2 closes the first chromosome at 0.02 and locus 3 opens the next one, so
             // 0.015 is a drop across the boundary.
             p.loci[3].genetic_pos = 0.015;
             p.ComputeDerived();
         },
         S, "(loci[i].genetic_pos) >= (loci[i - 1].genetic_pos)", "0.015 < 0.02"},
        {"female_drops",
         [](SNPProfile& p) {
             // Locus 7 stands at 0.68 on the female map, so 0.65 at locus 8 is a step back. The
             // sex-averaged position is left alone, so its own order check still holds.
             p.loci[8].gender_genetic_pos[0] = 0.65;
             p.ComputeDerived();
         },
         S, "(loci[i].gender_genetic_pos[0]) >= (loci[i - 1].gender_genetic_pos[0])", "0.65 < 0.68"},
        {"male_drops",
         [](SNPProfile& p) {
             // Locus 0 is at 0 on the male map. The negative value is reported as a drop below its
             // predecessor.
             p.loci[1].gender_genetic_pos[1] = -0.25;
             p.ComputeDerived();
         },
         S, "(loci[i].gender_genetic_pos[1]) >= (loci[i - 1].gender_genetic_pos[1])", "-0.25 < 0"},
    };
    // A case gets a fresh base panel and applies its break inside the child, so nothing carries
    // over from one case to the next.
    for (const auto& c : cases) {
        Base base;
        RunResult r = RunInChild([&] {
            c.breakIt(base.panel);
            base.panel.Validate();
        });
        ExpectBreakReported(r, c.name, c.status, c.condition, c.message);
    }
}

// A position that does not increase is reported after the sex-chromosome layout and the two loci,
// on lines of their own.
TEST(ValidateProfile, PositionOrderFailureWritesTheDiagnosticBlock) {
    // This check writes several lines between the status piece and the report, which FailCase has
    // no field for; the block is therefore kept apart and appended to the expected status.
    struct Case {
        const char* name;
        PanelBreak breakIt;
        std::string block;  // after the status piece
        const char* message;
    };
    // The lines are left and right of par1, par2, the X-specific and the Y-specific range, in that
    // order. The leading line break ends the status line.
    const std::string layout = "\n3, 4\n8, 9\n6, 8\n4, 6\n";
    const std::vector<Case> cases = {
        {"same_position",
         [](SNPProfile& p) {
             // Locus 1 is at 200 too, and the check is strict, so equal positions fail. The block
             // then names index 2, followed by chromosome and position of locus 1 and of locus 2.
             p.loci[2].genomic_pos = 200;
             p.ComputeDerived();
         },
         layout + "2\n0, 200\n0, 200\n", "200 <= 200"},
        // Inside the X-specific block positions must increase again after its first locus.
        {"position_drops_in_x",
         [](SNPProfile& p) {
             // The X-specific range is [6, 8), so locus 7 is its second locus and is compared with
             // locus 6 at 3000. The block lists the earlier locus first, while the message starts
             // with the later one: "2999 <= 3000".
             p.loci[7].genomic_pos = 2999;
             p.ComputeDerived();
         },
         layout + "7\n1, 3000\n1, 2999\n", "2999 <= 3000"},
    };
    const std::string condition = "(loci[i].genomic_pos) > (loci[i - 1].genomic_pos)";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Base base;
        // Here the break is made in the test process, before the child starts. It reaches the
        // child with the copy of the panel and goes away with this iteration's Base.
        c.breakIt(base.panel);
        ExpectReport(base.ValidatePanel(), condition, "SNPData.cpp", c.message, kProfileStatus + c.block);
    }
    // The block is written even with the status line silenced.
    Base quiet(true);
    cases[0].breakIt(quiet.panel);
    // The expected text before the report is now the block alone, without the status line in
    // front.
    ExpectReport(quiet.ValidatePanel(), condition, "SNPData.cpp", cases[0].message, cases[0].block);
}

// The data set keeps counts, membership lists, back-links and views that repeat what its
// haplotypes and diplotypes say. Most breaks change one side of such a pair and leave the other,
// without ComputeDerived, which would bring them back into agreement.
TEST(ValidateData, EveryCheckFailsOnItsOwnBreak) {
    const std::string S = kDataStatus;
    // Used where num_diplos is 3, either set by hand or through PushDiplo.
    const std::string S3 = "Validating SNP data: 9 SNPs, 2 chromosomes, 2 populations, 5 haplotypes, 3 diploid";
    // Cases with an empty status fail before the status line: the switch table, the profile, the
    // views onto the panel and sry_pos. In the base data, population 0 holds haplotypes 0, 1 and 4
    // and diplotype 0; population 1 holds haplotypes 2 and 3 and diplotype 1. The expected
    // messages follow from that: putting haplotype 2 into the list of population 0 gives "1 != 0",
    // the haplotype's own population against the list's.
    const std::vector<FailCase<DataBreak>> cases = {
        {"no_switch_table", [](SNPProfile&, SNPData&) { SNPData::switch_code.clear(); }, "", "!(switch_code).empty()",
         nullptr},
        {"unbound", [](SNPProfile&, SNPData& d) { d.SetProfile(nullptr); }, "", "profile", nullptr},
        {"view_loci", [](SNPProfile&, SNPData& d) { d.loci = nullptr; }, "", "loci", nullptr},
        {"view_chroms", [](SNPProfile&, SNPData& d) { d.chroms = nullptr; }, "", "chroms", nullptr},
        {"view_locus_chrom", [](SNPProfile&, SNPData& d) { d.locus_chrom = nullptr; }, "", "locus_chrom", nullptr},
        {"view_genomic", [](SNPProfile&, SNPData& d) { d.locus_genomic_pos = nullptr; }, "", "locus_genomic_pos",
         nullptr},
        {"view_genetic", [](SNPProfile&, SNPData& d) { d.locus_genetic_pos = nullptr; }, "", "locus_genetic_pos",
         nullptr},
        {"view_maps", [](SNPProfile&, SNPData& d) { d.gender_locus_genetic_pos = nullptr; }, "",
         "gender_locus_genetic_pos", nullptr},
        {"sry_pos_beyond", [](SNPProfile&, SNPData& d) { d.sry_pos = 10; }, "",
         "((sry_pos) >= (-1)) && ((sry_pos) < (profile->seq_len + 1))", "10 !in [-1, 10)"},
        {"seq_len_0", [](SNPProfile&, SNPData& d) { d.seq_len = 0; },
         "Validating SNP data: 0 SNPs, 2 chromosomes, 2 populations, 5 haplotypes, 2 diploid", "(seq_len) > (0)",
         "0 <= 0"},
        {"seq_len_10", [](SNPProfile&, SNPData& d) { d.seq_len = 10; },
         "Validating SNP data: 10 SNPs, 2 chromosomes, 2 populations, 5 haplotypes, 2 diploid",
         "(seq_len) <= (profile->seq_len)", "10 > 9"},
        {"num_chroms_1", [](SNPProfile&, SNPData& d) { d.num_chroms = 1; },
         "Validating SNP data: 9 SNPs, 1 chromosomes, 2 populations, 5 haplotypes, 2 diploid",
         "(num_chroms) == (profile->num_chroms)", "1 != 2"},
        {"num_pops_stale", [](SNPProfile&, SNPData& d) { d.num_pops = 3; },
         "Validating SNP data: 9 SNPs, 2 chromosomes, 3 populations, 5 haplotypes, 2 diploid",
         "(num_pops) == (pops.size())", "3 != 2"},
        {"num_haplos_stale", [](SNPProfile&, SNPData& d) { d.num_haplos = 4; },
         "Validating SNP data: 9 SNPs, 2 chromosomes, 2 populations, 4 haplotypes, 2 diploid",
         "(num_haplos) == (haplos.size())", "4 != 5"},
        {"num_diplos_stale", [](SNPProfile&, SNPData& d) { d.num_diplos = 3; }, S3, "(num_diplos) == (diplos.size())",
         "3 != 2"},
        {"no_pops",
         [](SNPProfile&, SNPData& d) {
             d.pops.clear();
             // This brings num_pops to 0, so it agrees with the empty vector and the limits on the
             // count are what fails. Without it the case would be another num_pops_stale.
             d.ComputeDerived();
         },
         "Validating SNP data: 9 SNPs, 2 chromosomes, 0 populations, 5 haplotypes, 2 diploid",
         "((num_pops) >= (1)) && ((num_pops) < (65))", "0 !in [1, 65)"},
        {"pops_65",
         [](SNPProfile&, SNPData& d) {
             // One more than the largest number allowed; 64 populations pass in
             // BoundaryValuesPass.
             d.pops.resize(65);
             d.ComputeDerived();
         },
         "Validating SNP data: 9 SNPs, 2 chromosomes, 65 populations, 5 haplotypes, 2 diploid",
         "((num_pops) >= (1)) && ((num_pops) < (65))", "65 !in [1, 65)"},
        {"no_haplos",
         [](SNPProfile&, SNPData& d) {
             d.haplos.clear();
             // Diplotypes refer to haplotypes by index, so they are removed together with them.
             // Both counts in the status line are then 0.
             d.diplos.clear();
             d.ComputeDerived();
         },
         "Validating SNP data: 9 SNPs, 2 chromosomes, 2 populations, 0 haplotypes, 0 diploid", "(num_haplos) > (0)",
         "0 <= 0"},
        {"pop_list_haplo_range", [](SNPProfile&, SNPData& d) { d.pops[0].haplos[2] = 7; }, S,
         "((pops[pop].haplos[i]) >= (0)) && ((pops[pop].haplos[i]) < (num_haplos))", "7 !in [0, 5)"},
        {"pop_list_haplo_member", [](SNPProfile&, SNPData& d) { d.pops[0].haplos[1] = 2; }, S,
         "(haplos[pops[pop].haplos[i]].pop) == (pop)", "1 != 0"},
        {"pop_list_haplo_order",
         [](SNPProfile&, SNPData& d) {
             // All three haplotypes do belong to population 0, so range and membership hold and
             // the order alone is wrong: 0 follows 1.
             d.pops[0].haplos = {1, 0, 4};
         },
         S, "(pops[pop].haplos[i]) > (pops[pop].haplos[i - 1])", "0 <= 1"},
        {"pop_list_diplo_range", [](SNPProfile&, SNPData& d) { d.pops[1].diplos = {5}; }, S,
         "((pops[pop].diplos[i]) >= (0)) && ((pops[pop].diplos[i]) < (num_diplos))", "5 !in [0, 2)"},
        {"pop_list_diplo_member", [](SNPProfile&, SNPData& d) { d.pops[0].diplos = {1}; }, S,
         "(diplos[pops[pop].diplos[i]].pop) == (pop)", "1 != 0"},
        {"pop_list_diplo_order",
         [](SNPProfile&, SNPData& d) {
             // The order is strict, which is also how a diplotype listed twice is found: "0 <= 0".
             d.pops[0].diplos = {0, 0};
         },
         S, "(pops[pop].diplos[i]) > (pops[pop].diplos[i - 1])", "0 <= 0"},
        {"haplo_pop_range",
         [](SNPProfile&, SNPData& d) {
             d.haplos[4].pop = 2;
             // Without this call population 0 would still list haplotype 4, whose population is
             // now 2, and the membership check would be broken too.
             d.ComputeDerived();
         },
         S, "((haplos[k].pop) >= (0)) && ((haplos[k].pop) < (num_pops))", "2 !in [0, 2)"},
        {"haplo_not_listed",
         [](SNPProfile&, SNPData& d) {
             // Haplotype 4 is left out. The shortened list is valid in itself, so the gap shows up
             // when haplotype 4 looks for itself in its population and gets -1.
             d.pops[0].haplos = {0, 1};
         },
         S, "(pops[haplos[k].pop].haplo_index(k)) >= (0)", "-1 < 0"},
        {"haplo_sry_2", [](SNPProfile&, SNPData& d) { d.haplos[4].sry = 2; }, S,
         "((haplos[k].sry) >= (0)) && ((haplos[k].sry) < (2))", "2 !in [0, 2)"},
        {"haplo_short", [](SNPProfile&, SNPData& d) { d.haplos[4].data.resize(8); }, S,
         "(haplos[k].data.size()) >= (seq_len)", "8 < 9"},
        {"allele_5", [](SNPProfile&, SNPData& d) { d.haplos[2].data[3] = 5; }, S,
         "((haplos[k][i]) >= (0)) && ((haplos[k][i]) < (5))", "5 !in [0, 5)"},
        {"allele_minus1", [](SNPProfile&, SNPData& d) { d.haplos[4].data[8] = -1; }, S,
         "((haplos[k][i]) >= (0)) && ((haplos[k][i]) < (5))", "-1 !in [0, 5)"},
        {"diplo_range", [](SNPProfile&, SNPData& d) { d.haplos[0].diplo = 2; }, S,
         "((d) >= (0)) && ((d) < (num_diplos))", "2 !in [0, 2)"},
        {"diplo_pair_range", [](SNPProfile&, SNPData& d) { d.haplos[1].diplo_pair = 5; }, S,
         "((kp) >= (0)) && ((kp) < (num_haplos))", "5 !in [0, 5)"},
        {"diplo_pair_wrong", [](SNPProfile&, SNPData& d) { d.haplos[0].diplo_pair = 4; }, S,
         "((diplos[d].haplos[0] == k) && (diplos[d].haplos[1] == kp)) || ((diplos[d].haplos[0] == kp) && "
         "(diplos[d].haplos[1] == k))",
         nullptr},
        {"unpaired_with_pair", [](SNPProfile&, SNPData& d) { d.haplos[4].diplo_pair = 3; }, S, "(kp) == (-1)",
         "3 != -1"},
        {"slot_range", [](SNPProfile&, SNPData& d) { PushDiplo(d, 5, 4, 0, 0); }, S3,
         "((k) >= (0)) && ((k) < (num_haplos))", "5 !in [0, 5)"},
        // Both slots of one diplotype name haplotype 4, whose back-links point at that diplotype.
        {"slot_twice",
         [](SNPProfile&, SNPData& d) {
             // The first slot marks haplotype 4 as referenced and the second finds the mark. The
             // check on the mark comes before the one on the back-link: in slot_second_diplo both
             // are violated, and the mark is what gets reported.
             PushDiplo(d, 4, 4, 0, 0);
             // With the back-links set, haplotype 4 passes as its own partner, since both slots
             // equal 4. Without them the first slot would already fail with "-1 != 2", as in the
             // slot_no_back_link case.
             d.haplos[4].diplo = 2;
             d.haplos[4].diplo_pair = 4;
         },
         S3, "!referenced[k]", nullptr},
        {"slot_no_back_link", [](SNPProfile&, SNPData& d) { PushDiplo(d, 4, 4, 0, 0); }, S3, "(haplos[k].diplo) == (d)",
         "-1 != 2"},
        // Haplotype 2 belongs to diplotype 1 and is named again by diplotype 2.
        {"slot_second_diplo", [](SNPProfile&, SNPData& d) { PushDiplo(d, 2, 4, 1, 0); }, S3, "!referenced[k]", nullptr},
        {"slot_pop",
         [](SNPProfile&, SNPData& d) {
             d.diplos[0].pop = 1;
             // The population lists move along with the diplotype. If population 0 still listed
             // it, the membership check would fail before its haplotypes, still in population 0,
             // are compared with it.
             d.pops[0].diplos.clear();
             d.pops[1].diplos = {0, 1};
         },
         S, "(haplos[k].pop) == (diplos[d].pop)", "0 != 1"},
        {"switches_short", [](SNPProfile&, SNPData& d) { d.diplos[1].switches.resize(7); }, S,
         "(diplos[d].switches.size()) >= (seq_len - 1)", "7 < 8"},
        {"gender_2", [](SNPProfile&, SNPData& d) { d.diplos[1].gender = 2; }, S,
         "((diplos[d].gender) >= (0)) && ((diplos[d].gender) < (2))", "2 !in [0, 2)"},
        {"two_sry", [](SNPProfile&, SNPData& d) { d.haplos[1].sry = 1; }, S,
         "!(haplos[diplos[d].haplos[0]].sry && haplos[diplos[d].haplos[1]].sry)", nullptr},
        {"male_as_female", [](SNPProfile&, SNPData& d) { d.diplos[0].gender = 0; }, S, "(diplos[d].gender) == (1)",
         "0 != 1"},
        {"female_as_male", [](SNPProfile&, SNPData& d) { d.diplos[1].gender = 1; }, S, "(diplos[d].gender) == (0)",
         "1 != 0"},
        {"haplo_pop_view_size", [](SNPProfile&, SNPData& d) { d.haplo_pop.resize(4); }, S,
         "(haplo_pop.size()) == (num_haplos)", "4 != 5"},
        {"haplo_data_view_size", [](SNPProfile&, SNPData& d) { d.haplo_data.push_back(nullptr); }, S,
         "(haplo_data.size()) == (num_haplos)", "6 != 5"},
        {"haplo_pop_view", [](SNPProfile&, SNPData& d) { d.haplo_pop[2] = 0; }, S, "(haplo_pop[k]) == (haplos[k].pop)",
         "0 != 1"},
        {"diplo_pop_view_size", [](SNPProfile&, SNPData& d) { d.diplo_pop.resize(1); }, S,
         "(diplo_pop.size()) == (num_diplos)", "1 != 2"},
        {"diplo_switches_view_size", [](SNPProfile&, SNPData& d) { d.diplo_switches.resize(3); }, S,
         "(diplo_switches.size()) == (num_diplos)", "3 != 2"},
        {"diplo_pop_view", [](SNPProfile&, SNPData& d) { d.diplo_pop[1] = 0; }, S, "(diplo_pop[d]) == (diplos[d].pop)",
         "0 != 1"},
    };
    for (const auto& c : cases) {
        Base base;
        // Broken in the child: some breaks touch tables that the whole process shares.
        RunResult r = RunInChild([&] {
            c.breakIt(base.panel, base.data);
            // Validating the data set does not validate its panel, so the panel is not checked in
            // these cases.
            base.data.Validate();
        });
        ExpectBreakReported(r, c.name, c.status, c.condition, c.message);
    }
    // A view that points elsewhere is reported with both addresses.
    auto text = [](const void* p) {
        // Addresses differ between runs and their format depends on the library, so the expected
        // text is produced with a stream. The parameter is a void pointer because a pointer to
        // signed char would be printed as a string.
        std::ostringstream out;
        out << p;
        return out.str();
    };
    {
        Base base;
        // The view of haplotype 2 now points at the codes of haplotype 3: a valid address, but the
        // wrong one. The change is made in the test process so that both addresses can be put into
        // the expected message; the child sees the same ones.
        base.data.haplo_data[2] = base.data.haplo_data[3];
        // The message string is a temporary. It lives until the call has returned, which is long
        // enough because the pointer to it is not kept.
        ExpectBreakReported(base.ValidateData(), "haplo_data_view", S, "(haplo_data[k]) == (&(haplos[k].data[0]))",
                            (text(base.data.haplo_data[2]) + " != " + text(&base.data.haplos[2].data[0])).c_str());
    }
    {
        Base base;
        // A null view is an error here because diplotype 1 has eight codes. It is the correct
        // value where the list is empty, as in the one-locus test below.
        base.data.diplo_switches[1] = nullptr;
        ExpectBreakReported(base.ValidateData(), "diplo_switches_view", S,
                            "(diplo_switches[d]) == (&(diplos[d].switches[0]))",
                            ("0 != " + text(&base.data.diplos[1].switches[0])).c_str());
    }
}

// The counterpart of the failing cases: values on the last permitted step. For example, sry_pos
// may equal seq_len, so 9 passes on nine loci where 10 is reported.
TEST(Validate, BoundaryValuesPass) {
    struct Case {
        const char* name;
        DataBreak breakIt;
        bool panel, data;  // which of the two are validated
        std::string err;
    };
    const std::vector<Case> cases = {
        {"profile valid", [](SNPProfile&, SNPData&) {}, true, false, kProfileStatus + ": Valid!\n"},
        {"profile sry_pos_seq_len", [](SNPProfile& p, SNPData&) { p.sry_pos = 9; }, true, false,
         kProfileStatus + ": Valid!\n"},
        {"data valid", [](SNPProfile&, SNPData&) {}, false, true, kDataStatus + ": Valid!\n"},
        {"data sry_pos_seq_len", [](SNPProfile&, SNPData& d) { d.sry_pos = 9; }, false, true,
         kDataStatus + ": Valid!\n"},
        {"data pops_64",
         [](SNPProfile&, SNPData& d) {  // allowed
             // The added populations have no members, so empty populations are valid as well.
             d.pops.resize(64);
             d.ComputeDerived();
         },
         false, true, "Validating SNP data: 9 SNPs, 2 chromosomes, 64 populations, 5 haplotypes, 2 diploid: Valid!\n"},
        // Fewer loci than the panel: the codes beyond the data set's own loci are not looked at.
        {"data allele_beyond_seq_len",
         [](SNPProfile&, SNPData& d) {  // allowed: past the data set's loci
             d.haplos[4].data[8] = 9;
             // The data set now covers loci 0 to 7, and the code 9 at locus 8 lies outside.
             // Haplotypes and switch lists may be longer than needed, since their sizes are
             // checked with >=.
             d.seq_len = 8;
         },
         false, true, "Validating SNP data: 8 SNPs, 2 chromosomes, 2 populations, 5 haplotypes, 2 diploid: Valid!\n"},
        {"both valid", [](SNPProfile&, SNPData&) {}, true, true,
         kProfileStatus + ": Valid!\n" + kDataStatus + ": Valid!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Base base;
        c.breakIt(base.panel, base.data);
        // An entry with neither flag set would end up validating the data set, so an entry should
        // set at least one.
        RunResult r = c.panel && c.data ? base.ValidateBoth() : c.panel ? base.ValidatePanel() : base.ValidateData();
        EXPECT_EQ(r.status, 0);
        // The whole error output is compared, so an additional line fails the case too.
        EXPECT_EQ(r.err, c.err);
    }
    // With both status flags cleared a valid panel and data set say nothing.
    RunResult quiet = Base(true).ValidateBoth();
    // The temporary Base is gone by now, so the flags of the test process are true again.
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, "");
}

// ---- data sets that the project builds or reads ------------------------------------------

// Validates in a child of the test, so that a failure is reported here instead of ending the tests.
void ExpectValid(const SNPProfile& profile, const SNPData& data, const std::string& status) {
    // Both objects are taken as they are: ComputeDerived is not called here, so a builder that
    // leaves stale counts or views is found out.
    RunResult r = RunInChild([&] {
        profile.Validate();
        data.Validate();
    });
    EXPECT_EQ(r.status, 0) << r.err;
    // The pattern may match anywhere in the output, so a caller can give just the end of the last
    // status line or, with anchors, all of it.
    EXPECT_TRUE(std::regex_search(r.err, std::regex(status))) << r.err;
}

TEST(Validate, OneLocusPanelAndDataSetWithoutSwitchCodes) {
    // The list gives the number of loci on each chromosome, here a single chromosome with one
    // locus.
    FixturePanel p({1});
    p.Add("2", "4", 1, "solo");
    // The one individual has no adjacent pairs: an empty code list, compared as a null view.
    ASSERT_TRUE(p.data.diplos[0].switches.empty());
    // An empty vector has no element whose address could be taken, so the view must be null, and
    // validation has to compare it as such.
    ASSERT_EQ(p.data.diplo_switches[0], nullptr);
    ExpectValid(p.profile, p.data,
                "^Validating SNP profile: 1 SNPs, 1 chromosomes, 0 Morgans: Valid!\n"
                "Validating SNP data: 1 SNPs, 1 chromosomes, 2 populations, 2 haplotypes, 1 diploid: Valid!\n$");
}

TEST(Validate, FixturesOfTheTestsValidate) {
    {
        // Two chromosomes with five and three loci; the founders are the three diplotypes expected
        // in the status line.
        FixturePanel p({5, 3});
        AddFounders(p);
        ExpectValid(p.profile, p.data, "3 diploid: Valid!\n$");
    }
    {
        // Haplotypes without individuals are valid when they point at none.
        FixturePanel p({4});
        p.data.AddHaplo(Codes("0123"), 0, "h0", 0);
        p.data.AddHaplo(Codes("4444"), 1, "h1", 1);
        // Runs once the last haplotype is added, so the counts and views cover both.
        p.data.ComputeDerived();
        ExpectValid(p.profile, p.data, "2 haplotypes, 0 diploid: Valid!\n$");
    }
    {
        // A copy and a swap rebuild everything they must.
        FixturePanel p({3, 3});
        AddFounders(p);
        SNPData copy(p.data, true);
        SNPData other(p.profile);
        // The haplotype views hold addresses into the data set's own storage, and validation
        // compares them with the real ones. A view still pointing into the source after the copy
        // or the swap would be reported.
        other.Swap(copy);
        ExpectValid(p.profile, other, "3 diploid: Valid!\n$");
    }
}

TEST(Validate, ProfileDataFilesReadBackValidate) {
    std::string dir = TestDir("validate_files");
    // A file written by the data model's own writer.
    std::string written = dir + "/w.snpprofiledata.bin";
    // Writing happens in a child of its own, so the file is all that reaches the reading step.
    RunResult w = RunInChild([&] {
        SNPProfile panel;
        SixLocusPanel(panel);
        SNPData data;
        SixLocusData(panel, data, 3);
        WriteBinSNPProfileData(written, data);
    });
    // Without a written file the rest of the test means nothing, so it stops here and shows the
    // writer's error output.
    ASSERT_EQ(w.status, 0) << w.err;
    RunResult r = ValidateFile(written, false);
    EXPECT_EQ(r.status, 0) << r.err;
    // Three individuals account for the six haplotypes. The comparison is exact, so reading must
    // not add lines of its own.
    EXPECT_EQ(r.err,
              "Validating SNP profile: 6 SNPs, 2 chromosomes, 0.05 Morgans: Valid!\n"
              "Validating SNP data: 6 SNPs, 2 chromosomes, 1 populations, 6 haplotypes, 3 diploid: Valid!\n");
}

// The reader takes allele codes and populations as they come; validation is where they are caught.
TEST(Validate, ContentsTheReaderAcceptsAreCaught) {
    struct Case {
        const char* name;
        // The allele code is written at the given haplotype and locus; pop replaces the
        // haplotype's population unless it is 0, which means leave it as it is.
        int haplo, locus, code, pop;
        const char* condition;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"allele_7", 1, 2, 7, 0, "((haplos[k][i]) >= (0)) && ((haplos[k][i]) < (5))", "7 !in [0, 5)"},
        {"allele_minus3", 0, 0, -3, 0, "((haplos[k][i]) >= (0)) && ((haplos[k][i]) < (5))", "-3 !in [0, 5)"},
        {"pop_2", 2, 0, 0, 2, "((haplos[k].pop) >= (0)) && ((haplos[k].pop) < (num_pops))", "2 !in [0, 2)"},
        {"pop_minus1", 2, 0, 0, -1, "((haplos[k].pop) >= (0)) && ((haplos[k].pop) < (num_pops))", "-1 !in [0, 2)"},
    };
    std::string dir = TestDir("validate_reader");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixturePanel p({3});
        p.Add("012", "321", 0, "ind");
        // The individual supplies haplotypes 0 and 1, so this one has index 2. Its population 1
        // makes the valid range [0, 2), which puts 2 just outside.
        p.data.AddHaplo(Codes("000"), 1, "lone", 0);
        // The cast to signed char keeps negative codes such as -3. For the two population cases
        // this writes a 0 over a 0 and changes nothing.
        p.data.haplos[(size_t)c.haplo].data[(size_t)c.locus] = (signed char)c.code;
        if (c.pop != 0) p.data.haplos[(size_t)c.haplo].pop = c.pop;
        // Derived members are rebuilt before writing, so the file comes from a data set whose
        // counts and views agree and the planted value is the fault that remains.
        p.data.ComputeDerived();
        std::string path = dir + "/" + c.name + ".bin";
        WriteBinSNPProfileData(path, p.data);
        // Reading is quiet, so no status piece is expected before the report. The panel is
        // validated first and has to pass without output.
        ExpectReport(ValidateFile(path, true), c.condition, "SNPData.cpp", c.message);
    }
}

}  // namespace
