// Runs of the real Tallowin executable on 22 small generated chromosomes, a pair per chromosome,
// selection files and hand-written posterior IBD files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>

#include "../QuenmarkFixture.h"
#include "RelationshipUtils.h"
#include "Simulate.h"
#include "TestUtil.h"

namespace {

const int kLoci = 8;
const std::vector<int> kSelect = {1, 1, 0, 1, 1, 1, 0, 1};
const std::vector<int> kPosMap = {0, 1, 3, 4, 5, 7};  // the selected loci: six posterior lines
const char* const kHeader =
    "#prevIBD\tIBD\tidx\tchr\tstartSNP\tendSNP\tmappedStartSNP\tmappedEndSNP\tblockGenomStart\tblockGenomEnd\t"
    "blockGenetStart\tblockGenetEnd\tfreqA\tfreqB\tlastPos\tmappedLastPos\tgenomLastPos\tgenetLastPos\n";
const char* const kUsage =
    "Usage: Tallowin restoreBinPref binPref pairPref postPref postSuf configPath outPref snpsBefore ibdCutoff "
    "nonIBDcutoff cutoff cleared";

// Six haplotypes of chromosome 1; chromosome i shifts every letter by i - 1, and a separate
// restore data set shifts them by 2 more, so that alleles generated from it differ from the model's.
const std::vector<std::string> kBase = {"01230123", "00112233", "33221100", "01230000", "12301230", "00000000"};

std::vector<std::string> Shifted(const std::vector<std::string>& haplos, int by) {
    std::vector<std::string> out = haplos;
    for (auto& h : out)
        for (char& c : h) c = (char)('0' + (c - '0' + by) % 4);
    return out;
}

std::vector<std::string> ModelHaplos(int chr) { return Shifted(kBase, chr - 1); }
std::vector<std::string> RestoreHaplos(int chr) { return Shifted(kBase, chr + 1); }

// The pair of every chromosome: A is founder diplotype 0 of the source; B's haplotype 0 copies
// source haplotype 2 on loci 0-3 and 4 on loci 4-7, its haplotype 1 source haplotype 5.
std::vector<std::string> PairHaplos(const std::vector<std::string>& source) {
    return {source[0], source[1], source[2].substr(0, 4) + source[4].substr(4), source[5]};
}

template <class T>
std::string Text(T v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

struct Layout {
    std::string dir, restoreBinPref, binPref, pairPref, postPref, postSuf, configPath, outPref;
    bool cleared = false;
    std::vector<std::string> labels;  // triples of the config, as labels

    bool Separate() const { return restoreBinPref != binPref; }
    std::string C(int i) const { return std::to_string(i); }
    // The per-chromosome names, spelled out here independently of the program.
    std::string ModelFile(int i) const {
        return binPref + (cleared ? "Cleared_" : "") + "chrom" + C(i) + ".snpprofiledata.bin";
    }
    std::string RestoreFile(int i) const {
        return restoreBinPref + (cleared ? "Cleared_" : "") + "chrom" + C(i) + ".snpprofiledata.bin";
    }
    std::string SelectFile(int i) const {
        return restoreBinPref + "Pruned" + (cleared ? "_Cleared" : "") + "_chrom" + C(i) + "_select";
    }
    std::string PairFile(int i) const { return pairPref + "chrom" + C(i) + (cleared ? "_cleared" : ""); }
    std::string PostFile(int i, const std::string& label) const {
        return postPref + "chr" + C(i) + postSuf + "_" + label + ".postibd";
    }
    std::string OutFile(const std::string& label) const {
        return outPref + "w2_i0.9_n0.1_c0.5_" + label + ".postcounts2";
    }
    std::vector<std::string> Args(const std::string& cleared01 = "") const {
        return {BinPath("Tallowin"), restoreBinPref, binPref, pairPref, postPref, postSuf, configPath, outPref,
                "2", "0.9", "0.1", "0.5", cleared01.empty() ? (cleared ? "1" : "0") : cleared01};
    }
};

// `geneticPos`, when given, replaces the cumulative genetic position of locus `locus`.
void WriteData(const std::string& name, const std::vector<std::string>& haplos, int chr, int locus = -1,
               double geneticPos = 0.0) {
    SNPProfile profile;
    MakePanel(profile, kLoci, std::to_string(chr));
    if (locus >= 0) {
        profile.loci[locus].genetic_pos = geneticPos;
        profile.ComputeDerived();
    }
    SNPData data(profile);
    AddDiplos(data, haplos);
    WriteBinSNPProfileData(name, data);
}

// A chromosome-1 posterior of a five-value triple: classes 0 0 1 1 0 0 with cutoffs 0.9, 0.1 and
// 0.5; the class-1 lines have copy flags (1, 0). Every other file is all class 0.
std::string FiveValuePosterior(int chr) {
    std::string zero = "-5\t-5\t-5\t-5\t-5\n", one = "-0.01\t-5\t-5\t-0.02\t-3\n";
    if (chr != 1) return zero + zero + zero + zero + zero + zero;
    return zero + zero + one + one + zero + zero;
}

// A chromosome-2 posterior of (2, 0, 0): classes 0 0 2 2 2 2, the class-2 lines with copy flags
// (1, 0): logIBD = ln(e^-3 + e^-0.01) = 0.039, c4 - logIBD = -0.049 > ln 0.5, c5 - logIBD < ln 0.5.
std::string SixValuePosterior(int chr) {
    std::string zero = "-5\t-5\t-5\t-5\t-5\t-5\n", two = "-3\t-0.01\t-5\t-5\t-0.01\t-5\n";
    if (chr != 2) return zero + zero + zero + zero + zero + zero;
    return zero + zero + two + two + two + two;
}

std::string Posterior(const std::string& label, int chr) {
    return label == "2_0_0" ? SixValuePosterior(chr) : FiveValuePosterior(chr);
}

// Writes every input file of a run. `triples` is the config file's text.
Layout MakeFixture(const std::string& name, bool cleared, bool separate, const std::string& triples,
                   const std::vector<std::string>& labels) {
    Layout l;
    l.dir = TestDir(name);
    for (const char* sub : {"/data", "/pairs", "/post", "/out"}) mkdir((l.dir + sub).c_str(), 0777);
    l.binPref = l.dir + "/data/p";
    l.restoreBinPref = separate ? l.dir + "/data/r" : l.binPref;
    l.pairPref = l.dir + "/pairs/pair";
    l.postPref = l.dir + "/post/";
    l.postSuf = "x";
    l.configPath = l.dir + "/rels.txt";
    l.outPref = l.dir + "/out/";
    l.cleared = cleared;
    l.labels = labels;
    WriteBytes(l.configPath, triples);

    for (int i = 1; i <= 22; ++i) {
        std::vector<std::string> model = ModelHaplos(i), restore = RestoreHaplos(i);
        WriteData(l.ModelFile(i), model, i);
        if (separate) WriteData(l.RestoreFile(i), restore, i);

        if (i == 1) {
            // One selection file byte by byte: a count, then one little-endian int32 flag per locus.
            std::string bytes = LE32(kLoci);
            for (int f : kSelect) bytes += LE32(f);
            WriteBytes(l.SelectFile(i), bytes);
        } else {
            std::ofstream f(l.SelectFile(i), std::ios::binary);
            WriteBin(f, kSelect);
        }

        // The pair's mosaics refer to the source data set's haplotypes.
        SNPProfile profile;
        MakePanel(profile, kLoci, std::to_string(i));
        SNPData source(profile);
        AddDiplos(source, separate ? restore : model);
        Simulate::Diplo a(source, 0), b;
        b.haplos[0].sources = {{TSegment<int>(0, 4), 2}, {TSegment<int>(4, kLoci), 4}};
        b.haplos[1].sources = {{TSegment<int>(0, kLoci), 5}};
        b.pop = 0;
        std::ofstream pf(l.PairFile(i), std::ios::binary);
        storeIndividual(a, 0.0, "A", pf);
        storeIndividual(b, 0.0, "B", pf);

        for (const std::string& label : labels) WriteBytes(l.PostFile(i, label), Posterior(label, i));
    }
    return l;
}

// One expected row, its log-frequencies by brute force over the ten haplotypes of the chromosome
// after A and B were appended (panel divisor 10, each haplotype left out of its own sum).
std::string ExpectedRow(int prevIBD, int IBD, int idx, int chr, int start, int end, int lastPos, int a, int b,
                        int lo, int hi, bool separate) {
    std::vector<std::string> panel = ModelHaplos(chr);
    for (const std::string& h : PairHaplos(separate ? RestoreHaplos(chr) : ModelHaplos(chr))) panel.push_back(h);
    auto freq = [&](int self) {
        double sum = 0.0;
        for (int h = 0; h < (int)panel.size(); ++h) {
            if (h == self) continue;
            double prod = 1.0;
            for (int j = lo; j <= hi; ++j) prod *= panel[h][j] == panel[self][j] ? 0.991 : 0.003;
            sum += prod;
        }
        return std::log(sum / 10);
    };
    int ms = kPosMap[start], me = kPosMap[end], ml = kPosMap[lastPos];
    std::vector<std::string> f = {Text(prevIBD), Text(IBD), Text(idx), Text(chr), Text(start), Text(end), Text(ms),
                                  Text(me), Text(FixtureGenomicPos(ms)), Text(FixtureGenomicPos(me)),
                                  Text(FixtureGeneticPos(ms)), Text(FixtureGeneticPos(me)), Text(freq(6 + a)),
                                  Text(freq(8 + b)), Text(lastPos), Text(ml), Text(FixtureGenomicPos(ml)),
                                  Text(FixtureGeneticPos(ml))};
    std::string line;
    for (size_t k = 0; k < f.size(); ++k) line += (k ? "\t" : "") + f[k];
    return line + "\n";
}

// The whole posterior count file of a label, as the fixture's posteriors make it:
//   five-value triples, chromosome 1: 0 -> 1 at line 2 (reference line 1), window
//     lo = max(1 - 2, 0 + 1) = 1, hi = min(3 + 2, 4 - 1) = 3, copy pair (1, 0);
//   then 1 -> 0 at line 4 (reference line 3), lo = max(4 - 2, 3 + 1) = 4, hi = min(5 + 2, 7 - 1) = 6,
//     the old pair (1, 0);
//   (2, 0, 0), chromosome 2: 0 -> 2 at line 2, window [1, 3], pairs (1, 0) then (0, 1).
std::string ExpectedFile(const std::string& label, bool separate) {
    if (label == "2_0_0")
        return std::string(kHeader) + ExpectedRow(0, 2, 1, 2, 0, 2, 1, 1, 0, 1, 3, separate) +
               ExpectedRow(0, 2, 2, 2, 0, 2, 1, 0, 1, 1, 3, separate);
    return std::string(kHeader) + ExpectedRow(0, 1, 1, 1, 0, 2, 1, 1, 0, 1, 3, separate) +
           ExpectedRow(1, 0, 1, 1, 2, 4, 3, 1, 0, 4, 6, separate);
}

// A failed check after whatever the run printed before it.
void ExpectAssertion(const RunResult& r, const std::string& condition, const std::string& file,
                     const std::string& message, const std::string& context) {
    SCOPED_TRACE(context);
    ExpectReport(r, condition, file, message, Before::Any());
}

void ExpectOpenFailure(const RunResult& r, const std::string& name, const std::string& context) {
    ExpectAssertion(r, "f.is_open()", "Tallowin2.cpp", "Unable to open file \"" + name + "\"", context);
}

// ---- runs ---------------------------------------------------------------------

TEST(Tallowin, FileNamesOfEveryLayout) {
    struct Case {
        bool cleared, separate;
    } cases[] = {{false, false}, {true, true}, {false, true}, {true, false}};
    for (const Case& c : cases) {
        std::string context = std::string("cleared ") + (c.cleared ? "1" : "0") + (c.separate ? " separate" : " same");
        Layout l = MakeFixture("tallowin_names", c.cleared, c.separate, "1 2 2\n", {"1_2_2"});
        if (c.cleared && c.separate) {
            // The worked names: data/pCleared_chrom1..., data/rPruned_Cleared_chrom1_select, ...
            EXPECT_TRUE(FileExists(l.dir + "/data/pCleared_chrom1.snpprofiledata.bin"));
            EXPECT_TRUE(FileExists(l.dir + "/data/rPruned_Cleared_chrom1_select"));
            EXPECT_TRUE(FileExists(l.dir + "/data/rCleared_chrom1.snpprofiledata.bin"));
            EXPECT_TRUE(FileExists(l.dir + "/pairs/pairchrom1_cleared"));
            EXPECT_TRUE(FileExists(l.dir + "/post/chr1x_1_2_2.postibd"));
        }
        RunResult ok = RunProgram(l.Args());
        ASSERT_EQ(ok.status, 0) << context << "\n" << ok.err;
        EXPECT_EQ(ReadBytes(l.OutFile("1_2_2")), ExpectedFile("1_2_2", c.separate)) << context;

        // Each input of chromosome 1 removed in turn: the failure names exactly that file.
        struct Missing {
            std::string name;
            bool profileData;
        };
        std::vector<Missing> missing = {{l.ModelFile(1), true}, {l.SelectFile(1), false}, {l.PairFile(1), false},
                                        {l.PostFile(1, "1_2_2"), false}};
        if (c.separate) missing.push_back({l.RestoreFile(1), true});
        for (const Missing& m : missing) {
            std::string moved = m.name + ".away";
            ASSERT_EQ(std::rename(m.name.c_str(), moved.c_str()), 0) << m.name;
            RunResult r = RunProgram(l.Args());
            if (m.profileData)
                ExpectAssertion(r, "in", "SNPData.cpp", m.name, context + " without " + m.name);
            else
                ExpectOpenFailure(r, m.name, context + " without " + m.name);
            std::rename(moved.c_str(), m.name.c_str());
        }
    }
}

TEST(Tallowin, HeaderRowsAndStatusLines) {
    Layout l = MakeFixture("tallowin_rows", false, false, "1 0 0\n2 0 0\n", {"1_0_0", "2_0_0"});
    RunResult r = RunProgram(l.Args());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadBytes(l.OutFile("1_0_0")), ExpectedFile("1_0_0", false));
    EXPECT_EQ(ReadBytes(l.OutFile("2_0_0")), ExpectedFile("2_0_0", false));

    // ln 0.9 = -0.1053605, ln 0.1 = -2.3025851, ln 0.5 = -0.6931472, six significant digits.
    std::string status = "Using cutoffs 0\\.9 \\(-0\\.105361\\), 0\\.1 \\(-2\\.30259\\), 0\\.5 \\(-0\\.693147\\)\n";
    for (int i = 1; i <= 22; ++i) {
        std::string t1 = i == 1 ? "2" : "0", t2 = i == 2 ? "2" : "0";
        status += "Starting chromosome " + std::to_string(i) + "\nRel 1_0_0 \\(" + t1 +
                  " trans, [-+.e0-9]+ sec\\)\nRel 2_0_0 \\(" + t2 + " trans, [-+.e0-9]+ sec\\)\n";
    }
    EXPECT_TRUE(std::regex_match(r.err, std::regex(status))) << r.err;
}

TEST(Tallowin, SeparateRestoreDataSetIsTheSource) {
    // With different prefixes A and B carry the restore data set's alleles: the rows differ from
    // those of the same posteriors over the model data set alone.
    Layout l = MakeFixture("tallowin_restore", false, true, "1 0 0", {"1_0_0"});
    RunResult r = RunProgram(l.Args());
    ASSERT_EQ(r.status, 0) << r.err;
    std::string out = ReadBytes(l.OutFile("1_0_0"));
    EXPECT_EQ(out, ExpectedFile("1_0_0", true));
    EXPECT_NE(out, ExpectedFile("1_0_0", false));
}

TEST(Tallowin, UsageFailure) {
    Layout l = MakeFixture("tallowin_usage", false, false, "1 0 0", {"1_0_0"});
    std::vector<std::string> args = l.Args();
    args.pop_back();  // twelve words
    RunResult r = RunProgram(args);
    ExpectAssertion(r, "args.size() == numArgs", "Tallowin2.cpp", kUsage, "twelve words");
    EXPECT_EQ(Lines(r.err).size(), 3u);
    EXPECT_FALSE(FileExists(l.OutFile("1_0_0")));
}

TEST(Tallowin, NumericArgumentsMustBeNumbers) {
    Layout l = MakeFixture("tallowin_args", false, false, "1 0 0", {"1_0_0"});
    struct Case {
        int position;
        std::string word, name, kind;
    } cases[] = {
        {8, "x", "snpsBefore", "an integer"},   {8, "2.5", "snpsBefore", "an integer"},
        {8, "", "snpsBefore", "an integer"},    {9, "abc", "ibdCutoff", "a number"},
        {9, "0.9x", "ibdCutoff", "a number"},   {10, "nan", "nonIBDcutoff", "a number"},
        {11, "1e999", "cutoff", "a number"},    {12, "2", "cleared", "0 or 1"},
        {12, "yes", "cleared", "0 or 1"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = l.Args();
        args[c.position] = c.word;
        RunResult r = RunProgram(args);
        ExpectAssertion(r, "ReadArgument(args[" + std::to_string(c.position) + "], " + c.name + ", true)",
                        "Tallowin2.cpp", std::string(kUsage) + " (" + c.name + " must be " + c.kind + ", not \"" + c.word + "\")",
                        c.name + " " + c.word);
        EXPECT_EQ(Lines(r.err).size(), 3u) << c.word;
        EXPECT_FALSE(FileExists(l.OutFile("1_0_0")));
    }
}

// A negative threshold has no logarithm and would class no locus: refused before any file.
TEST(Tallowin, ThresholdsMustNotBeNegative) {
    Layout l = MakeFixture("tallowin_negative", false, false, "1 0 0", {"1_0_0"});
    const char* names[] = {"ibdCutoff", "nonIBDcutoff", "cutoff"};
    for (int position = 9; position <= 11; ++position) {
        const std::string name = names[position - 9];
        std::vector<std::string> args = l.Args();
        args[position] = "-0.5";
        RunResult r = RunProgram(args);
        ExpectAssertion(r, name + " >= 0.0", "Tallowin2.cpp",
                        std::string(kUsage) + " (" + name + " must be 0 or more, not \"-0.5\")", name);
        EXPECT_EQ(Lines(r.err).size(), 3u) << name;
        EXPECT_FALSE(FileExists(l.OutFile("1_0_0")));
    }
}

TEST(Tallowin, UnrelatedTripleStopsAfterEarlierHeaders) {
    Layout l = MakeFixture("tallowin_unrel", false, false, "1 0 0 u 2 0 0", {"1_0_0", "2_0_0"});
    RunResult r = RunProgram(l.Args());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Using cutoffs 0.9 (-0.105361), 0.1 (-2.30259), 0.5 (-0.693147)\nUnrelated not supported.");
    EXPECT_EQ(ReadBytes(l.OutFile("1_0_0")), kHeader);
    EXPECT_FALSE(FileExists(l.OutFile("2_0_0")));
}

TEST(Tallowin, NoTriplesReadsEveryChromosomeAndWritesNothing) {
    Layout l = MakeFixture("tallowin_empty", false, false, "  \n", {});
    RunResult r = RunProgram(l.Args());
    EXPECT_EQ(r.status, 0) << r.err;
    std::string expected = "Using cutoffs 0.9 (-0.105361), 0.1 (-2.30259), 0.5 (-0.693147)\n";
    for (int i = 1; i <= 22; ++i) expected += "Starting chromosome " + std::to_string(i) + "\n";
    EXPECT_EQ(r.err, expected);
    EXPECT_EQ(RunProgram({"/bin/ls", "-A", l.dir + "/out"}).out, "");

    // Every chromosome's files are still read: a missing pair file of chromosome 22 fails.
    std::rename(l.PairFile(22).c_str(), (l.PairFile(22) + ".away").c_str());
    ExpectOpenFailure(RunProgram(l.Args()), l.PairFile(22), "no pair file 22");
}

TEST(Tallowin, ShortPosteriorFile) {
    struct Case {
        const char* name;
        std::string text;
        int found;
    } cases[] = {
        {"four complete lines", "-5 -5 -5 -5 -5\n-5 -5 -5 -5 -5\n-0.01 -5 -5 -0.02 -3\n-0.01 -5 -5 -0.02 -3\n", 4},
        {"ends inside line 4", "-5 -5 -5 -5 -5\n-5 -5 -5 -5 -5\n-0.01 -5 -5 -0.02 -3\n-0.01 -5 -5 -0.02 -3\n-5 -5",
         4},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        Layout l = MakeFixture("tallowin_short", false, false, "1 0 0", {"1_0_0"});
        WriteBytes(l.PostFile(1, "1_0_0"), c.text);
        RunResult r = RunProgram(l.Args());
        EXPECT_EQ(r.status, 1) << c.name;
        std::vector<std::string> lines = Lines(r.err);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "Expected 6 lines in posteriors file, found " + std::to_string(c.found)) << c.name;
        EXPECT_EQ(r.err.back(), '\n');
        EXPECT_EQ(r.err.find("Assertion"), std::string::npos) << c.name;
        EXPECT_EQ(ReadBytes(l.OutFile("1_0_0")), kHeader) << c.name;
    }
}

TEST(Tallowin, ExtraPosteriorLinesAreIgnored) {
    Layout l = MakeFixture("tallowin_extra", false, false, "1 0 0", {"1_0_0"});
    WriteBytes(l.PostFile(1, "1_0_0"), FiveValuePosterior(1) + "-0.01 -5 -5 -0.02 -3\nnot even numbers\n");
    RunResult r = RunProgram(l.Args());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(l.OutFile("1_0_0")), ExpectedFile("1_0_0", false));
}

TEST(Tallowin, SelectionFileMustFitTheDataSet) {
    struct Case {
        const char* name;
        std::vector<int> flags;
        std::string condition, message;
    } cases[] = {
        {"seven flags", {1, 1, 0, 1, 1, 1, 0}, "selection.size() == (size_t)seq_len", " holds 7 flags for 8 loci"},
        {"nine flags", {1, 1, 0, 1, 1, 1, 0, 1, 1}, "selection.size() == (size_t)seq_len", " holds 9 flags for 8 loci"},
        {"flag 2", {1, 1, 0, 2, 1, 1, 0, 1}, "selection[k] == 0 || selection[k] == 1", " holds flag 2 at locus 3"},
        {"flag -1", {1, 1, 0, 1, 1, 1, -1, 1}, "selection[k] == 0 || selection[k] == 1", " holds flag -1 at locus 6"},
    };
    for (const Case& c : cases) {
        Layout l = MakeFixture("tallowin_select", false, false, "1 0 0", {"1_0_0"});
        std::string bytes = LE32((int)c.flags.size());
        for (int f : c.flags) bytes += LE32(f);
        WriteBytes(l.SelectFile(1), bytes);
        RunResult r = RunProgram(l.Args());
        ExpectAssertion(r, c.condition, "RelationshipUtils.cpp", "Selection file \"" + l.SelectFile(1) + "\"" + c.message,
                        c.name);
    }
}

TEST(Tallowin, MissingAllelesAreRefused) {
    // In a separate restore data set: A inherits it and is refused before any log-frequency.
    {
        Layout l = MakeFixture("tallowin_missing", false, true, "1 0 0", {"1_0_0"});
        std::vector<std::string> restore = RestoreHaplos(1);
        restore[1][5] = '4';
        WriteData(l.RestoreFile(1), restore, 1);
        RunResult r = RunProgram(l.Args());
        ExpectAssertion(r, "allele >= 0 && allele < 4", "Tallowin2.cpp",
                        "Individual A restored with allele code 4 on haplotype 1 at locus 5: only the letters 0 to 3 "
                        "can be counted",
                        "restore data set");
        EXPECT_EQ(ReadBytes(l.OutFile("1_0_0")), kHeader);
    }
    // In the model data set: the letter frequencies end the run.
    {
        Layout l = MakeFixture("tallowin_missing", false, false, "1 0 0", {"1_0_0"});
        std::vector<std::string> model = ModelHaplos(3);
        model[4][2] = '4';
        WriteData(l.ModelFile(3), model, 3);
        RunResult r = RunProgram(l.Args());
        ExpectReport(r, "getAllele(data, j, i) < size", "RelationshipUtils.cpp", std::nullopt, Before::Any());
        std::vector<std::string> lines = Lines(r.err);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[lines.size() - 3], "Starting chromosome 3");
    }
}

// The rows echo the cumulative genetic positions: one that is not finite, in the model or in a
// separate restore data set, ends the run when its chromosome is loaded, before any row of it.
TEST(Tallowin, GeneticPositionsMustBeFinite) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        bool restore;
        double value;
        const char* text;
    } cases[] = {{false, std::nan(""), "nan"}, {false, inf, "inf"}, {false, -inf, "-inf"},
                 {true, std::nan(""), "nan"},  {true, inf, "inf"}};
    for (const Case& c : cases) {
        std::string context = std::string(c.restore ? "restore " : "model ") + c.text;
        Layout l = MakeFixture("tallowin_genetic", false, c.restore, "1 0 0", {"1_0_0"});
        // Chromosome 1 holds the only events, so its rows are written before chromosome 2 fails.
        const std::string file = c.restore ? l.RestoreFile(2) : l.ModelFile(2);
        WriteData(file, c.restore ? RestoreHaplos(2) : ModelHaplos(2), 2, 5, c.value);
        RunResult r = RunProgram(l.Args());
        ExpectAssertion(r, "std::isfinite(locus.genetic_pos)", "Tallowin2.cpp",
                        "Locus 5 (\"rs5\") of file \"" + file + "\" has genetic position " + c.text, context);
        EXPECT_EQ(Lines(r.err)[Lines(r.err).size() - 4], "Starting chromosome 2") << context;
        EXPECT_EQ(ReadBytes(l.OutFile("1_0_0")), ExpectedFile("1_0_0", c.restore)) << context;
    }
}

TEST(Tallowin, WindowWidthZeroFails) {
    Layout l = MakeFixture("tallowin_width", false, false, "1 0 0", {"1_0_0"});
    std::vector<std::string> args = l.Args();
    args[8] = "0";
    RunResult r = RunProgram(args);
    ExpectReport(r, "snpsBefore > 0 && snpsAfter > 0", "QuenmarkUtils.cpp", std::nullopt, Before::Any());
}

TEST(Tallowin, PosteriorCountFileThatCannotBeWritten) {
    // Its directory does not exist: the header cannot be created.
    {
        Layout l = MakeFixture("tallowin_nodir", false, false, "1 0 0", {"1_0_0"});
        l.outPref = l.dir + "/missing/";
        RunResult r = RunProgram(l.Args());
        EXPECT_EQ(r.status, 1);
        std::vector<std::string> lines = Lines(r.err);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "Unable to create file \"" + l.OutFile("1_0_0") + "\"");
    }
    // A file-size limit of one 512-byte block: the header fits, the rows of the events on every
    // chromosome do not.
    {
        Layout l = MakeFixture("tallowin_full", false, false, "1 0 0", {"1_0_0"});
        for (int i = 2; i <= 22; ++i)
            WriteBytes(l.PostFile(i, "1_0_0"), FiveValuePosterior(1));
        RunResult r = RunProgram(l.Args(), "", 1);
        EXPECT_EQ(r.status, 1) << r.err;
        std::vector<std::string> lines = Lines(r.err);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "Unable to create file \"" + l.OutFile("1_0_0") + "\"");
        EXPECT_EQ(r.err.find("Starting chromosome 22"), std::string::npos);
    }
}

}  // namespace
