// Self-checks of panels and data sets: every check on a data set broken for it alone (through real
// processes, with the status pieces and the exact reports), and the data sets the project builds
// and reads validating.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "PanelFixture.h"
#include "SNPData.h"
#include "TestUtil.h"

namespace {

RunResult Driver(const std::vector<std::string>& args) {
    std::vector<std::string> argv{BinPath("datasets_driver")};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv);
}

// What the driver's base panel and data set print before their checks run.
const std::string kProfileStatus = "Validating SNP profile: 9 SNPs, 2 chromosomes, 0.6 Morgans";
const std::string kDataStatus = "Validating SNP data: 9 SNPs, 2 chromosomes, 2 populations, 5 haplotypes, 2 diploid";

struct FailCase {
    const char* name;       // the driver's way of breaking the base object
    std::string status;     // the status piece that precedes the report on its line ("" for none)
    const char* condition;
    const char* message;    // nullptr: a check without message
};

// The report after the status piece: the condition on the status line, the source line, and the
// message line where the check has one; exit status 1.
void ExpectReport(const RunResult& r, const FailCase& c) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_FALSE(r.signaled);
    EXPECT_EQ(r.out, "");
    std::vector<std::string> lines = Lines(r.err);
    ASSERT_EQ(lines.size(), c.message ? 3u : 2u) << r.err;
    EXPECT_EQ(lines[0], c.status + "Assertion \"" + c.condition + "\" failed");
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("  in file SNPData\\.cpp line [0-9]+"))) << lines[1];
    if (c.message) {
        EXPECT_TRUE(std::regex_match(lines[2], std::regex(c.message))) << lines[2] << " vs " << c.message;
    }
}

// The segment form of a range condition.
std::string Segment(const std::string& name) {
    return "((" + name + ").left() >= (0)) && ((" + name + ").left() <= (" + name + ").right()) && ((" + name +
           ").right() <= (seq_len))";
}

TEST(ValidateProfile, EveryCheckFailsOnItsOwnBreak) {
    const std::string S = kProfileStatus;
    // The messages are regular expressions (for the brackets, written escaped).
    const std::string seg_chrom = Segment("chroms[chrom].range"), seg_par1 = Segment("par1_range"),
                      seg_par2 = Segment("par2_range"), seg_x = Segment("x_nonpar_range"),
                      seg_y = Segment("y_nonpar_range"), seg_mito = Segment("mito_range"),
                      seg_sex = Segment("sex_range");
    const std::vector<FailCase> cases = {
        {"no_loci", "", "!(loci).empty()", nullptr},
        {"no_chroms", "", "!(chroms).empty()", nullptr},
        {"seq_len_0", S, "(seq_len) > (0)", "0 <= 0"},
        {"seq_len_10", S, "(seq_len) <= (loci.size())", "10 > 9"},
        {"num_chroms_3", S, "(num_chroms) == (chroms.size())", "3 != 2"},
        {"chrom_range_long", S, seg_chrom.c_str(), "\\[3, 10\\) !in \\[0, 9\\)"},
        {"chrom_range_reversed", S, seg_chrom.c_str(), "\\[2, 1\\) !in \\[0, 9\\)"},
        {"par1_negative", S, seg_par1.c_str(), "\\[-1, 4\\) !in \\[0, 9\\)"},
        {"par2_long", S, seg_par2.c_str(), "\\[8, 10\\) !in \\[0, 9\\)"},
        {"x_reversed", S, seg_x.c_str(), "\\[7, 6\\) !in \\[0, 9\\)"},
        {"y_negative", S, seg_y.c_str(), "\\[-2, 6\\) !in \\[0, 9\\)"},
        {"mito_long", S, seg_mito.c_str(), "\\[0, 12\\) !in \\[0, 9\\)"},
        {"sex_range_long", S, seg_sex.c_str(), "\\[3, 10\\) !in \\[0, 9\\)"},
        {"sex_chrom_2", S, "((sex_chrom) >= (-1)) && ((sex_chrom) < (num_chroms))", "2 !in \\[-1, 2\\)"},
        {"sex_chrom_minus2", S, "((sex_chrom) >= (-1)) && ((sex_chrom) < (num_chroms))", "-2 !in \\[-1, 2\\)"},
        {"par1_y_gap", S, "(par1_range.right()) == (y_nonpar_range.left())", "5 != 4"},
        {"y_x_gap", S, "(y_nonpar_range.right()) == (x_nonpar_range.left())", "7 != 6"},
        {"x_par2_gap", S, "(x_nonpar_range.right()) == (par2_range.left())", "7 != 8"},
        {"sry_pos_beyond", S, "((sry_pos) >= (-1)) && ((sry_pos) < (seq_len + 1))", "10 !in \\[-1, 10\\)"},
        {"sry_pos_minus2", S, "((sry_pos) >= (-1)) && ((sry_pos) < (seq_len + 1))", "-2 !in \\[-1, 10\\)"},
        {"locus_chrom_short", S, "(locus_chrom.size()) >= (seq_len)", "8 < 9"},
        {"locus_genomic_short", S, "(locus_genomic_pos.size()) >= (seq_len)", "8 < 9"},
        {"locus_genetic_short", S, "(locus_genetic_pos.size()) >= (seq_len)", "8 < 9"},
        {"one_map", S, "(gender_locus_genetic_pos.size()) >= (2)", "1 < 2"},
        {"female_map_short", S, "(gender_locus_genetic_pos[0].size()) >= (seq_len)", "7 < 9"},
        {"male_map_short", S, "(gender_locus_genetic_pos[1].size()) >= (seq_len)", "8 < 9"},
        // The derived value comes first in the message.
        {"derived_chrom", S, "(locus_chrom[i]) == (loci[i].chrom)", "0 != 1"},
        {"derived_genomic", S, "(locus_genomic_pos[i]) == (loci[i].genomic_pos)", "2001 != 2000"},
        {"derived_genetic", S, "(locus_genetic_pos[i]) == (loci[i].genetic_pos)", "0\\.7 != 0\\.51"},
        {"derived_female", S, "(gender_locus_genetic_pos[0][i]) == (loci[i].gender_genetic_pos[0])",
         "0\\.125 != 0\\.62"},
        {"derived_male", S, "(gender_locus_genetic_pos[1][i]) == (loci[i].gender_genetic_pos[1])", "1\\.5 != 0\\.45"},
        // A NaN equals nothing, not even its own copy.
        {"derived_nan", S, "(locus_genetic_pos[i]) == (loci[i].genetic_pos)", "nan != nan"},
        {"locus_chrom_2", S, "((loci[i].chrom) >= (0)) && ((loci[i].chrom) < (num_chroms))", "2 !in \\[0, 2\\)"},
        {"locus_chrom_minus1", S, "((loci[i].chrom) >= (0)) && ((loci[i].chrom) < (num_chroms))",
         "-1 !in \\[0, 2\\)"},
        // Sex-averaged positions may not drop even where a chromosome ends.
        {"genetic_drops_at_boundary", S, "(loci[i].genetic_pos) >= (loci[i - 1].genetic_pos)", "0\\.015 < 0\\.02"},
        {"female_drops", S, "(loci[i].gender_genetic_pos[0]) >= (loci[i - 1].gender_genetic_pos[0])",
         "0\\.65 < 0\\.68"},
        {"male_drops", S, "(loci[i].gender_genetic_pos[1]) >= (loci[i - 1].gender_genetic_pos[1])", "-0\\.25 < 0"},
    };
    for (const FailCase& c : cases) ExpectReport(Driver({"profile", c.name}), c);
}

// A position that does not increase is reported after the sex-chromosome layout and the two loci,
// on lines of their own.
TEST(ValidateProfile, PositionOrderFailureWritesTheDiagnosticBlock) {
    struct Case {
        const char* name;
        std::string block;  // after the status piece
        const char* message;
    };
    const std::string layout = "\n3, 4\n8, 9\n6, 8\n4, 6\n";
    const std::vector<Case> cases = {
        {"same_position", layout + "2\n0, 200\n0, 200\n", "200 <= 200"},
        // Inside the X-specific block positions must increase again after its first locus.
        {"position_drops_in_x", layout + "7\n1, 3000\n1, 2999\n", "2999 <= 3000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r = Driver({"profile", c.name});
        EXPECT_EQ(r.status, 1);
        std::regex report(kProfileStatus + c.block +
                          "Assertion \"\\(loci\\[i\\]\\.genomic_pos\\) > \\(loci\\[i - 1\\]\\.genomic_pos\\)\" failed\n"
                          "  in file SNPData\\.cpp line [0-9]+\n" +
                          c.message + "\n");
        EXPECT_TRUE(std::regex_match(r.err, report)) << r.err;
    }
    // The block is written even with the status line silenced.
    RunResult quiet = Driver({"profile", "same_position", "quiet"});
    EXPECT_EQ(quiet.status, 1);
    const std::string block = layout + "2\n0, 200\n0, 200\n";
    EXPECT_EQ(quiet.err.substr(0, block.size()), block);
}

TEST(ValidateData, EveryCheckFailsOnItsOwnBreak) {
    const std::string S = kDataStatus;
    const std::string S3 = "Validating SNP data: 9 SNPs, 2 chromosomes, 2 populations, 5 haplotypes, 3 diploid";
    const std::vector<FailCase> cases = {
        {"no_switch_table", "", "!(switch_code).empty()", nullptr},
        {"unbound", "", "profile", nullptr},
        {"view_loci", "", "loci", nullptr},
        {"view_chroms", "", "chroms", nullptr},
        {"view_locus_chrom", "", "locus_chrom", nullptr},
        {"view_genomic", "", "locus_genomic_pos", nullptr},
        {"view_genetic", "", "locus_genetic_pos", nullptr},
        {"view_maps", "", "gender_locus_genetic_pos", nullptr},
        {"sry_pos_beyond", "", "((sry_pos) >= (-1)) && ((sry_pos) < (profile->seq_len + 1))", "10 !in \\[-1, 10\\)"},
        {"seq_len_0", "Validating SNP data: 0 SNPs, 2 chromosomes, 2 populations, 5 haplotypes, 2 diploid",
         "(seq_len) > (0)", "0 <= 0"},
        {"seq_len_10", "Validating SNP data: 10 SNPs, 2 chromosomes, 2 populations, 5 haplotypes, 2 diploid",
         "(seq_len) <= (profile->seq_len)", "10 > 9"},
        {"num_chroms_1", "Validating SNP data: 9 SNPs, 1 chromosomes, 2 populations, 5 haplotypes, 2 diploid",
         "(num_chroms) == (profile->num_chroms)", "1 != 2"},
        {"num_pops_stale", "Validating SNP data: 9 SNPs, 2 chromosomes, 3 populations, 5 haplotypes, 2 diploid",
         "(num_pops) == (pops.size())", "3 != 2"},
        {"num_haplos_stale", "Validating SNP data: 9 SNPs, 2 chromosomes, 2 populations, 4 haplotypes, 2 diploid",
         "(num_haplos) == (haplos.size())", "4 != 5"},
        {"num_diplos_stale", S3, "(num_diplos) == (diplos.size())", "3 != 2"},
        {"no_pops", "Validating SNP data: 9 SNPs, 2 chromosomes, 0 populations, 5 haplotypes, 2 diploid",
         "((num_pops) >= (1)) && ((num_pops) < (65))", "0 !in \\[1, 65\\)"},
        {"pops_65", "Validating SNP data: 9 SNPs, 2 chromosomes, 65 populations, 5 haplotypes, 2 diploid",
         "((num_pops) >= (1)) && ((num_pops) < (65))", "65 !in \\[1, 65\\)"},
        {"no_haplos", "Validating SNP data: 9 SNPs, 2 chromosomes, 2 populations, 0 haplotypes, 0 diploid",
         "(num_haplos) > (0)", "0 <= 0"},
        {"pop_list_haplo_range", S, "((pops[pop].haplos[i]) >= (0)) && ((pops[pop].haplos[i]) < (num_haplos))",
         "7 !in \\[0, 5\\)"},
        {"pop_list_haplo_member", S, "(haplos[pops[pop].haplos[i]].pop) == (pop)", "1 != 0"},
        {"pop_list_haplo_order", S, "(pops[pop].haplos[i]) > (pops[pop].haplos[i - 1])", "0 <= 1"},
        {"pop_list_diplo_range", S, "((pops[pop].diplos[i]) >= (0)) && ((pops[pop].diplos[i]) < (num_diplos))",
         "5 !in \\[0, 2\\)"},
        {"pop_list_diplo_member", S, "(diplos[pops[pop].diplos[i]].pop) == (pop)", "1 != 0"},
        {"pop_list_diplo_order", S, "(pops[pop].diplos[i]) > (pops[pop].diplos[i - 1])", "0 <= 0"},
        {"haplo_pop_range", S, "((haplos[k].pop) >= (0)) && ((haplos[k].pop) < (num_pops))", "2 !in \\[0, 2\\)"},
        {"haplo_not_listed", S, "(pops[haplos[k].pop].haplo_index(k)) >= (0)", "-1 < 0"},
        {"haplo_sry_2", S, "((haplos[k].sry) >= (0)) && ((haplos[k].sry) < (2))", "2 !in \\[0, 2\\)"},
        {"haplo_short", S, "(haplos[k].data.size()) >= (seq_len)", "8 < 9"},
        {"allele_5", S, "((haplos[k][i]) >= (0)) && ((haplos[k][i]) < (5))", "5 !in \\[0, 5\\)"},
        {"allele_minus1", S, "((haplos[k][i]) >= (0)) && ((haplos[k][i]) < (5))", "-1 !in \\[0, 5\\)"},
        {"diplo_range", S, "((d) >= (0)) && ((d) < (num_diplos))", "2 !in \\[0, 2\\)"},
        {"diplo_pair_range", S, "((kp) >= (0)) && ((kp) < (num_haplos))", "5 !in \\[0, 5\\)"},
        {"diplo_pair_wrong", S,
         "((diplos[d].haplos[0] == k) && (diplos[d].haplos[1] == kp)) || ((diplos[d].haplos[0] == kp) && "
         "(diplos[d].haplos[1] == k))",
         nullptr},
        {"unpaired_with_pair", S, "(kp) == (-1)", "3 != -1"},
        {"slot_range", S3, "((k) >= (0)) && ((k) < (num_haplos))", "5 !in \\[0, 5\\)"},
        // Both slots of one diplotype name haplotype 4, whose back-links point at that diplotype.
        {"slot_twice", S3, "!referenced[k]", nullptr},
        {"slot_no_back_link", S3, "(haplos[k].diplo) == (d)", "-1 != 2"},
        // Haplotype 2 belongs to diplotype 1 and is named again by diplotype 2.
        {"slot_second_diplo", S3, "!referenced[k]", nullptr},
        {"slot_pop", S, "(haplos[k].pop) == (diplos[d].pop)", "0 != 1"},
        {"switches_short", S, "(diplos[d].switches.size()) >= (seq_len - 1)", "7 < 8"},
        {"gender_2", S, "((diplos[d].gender) >= (0)) && ((diplos[d].gender) < (2))", "2 !in \\[0, 2\\)"},
        {"two_sry", S, "!(haplos[diplos[d].haplos[0]].sry && haplos[diplos[d].haplos[1]].sry)", nullptr},
        {"male_as_female", S, "(diplos[d].gender) == (1)", "0 != 1"},
        {"female_as_male", S, "(diplos[d].gender) == (0)", "1 != 0"},
        {"haplo_pop_view_size", S, "(haplo_pop.size()) == (num_haplos)", "4 != 5"},
        {"haplo_data_view_size", S, "(haplo_data.size()) == (num_haplos)", "6 != 5"},
        {"haplo_pop_view", S, "(haplo_pop[k]) == (haplos[k].pop)", "0 != 1"},
        {"haplo_data_view", S, "(haplo_data[k]) == (&(haplos[k].data[0]))", "0x[0-9a-f]+ != 0x[0-9a-f]+"},
        {"diplo_pop_view_size", S, "(diplo_pop.size()) == (num_diplos)", "1 != 2"},
        {"diplo_switches_view_size", S, "(diplo_switches.size()) == (num_diplos)", "3 != 2"},
        {"diplo_pop_view", S, "(diplo_pop[d]) == (diplos[d].pop)", "0 != 1"},
        {"diplo_switches_view", S, "(diplo_switches[d]) == (&(diplos[d].switches[0]))", "0 != 0x[0-9a-f]+"},
    };
    for (const FailCase& c : cases) ExpectReport(Driver({"data", c.name}), c);
}

TEST(Validate, BoundaryValuesPass) {
    struct Case {
        const char* kind;
        const char* name;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"profile", "valid", kProfileStatus + ": Valid!\n"},
        {"profile", "sry_pos_seq_len", kProfileStatus + ": Valid!\n"},
        {"data", "valid", kDataStatus + ": Valid!\n"},
        {"data", "sry_pos_seq_len", kDataStatus + ": Valid!\n"},
        {"data", "pops_64", "Validating SNP data: 9 SNPs, 2 chromosomes, 64 populations, 5 haplotypes, 2 diploid: Valid!\n"},
        // Fewer loci than the panel: the codes beyond the data set's own loci are not looked at.
        {"data", "allele_beyond_seq_len",
         "Validating SNP data: 8 SNPs, 2 chromosomes, 2 populations, 5 haplotypes, 2 diploid: Valid!\n"},
        {"both", "valid", kProfileStatus + ": Valid!\n" + kDataStatus + ": Valid!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.name);
        RunResult r = Driver({c.kind, c.name});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.err);
    }
    // With both status flags cleared a valid panel and data set say nothing.
    RunResult quiet = Driver({"both", "valid", "quiet"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, "");
}

// ---- data sets that the project builds or reads ------------------------------------------

// Validates in a child process, so that a failure is reported here instead of ending the tests.
void ExpectValid(const SNPProfile& profile, const SNPData& data, const std::string& status) {
    EXPECT_EXIT(
        {
            profile.Validate();
            data.Validate();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), status);
}

TEST(Validate, OneLocusPanelAndDataSetWithoutSwitchCodes) {
    FixturePanel p({1});
    p.Add("2", "4", 1, "solo");
    // The one individual has no adjacent pairs: an empty code list, compared as a null view.
    ASSERT_TRUE(p.data.diplos[0].switches.empty());
    ASSERT_EQ(p.data.diplo_switches[0], nullptr);
    ExpectValid(p.profile, p.data,
                "^Validating SNP profile: 1 SNPs, 1 chromosomes, 0 Morgans: Valid!\n"
                "Validating SNP data: 1 SNPs, 1 chromosomes, 2 populations, 2 haplotypes, 1 diploid: Valid!\n$");
}

TEST(Validate, FixturesOfTheTestsValidate) {
    {
        FixturePanel p({5, 3});
        AddFounders(p);
        ExpectValid(p.profile, p.data, "3 diploid: Valid!\n$");
    }
    {
        // Haplotypes without individuals are valid when they point at none.
        FixturePanel p({4});
        p.data.AddHaplo(Codes("0123"), 0, "h0", 0);
        p.data.AddHaplo(Codes("4444"), 1, "h1", 1);
        p.data.ComputeDerived();
        ExpectValid(p.profile, p.data, "2 haplotypes, 0 diploid: Valid!\n$");
    }
    {
        // A copy and a swap rebuild everything they must.
        FixturePanel p({3, 3});
        AddFounders(p);
        SNPData copy(p.data, true);
        SNPData other(p.profile);
        other.Swap(copy);
        ExpectValid(p.profile, other, "3 diploid: Valid!\n$");
    }
}

TEST(Validate, ProfileDataFilesReadBackValidate) {
    std::string dir = TestDir("validate_files");
    // A file written by the data model's own writer, through a real process.
    std::string written = dir + "/w.snpprofiledata.bin";
    RunResult w = RunProgram({BinPath("snpdata_driver"), "write", written, "3"});
    ASSERT_EQ(w.status, 0) << w.err;
    RunResult r = Driver({"file", written});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "Validating SNP profile: 6 SNPs, 2 chromosomes, 0.05 Morgans: Valid!\n"
              "Validating SNP data: 6 SNPs, 2 chromosomes, 1 populations, 6 haplotypes, 3 diploid: Valid!\n");
}

// The reader takes allele codes and populations as they come; validation is where they are caught.
TEST(Validate, ContentsTheReaderAcceptsAreCaught) {
    struct Case {
        const char* name;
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
        p.data.AddHaplo(Codes("000"), 1, "lone", 0);
        p.data.haplos[(size_t)c.haplo].data[(size_t)c.locus] = (signed char)c.code;
        if (c.pop != 0) p.data.haplos[(size_t)c.haplo].pop = c.pop;
        p.data.ComputeDerived();
        std::string path = dir + "/" + c.name + ".bin";
        WriteBinSNPProfileData(path, p.data);
        RunResult r = Driver({"file", path, "quiet"});
        EXPECT_EQ(r.status, 1);
        std::vector<std::string> lines = Lines(r.err);
        ASSERT_EQ(lines.size(), 3u) << r.err;
        EXPECT_EQ(lines[0], std::string("Assertion \"") + c.condition + "\" failed");
        EXPECT_EQ(lines[2], c.message);
    }
}

}  // namespace
