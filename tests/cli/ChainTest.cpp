// The whole chain of files on a small generated set: DemoData writes the panels and selections,
// Pelmora and DemoData make pairs of close relatives, DemoData cuts them per chromosome, Skerrit
// adds phase errors, Varnock scores each chromosome's pruned pair, Tallowin counts IBD changes.
// Every hand-off is checked where it happens: the files each program expects exist under the names
// the next one builds, they describe the same loci, and the true relationship wins.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "RelationshipUtils.h"
#include "SNPData.h"
#include "Simulate.h"
#include "TestUtil.h"

namespace {

const int numChroms = 22;
const char* const labels[] = {"unrel", "1_n1_0", "1_0_0", "2_0_0", "1_1_1", "2_1_1"};
const char* const relatedLabels[] = {"1_n1_0", "1_0_0", "2_0_0", "1_1_1", "2_1_1"};

std::string Chr(int i) { return std::to_string(i); }

// Runs one step of the chain; a failing step reports its command line and standard error.
bool Ok(const std::vector<std::string>& argv, const std::string& cwd = "") {
    RunResult r = RunProgram(argv, cwd);
    if (r.status == 0) return true;
    std::string cmd;
    for (const std::string& a : argv) cmd += a + " ";
    ADD_FAILURE() << cmd << "ended with status " << r.status << "\n" << r.err;
    return false;
}

std::vector<std::string> Fields(const std::string& line, char sep = '\t') {
    std::vector<std::string> f;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, sep)) f.push_back(part);
    return f;
}

std::vector<int> ReadSelection(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    std::vector<int> v;
    ReadBin(f, v);
    return v;
}

// One individual record as it lies in a pair file, parsed from the bytes.
struct Record {
    std::vector<SourceSegment> haplos[2];
    double prob = -1.0;
    std::string label;
};

int32_t I32(const std::string& b, size_t& at) {
    EXPECT_LE(at + 4, b.size());
    int32_t v = 0;
    if (at + 4 <= b.size()) memcpy(&v, b.data() + at, 4);
    at += 4;
    return v;
}

// A pair file holds exactly two records and nothing else.
std::vector<Record> ReadPair(const std::string& name) {
    std::string b = ReadBytes(name);
    size_t at = 0;
    std::vector<Record> recs(2);
    for (Record& r : recs) {
        for (int h = 0; h < 2; ++h) {
            int n = I32(b, at);
            for (int k = 0; k < n && at + 12 <= b.size(); ++k) {
                int l = I32(b, at), rr = I32(b, at), id = I32(b, at);
                r.haplos[h].push_back(SourceSegment(TSegment<int>(l, rr), id));
            }
        }
        at += 12;  // SRY flags and gender
        if (at + 8 <= b.size()) memcpy(&r.prob, b.data() + at, 8);
        at += 8;
        I32(b, at);  // population
        int len = I32(b, at);
        if (len >= 0 && at + (size_t)len <= b.size()) r.label = b.substr(at, (size_t)len);
        at += (size_t)std::max(len, 0);
    }
    EXPECT_EQ(at, b.size()) << name << " holds more or less than two individual records";
    return recs;
}

// A mosaic covers [0, n) in order, ending exactly at n, its ids founder haplotypes.
void ExpectCovers(const std::vector<SourceSegment>& segs, int n, int numHaplos, const std::string& what) {
    ASSERT_FALSE(segs.empty()) << what;
    EXPECT_EQ(segs.front().first.left(), 0) << what;
    EXPECT_EQ(segs.back().first.right(), n) << what;
    for (size_t k = 0; k < segs.size(); ++k) {
        if (k > 0) {
            EXPECT_EQ(segs[k].first.left(), segs[k - 1].first.right()) << what;
        }
        if (segs[k].first.left() < segs[k].first.right()) {
            EXPECT_GE(segs[k].second, 0) << what;
            EXPECT_LT(segs[k].second, numHaplos) << what;
        }
    }
}

std::vector<std::string> ReadLines(const std::string& name) {
    EXPECT_TRUE(FileExists(name)) << name;
    return Lines(ReadBytes(name));
}

// The pieces of one chromosome that several checks use.
struct ChromData {
    SNPProfile profile, prunedProfile;
    SNPData data, pruned;
    std::vector<int> selection, posMap;
};

struct Pair {
    std::string name;
    std::string truth;  // label of the true relationship
    bool fromPelmora;
};

class ChainTest : public ::testing::Test {
protected:
    std::string dir, data, bin;
    std::vector<ChromData> chroms = std::vector<ChromData>(numChroms);

    void SetUp() override {
        dir = TestDir("chain");
        data = dir + "/data/";
        for (const char* sub : {"data", "pelmora", "pairs", "switched", "post", "counts"})
            ASSERT_EQ(mkdir((dir + "/" + sub).c_str(), 0777), 0);
    }
    std::string Bin(const std::string& name) { return BinPath(name); }
};

TEST_F(ChainTest, CloseRelativesThroughAllFourPrograms) {
    // 1. The demo set: 60 founders, 150 loci per Morgan (about 5300 loci over 22 chromosomes).
    ASSERT_TRUE(Ok({Bin("DemoData"), "panel", dir + "/data", "11", "60", "150"}));
    SNPProfile refProfile;
    SNPData ref;
    ReadBinSNPProfileData(data + "reference.snpprofiledata.bin", refProfile, ref);
    ASSERT_EQ(refProfile.num_chroms, numChroms);
    ASSERT_EQ(ref.num_diplos, 60);
    for (int c = 0; c < numChroms; ++c) {
        ChromData& ch = chroms[(size_t)c];
        const std::string i = Chr(c + 1);
        ReadBinSNPProfileData(data + "Cleared_chrom" + i + ".snpprofiledata.bin", ch.profile, ch.data);
        ReadBinSNPProfileData(data + "Pruned_Cleared_chrom" + i + ".snpprofiledata.bin", ch.prunedProfile, ch.pruned);
        ch.selection = ReadSelection(data + "Pruned_Cleared_chrom" + i + "_select");
        for (size_t k = 0; k < ch.selection.size(); ++k)
            if (ch.selection[k] == 1) ch.posMap.push_back((int)k);
        // The chromosome's panel is the reference panel's chromosome, founder for founder; the
        // pruned data set is the same at the selected loci. Pair files made against one restore
        // against the other only because of this.
        const TSegment<int> range = refProfile.chroms[(size_t)c].range;
        ASSERT_EQ(ch.profile.seq_len, range.length()) << i;
        ASSERT_EQ(ch.selection.size(), (size_t)ch.profile.seq_len) << i;
        ASSERT_EQ(ch.prunedProfile.seq_len, (int)ch.posMap.size()) << i;
        ASSERT_GT(ch.posMap.size(), 10u) << i;
        ASSERT_EQ(ch.data.num_haplos, ref.num_haplos);
        ASSERT_EQ(ch.pruned.num_haplos, ref.num_haplos);
        for (int k = 0; k < ch.profile.seq_len; ++k) {
            ASSERT_EQ(ch.profile.locus_genomic_pos[(size_t)k], refProfile.locus_genomic_pos[(size_t)(range.left() + k)]);
            for (int h = 0; h < ref.num_haplos; ++h)
                ASSERT_EQ(ch.data.haplos[(size_t)h].data[(size_t)k], ref.haplos[(size_t)h].data[(size_t)(range.left() + k)]);
        }
        for (size_t z = 0; z < ch.posMap.size(); ++z) {
            ASSERT_EQ(ch.prunedProfile.locus_genomic_pos[z], ch.profile.locus_genomic_pos[(size_t)ch.posMap[z]]);
            for (int h = 0; h < ref.num_haplos; ++h)
                ASSERT_EQ(ch.pruned.haplos[(size_t)h].data[z], ch.data.haplos[(size_t)h].data[(size_t)ch.posMap[z]]);
        }
    }

    // 2. Pairs of close relatives: Pelmora draws them from the reference panel (seeded by the clock);
    //    DemoData draws a second set with a fixed seed and writes it per chromosome itself.
    ASSERT_EQ(symlink((data + "reference.snpprofiledata.bin").c_str(), (data + "test_panel.snpprofiledata.bin").c_str()),
              0);
    struct Rel {
        std::string name, a, b, c, label;
    };
    const std::vector<Rel> rels = {{"parent_child", "1", "-1", "0", "1_n1_0"},
                                   {"full_sibs", "2", "0", "0", "2_0_0"},
                                   {"half_sibs", "1", "0", "0", "1_0_0"}};
    std::vector<Pair> pairs;
    for (const Rel& rel : rels) {
        ASSERT_TRUE(Ok({Bin("Pelmora_testpanel"), rel.a, rel.b, rel.c, "1", dir + "/pelmora/" + rel.name + "_", "0"}, data));
        const std::string whole = dir + "/pelmora/" + rel.name + "_0";
        std::vector<Record> recs = ReadPair(whole);
        EXPECT_EQ(recs[0].label, "indivA");
        EXPECT_EQ(recs[1].label, "indivB");
        for (const Record& r : recs) {
            EXPECT_EQ(r.prob, 0.0);
            for (int h = 0; h < 2; ++h) ExpectCovers(r.haplos[h], refProfile.seq_len, ref.num_haplos, whole);
        }
        ASSERT_TRUE(Ok({Bin("DemoData"), "split", dir + "/data", whole, dir + "/pairs/" + rel.name + "_p"}));
        pairs.push_back({rel.name + "_p", rel.label, true});
        ASSERT_TRUE(Ok({Bin("DemoData"), "pairs", dir + "/data", "3", rel.a, rel.b, rel.c, "1", dir + "/pairs/" + rel.name + "_g"}));
        pairs.push_back({rel.name + "_g0", rel.label, false});
    }
    for (const Pair& p : pairs)
        for (int c = 0; c < numChroms; ++c) {
            const std::string name = dir + "/pairs/" + p.name + "chrom" + Chr(c + 1) + "_cleared";
            std::vector<Record> recs = ReadPair(name);
            for (const Record& r : recs)
                for (int h = 0; h < 2; ++h)
                    ExpectCovers(r.haplos[h], chroms[(size_t)c].profile.seq_len, ref.num_haplos, name);
        }

    // 3. Skerrit: the switch file, the switched pair and the switched pair over the selected loci.
    for (const Pair& p : pairs) {
        ASSERT_TRUE(Ok({Bin("Skerrit"), data, dir + "/pairs/" + p.name, dir + "/switched/" + p.name, "0.01"}));
        for (int c = 0; c < numChroms; ++c) {
            ChromData& ch = chroms[(size_t)c];
            const std::string out = dir + "/switched/" + p.name + "chrom" + Chr(c + 1);
            {
                std::ifstream f(out + "_switches", std::ios::binary);
                ASSERT_TRUE(f.is_open()) << out;
                for (int who = 0; who < 2; ++who) {
                    std::vector<int> sw;
                    ReadBin(f, sw);
                    ASSERT_FALSE(sw.empty());
                    EXPECT_EQ(sw.back(), ch.profile.seq_len);
                    for (size_t k = 0; k + 1 < sw.size(); ++k) {
                        EXPECT_EQ(ch.selection[(size_t)sw[k]], 1) << "a switch at an unselected locus";
                        if (k > 0) {
                            EXPECT_LT(sw[k - 1], sw[k]);
                        }
                    }
                }
                EXPECT_EQ(f.peek(), EOF);
            }
            std::vector<Record> cleared = ReadPair(out + "_cleared"), pruned = ReadPair(out + "_pruned");
            for (int w = 0; w < 2; ++w) {
                EXPECT_EQ(cleared[(size_t)w].label, w == 0 ? "indivA" : "indivB");
                EXPECT_EQ(pruned[(size_t)w].label, cleared[(size_t)w].label);
                EXPECT_EQ(cleared[(size_t)w].prob, 0.01);
                for (int h = 0; h < 2; ++h) {
                    ExpectCovers(cleared[(size_t)w].haplos[h], ch.profile.seq_len, ref.num_haplos, out + "_cleared");
                    ExpectCovers(pruned[(size_t)w].haplos[h], (int)ch.posMap.size(), ref.num_haplos, out + "_pruned");
                }
            }
            // The pruned pair, restored against the pruned data set as Varnock does, carries the
            // alleles that the cleared pair carries at the selected loci, as Tallowin sees them.
            SNPData full(ch.data, true), part(ch.pruned, true);
            std::ifstream fc(out + "_cleared", std::ios::binary), fp(out + "_pruned", std::ios::binary);
            for (int w = 0; w < 2; ++w) {
                Simulate::Diplo x, y;
                int dc = restoreIndividual(full, full, x, fc);
                int dp = restoreIndividual(part, part, y, fp);
                for (int h = 0; h < 2; ++h)
                    for (size_t z = 0; z < ch.posMap.size(); ++z)
                        ASSERT_EQ(part.haplos[(size_t)part.diplos[(size_t)dp].haplos[h]].data[z],
                                  full.haplos[(size_t)full.diplos[(size_t)dc].haplos[h]].data[(size_t)ch.posMap[z]])
                            << out << " individual " << w << " haplotype " << h << " selected locus " << z;
            }
        }
    }

    // 4. Varnock once per chromosome on the pruned data set and pair; outPath is what Tallowin will
    //    build from postPref and postSuf.
    WriteBytes(dir + "/varnock.cfg", "u\n1 -1 0\n1 0 0\n2 0 0\n1 1 1\n2 1 1\n");
    WriteBytes(dir + "/tallowin.cfg", "1 -1 0\n1 0 0\n2 0 0\n1 1 1\n2 1 1\n");
    std::map<std::string, std::vector<double>> sums;
    for (const Pair& p : pairs) {
        std::vector<double>& sum = sums[p.name];
        sum.assign(6, 0.0);
        for (int c = 0; c < numChroms; ++c) {
            const std::string i = Chr(c + 1);
            const std::string pruned = data + "Pruned_Cleared_chrom" + i + ".snpprofiledata.bin";
            const std::string outPath = dir + "/post/" + p.name + "chr" + i;
            ASSERT_TRUE(Ok({Bin("Varnock"), dir + "/varnock.cfg", pruned, pruned,
                   dir + "/switched/" + p.name + "chrom" + i + "_pruned", outPath, "demo", "1", "0.01"}));
            std::vector<std::string> lp = ReadLines(outPath + "_demo.logProb");
            ASSERT_EQ(lp.size(), 4u);
            EXPECT_EQ(lp[2], "#unrel\t1_n1_0\t1_0_0\t2_0_0\t1_1_1\t2_1_1");
            std::vector<std::string> values = Fields(lp[3]);
            ASSERT_EQ(values.size(), 6u) << lp[3];
            for (size_t k = 0; k < 6; ++k) {
                double v = std::atof(values[k].c_str());
                EXPECT_LT(v, 0.0) << values[k];
                sum[k] += v;
            }
            for (const char* label : relatedLabels) {
                std::vector<std::string> post = ReadLines(outPath + "_" + label + ".postibd");
                ASSERT_EQ(post.size(), chroms[(size_t)c].posMap.size()) << outPath << " " << label;
                const size_t width = std::string(label) == "2_0_0" ? 6 : 5;
                for (const std::string& line : post) {
                    std::vector<std::string> f = Fields(line);
                    ASSERT_EQ(f.size(), width) << line;
                    for (const std::string& v : f) EXPECT_LE(std::atof(v.c_str()), 1e-9) << line;
                }
            }
        }
    }

    // 5. Tallowin over all 22 chromosomes: the switched whole-chromosome pair against the
    //    chromosome's panel, the posteriors mapped back through the selection.
    const std::string header =
        "#prevIBD\tIBD\tidx\tchr\tstartSNP\tendSNP\tmappedStartSNP\tmappedEndSNP\tblockGenomStart\tblockGenomEnd\t"
        "blockGenetStart\tblockGenetEnd\tfreqA\tfreqB\tlastPos\tmappedLastPos\tgenomLastPos\tgenetLastPos";
    for (const Pair& p : pairs) {
        ASSERT_TRUE(Ok({Bin("Tallowin"), data, data, dir + "/switched/" + p.name, dir + "/post/" + p.name, "",
               dir + "/tallowin.cfg", dir + "/counts/" + p.name + "_", "5", "0.9", "0.1", "0.5", "1"}));
        for (const char* label : relatedLabels) {
            const std::string name = dir + "/counts/" + p.name + "_w5_i0.9_n0.1_c0.5_" + label + ".postcounts2";
            std::vector<std::string> rows = ReadLines(name);
            ASSERT_FALSE(rows.empty()) << name;
            EXPECT_EQ(rows[0], header);
            int lastChr = 1;
            for (size_t r = 1; r < rows.size(); ++r) {
                std::vector<std::string> f = Fields(rows[r]);
                ASSERT_EQ(f.size(), 18u) << rows[r];
                const int chr = std::atoi(f[3].c_str());
                ASSERT_GE(chr, lastChr) << rows[r];
                ASSERT_LE(chr, numChroms) << rows[r];
                lastChr = chr;
                const ChromData& ch = chroms[(size_t)chr - 1];
                const int start = std::atoi(f[4].c_str()), end = std::atoi(f[5].c_str()), lastPos = std::atoi(f[14].c_str());
                ASSERT_GE(start, 0);
                ASSERT_LT(end, (int)ch.posMap.size()) << rows[r];
                ASSERT_LE(start, lastPos) << rows[r];
                ASSERT_LT(lastPos, end) << rows[r];
                EXPECT_EQ(std::atoi(f[6].c_str()), ch.posMap[(size_t)start]) << rows[r];
                EXPECT_EQ(std::atoi(f[7].c_str()), ch.posMap[(size_t)end]) << rows[r];
                EXPECT_EQ(std::atoi(f[15].c_str()), ch.posMap[(size_t)lastPos]) << rows[r];
                EXPECT_EQ(std::atoi(f[8].c_str()), ch.profile.locus_genomic_pos[(size_t)ch.posMap[(size_t)start]]);
                EXPECT_EQ(std::atoi(f[9].c_str()), ch.profile.locus_genomic_pos[(size_t)ch.posMap[(size_t)end]]);
                EXPECT_LE(std::atof(f[12].c_str()), 1e-9) << rows[r];
                EXPECT_LE(std::atof(f[13].c_str()), 1e-9) << rows[r];
            }
            // Siblings share IBD in stretches that end and start again: their true hypothesis
            // must see changes.
            if (p.truth == label && p.truth != "1_n1_0") {
                EXPECT_GT(rows.size(), 1u + numChroms / 2) << name << ": too few IBD changes";
            }
        }
    }

    // 6. The true relationship has the highest log-likelihood summed over the genome. Half siblings
    //    beat first cousins by about 14 ± 5 in log-likelihood on a human-sized genome, so one pair in
    //    a few hundred loses: Pelmora's half siblings, drawn afresh at each run, are only required to
    //    come out as second-degree or more distant relatives; the seeded pairs must win outright.
    for (const Pair& p : pairs) {
        const std::vector<double>& s = sums[p.name];
        size_t best = 0;
        for (size_t k = 1; k < s.size(); ++k)
            if (s[k] > s[best]) best = k;
        std::ostringstream all;
        for (size_t k = 0; k < s.size(); ++k) all << labels[k] << " " << s[k] << "  ";
        if (p.fromPelmora && p.truth == "1_0_0") {
            EXPECT_TRUE(std::string(labels[best]) == "1_0_0" || std::string(labels[best]) == "2_1_1" ||
                        std::string(labels[best]) == "1_1_1")
                << p.name << ": " << all.str();
        } else {
            EXPECT_EQ(labels[best], p.truth) << p.name << ": " << all.str();
        }
    }
}

}  // namespace

namespace {

// The demo set is reproducible from its seed, and its map is the human one in outline: the
// chromosome lengths of the table the generator follows, female and male maps that differ a
// little, every map strictly increasing within a chromosome.
TEST(DemoData, SameSeedSameFilesAndARealisticMap) {
    const std::string a = TestDir("demodata_a"), b = TestDir("demodata_b"), c = TestDir("demodata_c");
    for (const std::string& d : {a, b})
        ASSERT_TRUE(Ok({BinPath("DemoData"), "panel", d, "5", "6", "40"}));
    ASSERT_TRUE(Ok({BinPath("DemoData"), "panel", c, "6", "6", "40"}));
    for (const std::string& d : {a, b})
        ASSERT_TRUE(Ok({BinPath("DemoData"), "pairs", d, "9", "2", "1", "1", "2", d + "/p"}));
    std::vector<std::string> names = {"reference.snpprofiledata.bin", "p0chrom1_cleared", "p1chrom22_cleared"};
    for (int i = 1; i <= numChroms; ++i)
        for (const std::string& f : {"Cleared_chrom" + Chr(i) + ".snpprofiledata.bin", "Pruned_Cleared_chrom" + Chr(i) + "_select",
                                     "Pruned_Cleared_chrom" + Chr(i) + ".snpprofiledata.bin"})
            names.push_back(f);
    for (const std::string& f : names) EXPECT_EQ(ReadBytes(a + "/" + f), ReadBytes(b + "/" + f)) << f;
    EXPECT_NE(ReadBytes(a + "/reference.snpprofiledata.bin"), ReadBytes(c + "/reference.snpprofiledata.bin"));

    SNPProfile profile;
    SNPData data;
    ReadBinSNPProfileData(a + "/reference.snpprofiledata.bin", profile, data);
    ASSERT_EQ(profile.num_chroms, numChroms);
    // Sex-averaged lengths in centiMorgans of chromosomes 1, 13 and 21 of the human map.
    const std::map<int, double> lengthCM = {{0, 286}, {12, 126}, {20, 62}};
    double female = 0, male = 0;
    for (int ch = 0; ch < numChroms; ++ch) {
        const TSegment<int> r = profile.chroms[(size_t)ch].range;
        ASSERT_GE(r.length(), 10);
        for (int k = r.left() + 1; k < r.right(); ++k) {
            EXPECT_GT(profile.loci[(size_t)k].genetic_pos, profile.loci[(size_t)k - 1].genetic_pos);
            EXPECT_GT(profile.loci[(size_t)k].gender_genetic_pos[0], profile.loci[(size_t)k - 1].gender_genetic_pos[0]);
            EXPECT_GT(profile.loci[(size_t)k].gender_genetic_pos[1], profile.loci[(size_t)k - 1].gender_genetic_pos[1]);
            EXPECT_GT(profile.loci[(size_t)k].genomic_pos, profile.loci[(size_t)k - 1].genomic_pos);
        }
        const SNPProfile::Locus &first = profile.loci[(size_t)r.left()], &last = profile.loci[(size_t)r.right() - 1];
        auto it = lengthCM.find(ch);
        if (it != lengthCM.end()) {
            EXPECT_NEAR(100 * (last.genetic_pos - first.genetic_pos), it->second, 1e-6) << ch;
        }
        female += last.gender_genetic_pos[0] - first.gender_genetic_pos[0];
        male += last.gender_genetic_pos[1] - first.gender_genetic_pos[1];
    }
    // The female map runs 10 to 30 % longer than the sex-averaged one, the male map as much shorter.
    const double total = profile.loci.back().genetic_pos;
    EXPECT_NEAR(total, 35.41, 1e-6);
    EXPECT_GT(female / total, 1.1);
    EXPECT_LT(female / total, 1.3);
    EXPECT_GT(male / total, 0.7);
    EXPECT_LT(male / total, 0.9);
}


// pairs and split cut against the panel that panel writes into DIR; without it they stop before
// writing anything, naming the file the way the programs name an input they cannot open.
TEST(DemoData, MissingReferencePanelIsNamed) {
    const std::string d = TestDir("demodata_nopanel");
    const std::string pairFile = d + "/whole_pair";
    WriteBytes(pairFile, "");
    const std::vector<std::vector<std::string>> runs = {
        {BinPath("DemoData"), "pairs", d, "9", "2", "1", "1", "1", d + "/p"},
        {BinPath("DemoData"), "split", d, pairFile, d + "/p"},
    };
    for (const std::vector<std::string>& argv : runs) {
        SCOPED_TRACE(argv[1]);
        RunResult r = RunProgram(argv);
        ExpectReport(r, "f.is_open()", "DemoData.cpp",
                     "Unable to open file \"" + d + "/reference.snpprofiledata.bin\"");
        EXPECT_FALSE(FileExists(d + "/p0chrom1_cleared"));
        EXPECT_FALSE(FileExists(d + "/pchrom1_cleared"));
    }
    // The usage names the file too.
    RunResult r = RunProgram({BinPath("DemoData"), "split", d});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("DemoData split DIR PAIRFILE OUTPREF   (reads DIR/reference.snpprofiledata.bin)"),
              std::string::npos)
        << r.err;
}

}  // namespace
