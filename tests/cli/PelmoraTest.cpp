// Runs of the individual-creation program, built with its reference panel set to a file in the
// working directory, so that every test writes its own panel into its own directory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "SimulationFixture.h"
#include "SNPData.h"
#include "TestUtil.h"

namespace {

const char* const panelName = "test_panel.snpprofiledata.bin";
const char* const usage = "Usage: Pelmora numMRCAs genA genB numPairs outPref firstIndex";

RunResult Pelmora(const std::string& dir, const std::vector<std::string>& args, long long limit = 0) {
    std::vector<std::string> argv = {BinPath("Pelmora_testpanel")};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, dir, limit);
}

// Writes the reference panel: numChroms chromosomes of loci evenly spread over morgans each.
void WritePanel(const std::string& dir, int numChroms, int loci, double morgans, int founders) {
    SNPProfile profile;
    BuildPanel(profile, EvenMap(numChroms, loci, morgans, 0.05));
    SNPData data(profile);
    AddFounders(data, founders);
    WriteBinSNPProfileData(dir + "/" + panelName, data);
}

// One individual record, read field by field from the bytes of a pair file.
struct Record {
    std::vector<SourceSegment> haplos[2];
    int sry[2];
    int gender;
    double switchErr;
    int pop;
    std::string label;
};

class ByteReader {
public:
    explicit ByteReader(const std::string& b) : bytes(b) {}
    int Int() {
        unsigned int v = 0;
        for (int k = 0; k < 4; ++k) v |= (unsigned int)(unsigned char)Take()[0] << (8 * k);
        return (int)v;
    }
    double Double() {
        unsigned long long v = 0;
        for (int k = 0; k < 8; ++k) v |= (unsigned long long)(unsigned char)Take()[0] << (8 * k);
        double d;
        std::memcpy(&d, &v, 8);
        return d;
    }
    Record Individual() {
        Record r;
        for (auto& h : r.haplos) {
            int n = Int();
            for (int s = 0; s < n; ++s) {
                int left = Int(), right = Int(), id = Int();
                h.push_back(SourceSegment(TSegment<int>(left, right), id));
            }
        }
        r.sry[0] = Int();
        r.sry[1] = Int();
        r.gender = Int();
        r.switchErr = Double();
        r.pop = Int();
        int len = Int();
        for (int k = 0; k < len; ++k) r.label += Take();
        return r;
    }
    bool AtEnd() const { return pos == bytes.size(); }

private:
    std::string Take() {
        if (pos >= bytes.size()) {
            ADD_FAILURE() << "record ends early";
            return std::string(1, '\0');
        }
        return bytes.substr(pos++, 1);
    }
    std::string bytes;
    size_t pos = 0;
};

// A pair file: exactly two records, A labelled "indivA" then B "indivB", probability 0.0, each
// mosaic a cover of [0, seq_len) by founder haplotypes.
std::vector<Record> ReadPair(const std::string& path, int seq_len, int founders) {
    ByteReader in(ReadBytes(path));
    std::vector<Record> pair = {in.Individual(), in.Individual()};
    EXPECT_TRUE(in.AtEnd()) << path;
    EXPECT_EQ(pair[0].label, "indivA");
    EXPECT_EQ(pair[1].label, "indivB");
    for (const Record& r : pair) {
        EXPECT_EQ(r.switchErr, 0.0);
        EXPECT_EQ(r.pop, 0);
        EXPECT_EQ(r.sry[0], 0);
        EXPECT_EQ(r.sry[1], 0);
        EXPECT_EQ(r.gender, 0);
        for (const auto& h : r.haplos) {
            int at = 0;
            for (const SourceSegment& s : h) {
                EXPECT_EQ(s.first.left(), at);
                EXPECT_LT(s.first.left(), s.first.right());
                EXPECT_GE(s.second, 0);
                EXPECT_LT(s.second, 2 * founders);
                at = s.first.right();
            }
            EXPECT_EQ(at, seq_len);
        }
    }
    return pair;
}

std::vector<int> Expand(const std::vector<SourceSegment>& h) {
    std::vector<int> ids;
    for (const SourceSegment& s : h)
        for (int j = s.first.left(); j < s.first.right(); ++j) ids.push_back(s.second);
    return ids;
}

std::string Join(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

// A failed check after whatever the run printed before it.
void ExpectFailure(const RunResult& r, const std::string& condition, const std::string& source,
                   const std::string& message) {
    ExpectReport(r, condition, source, message, Before::Any());
}

}  // namespace

TEST(Pelmora, WritesOnePairFilePerPair) {
    std::string dir = TestDir("pelmora_pairs");
    WritePanel(dir, 3, 30, 1.0, 10);
    RunResult r = Pelmora(dir, {"2", "0", "0", "3", "pair", "5"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, Join({"Reading data...", "data is read", "creating individuals: 0", "storing individuals",
                           "storing individuals", "creating individuals: 1", "storing individuals",
                           "storing individuals", "creating individuals: 2", "storing individuals",
                           "storing individuals"}));
    EXPECT_FALSE(FileExists(dir + "/pair4"));
    EXPECT_FALSE(FileExists(dir + "/pair8"));
    for (int k = 5; k <= 7; ++k) {
        std::string path = dir + "/pair" + std::to_string(k);
        std::vector<Record> pair = ReadPair(path, 90, 10);
        // Size from the record layout: 4 + 12n + 4 + 12m + 12 + 8 + 4 + 4 + 6 per record.
        size_t size = 0;
        for (const Record& rec : pair)
            size += 4 + 12 * rec.haplos[0].size() + 4 + 12 * rec.haplos[1].size() + 12 + 8 + 4 + 4 + 6;
        EXPECT_EQ(ReadBytes(path).size(), size);
        // Full siblings: never more than two shared haplotypes, A's and B's haplotype 0 from the
        // same founder, haplotype 1 from the other.
        std::vector<int> a0 = Expand(pair[0].haplos[0]), a1 = Expand(pair[0].haplos[1]);
        std::vector<int> b0 = Expand(pair[1].haplos[0]), b1 = Expand(pair[1].haplos[1]);
        for (int j = 0; j < 90; ++j) {
            EXPECT_EQ(a0[j] / 2, b0[j] / 2);
            EXPECT_EQ(a1[j] / 2, b1[j] / 2);
            EXPECT_NE(a0[j] / 2, a1[j] / 2);
        }
    }
}

// Parent and child, end to end: A is a founder of the panel and B shares exactly one haplotype
// with it at every locus of every pair.
TEST(Pelmora, ParentAndChildShareOneHaplotypeEverywhere) {
    std::string dir = TestDir("pelmora_parent");
    WritePanel(dir, 4, 25, 1.5, 6);
    RunResult r = Pelmora(dir, {"1", "-1", "0", "20", "pc", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (int k = 0; k < 20; ++k) {
        std::vector<Record> pair = ReadPair(dir + "/pc" + std::to_string(k), 100, 6);
        ASSERT_EQ(pair[0].haplos[0].size(), 1u);
        ASSERT_EQ(pair[0].haplos[1].size(), 1u);
        int founder = pair[0].haplos[0][0].second / 2;
        EXPECT_EQ(pair[0].haplos[0][0].second, 2 * founder);
        EXPECT_EQ(pair[0].haplos[1][0].second, 2 * founder + 1);
        std::vector<int> b0 = Expand(pair[1].haplos[0]), b1 = Expand(pair[1].haplos[1]);
        for (int j = 0; j < 100; ++j) {
            EXPECT_EQ(b0[j] / 2, founder);  // the parent's side of the child
            EXPECT_NE(b1[j] / 2, founder);
        }
    }
}

// A panel written byte by byte (three loci on chromosome "1", all at map position 0, two founders)
// and the pair file of a parent and child over it, also byte by byte: A is one of the founders,
// B copies one whole haplotype of each.
TEST(Pelmora, ByteFixtures) {
    std::string dir = TestDir("pelmora_bytes");
    std::string panel = LE32(3);
    for (int j = 0; j < 3; ++j)
        panel += CountedString("rs" + std::to_string(j)) + std::string(1, '\0') + LE32(0) + LE32(100 * (j + 1)) +
                 LEDouble(0.0) + LEDouble(0.0) + LEDouble(0.0);
    panel += LE32(-1) + LE32(0) + LE32(1) + CountedString("1") + LE32(0) + LE32(3);
    for (int k = 0; k < 10; ++k) panel += LE32(0);  // the five region ranges
    panel += LE32((int)0xCAFEBEEF);
    // The data record: the hash of this layout is 0x0C8F00C4.
    panel += LE32((int)0x0C8F00C4) + LE32(1) + CountedString("pop");
    panel += LE32(4);
    for (int h = 0; h < 4; ++h)
        panel += CountedString("f" + std::to_string(h)) + LE32(0) + LE32(0) + LE32(3) + std::string(3, (char)h);
    panel += LE32(2);
    for (int d = 0; d < 2; ++d)
        panel += CountedString("d" + std::to_string(d)) + LE32(2 * d) + LE32(2 * d + 1) + LE32(2) + std::string(2, '\0');
    panel += LE32((int)0xCAFEBEEF);
    WriteBytes(dir + "/" + panelName, panel);

    RunResult r = Pelmora(dir, {"1", "-1", "0", "1", "pair", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto record = [](int id0, int id1, const std::string& label) {
        return LE32(1) + LE32(0) + LE32(3) + LE32(id0) + LE32(1) + LE32(0) + LE32(3) + LE32(id1) + LE32(0) + LE32(0) +
               LE32(0) + LEDouble(0.0) + LE32(0) + CountedString(label);
    };
    std::set<std::string> possible;
    for (int f0 = 0; f0 < 2; ++f0)
        for (int c0 = 0; c0 < 2; ++c0)
            for (int c1 = 0; c1 < 2; ++c1)
                possible.insert(record(2 * f0, 2 * f0 + 1, "indivA") +
                                record(2 * f0 + c0, 2 * (1 - f0) + c1, "indivB"));
    std::string bytes = ReadBytes(dir + "/pair0");
    EXPECT_EQ(bytes.size(), 132u);
    EXPECT_EQ(possible.count(bytes), 1u);
}

TEST(Pelmora, NoPairsRequested) {
    for (const char* n : {"0", "-3"}) {
        std::string dir = TestDir("pelmora_none");
        WritePanel(dir, 1, 5, 0.5, 2);
        RunResult r = Pelmora(dir, {"2", "0", "0", n, "pair", "0"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "Reading data...\ndata is read\n");
        EXPECT_FALSE(FileExists(dir + "/pair0"));
    }
}

TEST(Pelmora, FileNames) {
    std::string dir = TestDir("pelmora_names");
    WritePanel(dir, 2, 10, 1.0, 4);
    WriteBytes(dir + "/pair-1", std::string(5000, 'x'));  // truncated and rewritten
    // Words after the sixth are ignored; numbers are read from the start of each word.
    RunResult r = Pelmora(dir, {"2x", " 0", "0junk", "3", "pair", "-2", "extra", "words"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* name : {"pair-2", "pair-1", "pair0"}) ReadPair(dir + "/" + name, 20, 4);
    EXPECT_FALSE(FileExists(dir + "/pair1"));
    EXPECT_FALSE(FileExists(dir + "/pair-3"));

    // The numbering continues past the top of the int range instead of wrapping.
    r = Pelmora(dir, {"2", "0", "0", "2", "top", "2147483647"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(FileExists(dir + "/top2147483647"));
    EXPECT_TRUE(FileExists(dir + "/top2147483648"));
}

TEST(Pelmora, UsageFailures) {
    struct Case {
        std::vector<std::string> args;
        std::string condition, message;  // message: empty for the usage text alone
    };
    std::vector<Case> cases = {
        {{}, "args.size() >= 7", ""},
        {{"2", "0", "0", "1", "pair"}, "args.size() >= 7", ""},
        {{"two", "0", "0", "1", "pair", "0"}, "ReadArgument(args[1], numMRCAs)", " (numMRCAs must be an integer, not \"two\")"},
        {{"2", "-", "0", "1", "pair", "0"}, "ReadArgument(args[2], genA)", " (genA must be an integer, not \"-\")"},
        {{"2", "0", "", "1", "pair", "0"}, "ReadArgument(args[3], genB)", " (genB must be an integer, not \"\")"},
        {{"2", "0", "0", "99999999999", "pair", "0"}, "ReadArgument(args[4], numPairs)",
         " (numPairs must be an integer, not \"99999999999\")"},
        {{"2", "0", "0", "1", "pair", "x1"}, "ReadArgument(args[6], firstIndex)",
         " (firstIndex must be an integer, not \"x1\")"},
    };
    for (const Case& c : cases) {
        std::string dir = TestDir("pelmora_usage");
        WritePanel(dir, 1, 5, 0.5, 2);
        RunResult r = Pelmora(dir, c.args);
        // Nothing is read before the command line is checked.
        EXPECT_EQ(r.err.find("Reading data..."), std::string::npos) << r.err;
        ASSERT_EQ(Lines(r.err).size(), 3u) << r.err;
        ExpectFailure(r, c.condition, "Pelmora.cpp", usage + c.message);
        EXPECT_FALSE(FileExists(dir + "/pair0"));
    }
}

TEST(Pelmora, PedigreeFailures) {
    const std::string triple =
        "(numMRCAs == 1 && genA >= -1 && genB >= -1 && genA + genB >= -1) || (numMRCAs == 2 && genA >= 0 && genB >= 0)";
    struct Case {
        std::vector<std::string> args;
        int founders;
        std::string condition;
        std::string message;
    };
    std::vector<Case> cases = {
        {{"1", "-1", "-1", "2", "pair", "0"}, 10, triple, ""},
        {{"3", "0", "0", "2", "pair", "0"}, 10, triple, ""},
        {{"2", "1", "1", "2", "pair", "0"}, 5, "neededIndiv<=maxIndiv", "Not enough individuals to avoid inbreeding"},
        {{"2", "0", "0", "2", "pair", "0"}, 1, "maxIndiv > 1", ""},
    };
    for (const Case& c : cases) {
        std::string dir = TestDir("pelmora_pedigree");
        WritePanel(dir, 1, 5, 0.5, c.founders);
        RunResult r = Pelmora(dir, c.args);
        std::vector<std::string> lines = Lines(r.err);
        ASSERT_GE(lines.size(), 3u) << r.err;
        EXPECT_EQ(lines[2], "creating individuals: 0");
        ExpectReport(r, c.condition, "RelationshipUtils.cpp",
                     c.message.empty() ? std::nullopt : std::optional<std::string>(c.message),
                     std::vector<std::string>(lines.begin(), lines.begin() + 3));
        EXPECT_FALSE(FileExists(dir + "/pair0"));
    }
}

TEST(Pelmora, MissingPanel) {
    std::string dir = TestDir("pelmora_nopanel");
    RunResult r = Pelmora(dir, {"2", "0", "0", "1", "pair", "0"});
    EXPECT_EQ(Lines(r.err)[0], "Reading data...");
    ExpectFailure(r, "in", "SNPData.cpp", panelName);
}

// A pair file that cannot be created, or not written, ends the run with exit status 1; the files
// of the pairs before it stay complete.
TEST(Pelmora, OutputFailures) {
    std::string dir = TestDir("pelmora_output");
    WritePanel(dir, 2, 10, 1.0, 4);
    RunResult r = Pelmora(dir, {"2", "0", "0", "1", "missing/pair", "0"});
    ExpectFailure(r, "f.is_open()", "System.cpp", "Unable to create file \"missing/pair0\"");

    ASSERT_EQ(mkdir((dir + "/pair6").c_str(), 0777), 0);  // a directory where pair 6 would go
    r = Pelmora(dir, {"2", "0", "0", "3", "pair", "5"});
    ExpectFailure(r, "f.is_open()", "System.cpp", "Unable to create file \"pair6\"");
    ReadPair(dir + "/pair5", 20, 4);
    EXPECT_FALSE(FileExists(dir + "/pair7"));

    // Many short chromosomes make long mosaics: the pair file outgrows a 512-byte limit.
    std::string big = TestDir("pelmora_limit");
    WritePanel(big, 60, 4, 1.0, 8);
    r = Pelmora(big, {"2", "1", "1", "1", "pair", "0"}, 1);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(Lines(r.err).back(), "Unable to create file \"pair0\"");
}

// The generator is seeded once from the clock in seconds: runs started within one second write
// the same bytes, runs in different seconds different ones.
TEST(Pelmora, SeededFromTheClock) {
    std::string dir = TestDir("pelmora_seed");
    WritePanel(dir, 3, 40, 1.5, 12);
    bool compared = false;
    for (int attempt = 0; attempt < 5 && !compared; ++attempt) {
        time_t before = time(NULL);
        RunResult a = Pelmora(dir, {"2", "1", "1", "3", "a", "0"});
        RunResult b = Pelmora(dir, {"2", "1", "1", "3", "b", "0"});
        time_t after = time(NULL);
        ASSERT_EQ(a.status, 0);
        ASSERT_EQ(b.status, 0);
        if (before != after) continue;  // the runs may have straddled a second: try again
        compared = true;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(ReadBytes(dir + "/a" + std::to_string(k)), ReadBytes(dir + "/b" + std::to_string(k)));
    }
    EXPECT_TRUE(compared);
    time_t first = time(NULL);
    while (time(NULL) == first) usleep(20000);
    RunResult c = Pelmora(dir, {"2", "1", "1", "3", "c", "0"});
    ASSERT_EQ(c.status, 0);
    EXPECT_NE(ReadBytes(dir + "/a0") + ReadBytes(dir + "/a1") + ReadBytes(dir + "/a2"),
              ReadBytes(dir + "/c0") + ReadBytes(dir + "/c1") + ReadBytes(dir + "/c2"));
}
