/*
 * Tests the binary framing of values, the choice of compression by file name, the compressed
 * streams and the checked plain output. Framing is checked in memory against bytes written out by
 * hand, and then through files that are cut short, damaged or carry impossible counts. Work on
 * files goes through InChild, and the parent judges it by exit status, standard output, error text
 * and the files left behind. Compressed data is exchanged with the system's gzip and bzip2 in both
 * directions, so an error shared by our own reader and writer cannot hide. The helpers ReadFramed
 * and FramedFixture must keep the same item order.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <regex>
#include <sstream>

#include "System.h"
#include "TestUtil.h"
#include "Utility.h"

namespace {

// The stream routines run in a child of the test: a damaged or unwritable stream ends the process.
RunResult InChild(const std::function<void()>& call, long long limit_blocks = 0) {
    // The limit of 0 lets the large round trips write freely, while 16 blocks stand for 8 KiB and
    // make a bigger write fail.
    RunOptions options;
    options.file_size_limit_blocks = limit_blocks;
    return RunInChild(call, options);
}

// Reads the framed items that the tests write (int, double, string, int vector, segment vector,
// flags) from a file chosen by name, and prints what it found.
void ReadFramed(const std::string& name) {
    // The stream is handed over as a plain pointer, null when the file cannot be opened, and the
    // caller has to delete it.
    std::istream* in = InFileStream(name);
    CHECK_MSG(in, "Unable to open file \"" + name + "\"");
    int i = 0;
    double d = 0;
    std::string s;
    std::vector<int> v;
    std::vector<SourceSegment> segs;
    std::vector<bool> flags;
    // The format carries no type tags, so these reads have to follow the order in which
    // FramedFixture writes. A count that is wrong or cut off shows up as a failed read.
    Read(*in, i);
    Read(*in, d);
    Read(*in, s);
    ReadBin(*in, v);
    ReadBin(*in, segs);
    Read(*in, flags);
    // Printing sizes suffices for the two containers and the flags, as their contents are compared
    // in the in-memory tests. The fixture gives "42 1.5 5 3 2 12".
    std::cout << i << " " << d << " " << s.size() << " " << v.size() << " " << segs.size() << " " << flags.size()
              << std::endl;
    delete in;
}

// Decompresses a file chosen by name to standard output ("null" when it cannot be opened).
void Cat(const std::string& name) {
    std::istream* in = InFileStream(name);
    if (!in) {
        std::cout << "null" << std::endl;
        return;
    }
    // The loop ends at the first failed get, so a decompression error and the true end of the data
    // look the same here.
    char c;
    while (in->get(c)) std::cout.put(c);
    delete in;
}

// Copies a plain file into a stream chosen by name ("null" when it cannot be created).
void Copy(const std::string& from, const std::string& to) {
    std::ifstream in(from.c_str(), std::ios::binary);
    std::ostream* out = OutFileStream(to);
    if (!out) {
        std::cout << "null" << std::endl;
        return;
    }
    // The last read usually comes up short and sets the fail state, so gcount decides whether
    // bytes remain to be written. A file of 5000 bytes is copied as 4096 and then 904.
    char buf[4096];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) out->write(buf, in.gcount());
    // Closing happens through this delete. Data still held by the stream is written out at this
    // point, so the file is complete only afterwards.
    delete out;
}

// A checked plain output of `size` bytes.
void PlainOutput(const std::string& name, int size) {
    std::ofstream f;
    OpenOutput(f, name, std::ios::binary);
    f << std::string((size_t)size, 'x');
    // A small output may still sit in the stream's buffer at this check and reach the file with
    // the close, whereas a large one has already been passed on.
    CheckOutput(f, name);
    CloseOutput(f, name);
}

std::string Hex(const std::string& bytes) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    // The bytes are taken as unsigned because a negative char would index before the digit table.
    // 0xFE gives digits 15 and 14, "FE".
    for (unsigned char c : bytes) {
        if (!s.empty()) s += ' ';
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

template <class F>
std::string Framed(F write) {
    // The result is a byte string that may hold zeros, so it has to be compared by length and not
    // as a C string.
    std::ostringstream out;
    write(out);
    return out.str();
}

TEST(Framing, GoldenBytes) {
    // Numbers are stored with the lowest byte first, and negative ones in two's complement.
    EXPECT_EQ(Hex(Framed([](std::ostream& o) { Write(o, (int)-2); })), "FE FF FF FF");
    EXPECT_EQ(Hex(Framed([](std::ostream& o) { Write(o, 0.5); })), "00 00 00 00 00 00 E0 3F");
    EXPECT_EQ(Hex(Framed([](std::ostream& o) { Write(o, (short)-2); })), "FE FF");
    EXPECT_EQ(Hex(Framed([](std::ostream& o) { Write(o, 1.0f); })), "00 00 80 3F");
    // The explicit length 3 keeps the zero byte and the b; a plain literal would end at the zero.
    EXPECT_EQ(Hex(Framed([](std::ostream& o) { Write(o, std::string("a\0b", 3)); })), "03 00 00 00 61 00 62");
    EXPECT_EQ(Hex(Framed([](std::ostream& o) { Write(o, std::string()); })), "00 00 00 00");
    std::vector<bool> nine(9, false);
    // Flags are packed eight to a byte from the lowest bit up, after a count of flags, not bytes.
    // Flags 0 and 3 give 1 + 8 = 09, and flag 8 opens a second byte with 01.
    nine[0] = nine[3] = nine[8] = true;
    EXPECT_EQ(Hex(Framed([&](std::ostream& o) { Write(o, nine); })), "09 00 00 00 09 01");
    // The negative id and the empty segment [9, 9) must be written like the others. A segment
    // takes three ints (left, right, id), so the size is 4 + 3 * 12 = 40 bytes.
    std::vector<SourceSegment> segs{{TSegment<int>(0, 5), 7}, {TSegment<int>(5, 9), -1}, {TSegment<int>(9, 9), 2}};
    std::string seg_bytes = Framed([&](std::ostream& o) { WriteBin(o, segs); });
    EXPECT_EQ(seg_bytes, LE32(3) + LE32(0) + LE32(5) + LE32(7) + LE32(5) + LE32(9) + LE32(-1) + LE32(9) + LE32(9) +
                             LE32(2));
    EXPECT_EQ(seg_bytes.size(), 40u);
    EXPECT_EQ(Hex(Framed([](std::ostream& o) { WriteBin(o, std::vector<int>()); })), "00 00 00 00");
}

TEST(Framing, ReadsBackWhatWasWritten) {
    // The input is assembled by hand rather than with Write, so the readers are held to the format
    // itself. The closing bytes 05 01 belong to 10 flags: bits 0 and 2 of the first byte, and bit
    // 0 of the second, which is flag 8.
    std::string bytes = LE32(-2) + LEDouble(0.5) + CountedString(std::string("a\0b", 3)) + LE32(2) + LE32(10) +
                        LE32(-20) + LE32(1) + LE32(3) + LE32(8) + LE32(4) + LE32(10) + "\x05\x01";
    std::istringstream in(bytes);
    int i;
    double d;
    // The string, the int vector and the flags start with old contents, which the readers must
    // replace rather than extend.
    std::string s = "old contents";
    std::vector<int> v{1, 2, 3, 4, 5};
    std::vector<SourceSegment> segs;
    std::vector<bool> flags{true};
    Read(in, i);
    Read(in, d);
    Read(in, s);
    ReadBin(in, v);
    ReadBin(in, segs);
    Read(in, flags);
    EXPECT_EQ(i, -2);
    EXPECT_EQ(d, 0.5);
    EXPECT_EQ(s, std::string("a\0b", 3));
    EXPECT_EQ(v, (std::vector<int>{10, -20}));
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_EQ(segs[0].first, TSegment<int>(3, 8));
    EXPECT_EQ(segs[0].second, 4);
    std::vector<bool> expected(10, false);
    expected[0] = expected[2] = expected[8] = true;
    EXPECT_EQ(flags, expected);

    std::istringstream empty(LE32(0));
    ReadBin(empty, v);
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(v.capacity(), 0u);  // the old storage is released, not just cleared
}

// Counts the stream calls that reach the buffer, to see how large blocks are cut.
class CountingBuf : public std::streambuf {
public:
    std::vector<std::streamsize> calls;
    std::string data;

protected:
    // No put area is set, so each write on the stream arrives here as one call with its full
    // length. Returning n reports success, which keeps the stream good for the next piece.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        calls.push_back(n);
        data.append(s, (size_t)n);
        return n;
    }
};

TEST(Framing, LargeBlocksMoveInMegabyteCalls) {
    struct Case {
        // Zero and negative lengths must cause no call at all. Otherwise full pieces of 1048576
        // bytes come first and the remainder last, so 1048577 is cut into 1048576 and 1.
        long long n;
        std::vector<std::streamsize> calls;
    } cases[] = {
        {0, {}},
        {-5, {}},
        {1048576, {1048576}},
        {1048577, {1048576, 1}},
        {3 * 1048576 + 10, {1048576, 1048576, 1048576, 10}},
    };
    // The block is larger than the biggest case, 3 * 1048576 + 10 bytes, so no write reads past
    // its end.
    std::string block(4 * 1048576, 'q');
    for (const auto& c : cases) {
        CountingBuf buf;
        std::ostream out(&buf);
        Write(out, block.data(), c.n);
        EXPECT_EQ(buf.calls, c.calls) << c.n;
    }
}

// A framed file holding one of every item ReadFramed reads back.
std::string FramedFixture() {
    // The items are 42, 1.5, "label", the ints 1 2 3, the segments [0, 4) with id 9 and [4, 6)
    // with id 1, and 12 set flags, as FF 0F holds 8 + 4 bits. Together they take 4 + 8 + 9 + 16 +
    // 28 + 6 = 71 bytes.
    return LE32(42) + LEDouble(1.5) + CountedString("label") + LE32(3) + LE32(1) + LE32(2) + LE32(3) + LE32(2) +
           LE32(0) + LE32(4) + LE32(9) + LE32(4) + LE32(6) + LE32(1) + LE32(12) + "\xFF\x0F";
}

TEST(Framing, FileCutAtEveryOffsetFailsCleanly) {
    std::string dir = TestDir("framing_cut");
    std::string full = FramedFixture();
    RunResult whole = InChild([&] { ReadFramed(dir + "/whole"); });
    WriteBytes(dir + "/whole", full);
    whole = InChild([&] { ReadFramed(dir + "/whole"); });
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(whole.out, "42 1.5 5 3 2 12\n");
    // The cuts run from an empty file to one lacking just its last byte, so they fall inside
    // counts, inside values and between items.
    for (size_t cut = 0; cut < full.size(); ++cut) {
        WriteBytes(dir + "/cut", full.substr(0, cut));
        RunResult r = InChild([&] { ReadFramed(dir + "/cut"); });
        // Status 1 without a signal shows that the reader noticed the end itself and reported it,
        // instead of being killed.
        EXPECT_EQ(r.status, 1) << "cut at " << cut;
        EXPECT_FALSE(r.signaled) << "cut at " << cut;
        EXPECT_NE(r.err.find("Unexpected end of data"), std::string::npos) << r.err;
    }
}

TEST(Framing, HugeOrNegativeCountsFailWithoutCommittingMemory) {
    std::string dir = TestDir("framing_counts");
    // The items before the first vector are valid, so the failure has to come from a count in the
    // tail.
    std::string head = LE32(42) + LEDouble(1.5) + CountedString("label");
    struct Case {
        // A leading zero count in a tail stands for an empty vector and moves the bad count on to
        // the next item: one zero reaches the segments, two reach the flags. The huge counts are
        // followed by just 36 bytes, so the reader has to run out of data.
        std::string tail, message;
    } cases[] = {
        {LE32(0x7FFFFFFF) + std::string(36, '\0'), "Unexpected end of data"},   // huge int vector
        {LE32(0) + LE32(0x7FFFFFFF) + std::string(36, '\0'), "Unexpected end of data"},  // huge segments
        {LE32(-1), "Negative count or length in binary data: -1"},
        {LE32(0) + LE32(0) + LE32(-7), "Negative count or length in binary data: -7"},
    };
    for (const auto& c : cases) {
        WriteBytes(dir + "/f", head + c.tail);
        RunResult r = InChild([&] { ReadFramed(dir + "/f"); });
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // The string comes before the shared head ends, so its huge length needs a file of its own,
    // with three bytes behind the count.
    WriteBytes(dir + "/f", LE32(1) + LEDouble(0) + LE32(0x7FFFFFFF) + "abc");
    RunResult r = InChild([&] { ReadFramed(dir + "/f"); });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Unexpected end of data"), std::string::npos);
}

TEST(FileNames, ExtensionsChooseTheCompression) {
    struct Case {
        // The extension is what follows the last dot, provided that no slash or backslash comes
        // after it. GetExtension keeps the letter case while the compression tests ignore it. Just
        // the last extension counts, so "a.gz.tmp" is plain, and so is "a.tgz".
        const char* name;
        const char* ext;
        bool gz, bz2;
    } cases[] = {
        {"a.gz", "gz", true, false},     {"a.GZ", "GZ", true, false},   {"a.Z", "Z", true, false},
        {"a.z", "z", true, false},       {"a.bz2", "bz2", false, true}, {"a.Bz", "Bz", false, true},
        {"a.BZ2", "BZ2", false, true},   {"a.tgz", "tgz", false, false}, {"a.gz.tmp", "tmp", false, false},
        {"data.gz/file", "", false, false}, {"data.gz\\file", "", false, false}, {"name.", "", false, false},
        {".gz", "gz", true, false},      {"plain", "", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetExtension(c.name), c.ext) << c.name;
        EXPECT_EQ(GZExtension(c.name), c.gz) << c.name;
        EXPECT_EQ(BZ2Extension(c.name), c.bz2) << c.name;
    }
}

std::string TestData(size_t n, int kind) {
    std::string s(n, '\0');
    // The seed depends on size and kind alone, so a failing case gives the same bytes on every
    // run.
    std::mt19937 gen((unsigned)n + kind);
    // Kind 0 compresses extremely well and kind 1 hardly at all. As a signed char 0xFF is -1, the
    // usual value of EOF, so a stream buffer that returned it without going through unsigned char
    // would stop too early.
    for (size_t i = 0; i < n; ++i) s[i] = kind == 0 ? (char)0xFF : (char)(gen() & 0xFF);
    return s;
}

TEST(CompressedStreams, RoundTripsWithTheSystemTools) {
    std::string dir = TestDir("compressed_roundtrip");
    // The sizes include 0 and 1, then 65536 with its neighbours and one past its double, so that
    // the data ends just before, on and just after a multiple of 65536.
    const size_t sizes[] = {0, 1, 65535, 65536, 65537, 131073, 300000};
    for (size_t n : sizes) {
        for (int kind = 0; kind < 2; ++kind) {
            std::string data = TestData(n, kind);
            std::string src = dir + "/src";
            WriteBytes(src, data);
            // Ours compressed, the system's tools decompress.
            for (std::string ext : {".gz", ".Z", ".bz2", ".BZ"}) {
                std::string name = dir + "/ours" + ext;
                RunResult w = InChild([&] { Copy(src, name); });
                ASSERT_EQ(w.status, 0) << w.err;
                // A .Z name is expected to hold gzip data and a .BZ name bzip2 data, in line with
                // the extension table above. A file written uncompressed would make the tool fail.
                bool gz = ext == ".gz" || ext == ".Z";
                ASSERT_EQ(RunToFile({gz ? "gzip" : "bzip2", "-dc", name}, dir + "/back"), 0) << name;
                EXPECT_EQ(ReadBytes(dir + "/back"), data) << n << ext;
            }
            // The system's tools compressed, ours decompress.
            ASSERT_EQ(RunToFile({"gzip", "-c", src}, dir + "/theirs.gz"), 0);
            ASSERT_EQ(RunToFile({"bzip2", "-c", src}, dir + "/theirs.bz2"), 0);
            for (std::string name : {dir + "/theirs.gz", dir + "/theirs.bz2"}) {
                RunResult r = InChild([&] { Cat(name); });
                ASSERT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(r.out, data) << n << " " << name;
            }
        }
    }
}

TEST(CompressedStreams, PlainFilesAndMissingFiles) {
    std::string dir = TestDir("compressed_plain");
    WriteBytes(dir + "/plain.gz", "not compressed\n");
    EXPECT_EQ(InChild([&] { Cat(dir + "/plain.gz"); }).out, "not compressed\n");  // zlib passes plain data through
    WriteBytes(dir + "/plain.bz2", "not compressed\n");
    RunResult bz = InChild([&] { Cat(dir + "/plain.bz2"); });
    // Cat cannot tell the error from an empty file, and so the process ends normally. ReadFramed
    // does notice such an error, because the items it expects are missing.
    EXPECT_EQ(bz.status, 0);
    EXPECT_EQ(bz.out, "");  // a decompression error reads as the end of the data
    for (std::string name : {"missing", "missing.gz", "missing.bz2"})
        EXPECT_EQ(InChild([&] { Cat(dir + "/" + name); }).out, "null\n") << name;
    WriteBytes(dir + "/src", "abc");
    // A plain output that cannot be created is returned as null, whereas the compressed outputs
    // below end the process with a report.
    EXPECT_EQ(InChild([&] { Copy(dir + "/src", dir + "/nodir/out"); }).out, "null\n");
    struct Case {
        const char* name;
        const char* message;
    } cases[] = {
        {"/nodir/out.gz", "gzostream: Unable to create file \""},
        {"/nodir/out.bz2", "bz2ostream: Unable to create file \""},
    };
    for (const auto& c : cases) {
        RunResult r = InChild([&] { Copy(dir + "/src", dir + c.name); });
        ExpectReport(r, "f", "System.cpp", c.message + dir + c.name + "\"");
    }
    // Nothing written still gives a valid empty compressed file.
    WriteBytes(dir + "/empty", "");
    for (std::string ext : {".gz", ".bz2"}) {
        ASSERT_EQ(InChild([&] { Copy(dir + "/empty", dir + "/e" + ext); }).status, 0);
        std::string tool = ext == ".gz" ? "gzip" : "bzip2";
        // With -t the tools check a file's integrity without unpacking it. Closing a stream that
        // received no data must therefore still produce a complete compressed file.
        EXPECT_EQ(RunProgram({tool, "-t", dir + "/e" + ext}).status, 0);
    }
}

TEST(CompressedStreams, DamagedInputEndsWithStatusOne) {
    std::string dir = TestDir("compressed_damaged");
    std::string framed = FramedFixture();
    // The extra 8000 bytes lengthen the compressed files, so that the cut at 20 bytes and the
    // altered range fall well before their end.
    for (int i = 0; i < 2000; ++i) framed += LE32(i);  // trailing bytes the reader ignores
    WriteBytes(dir + "/src", framed);
    ASSERT_EQ(RunToFile({"gzip", "-c", dir + "/src"}, dir + "/f.gz"), 0);
    ASSERT_EQ(RunToFile({"bzip2", "-c", dir + "/src"}, dir + "/f.bz2"), 0);
    for (std::string ext : {".gz", ".bz2"}) {
        std::string good = ReadBytes(dir + "/f" + ext);
        // The undamaged file has to pass first; otherwise the failures below would prove nothing
        // about the damage.
        ASSERT_EQ(InChild([&] { ReadFramed(dir + "/f" + ext); }).status, 0);
        // Truncated inside the compressed data.
        WriteBytes(dir + "/t" + ext, good.substr(0, 20));
        RunResult t = InChild([&] { ReadFramed(dir + "/t" + ext); });
        EXPECT_EQ(t.status, 1) << ext << t.err;
        EXPECT_FALSE(t.signaled);
        // Corrupted bytes in the middle.
        std::string bad = good;
        // XOR with a value other than zero changes every byte it touches, here those from 12 to 39
        // or up to the end of a shorter file.
        for (size_t k = 12; k < 40 && k < bad.size(); ++k) bad[k] = (char)(bad[k] ^ 0x5A);
        WriteBytes(dir + "/c" + ext, bad);
        RunResult c = InChild([&] { ReadFramed(dir + "/c" + ext); });
        EXPECT_EQ(c.status, 1) << ext << c.err;
        EXPECT_FALSE(c.signaled);
    }
}

TEST(CompressedStreams, FailedWriteRemovesTheFile) {
    std::string dir = TestDir("compressed_full");
    WriteBytes(dir + "/src", TestData(400000, 1));  // incompressible: far past the 8 KiB limit below
    struct Case {
        const char* name;
        const char* message;
    } cases[] = {
        {"/out.gz", "gzostream: Unable to compress file \""},
        {"/out.bz2", "bz2ostream: Unable to compress file \""},
    };
    for (const auto& c : cases) {
        // The limit of 16 blocks is 8192 bytes, so the file can be created but the write fails
        // part way through.
        RunResult r = InChild([&] { Copy(dir + "/src", dir + c.name); }, 16);
        ExpectReport(r, "false", "System.cpp", c.message + dir + c.name + "\"");
        // The parent looks after the child has ended: a partly written file must not stay behind,
        // where it could be taken for a finished one.
        EXPECT_FALSE(FileExists(dir + c.name));
    }
}

TEST(CheckedOutput, FailedCreateOrWriteIsReported) {
    std::string dir = TestDir("checked_output");
    RunResult ok = InChild([&] { PlainOutput(dir + "/ok", 100); });
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ReadBytes(dir + "/ok"), std::string(100, 'x'));

    RunResult missing = InChild([&] { PlainOutput(dir + "/nodir/f", 10); });
    ExpectReport(missing, "f.is_open()", "System.cpp", "Unable to create file \"" + dir + "/nodir/f\"");

    // The file opens, but 100000 bytes do not fit into 8192. The message is the same as for a
    // failed create, so the reported condition, f.good() instead of f.is_open(), tells the two
    // cases apart.
    RunResult full = InChild([&] { PlainOutput(dir + "/big", 100000); }, 16);
    ExpectReport(full, "f.good()", "System.cpp", "Unable to create file \"" + dir + "/big\"");
}

}  // namespace
