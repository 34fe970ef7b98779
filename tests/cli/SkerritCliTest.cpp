// Runs of the real Skerrit executable over generated per-chromosome inputs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "RelationshipUtils.h"
#include "SNPData.h"
#include "Simulate.h"
#include "TestUtil.h"

namespace {

// Builds small chromosomes on disk, runs the Skerrit executable over them and compares its
// messages, switch files and pair files with results worked out here from the same data.
// MakeFixture draws the chromosomes, writes them through WriteChrom and keeps them in memory, so
// that the checks work from the data and not from the files. ExpectedRun replays the random draws
// the program should have made; StatusLines, SwitchBytes and CheckPair turn that replay into the
// expected text, bytes and mosaics. The replay holds only while it consumes rand() in the
// program's order: one draw skipped or added shifts the ones after it. The failure tests damage or
// remove one input, or restrict the output, and check the report and which files exist.
typedef std::vector<SourceSegment> Segs;

SourceSegment Seg(int l, int r, int id) { return SourceSegment(TSegment<int>(l, r), id); }

const int kFounders = 8;  // founder haplotypes per chromosome: four diplotypes

struct Indiv {
    Segs haplos[2];
    // One flag per haplotype, in the order of haplos.
    int sry[2];
    int gender;
    int pop;
    std::string label;
};

struct Chrom {
    int n;
    // Indexed by haplotype, then locus. The ids in a mosaic are row numbers of this table.
    std::vector<std::vector<signed char>> founders;
    Indiv ind[2];  // A, B
    // One flag of 0 or 1 per locus, not a list of chosen loci.
    std::vector<int> selection;
};

struct Fixture {
    std::string binPref, pairPref;
    std::vector<Chrom> chroms;  // chromosome i at index i - 1
};

std::string ProfileName(const Fixture& f, int i) {
    return f.binPref + "Cleared_chrom" + std::to_string(i) + ".snpprofiledata.bin";
}
std::string SelectName(const Fixture& f, int i) {
    return f.binPref + "Pruned_Cleared_chrom" + std::to_string(i) + "_select";
}
// The three input-name functions share one signature, which lets MissingInputFiles keep them in
// its table as function pointers.
std::string PairName(const Fixture& f, int i) { return f.pairPref + "chrom" + std::to_string(i) + "_cleared"; }
std::string OutName(const std::string& outPref, int i, const std::string& what) {
    return outPref + "chrom" + std::to_string(i) + "_" + what;
}

// Spreads half-open segments [left, right) over the loci, one id each. A locus that no segment
// covers keeps -1, which matches no founder. Segments must lie within 0 to n, because ids is
// indexed without a check; ExpectedRun also uses the ids as row numbers, so its mosaics must leave
// no gap.
std::vector<int> Expand(const Segs& s, int n) {
    std::vector<int> ids(n, -1);
    for (const SourceSegment& x : s)
        for (int j = x.first.left(); j < x.first.right(); j++) ids[j] = x.second;
    return ids;
}

// Covers 0 to n without gaps, in pieces of 1 to 7 loci. Neighbouring pieces may draw the same
// founder and are then left as two segments, so a mosaic is not necessarily in its shortest form.
Segs RandomMosaic(std::mt19937& gen, int n) {
    Segs s;
    int l = 0;
    while (l < n) {
        // The last piece is clipped to the end: with n = 8, l = 5 and a remainder of 6, l + 1 + 6
        // = 12 becomes 8.
        int r = std::min(n, l + 1 + (int)(gen() % 7));
        s.push_back(Seg(l, r, (int)(gen() % kFounders)));
        l = r;
    }
    return s;
}

void WriteChrom(const Fixture& f, int i, const Chrom& c) {
    SNPProfile profile;
    profile.loci.resize(c.n);
    for (int k = 0; k < c.n; k++) {
        profile.loci[k].name = "snp" + std::to_string(i) + "_" + std::to_string(k);
        // Each profile file holds a single chromosome, so this index stays 0 whatever i is; the
        // number i goes into the chromosome's name below.
        profile.loci[k].chrom = 0;
        profile.loci[k].genomic_pos = 1000 * (k + 1);
        profile.loci[k].genetic_pos = 0.002 * k;
        // The two per-gender slopes differ from each other and from the common one, which is their
        // mean: (0.003 + 0.001) / 2 = 0.002.
        profile.loci[k].gender_genetic_pos[0] = 0.003 * k;
        profile.loci[k].gender_genetic_pos[1] = 0.001 * k;
    }
    profile.chroms.resize(1);
    profile.chroms[0].name = std::to_string(i);
    profile.chroms[0].range = TSegment<int>(0, c.n);
    profile.ComputeDerived();
    SNPData data(profile);
    data.pops.resize(2);
    data.pops[0].label = "P0";
    data.pops[1].label = "P1";
    // Founders 2d and 2d + 1 become diplotype d, so founder 5 is the second haplotype of diplotype
    // 2. The diplotypes must be added in this order, because the mosaics in the pair file refer to
    // founders by their row number.
    for (int d = 0; d < kFounders / 2; d++)
        data.AddDiplo(c.founders[2 * d], c.founders[2 * d + 1], std::vector<unsigned char>(c.n - 1, 0), d % 2,
                      "F" + std::to_string(d), 0, 0);
    data.ComputeDerived();
    WriteBinSNPProfileData(ProfileName(f, i), data);

    std::ofstream pair(PairName(f, i).c_str(), std::ios::binary | std::ios::trunc);
    for (const Indiv& x : c.ind) {
        Simulate::Diplo d;
        d.haplos[0].sources = x.haplos[0];
        d.haplos[1].sources = x.haplos[1];
        d.haplo_sry[0] = x.sry[0];
        d.haplo_sry[1] = x.sry[1];
        d.gender = x.gender;
        d.pop = x.pop;
        // The stored probability starts at 0. Output records carry the run's switchProb instead,
        // so input and output can be equal byte for byte only in a run with probability 0.
        storeIndividual(d, 0.0, x.label, pair);
    }
    pair.close();

    // Chromosome 1 fixes the file format without using the library's own writer. If WriteBin and
    // its reader changed together, files written by WriteBin alone would not show it.
    if (i == 1) {
        // This one byte by byte: count, then one little-endian int32 flag per locus.
        std::string bytes = LE32(c.n);
        for (int v : c.selection) bytes += LE32(v);
        WriteBytes(SelectName(f, i), bytes);
    } else {
        std::ofstream sel(SelectName(f, i).c_str(), std::ios::binary | std::ios::trunc);
        WriteBin(sel, c.selection);
    }
}

// Chromosomes of 8 to 20 loci; founder alleles with about one missing code in twelve, so that some
// heterozygous loci have a missing allele opposite a letter.
Fixture MakeFixture(const std::string& name) {
    std::string dir = TestDir(name);
    Fixture f;
    f.binPref = dir + "/in_";
    f.pairPref = dir + "/pair_";
    // The seed is fixed, and the draws are reduced with % instead of a library distribution, so
    // every fixture gets the same chromosomes whatever its name.
    std::mt19937 gen(2024);
    for (int i = 1; i <= 22; i++) {
        Chrom c;
        // Depends on i alone: chromosome 1 has 8 + 5 = 13 loci, chromosome 3 has 8 + 15 % 13 = 10,
        // and chromosome 5 reaches the maximum of 20.
        c.n = 8 + (i * 5) % 13;
        c.founders.assign(kFounders, std::vector<signed char>(c.n));
        for (auto& h : c.founders)
            for (auto& a : h) a = (signed char)(gen() % 12 == 0 ? 4 : gen() % 4);
        for (int x = 0; x < 2; x++) {
            c.ind[x].haplos[0] = RandomMosaic(gen, c.n);
            c.ind[x].haplos[1] = RandomMosaic(gen, c.n);
            c.ind[x].sry[0] = 0;
            c.ind[x].sry[1] = x;  // B is male
            c.ind[x].gender = x;
            c.ind[x].pop = x;
            c.ind[x].label = (x == 0 ? "A" : "B") + std::to_string(i);
        }
        c.selection.resize(c.n);
        // Selects about two loci in three; the comparison yields exactly 0 or 1.
        for (auto& v : c.selection) v = gen() % 3 != 0;
        WriteChrom(f, i, c);
        f.chroms.push_back(c);
    }
    return f;
}

// The probability is passed as text so that tests can supply words that are not plain numbers. A
// limit other than 0 caps the size of files the run may write, in 512-byte blocks.
RunResult Skerrit(const Fixture& f, const std::string& outPref, const std::string& prob, long long limit = 0) {
    return RunProgram({BinPath("Skerrit"), f.binPref, f.pairPref, outPref, prob}, "", limit);
}

// (r1 * 2^31 + r2) * 2^-62 of two consecutive rand() values: the uniform draw, from its definition.
double NextUniform() {
    // The two calls stand in separate statements because the order of calls inside one expression
    // is not fixed, and the first value must be the high half.
    unsigned long long r1 = (unsigned long long)rand();
    unsigned long long r2 = (unsigned long long)rand();
    // With r1 = 2^30 and r2 = 0 the sum is 2^61 and the result 0.5. This relies on rand()
    // returning 31 bits.
    return (double)(r1 * 2147483648ULL + r2) * 2.168404344971009e-19;
}

struct Expected {
    // Ascending loci at which the haplotypes change over, closed by the number of loci as an end
    // mark. The list is therefore never empty, and the number of switches is its size less one.
    std::vector<int> switches[2];
    // Counts all heterozygous loci, including those outside the selection, where no switch can be
    // drawn.
    int het[2];
};

// What a run must draw: the generator from its initial state (seed 1), A's heterozygous selected loci
// before B's, chromosome after chromosome.
std::vector<Expected> ExpectedRun(const Fixture& f, double prob) {
    // Seeding with 1 gives the sequence of a process that never called srand. Doing it on each
    // call keeps one case's draws from affecting the next.
    srand(1);
    std::vector<Expected> all;
    for (const Chrom& c : f.chroms) {
        Expected e;
        for (int x = 0; x < 2; x++) {
            std::vector<int> id0 = Expand(c.ind[x].haplos[0], c.n), id1 = Expand(c.ind[x].haplos[1], c.n);
            e.het[x] = 0;
            for (int p = 0; p < c.n; p++) {
                // Compares alleles, not founder ids: two different founders with the same letter
                // are homozygous here. Two missing codes also count as equal, while a missing code
                // opposite a letter counts as heterozygous.
                if (c.founders[id0[p]][p] == c.founders[id1[p]][p]) continue;
                e.het[x]++;
                // The selection test must come first: && then skips NextUniform for unselected
                // loci, so they use up no random values. The strict comparison means that
                // probability 0 never switches, even on a draw of 0.
                if (c.selection[p] == 1 && NextUniform() < prob) e.switches[x].push_back(p);
            }
            // The end mark exceeds every locus index, which stops the search loop in CheckPair
            // without a bounds test.
            e.switches[x].push_back(c.n);
        }
        all.push_back(e);
    }
    return all;
}

std::string StatusLines(const std::vector<Expected>& all) {
    std::string t;
    for (size_t i = 0; i < all.size(); i++)
        t += "Chr" + std::to_string(i + 1) + ": " + std::to_string(all[i].switches[0].size() - 1) +
             " switches in A (" + std::to_string(all[i].het[0]) + " heter pos) and " +
             std::to_string(all[i].switches[1].size() - 1) + " in B (" + std::to_string(all[i].het[1]) +
             " heter pos)\n";
    return t;
}

// A's list, then B's, each preceded by its length with the end mark counted. One switch at locus 3
// of 13 gives the three values 2, 3 and 13.
std::string SwitchBytes(const Expected& e) {
    std::string b;
    for (int x = 0; x < 2; x++) {
        b += LE32((int)e.switches[x].size());
        for (int p : e.switches[x]) b += LE32(p);
    }
    return b;
}

// The restricted mosaic of per-locus ids: the selected loci renumbered, runs of one id joined.
Segs Restricted(const std::vector<int>& ids, const std::vector<int>& selection) {
    Segs s;
    int k = 0;
    for (size_t p = 0; p < ids.size(); p++) {
        if (!selection[p]) continue;
        // Runs also join across a dropped locus: ids 5 2 5 with flags 1 0 1 become the single
        // segment [0, 2) from 5.
        if (!s.empty() && s.back().second == ids[p])
            s.back().first.right()++;
        else
            s.push_back(Seg(k, k + 1, ids[p]));
        k++;
    }
    return s;
}

// Reads both records of a written pair file and checks them against the input pair switched at
// `switches`: record fields, and per locus the id of input haplotype k XOR (odd number of switches
// at or before the locus); restricted to the selection when `pruned`.
void CheckPair(const std::string& name, const Chrom& c, const Expected& e, double prob, bool pruned) {
    std::ifstream in(name.c_str(), std::ios::binary);
    // A fatal assertion leaves only this function; the calling test goes on with its next file.
    ASSERT_TRUE(in.is_open()) << name;
    for (int x = 0; x < 2; x++) {
        Simulate::Diplo d;
        double p;
        int pop;
        std::string label;
        restoreIndividual(d, in, p, pop, label);
        EXPECT_EQ(p, prob) << name;
        EXPECT_EQ(pop, c.ind[x].pop) << name;
        EXPECT_EQ(label, c.ind[x].label) << name;
        EXPECT_EQ(d.haplo_sry[0], c.ind[x].sry[0]) << name;
        EXPECT_EQ(d.haplo_sry[1], c.ind[x].sry[1]) << name;
        EXPECT_EQ(d.gender, c.ind[x].gender) << name;
        std::vector<int> ids[2] = {Expand(c.ind[x].haplos[0], c.n), Expand(c.ind[x].haplos[1], c.n)};
        for (int k = 0; k < 2; k++) {
            std::vector<int> want(c.n);
            size_t s = 0;
            // With switches 3, 7 and an end mark of 13, loci 0 to 2 have s = 0 and keep their own
            // haplotype, 3 to 6 have s = 1 and take the other one, and from 7 on s = 2 restores
            // the first.
            for (int q = 0; q < c.n; q++) {
                while (e.switches[x][s] <= q) s++;
                want[q] = ids[k ^ (int)(s % 2)][q];
            }
            const Segs& got = d.haplos[k].sources;
            if (pruned) {
                // The reduced mosaic must match segment for segment, so its runs have to be
                // joined. The full mosaic is compared locus by locus, since neighbouring segments
                // with one id are allowed there.
                EXPECT_EQ(got, Restricted(want, c.selection)) << name << " record " << x << " haplotype " << k;
            } else {
                // Must be fatal, because front() and back() on an empty vector are undefined.
                ASSERT_FALSE(got.empty());
                EXPECT_EQ(got.front().first.left(), 0);
                EXPECT_EQ(got.back().first.right(), c.n);
                for (size_t j = 1; j < got.size(); j++) EXPECT_EQ(got[j].first.left(), got[j - 1].first.right());
                EXPECT_EQ(Expand(got, c.n), want) << name << " record " << x << " haplotype " << k;
            }
        }
    }
    EXPECT_EQ(in.peek(), EOF) << name << " holds more than two records";
}

TEST(SkerritRun, WritesTheDrawnSwitchesAndTheSwitchedPairs) {
    Fixture f = MakeFixture("skerrit_run");
    struct Case {
        const char* word;
        double prob;  // the word read as a number from its start
    } cases[] = {{"0.3", 0.3}, {"0.5abc", 0.5}, {"1", 1.0}, {"2", 2.0}, {"0", 0.0}, {"abc", 0.0}};
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        // Each case writes under its own prefix, so files left by an earlier case cannot satisfy a
        // later one.
        std::string outPref = f.binPref + "out" + std::to_string(run++) + "_";
        RunResult r = Skerrit(f, outPref, c.word);
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<Expected> exp = ExpectedRun(f, c.prob);
        EXPECT_EQ(r.err, StatusLines(exp));
        EXPECT_EQ(r.out, "");
        for (int i = 1; i <= 22; i++) {
            const Chrom& ch = f.chroms[i - 1];
            const Expected& e = exp[i - 1];
            EXPECT_EQ(ReadBytes(OutName(outPref, i, "switches")), SwitchBytes(e)) << "chromosome " << i;
            CheckPair(OutName(outPref, i, "cleared"), ch, e, c.prob, false);
            CheckPair(OutName(outPref, i, "pruned"), ch, e, c.prob, true);
            if (c.prob == 0.0) {
                // No switch: the input pair comes back byte for byte (it was stored with probability 0).
                EXPECT_EQ(ReadBytes(OutName(outPref, i, "cleared")), ReadBytes(PairName(f, i)));
                EXPECT_EQ(ReadBytes(OutName(outPref, i, "switches")),
                          LE32(1) + LE32(ch.n) + LE32(1) + LE32(ch.n));
            }
        }
    }
}

TEST(SkerritRun, TwoRunsWriteIdenticalFiles) {
    Fixture f = MakeFixture("skerrit_twice");
    std::string out1 = f.binPref + "first_", out2 = f.binPref + "second_";
    RunResult r1 = Skerrit(f, out1, "0.4");
    RunResult r2 = Skerrit(f, out2, "0.4");
    ASSERT_EQ(r1.status, 0) << r1.err;
    ASSERT_EQ(r2.status, 0) << r2.err;
    EXPECT_EQ(r1.err, r2.err);
    bool anySwitch = false;
    for (int i = 1; i <= 22; i++)
        for (const char* what : {"switches", "cleared", "pruned"}) {
            std::string a = ReadBytes(OutName(out1, i, what));
            EXPECT_FALSE(a.empty());
            EXPECT_EQ(a, ReadBytes(OutName(out2, i, what))) << i << " " << what;
            // A file without switches takes 16 bytes: a count and an end mark of 4 bytes each, for
            // two individuals. Anything longer proves a switch, so the two runs are not equal
            // merely because nothing was drawn.
            if (std::string(what) == "switches" && a.size() > 16) anySwitch = true;
        }
    EXPECT_TRUE(anySwitch);
}

TEST(SkerritRun, UsageFailure) {
    std::string dir = TestDir("skerrit_usage");
    // The checked size includes the program name, so these sets make 1, 4 and 6 words around the
    // required 5.
    std::vector<std::vector<std::string>> argsets = {
        {}, {dir + "/a", dir + "/b", dir + "/c"}, {dir + "/a", dir + "/b", dir + "/c", "0.1", "extra"}};
    for (const auto& args : argsets) {
        std::vector<std::string> argv{BinPath("Skerrit")};
        argv.insert(argv.end(), args.begin(), args.end());
        RunResult r = RunProgram(argv);
        ExpectReport(r, "args.size() == 5", "Skerrit.cpp", "Usage: Skerrit binPref pairPref outPref switchProb");
    }
}

// Every record written carries switchProb, and no record with a negative one can be restored: the
// value is refused before the first chromosome is read, and nothing is written.
TEST(SkerritRun, RefusesANegativeSwitchProbability) {
    Fixture f = MakeFixture("skerrit_negative");
    // The words include a value just below zero and one whose magnitude exceeds the range of a
    // double.
    for (const char* word : {"-0.1", "-2", "-1e-300", "-1e999"}) {
        SCOPED_TRACE(word);
        std::string outPref = f.binPref + "out_";
        RunResult r = Skerrit(f, outPref, word);
        ExpectReport(r, "switchProb >= 0", "Skerrit.cpp",
                     std::string("Usage: Skerrit binPref pairPref outPref switchProb (switchProb must be 0 or more, "
                                 "not \"") + word + "\")");
        for (const char* what : {"switches", "cleared", "pruned"}) EXPECT_FALSE(FileExists(OutName(outPref, 1, what)));
    }
}

// A bad selection of chromosome 3 stops the run before anything of that chromosome is written; the
// files of chromosomes 1 and 2 stay.
TEST(SkerritRun, RejectsABadSelectionBeforeWriting) {
    struct Case {
        const char* what;
        // A negative value adds a flag instead of removing one.
        int drop;      // flags left out at the end
        int badFlag;   // value written at locus 2 (0: none)
        std::string cond, msg;
    } cases[] = {
        {"short", 1, 0, "selection.size() == (size_t)seq_len", "holds 9 flags for 10 loci"},
        {"long", -1, 0, "selection.size() == (size_t)seq_len", "holds 11 flags for 10 loci"},
        {"flag", 0, 2, "selection[k] == 0 || selection[k] == 1", "holds flag 2 at locus 2"},
        {"negative", 0, -1, "selection[k] == 0 || selection[k] == 1", "holds flag -1 at locus 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f = MakeFixture(std::string("skerrit_badsel_") + c.what);
        // The expected messages spell out 10 loci, so a change to the length formula should stop
        // the test here.
        ASSERT_EQ(f.chroms[2].n, 10);
        std::vector<int> sel = f.chroms[2].selection;
        if (c.drop > 0) sel.resize(sel.size() - c.drop);
        if (c.drop < 0) sel.push_back(1);
        if (c.badFlag) sel[2] = c.badFlag;
        {
            // The inner block closes the stream, which puts the flags on disk before the program
            // starts.
            std::ofstream o(SelectName(f, 3).c_str(), std::ios::binary | std::ios::trunc);
            WriteBin(o, sel);
        }
        std::string outPref = f.binPref + "out_";
        RunResult r = Skerrit(f, outPref, "0.5");
        std::vector<std::string> lines = Lines(r.err);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0].substr(0, 6), "Chr1: ");
        EXPECT_EQ(lines[1].substr(0, 6), "Chr2: ");
        // The report continues chromosome 3's status line.
        ASSERT_NE(r.err.find("\nChr3: "), std::string::npos) << r.err;
        // The searched text is 7 characters long, so the expected preamble ends just after the
        // space of "Chr3: ". The check above must come first, as adding 7 to npos would wrap
        // around.
        ExpectReport(r, c.cond, "RelationshipUtils.cpp", "Selection file \"" + SelectName(f, 3) + "\" " + c.msg,
                     r.err.substr(0, r.err.find("\nChr3: ") + 7));
        for (const char* what : {"switches", "cleared", "pruned"}) {
            EXPECT_TRUE(FileExists(OutName(outPref, 1, what)));
            EXPECT_TRUE(FileExists(OutName(outPref, 2, what)));
            EXPECT_FALSE(FileExists(OutName(outPref, 3, what))) << what;
        }
    }
}

TEST(SkerritRun, MissingInputFiles) {
    struct Case {
        const char* what;
        std::string (*name)(const Fixture&, int);
        std::string cond, file;
        bool unableToOpen;
    } cases[] = {
        {"pair", PairName, "f.is_open()", "Skerrit.cpp", true},
        {"selection", SelectName, "f.is_open()", "Skerrit.cpp", true},
        {"profile", ProfileName, "in", "SNPData.cpp", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f = MakeFixture(std::string("skerrit_missing_") + c.what);
        // Chromosome 2 is chosen so that the run completes chromosome 1 first, which shows that
        // finished output survives the failure.
        std::string missing = c.name(f, 2);
        // A result of 0 also proves that the file existed under this name; otherwise the test
        // could fail the run for another reason.
        ASSERT_EQ(std::remove(missing.c_str()), 0);
        std::string outPref = f.binPref + "out_";
        RunResult r = Skerrit(f, outPref, "0.5");
        // Chromosome 1 completes; chromosome 2's status text starts after its profile-data file is read.
        std::string first = r.err.substr(0, r.err.find('\n') + 1);
        if (c.unableToOpen)
            ExpectReport(r, c.cond, c.file, "Unable to open file \"" + missing + "\"", first + "Chr2: ");
        else
            ExpectReport(r, c.cond, c.file, missing, first);
        EXPECT_TRUE(FileExists(OutName(outPref, 1, "pruned")));
        EXPECT_FALSE(FileExists(OutName(outPref, 2, "switches")));
    }
}

TEST(SkerritRun, OutputThatCannotBeCreated) {
    Fixture f = MakeFixture("skerrit_nodir");
    // Only the output prefix points into the absent directory, so the inputs are still found and
    // the first file written, the switch file, is the one reported.
    std::string outPref = f.binPref + "missing_dir/out_";
    RunResult r = Skerrit(f, outPref, "0.5");
    ExpectReport(r, "f.is_open()", "System.cpp", "Unable to create file \"" + OutName(outPref, 1, "switches") + "\"",
                 r.err.substr(0, r.err.find('\n') + 1));
}

// Chromosome 1 of 300 loci, both individuals heterozygous everywhere and everything selected: with
// switchProb 2 each switch file holds 2 x 301 entries (2416 bytes) and each pair file some 14 kB.
TEST(SkerritRun, OutputThatCannotBeWritten) {
    struct Case {
        long long blocks;  // file-size limit in 512-byte blocks
        // One block is 512 bytes, less than the 2416 of the switch file. Six blocks are 3072,
        // enough for the switch file but not for the pair file after it.
        const char* fails;
    } cases[] = {{1, "switches"}, {6, "cleared"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fails);
        // Only chromosome 1 is written, because the run is expected to stop there and never ask
        // for the others.
        Fixture f;
        std::string dir = TestDir(std::string("skerrit_full_") + c.fails);
        f.binPref = dir + "/in_";
        f.pairPref = dir + "/pair_";
        Chrom ch;
        ch.n = 300;
        ch.founders.assign(kFounders, std::vector<signed char>(ch.n, 0));
        // Odd founders carry allele 1 and even ones 0. Pairing founder 0 with founders 1 and 3
        // below therefore makes each locus heterozygous.
        for (int h = 1; h < kFounders; h += 2) ch.founders[h].assign(ch.n, 1);
        for (int x = 0; x < 2; x++) {
            ch.ind[x].haplos[0] = {Seg(0, ch.n, 0)};
            ch.ind[x].haplos[1] = {Seg(0, 100, 1), Seg(100, ch.n, 3)};
            ch.ind[x].sry[0] = ch.ind[x].sry[1] = 0;
            ch.ind[x].gender = 0;
            ch.ind[x].pop = 0;
            ch.ind[x].label = x == 0 ? "A" : "B";
        }
        ch.selection.assign(ch.n, 1);
        WriteChrom(f, 1, ch);
        std::string outPref = dir + "/out_";
        // Every draw is below 2, so all 300 loci switch and each haplotype breaks into 300
        // segments of one locus, which is what makes the pair file large.
        RunResult r = Skerrit(f, outPref, "2", c.blocks);
        ExpectReport(r, "written && !f.fail()", "System.cpp",
                     "Unable to create file \"" + OutName(outPref, 1, c.fails) + "\"", r.err.substr(0, r.err.find('\n') + 1));
    }
}

}  // namespace
