// Counts in a profile-data file that name more entries than the rest of the file holds: the reader
// must end on the data, as for a truncated file, without first committing the memory the count names.
// An entry takes far more memory than file (a population is a 4-byte label length in the file and a
// whole object in memory), so each list count of a panel written by the library, and the first name,
// label and block length of each kind, is set in turn to the largest count that the bytes left after
// it allow at the entry's size in the file, and the panel is read under an address-space limit a
// little above what the intact panel needs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "SNPData.h"
#include "TestUtil.h"

namespace {

// Under the sanitizer no limit on the address space can work, so the reads run without one and
// only their reports are checked.

// Blocks are read in frames of 1 MiB; a block that runs past the end of the file reports the frame
// in which the file ends.
const long long kFrame = 1 << 20;

// 5,000 loci and 1,000 individuals: about 15.2 MB, nearly all of it codes.
const int kLoci = 5000;
const int kIndividuals = 1000;

// Above every locus and longer than the file: read as a name length, it runs past the end.
const int kSryPosition = 30000000;

// A panel of two chromosomes without a sex chromosome (every range empty at 0), three populations
// with long labels, and individuals whose allele codes are drawn from 1-4 (no A) and whose switch
// codes from 1-127 (a fixed linear congruential sequence). So any four bytes of a label or a block,
// read as a count, name more bytes than the file holds and are never negative; that is where each
// corrupt count below ends up.
void MakePanel(SNPProfile& p, SNPData& d) {
    p.Clear();
    p.loci.resize(kLoci);
    for (int i = 0; i < kLoci; i++) {
        SNPProfile::Locus& locus = p.loci[(size_t)i];
        locus.name = "rs" + std::to_string(i);
        locus.chrom = i < kLoci / 2 ? 0 : 1;
        locus.genomic_pos = 1000 * (i + 1);
        locus.genetic_pos = locus.gender_genetic_pos[0] = locus.gender_genetic_pos[1] = 1e-4 * i;
    }
    p.sry_genomic_pos = kSryPosition;
    p.chroms.resize(2);
    p.chroms[0].name = "1";
    p.chroms[0].range = TSegment<int>(0, kLoci / 2);
    p.chroms[1].name = "2";
    p.chroms[1].range = TSegment<int>(kLoci / 2, kLoci);
    p.ComputeDerived();
    d.SetProfile(p);
    d.pops.resize(3);
    d.pops[0].label = "Northern highlands";
    d.pops[1].label = "Coastal lowlands";
    d.pops[2].label = "River delta";
    unsigned int x = 4242;
    auto next = [&x]() { return (x = x * 1103515245u + 12345u) >> 16; };
    std::vector<signed char> a((size_t)kLoci), b((size_t)kLoci);
    std::vector<unsigned char> sw((size_t)kLoci - 1);
    for (int k = 0; k < kIndividuals; k++) {
        for (int i = 0; i < kLoci; i++) {
            a[(size_t)i] = (signed char)(1 + next() % 4);
            b[(size_t)i] = (signed char)(1 + next() % 4);
        }
        for (int i = 0; i + 1 < kLoci; i++) sw[(size_t)i] = (unsigned char)(1 + next() % 127);
        d.AddDiplo(a, b, sw, k % 3, "ind" + std::to_string(k), 0, 0);
    }
    d.ComputeDerived();
}

// Where the counts of the file lie, from the field sizes the writer lays down: each locus is a
// counted name, a byte, two 32-bit integers and three doubles; each chromosome a counted name and two
// integers; then ten range ends and the magic, the layout hash, the counted populations (a counted
// label each), haplotypes (label, population, SRY flag, counted codes) and individuals (label, two
// haplotype indices, counted switch codes), and the magic.
struct Layout {
    long long loci_count = 0, locus_name0 = 0, sry = 0, chrom_count = 0, chrom_name0 = 0, pop_count = 0,
              pop_label0 = 0, haplo_count = 0, haplo_label0 = 0, codes_count0 = 0, diplo_count = 0, diplo_label0 = 0,
              switch_count0 = 0, size = 0;
};

Layout LayOut(const SNPProfile& p, const SNPData& d) {
    Layout at;
    at.locus_name0 = 4;
    long long pos = at.locus_name0;
    for (const SNPProfile::Locus& locus : p.loci) pos += 4 + (long long)locus.name.size() + 1 + 4 + 4 + 8 + 8 + 8;
    at.sry = pos;
    at.chrom_count = at.sry + 4 + 4;
    at.chrom_name0 = at.chrom_count + 4;
    pos = at.chrom_name0;
    for (const SNPProfile::Chrom& chrom : p.chroms) pos += 4 + (long long)chrom.name.size() + 4 + 4;
    at.pop_count = pos + 10 * 4 + 4 + 4;
    at.pop_label0 = at.pop_count + 4;
    pos = at.pop_label0;
    for (const SNPData::Pop& pop : d.pops) pos += 4 + (long long)pop.label.size();
    at.haplo_count = pos;
    at.haplo_label0 = at.haplo_count + 4;
    at.codes_count0 = at.haplo_label0 + 4 + (long long)d.haplos[0].label.size() + 4 + 4;
    pos = at.haplo_label0;
    for (const SNPData::Haplo& h : d.haplos)
        pos += 4 + (long long)h.label.size() + 4 + 4 + 4 + (long long)h.data.size();
    at.diplo_count = pos;
    at.diplo_label0 = at.diplo_count + 4;
    at.switch_count0 = at.diplo_label0 + 4 + (long long)d.diplos[0].label.size() + 4 + 4;
    pos = at.diplo_label0;
    for (const SNPData::Diplo& x : d.diplos)
        pos += 4 + (long long)x.label.size() + 4 + 4 + 4 + (long long)x.switches.size();
    at.size = pos + 4;
    return at;
}

// The 32-bit integer at `at` in a file, read without loading the file.
int IntAt(const std::string& path, long long at) {
    unsigned char b[4] = {0, 0, 0, 0};
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    EXPECT_EQ(pread(fd, b, 4, (off_t)at), 4) << path << " at " << at;
    close(fd);
    return (int)((unsigned int)b[0] | (unsigned int)b[1] << 8 | (unsigned int)b[2] << 16 | (unsigned int)b[3] << 24);
}

// A field of the current process's /proc status in bytes ("VmSize", "VmPeak"); -1 when absent.
long long StatusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return std::atoll(line.c_str() + field.size() + 1) * 1024;
    }
    return -1;
}

// Bytes the allocator has handed out and not taken back, wherever they lie.
long long InUse() {
    struct mallinfo2 m = mallinfo2();
    return (long long)(m.uordblks + m.hblkhd);
}

// Takes up the free memory a child inherits from the test process, which earlier tests of the same
// process may have left by the megabyte, so that what a read takes beyond its start grows the address
// space: blocks are taken from the free memory as long as they fit in it, halving whenever one would
// need fresh memory, down to blocks smaller than any list the read makes. The blocks are small, so a
// block that does not fit grows the address space, and its peak, by little before it is given back.
void TakeUpFreeMemory() {
    size_t size = 64 * 1024;
    while (size >= 4096 && mallinfo2().fordblks > (1 << 19)) {
        const struct mallinfo2 before = mallinfo2();
        void* block = std::malloc(size);
        const struct mallinfo2 after = mallinfo2();
        if (block && after.arena == before.arena && after.hblkhd == before.hblkhd) continue;  // kept
        std::free(block);
        size /= 2;
    }
}

// Address space and memory in use of the child when it started, for what it prints.
long long child_start = 0;
long long in_use_at_start = 0;

void PrintPeak() {
    std::printf("peak %lld\n", StatusBytes("VmPeak") - child_start);
    std::fflush(stdout);
}

// Runs `statement` in a child whose address space may grow by at most `budget` bytes beyond what it
// has when it starts (0: no limit). The child prints how far its address space grew, whether the
// statement returns or a failed check ends the child.
RunResult InChild(long long budget, const std::function<void()>& statement) {
    return RunInChild([=] {
        if (!underAsan) {
            // glibc's default threshold for mapping a block of its own, pinned: it rises after a
            // large block is freed, which would let the test process's past decide where lists go.
            mallopt(M_MMAP_THRESHOLD, 128 * 1024);
            TakeUpFreeMemory();
        }
        child_start = StatusBytes("VmSize");
        in_use_at_start = InUse();
        if (budget > 0) {
            struct rlimit limit;
            limit.rlim_cur = limit.rlim_max = (rlim_t)(child_start + budget);
            setrlimit(RLIMIT_AS, &limit);
        }
        std::atexit(PrintPeak);
        statement();
        PrintPeak();
    });
}

RunResult ReadPanel(const std::string& path, long long budget) {
    return InChild(budget, [path] {
        SNPProfile p;
        SNPData d;
        ReadBinSNPProfileData(path, p, d);
        std::printf("%d loci, %d populations, %d haplotypes, %d diplotypes\n", p.seq_len, d.num_pops, d.num_haplos,
                    d.num_diplos);
        std::printf("holds %lld\n", InUse() - in_use_at_start);
    });
}

// A number the child printed after `key` on a line of its own; -1 when it printed none.
long long Printed(const RunResult& r, const std::string& key) {
    size_t at = r.out.rfind(key + " ");
    return at == std::string::npos ? -1 : std::atoll(r.out.c_str() + at + key.size() + 1);
}

// How far the child's address space grew.
long long Peak(const RunResult& r) { return Printed(r, "peak"); }

// The intact panel, written once per test process, with the memory its read holds and the limit the
// corrupt copies are read under: growth of the address space by that much and 4 MiB more, room for
// the bounded first step of a list (1 MiB) and for a block sized up to the end of the frame in which
// the file ends, yet far below what a corrupt count sized at once commits. The test process itself
// never holds the panel or its bytes, and each child takes up what free memory it inherits.
struct Panel {
    std::string dir, path;
    Layout at;
    long long intact_holds = 0;
    long long intact_peak = 0;
    long long budget = 0;
};

const Panel& ThePanel() {
    static Panel panel = [] {
        Panel p;
        // A directory of the first test that asks: tests run in parallel as processes of their own.
        const char* test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        p.dir = TestDir(std::string("snpdata_counts_") + test);
        p.path = p.dir + "/intact.snpprofiledata.bin";
        RunResult w = RunInChild([&p] {
            SNPProfile profile;
            SNPData data;
            MakePanel(profile, data);
            WriteBinSNPProfileData(p.path, data);
            Layout at = LayOut(profile, data);
            std::printf("%lld %lld %lld %lld %lld %lld %lld %lld %lld %lld %lld %lld %lld\n", at.locus_name0, at.sry,
                        at.chrom_count, at.chrom_name0, at.pop_count, at.pop_label0, at.haplo_count, at.haplo_label0,
                        at.codes_count0, at.diplo_count, at.diplo_label0, at.switch_count0, at.size);
        });
        EXPECT_EQ(w.status, 0) << w.err;
        std::istringstream(w.out) >> p.at.locus_name0 >> p.at.sry >> p.at.chrom_count >> p.at.chrom_name0 >>
            p.at.pop_count >> p.at.pop_label0 >> p.at.haplo_count >> p.at.haplo_label0 >> p.at.codes_count0 >>
            p.at.diplo_count >> p.at.diplo_label0 >> p.at.switch_count0 >> p.at.size;
        RunResult r = ReadPanel(p.path, 0);
        EXPECT_EQ(r.status, 0) << r.err;
        p.intact_holds = Printed(r, "holds");
        p.intact_peak = Peak(r);
        p.budget = p.intact_holds + 4 * kFrame;
        return p;
    }();
    return panel;
}

const std::string kIntactSummary = "5000 loci, 3 populations, 2000 haplotypes, 1000 diplotypes\n";

// The report of a read that ends `got` bytes into a frame of `requested` bytes.
struct Report {
    std::string condition, message;
};

Report MissingBytes(long long requested, long long got) {
    return {"(got) == (size)", "Unexpected end of data: " + std::to_string(requested) + " bytes requested, " +
                                   std::to_string(got) + " read"};
}

// The field after a count that took every byte left: it finds none.
Report NothingLeft(long long field_bytes) { return MissingBytes(field_bytes, 0); }

// A length read at `at` that runs past the end of the file: its read stops in the frame in which the
// file ends, having asked for that frame (or what the length leaves of it).
Report PastTheEnd(const Panel& panel, long long at) {
    long long length = IntAt(panel.path, at);
    long long left = panel.at.size - at - 4;
    EXPECT_GT(length, left) << "the panel no longer sends this read past the end (length at " << at << ")";
    long long frames = left / kFrame;
    return MissingBytes(std::min(kFrame, length - frames * kFrame), left - frames * kFrame);
}

struct Case {
    const char* what;
    long long at;            // of the count
    int count;               // the intact value there
    long long file_bytes;    // the least an entry takes in the file
    long long memory_bytes;  // what an entry takes in memory
    Report report;
};

// Every count of the file, with where the read of the corrupt copy ends. Past a list's last entry
// the reader takes what follows for further entries: a locus whose name length is the SRY position;
// four chromosomes without names from the ranges, the magic and the hash, one named by the
// population count, whose name and range take that many bytes and 8 more of the first population's
// record, and one whose name length comes out of that population's label; a population labelled by
// the haplotype count, whose label takes that many bytes of the first haplotype's record, and one
// whose label length comes out of the codes; a haplotype labelled by the individual count, whose
// label, population and SRY flag take that many bytes and 8 more of the first individual's record,
// and whose code count comes out of the switch codes; an individual whose label length is the closing
// magic, negative as a count. A name, label or block that takes every byte left leaves none for the
// field after it.
std::vector<Case> Cases(const Panel& panel) {
    const Layout& at = panel.at;
    const int p = 3, h = 2 * kIndividuals, d = kIndividuals;
    const Report negative_magic = {"(n) >= (0)",
                                   "Negative count or length in binary data: " + std::to_string((int)0xCAFEBEEFu)};
    return {
        {"loci", at.loci_count, kLoci, 41, (long long)sizeof(SNPProfile::Locus), PastTheEnd(panel, at.sry)},
        {"locus name", at.locus_name0, 3, 1, 1, NothingLeft(1)},
        {"chromosomes", at.chrom_count, 2, 12, (long long)sizeof(SNPProfile::Chrom),
         PastTheEnd(panel, at.pop_label0 + p + 8)},
        {"chromosome name", at.chrom_name0, 1, 1, 1, NothingLeft(4)},
        {"populations", at.pop_count, p, 4, (long long)sizeof(SNPData::Pop), PastTheEnd(panel, at.haplo_count + 4 + h)},
        {"population label", at.pop_label0, 18, 1, 1, NothingLeft(4)},
        {"haplotypes", at.haplo_count, h, 16, (long long)sizeof(SNPData::Haplo),
         PastTheEnd(panel, at.diplo_count + 4 + d + 8)},
        {"haplotype label", at.haplo_label0, 6, 1, 1, NothingLeft(4)},
        {"allele codes", at.codes_count0, kLoci, 1, 1, NothingLeft(4)},
        {"individuals", at.diplo_count, d, 16, (long long)sizeof(SNPData::Diplo), negative_magic},
        {"individual label", at.diplo_label0, 4, 1, 1, NothingLeft(4)},
        {"switch codes", at.switch_count0, kLoci - 1, 1, 1, NothingLeft(4)},
    };
}

// The count a corrupt copy carries: as many entries as the bytes left after it hold at the entry's
// size in the file.
int CorruptCount(const Panel& panel, const Case& c) { return (int)((panel.at.size - c.at - 4) / c.file_bytes); }

// A copy of the panel with the count of the case; the copy is made and patched in place, so that the
// test process never holds the bytes.
std::string CorruptCopy(const Panel& panel, const Case& c) {
    std::string path = panel.dir + "/corrupt.snpprofiledata.bin";
    EXPECT_EQ(RunProgram({"cp", panel.path, path}).status, 0);
    std::string count = LE32(CorruptCount(panel, c));
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    EXPECT_EQ(pwrite(fd, count.data(), 4, (off_t)c.at), 4) << path;
    close(fd);
    return path;
}

TEST(ProfileDataCounts, LayoutOfThePanel) {
    const Panel& panel = ThePanel();
    struct stat st;
    ASSERT_EQ(stat(panel.path.c_str(), &st), 0);
    ASSERT_EQ((long long)st.st_size, panel.at.size);
    EXPECT_EQ(IntAt(panel.path, panel.at.sry), kSryPosition);
    for (const Case& c : Cases(panel)) EXPECT_EQ(IntAt(panel.path, c.at), c.count) << c.what;
    EXPECT_EQ(IntAt(panel.path, panel.at.size - 4), (int)0xCAFEBEEFu);
}

TEST(ProfileDataCounts, IntactPanelReadsUnderTheLimit) {
    if (underAsan) GTEST_SKIP() << "no address-space limit under the sanitizer";
    const Panel& panel = ThePanel();
    ASSERT_GT(panel.intact_holds, panel.at.size);
    std::cout << "intact read: file " << panel.at.size << " bytes, holds " << panel.intact_holds
              << " bytes, address space grew by " << panel.intact_peak << " bytes; limit " << panel.budget
              << " bytes above the start" << std::endl;
    RunResult r = ReadPanel(panel.path, panel.budget);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, kIntactSummary.size()), kIntactSummary);
    EXPECT_EQ(r.err, "");
}

TEST(ProfileDataCounts, SizingAtOnceWouldExceedTheLimit) {
    // What a count bounded by the file bytes alone would commit for a list of objects, in one
    // allocation, must not fit under the limit even with nothing else loaded: the limit is tight
    // enough to tell such a reader from one that grows as entries arrive.
    if (underAsan) GTEST_SKIP() << "no address-space limit under the sanitizer";
    const Panel& panel = ThePanel();
    for (const Case& c : Cases(panel)) {
        if (c.memory_bytes <= c.file_bytes) continue;
        SCOPED_TRACE(c.what);
        const long long bytes = CorruptCount(panel, c) * c.memory_bytes;
        RunResult r = InChild(panel.budget, [bytes] {
            void* volatile block = std::malloc((size_t)bytes);
            std::printf("%s\n", block ? "fits" : "does not fit");
            std::free(block);
        });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.substr(0, 13), "does not fit\n") << bytes << " bytes";
    }
}

TEST(ProfileDataCounts, CorruptCountsEndOnTheDataUnderTheLimit) {
    const Panel& panel = ThePanel();
    const long long budget = underAsan ? 0 : panel.budget;
    for (const Case& c : Cases(panel)) {
        SCOPED_TRACE(c.what);
        std::string path = CorruptCopy(panel, c);
        RunResult r = ReadPanel(path, budget);
        ExpectReport(r, c.report.condition, "Utility.cpp", c.report.message);
        if (!underAsan) {
            std::cout << c.what << ": count " << CorruptCount(panel, c) << ", address space grew by " << Peak(r)
                      << " bytes" << std::endl;
            EXPECT_LE(Peak(r), budget);
        }
        // The compressed copy, read through the stream that knows nothing of the file's size, ends
        // the same way.
        ASSERT_EQ(RunProgram({"gzip", "-1", "-f", "-k", path}).status, 0);
        EXPECT_EQ(ReadPanel(path + ".gz", 0).err, r.err);
    }
}

}  // namespace
