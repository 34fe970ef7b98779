// Runs of the real Varnock executable on a small generated panel holding a pair of full siblings.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>

#include "OneMRCAModel2.h"
#include "RelationshipUtils.h"
#include "SNPData.h"
#include "Simulate.h"
#include "TestUtil.h"
#include "TwoMRCAModel.h"
#include "UnrelatedModel.h"

namespace {

// These sizes are tied to literals further down: 30 founders put the two appended siblings at
// indices 30 and 31 in the expected status text, and 2 * 120 = 240 loci give the number of rows in
// a posterior table.
const int kChroms = 2, kLociPerChrom = 120, kFounders = 30;
const int kLoci = kChroms * kLociPerChrom;

// A panel of two chromosomes (0.006 Morgans between loci) and `founders` diplotypes with
// biallelic random genotypes; written as a profile-data file.
void WritePanel(const std::string& path, int founders, unsigned seed) {
    // Allele frequencies are drawn first, then the letters founder by founder, from this one
    // generator, so the same seed and founder count give the same panel again. The restore test
    // relies on that to rebuild the founders in a second file.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    SNPProfile p;
    p.loci.resize(kLoci);
    for (int i = 0; i < kLoci; ++i) {
        p.loci[i].name = "rs" + std::to_string(i);
        p.loci[i].chrom = i / kLociPerChrom;
        // Base-pair positions start again at 1000 on the second chromosome, while the genetic
        // position runs on across the boundary: locus 119 is at 120000 and 0.714, locus 120 at
        // 1000 and 0.72.
        p.loci[i].genomic_pos = 1000 * (i % kLociPerChrom + 1);
        p.loci[i].genetic_pos = 0.006 * i;
        p.loci[i].gender_genetic_pos[0] = p.loci[i].gender_genetic_pos[1] = 0.006 * i;
    }
    p.chroms.resize(kChroms);
    for (int c = 0; c < kChroms; ++c) {
        p.chroms[c].name = std::to_string(c + 1);
        p.chroms[c].range = TSegment<int>(c * kLociPerChrom, (c + 1) * kLociPerChrom);
    }
    p.ComputeDerived();
    SNPData d(p);
    d.pops.resize(1);
    d.pops[0].label = "panel";
    std::vector<double> freq(kLoci);
    // The value, in [0.1, 0.9), is the chance of the letter called major, which can therefore be
    // the rarer one: 0.2 gives it to about one haplotype in five.
    for (double& f : freq) f = 0.1 + 0.8 * unit(rng);
    for (int k = 0; k < founders; ++k) {
        std::vector<signed char> h0(kLoci), h1(kLoci);
        for (int i = 0; i < kLoci; ++i) {
            // Letters A and G, or C and T, depending on the locus.
            signed char major = (signed char)(i % 2), minor = (signed char)(i % 2 + 2);
            h0[i] = unit(rng) < freq[i] ? major : minor;
            h1[i] = unit(rng) < freq[i] ? major : minor;
        }
        // Switch codes belong to the gaps between neighbouring loci, hence kLoci - 1 of them, here
        // 239 zeros.
        d.AddDiplo(h0, h1, std::vector<unsigned char>(kLoci - 1, 0), 0, "f" + std::to_string(k), 0, 0);
    }
    d.ComputeDerived();
    WriteBinSNPProfileData(path, d);
}

// A child's haplotype from parent haplotypes p and p+1: per chromosome a random start and at most
// one crossover.
std::vector<SourceSegment> Meiosis(int p, std::mt19937& rng) {
    std::vector<SourceSegment> out;
    for (int c = 0; c < kChroms; ++c) {
        int left = c * kLociPerChrom, right = left + kLociPerChrom;
        int first = p + (int)(rng() % 2);
        // cut falls in left + 1 to right - 1, so neither piece is empty: for the second chromosome
        // that is 121 to 239. In about a quarter of the cases the next line moves it to right,
        // which leaves a single segment.
        int cut = left + 1 + (int)(rng() % (kLociPerChrom - 1));
        if (rng() % 4 == 0) cut = right;
        out.push_back(SourceSegment(TSegment<int>(left, cut), first));
        // p and p + 1 add up to 2 * p + 1, so subtracting one gives the other: with p = 2 and
        // first = 3 the second piece comes from 5 - 3 = 2.
        if (cut < right) out.push_back(SourceSegment(TSegment<int>(cut, right), 2 * p + 1 - first));
    }
    return out;
}

// Two children of founders 0 (haplotypes 0, 1) and 1 (haplotypes 2, 3), A then B.
void WriteSiblingPair(const std::string& path, unsigned seed) {
    std::mt19937 rng(seed);
    std::ofstream out(path, std::ios::binary);
    for (const char* label : {"sibA", "sibB"}) {
        Simulate::Diplo child;
        // Both children draw from one generator in turn, so they can differ although their parents
        // are the same. They carry source segments and no letters, so the letters have to come
        // from the data set given when the pair is restored.
        child.haplos[0].sources = Meiosis(0, rng);
        child.haplos[1].sources = Meiosis(2, rng);
        child.pop = 0;
        storeIndividual(child, 0.0, label, out);
    }
}

struct Inputs {
    std::string dir, bin, pair, config;
};

Inputs MakeInputs(const std::string& name, const std::string& config) {
    Inputs in;
    in.dir = TestDir(name);
    in.bin = in.dir + "/panel.snpprofiledata.bin";
    in.pair = in.dir + "/sibs.pair";
    in.config = in.dir + "/rel.config";
    WritePanel(in.bin, kFounders, 5);
    WriteSiblingPair(in.pair, 6);
    WriteBytes(in.config, config);
    return in;
}

// An empty restore stands for the panel itself. The fixed output path and suffix give names such
// as run_suf.logProb and run_1_0_0.postibd in the test's directory, which ExpectedFiles and
// OutputFiles spell out again.
RunResult Varnock(const Inputs& in, const std::string& post, const std::string& switchErr,
                  const std::string& restore = "", long long limit = 0) {
    return RunProgram({BinPath("Varnock"), in.config, restore.empty() ? in.bin : restore, in.bin, in.pair,
                       in.dir + "/run", "suf", post, switchErr},
                      "", limit);
}

// A default stream prints six significant digits, so results are compared as text to that
// precision; std::to_string would give six decimals instead.
std::string Fmt(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

// What the run must write, worked out in this process from the same files with the library and
// the models: the log-probability file and one posterior file per related triple.
std::map<std::string, std::string> ExpectedFiles(const Inputs& in, const std::string& restorePath, bool post,
                                                 double switchErr) {
    SNPProfile rp, p;
    SNPData rd, d;
    // With equal paths the panel is read once and d is both source and target. Otherwise the
    // source is rd, but the individuals are still appended to d, so the indices refer to d.
    bool same = restorePath == in.bin;
    if (!same) ReadBinSNPProfileData(restorePath, rp, rd);
    ReadBinSNPProfileData(in.bin, p, d);
    std::ifstream pair(in.pair, std::ios::binary);
    Simulate::Diplo a, b;
    // A and B are read one after the other from the same stream, so these two calls must stay in
    // file order. They also come before the letter frequencies and switch codes are set, so that d
    // already holds the siblings by then.
    int idxA = restoreIndividual(same ? d : rd, d, a, pair);
    int idxB = restoreIndividual(same ? d : rd, d, b, pair);
    std::ifstream config(in.config);
    std::vector<int> n, ga, gb;
    int maxGen = readConfig(config, n, ga, gb);
    std::vector<std::vector<double>> err(4, std::vector<double>(4, 0.003)), lf, lr, lnr;
    // Makes the rows sum to one: 0.991 + 3 * 0.003 = 1. The header repeats the first row as text.
    for (int i = 0; i < 4; ++i) err[i][i] = 0.991;
    computeLetterFreq(d, 0.01, lf, 4);
    std::vector<std::vector<int>> pascal;
    computePascalTri(pascal, maxGen);
    computeRecomb(d, lr, lnr, maxGen);
    d.SetAllDiploSwitch(SNPData::switch_encode(switchErr));
    std::map<std::string, std::string> files;
    // Ends with the opening # of the label row, so a configuration without entries still gives a
    // line holding just that sign, followed by an empty line of values.
    std::string header = "#err\t0.991,0.003,0.003,0.003\n#pseudocount\t 0.01\n#", values;
    for (size_t k = 0; k < n.size(); ++k) {
        header += (k ? "\t" : "") + (n[k] == 0 ? std::string("unrel") : getRelStr(n[k], ga[k], gb[k]));
        std::vector<std::vector<double>> fwd, bwd, out;
        double lik;
        if (n[k] == 0) {
            lik = UnrelatedModel(d, idxA, idxB, lf, err).logLikelihood();
        } else if (n[k] == 1) {
            OneMRCAModel2 m(d, idxA, idxB, lf, err, pascal, lr, lnr, ga[k], gb[k]);
            // The forward pass supplies both a table and the likelihood, and the posterior needs
            // these together with the backward table.
            lik = m.factorialForward(fwd);
            m.factorialBackward(bwd);
            m.simplePosteriorIBD(fwd, bwd, lik, out);
        } else {
            TwoMRCAModel m(d, idxA, idxB, lf, err, pascal, lr, lnr, ga[k], gb[k]);
            lik = m.factorialForward(fwd);
            m.factorialBackward(bwd);
            m.simplePosteriorIBD(fwd, bwd, lik, out);
        }
        values += (k ? "\t" : "") + Fmt(lik);
        if (n[k] > 0 && post) {
            std::string text;
            for (auto& row : out) {
                for (size_t c = 0; c < row.size(); ++c) text += (c ? "\t" : "") + Fmt(row[c]);
                text += "\n";
            }
            files["run_" + getRelStr(n[k], ga[k], gb[k]) + ".postibd"] = text;
        }
    }
    files["run_suf.logProb"] = header + "\n" + values + "\n";
    return files;
}

// Looks for a fixed list of names, in list order and not in configuration order, with the
// log-probability file first. ConfigCases depends on both when it drops the first name and
// compares the rest.
std::vector<std::string> OutputFiles(const Inputs& in) {
    std::vector<std::string> names;
    for (const char* n : {"run_suf.logProb", "run_1_0_0.postibd", "run_2_0_0.postibd", "run_1_2_1.postibd",
                          "run_2_1_1.postibd"})
        if (FileExists(in.dir + "/" + n)) names.push_back(n);
    return names;
}

// A tab at the end of the line adds no element, since getline finds nothing after it, and an empty
// line gives an empty vector. Text that is not a number makes stod throw.
std::vector<double> Values(const std::string& line) {
    std::vector<double> v;
    std::istringstream s(line);
    for (std::string tok; std::getline(s, tok, '\t');) v.push_back(std::stod(tok));
    return v;
}

TEST(Varnock, FullSiblingsEndToEnd) {
    Inputs in = MakeInputs("varnock_sibs", "u\n1 0 0\n2 0 0\n2 1 1 1 2 1\n");
    RunResult r = Varnock(in, "1", "0.01");
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<std::string, std::string> expected = ExpectedFiles(in, in.bin, true, 0.01);
    std::vector<std::string> names = OutputFiles(in);
    ASSERT_EQ(names.size(), expected.size());
    for (auto& e : expected) EXPECT_EQ(ReadBytes(in.dir + "/" + e.first), e.second) << e.first;

    // The expected text above is worked out with the same library, so a mistake in shared code
    // could pass that comparison. The literals and the order of the likelihoods from here on do
    // not depend on it.
    std::vector<std::string> lines = Lines(ReadBytes(in.dir + "/run_suf.logProb"));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "#err\t0.991,0.003,0.003,0.003");
    EXPECT_EQ(lines[1], "#pseudocount\t 0.01");
    EXPECT_EQ(lines[2], "#unrel\t1_0_0\t2_0_0\t2_1_1\t1_2_1");
    std::vector<double> v = Values(lines[3]);
    ASSERT_EQ(v.size(), 5u);
    EXPECT_GT(v[2], v[1]);  // full siblings above half siblings
    EXPECT_GT(v[1], v[0]);  // half siblings above unrelated
    // The number of columns does not go by the model class: 2_0_0 has six and 2_1_1 has five,
    // though ExpectedFiles works out both with TwoMRCAModel.
    for (auto& c : {std::make_pair("run_1_0_0.postibd", 5u), std::make_pair("run_2_0_0.postibd", 6u),
                    std::make_pair("run_2_1_1.postibd", 5u), std::make_pair("run_1_2_1.postibd", 5u)}) {
        std::vector<std::string> rows = Lines(ReadBytes(in.dir + "/" + c.first));
        ASSERT_EQ(rows.size(), (size_t)kLoci) << c.first;
        for (auto& row : rows) EXPECT_EQ(Values(row).size(), c.second) << c.first;
    }

    // regex_match has to consume the whole of standard error, so an extra, missing or reordered
    // status line fails the test. Times vary and are matched by pattern; the unrelated entry is
    // reported as 0 0 0.
    std::regex status(
        "Read individuals from " + in.pair + " and stored them at indices 30 and 31 \\([-0-9.e]+ sec\\)\n"
        "Switch error will be set to 0\\.01\n"
        "Created initial data structures \\([-0-9.e]+ sec\\)\n"
        "Computed probability for 0 0 0 \\([-0-9.e]+ sec\\)\n"
        "Computed probability for 1 0 0 \\([-0-9.e]+ sec\\)\n"
        "Computed probability for 2 0 0 \\([-0-9.e]+ sec\\)\n"
        "Computed probability for 2 1 1 \\([-0-9.e]+ sec\\)\n"
        "Computed probability for 1 2 1 \\([-0-9.e]+ sec\\)\n");
    EXPECT_TRUE(std::regex_match(r.err, status)) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST(Varnock, RestoreDataSetDiffersFromModelDataSet) {
    Inputs in = MakeInputs("varnock_restore", "2 0 0 1 0 0");
    // The model data set holds other individuals over the same panel; A and B come from the founders.
    std::string founders = in.dir + "/founders.snpprofiledata.bin";
    // MakeInputs has written this same panel to in.bin and made the pair for it. This copy keeps
    // the founders that the pair's haplotype indices 0 to 3 refer to, before in.bin is replaced by
    // 12 other individuals. The loci do not depend on the seed, so the two data sets still match
    // locus by locus.
    WritePanel(founders, kFounders, 5);
    WritePanel(in.bin, 12, 99);
    RunResult r = Varnock(in, "1", "0.002", founders);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("and stored them at indices 12 and 13 ("), std::string::npos) << r.err;
    for (auto& e : ExpectedFiles(in, founders, true, 0.002))
        EXPECT_EQ(ReadBytes(in.dir + "/" + e.first), e.second) << e.first;
}

TEST(Varnock, ConfigCases) {
    // header follows the configuration, while postFiles follows OutputFiles: the last case asks
    // for 2 0 0 first but lists the file of 1 0 0 first.
    struct Case {
        std::string config, post;
        std::string header;
        size_t values;
        std::vector<std::string> postFiles;
    } cases[] = {
        {"", "1", "#", 0, {}},
        {"unrelated\n", "1", "#unrel", 1, {}},
        {"1 0 0\n2 0 0\n", "0", "#1_0_0\t2_0_0", 2, {}},
        {"2 0 0 1 0 0", "1", "#2_0_0\t1_0_0", 2, {"run_1_0_0.postibd", "run_2_0_0.postibd"}},
    };
    for (const Case& c : cases) {
        Inputs in = MakeInputs("varnock_config", c.config);
        RunResult r = Varnock(in, c.post, "0.01");
        ASSERT_EQ(r.status, 0) << r.err;
        std::string text = ReadBytes(in.dir + "/run_suf.logProb");
        std::vector<std::string> lines;
        std::istringstream s(text);
        // getline keeps the empty fourth line of the case without entries: after the two fixed
        // lines it reads the lone # and then an empty string, so the count of four holds there
        // too.
        for (std::string line; std::getline(s, line);) lines.push_back(line);
        ASSERT_EQ(lines.size(), 4u) << c.config;
        EXPECT_EQ(text.back(), '\n');
        EXPECT_EQ(lines[2], c.header);
        EXPECT_EQ(lines[3].empty() ? 0 : Values(lines[3]).size(), c.values);
        std::vector<std::string> files = OutputFiles(in);
        files.erase(files.begin());
        EXPECT_EQ(files, c.postFiles) << c.config;
        if (c.values == 0) {
            EXPECT_EQ(text, "#err\t0.991,0.003,0.003,0.003\n#pseudocount\t 0.01\n#\n\n");
        }
    }
}

TEST(Varnock, UsageAndPostFlag) {
    // Program name and seven arguments make eight, one short of nine. Expecting the report about
    // the count shows that it is checked before the paths are used.
    RunResult r = RunProgram({BinPath("Varnock"), "a", "b", "c", "d", "e", "f", "1"});
    ExpectReport(r, "args.size() == 9", "Varnock.cpp",
                 "Usage: Varnock configFile restoreBinPath binPath pairPath outPath outSuf post switchErr");
    for (const std::string post : {"2", "x", "", "-1"}) {
        Inputs in = MakeInputs("varnock_post", "1 0 0");
        r = Varnock(in, post, "0.01");
        SCOPED_TRACE(post);
        ExpectReport(r, "ReadArgument(args[7], post)", "Varnock.cpp",
                     "Usage: Varnock configFile restoreBinPath binPath pairPath outPath outSuf post switchErr (post must "
                     "be 0 or 1, not \"" + post + "\")");
    }
}

TEST(Varnock, SwitchErrorThatIsNotANumberIsZero) {
    Inputs in = MakeInputs("varnock_switch", "1 0 0");
    // Unlike a bad post flag, unreadable text here does not stop the run: it goes on with 0, and
    // the files must equal those worked out for 0.0.
    RunResult r = Varnock(in, "1", "abc");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("\nSwitch error will be set to 0\n"), std::string::npos) << r.err;
    for (auto& e : ExpectedFiles(in, in.bin, true, 0.0))
        EXPECT_EQ(ReadBytes(in.dir + "/" + e.first), e.second) << e.first;
}

TEST(Varnock, FailingTripleKeepsTheValuesBeforeIt) {
    Inputs in = MakeInputs("varnock_badtriple", "1 0 0\n2 0 0\n1 -2 0\nu\n");
    RunResult r = Varnock(in, "1", "0.01");
    ExpectReport(r, "numGensA >= -1 && numGensB >= -1 && numGensA + numGensB >= -1", "RelationshipModel.h",
                 "Invalid number of generations for the 1-MRCA model.", Before::Any());
    std::vector<std::string> errLines = Lines(r.err);
    // The report takes up the last three lines, so the fourth from the end is the last status
    // line, that of the triple before the failing one.
    ASSERT_GE(errLines.size(), 4u);
    EXPECT_TRUE(std::regex_match(errLines[errLines.size() - 4],
                                 std::regex("Computed probability for 2 0 0 \\([-0-9.e]+ sec\\)")))
        << r.err;
    std::string text = ReadBytes(in.dir + "/run_suf.logProb");
    std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "#1_0_0\t2_0_0\t1_n1_0\tunrel");
    // The separator goes out before the next value is known, so the line ends in a tab after two
    // values. The labels above are complete, which shows that the header row is written before the
    // models run.
    EXPECT_EQ(lines[3].back(), '\t');
    EXPECT_EQ(Values(lines[3]).size(), 2u);
    EXPECT_NE(text.back(), '\n');
    EXPECT_EQ(Lines(ReadBytes(in.dir + "/run_1_0_0.postibd")).size(), (size_t)kLoci);
    EXPECT_EQ(Lines(ReadBytes(in.dir + "/run_2_0_0.postibd")).size(), (size_t)kLoci);
}

TEST(Varnock, UnopenableInputsAndUncreatableOutputs) {
    Inputs in = MakeInputs("varnock_files", "1 0 0\n");
    RunResult r = RunProgram({BinPath("Varnock"), in.config, in.bin, in.bin, in.dir + "/none.pair", in.dir + "/run",
                              "suf", "1", "0"});
    ExpectReport(r, "f.is_open()", "Varnock.cpp", "Unable to open file \"" + in.dir + "/none.pair\"");
    r = RunProgram({BinPath("Varnock"), in.dir + "/none.config", in.bin, in.bin, in.pair, in.dir + "/run", "suf", "1",
                    "0"});
    ExpectReport(r, "f.is_open()", "Varnock.cpp", "Unable to open file \"" + in.dir + "/none.config\"");

    // The log-probability file in a directory that does not exist.
    r = RunProgram({BinPath("Varnock"), in.config, in.bin, in.bin, in.pair, in.dir + "/missing/run", "suf", "1", "0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Unable to create file \"" + in.dir + "/missing/run_suf.logProb\"\n"), std::string::npos)
        << r.err;

    // Files limited to 2 KB: the header fits, the posterior table of 240 lines does not.
    r = Varnock(in, "1", "0.01", "", 4);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Unable to create file \"" + in.dir + "/run_1_0_0.postibd\"\n"), std::string::npos) << r.err;
    // The order within one triple shows here: its likelihood is already in the table, the
    // posterior file fails, and the status line that would follow is absent.
    EXPECT_EQ(r.err.find("Computed probability for 1 0 0"), std::string::npos);
    EXPECT_EQ(Values(Lines(ReadBytes(in.dir + "/run_suf.logProb"))[3]).size(), 1u);
}

// A panel without loci and a pair whose mosaics are empty segments: the run ends through a check
// (exit status 1), not through a read out of range: appending A finds no locus pair to code.
TEST(Varnock, DataSetWithoutLoci) {
    std::string dir = TestDir("varnock_noloci");
    SNPProfile p;
    p.ComputeDerived();
    SNPData d(p);
    d.pops.resize(1);
    d.ComputeDerived();
    WriteBinSNPProfileData(dir + "/empty.snpprofiledata.bin", d);
    {
        // The enclosing block closes the stream, and so writes out its buffer, before the program
        // opens the file.
        std::ofstream out(dir + "/empty.pair", std::ios::binary);
        for (const char* label : {"a", "b"}) {
            Simulate::Diplo x;
            x.haplos[0].sources.push_back(SourceSegment(TSegment<int>(0, 0), 0));
            x.haplos[1].sources.push_back(SourceSegment(TSegment<int>(0, 0), 0));
            x.pop = 0;
            storeIndividual(x, 0.0, label, out);
        }
    }
    WriteBytes(dir + "/rel.config", "u 1 0 0 2 0 0");
    std::string bin = dir + "/empty.snpprofiledata.bin";
    RunResult r = RunProgram({BinPath("Varnock"), dir + "/rel.config", bin, bin, dir + "/empty.pair", dir + "/run",
                              "suf", "1", "0.01"});
    ExpectReport(r, "seq_len > 0", "SNPData.cpp");
}

}  // namespace
