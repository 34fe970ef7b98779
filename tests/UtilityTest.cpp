#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <regex>
#include <sstream>

#include "TestUtil.h"
#include "Utility.h"

namespace {

RunResult Driver(const std::vector<std::string>& args, long long limit_blocks = 0) {
    std::vector<std::string> argv{BinPath("foundation_driver")};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, "", limit_blocks);
}

std::string Hex(const std::string& bytes) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (unsigned char c : bytes) {
        if (!s.empty()) s += ' ';
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

template <class F>
std::string Framed(F write) {
    std::ostringstream out;
    write(out);
    return out.str();
}

TEST(Framing, GoldenBytes) {
    EXPECT_EQ(Hex(Framed([](std::ostream& o) { Write(o, (int)-2); })), "FE FF FF FF");
    EXPECT_EQ(Hex(Framed([](std::ostream& o) { Write(o, 0.5); })), "00 00 00 00 00 00 E0 3F");
    EXPECT_EQ(Hex(Framed([](std::ostream& o) { Write(o, (short)-2); })), "FE FF");
    EXPECT_EQ(Hex(Framed([](std::ostream& o) { Write(o, 1.0f); })), "00 00 80 3F");
    EXPECT_EQ(Hex(Framed([](std::ostream& o) { Write(o, std::string("a\0b", 3)); })), "03 00 00 00 61 00 62");
    EXPECT_EQ(Hex(Framed([](std::ostream& o) { Write(o, std::string()); })), "00 00 00 00");
    std::vector<bool> nine(9, false);
    nine[0] = nine[3] = nine[8] = true;
    EXPECT_EQ(Hex(Framed([&](std::ostream& o) { Write(o, nine); })), "09 00 00 00 09 01");
    std::vector<SourceSegment> segs{{TSegment<int>(0, 5), 7}, {TSegment<int>(5, 9), -1}, {TSegment<int>(9, 9), 2}};
    std::string seg_bytes = Framed([&](std::ostream& o) { WriteBin(o, segs); });
    EXPECT_EQ(seg_bytes, LE32(3) + LE32(0) + LE32(5) + LE32(7) + LE32(5) + LE32(9) + LE32(-1) + LE32(9) + LE32(9) +
                             LE32(2));
    EXPECT_EQ(seg_bytes.size(), 40u);
    EXPECT_EQ(Hex(Framed([](std::ostream& o) { WriteBin(o, std::vector<int>()); })), "00 00 00 00");
}

TEST(Framing, ReadsBackWhatWasWritten) {
    std::string bytes = LE32(-2) + LEDouble(0.5) + CountedString(std::string("a\0b", 3)) + LE32(2) + LE32(10) +
                        LE32(-20) + LE32(1) + LE32(3) + LE32(8) + LE32(4) + LE32(10) + "\x05\x01";
    std::istringstream in(bytes);
    int i;
    double d;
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
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        calls.push_back(n);
        data.append(s, (size_t)n);
        return n;
    }
};

TEST(Framing, LargeBlocksMoveInMegabyteCalls) {
    struct Case {
        long long n;
        std::vector<std::streamsize> calls;
    } cases[] = {
        {0, {}},
        {-5, {}},
        {1048576, {1048576}},
        {1048577, {1048576, 1}},
        {3 * 1048576 + 10, {1048576, 1048576, 1048576, 10}},
    };
    std::string block(4 * 1048576, 'q');
    for (const auto& c : cases) {
        CountingBuf buf;
        std::ostream out(&buf);
        Write(out, block.data(), c.n);
        EXPECT_EQ(buf.calls, c.calls) << c.n;
    }
}

// A framed file holding one of every item the driver reads back.
std::string FramedFixture() {
    return LE32(42) + LEDouble(1.5) + CountedString("label") + LE32(3) + LE32(1) + LE32(2) + LE32(3) + LE32(2) +
           LE32(0) + LE32(4) + LE32(9) + LE32(4) + LE32(6) + LE32(1) + LE32(12) + "\xFF\x0F";
}

TEST(Framing, FileCutAtEveryOffsetFailsCleanly) {
    std::string dir = TestDir("framing_cut");
    std::string full = FramedFixture();
    RunResult whole = Driver({"read_framed", dir + "/whole"});
    WriteBytes(dir + "/whole", full);
    whole = Driver({"read_framed", dir + "/whole"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(whole.out, "42 1.5 5 3 2 12\n");
    for (size_t cut = 0; cut < full.size(); ++cut) {
        WriteBytes(dir + "/cut", full.substr(0, cut));
        RunResult r = Driver({"read_framed", dir + "/cut"});
        EXPECT_EQ(r.status, 1) << "cut at " << cut;
        EXPECT_FALSE(r.signaled) << "cut at " << cut;
        EXPECT_NE(r.err.find("Unexpected end of data"), std::string::npos) << r.err;
    }
}

TEST(Framing, HugeOrNegativeCountsFailWithoutCommittingMemory) {
    std::string dir = TestDir("framing_counts");
    std::string head = LE32(42) + LEDouble(1.5) + CountedString("label");
    struct Case {
        std::string tail, message;
    } cases[] = {
        {LE32(0x7FFFFFFF) + std::string(36, '\0'), "Unexpected end of data"},   // huge int vector
        {LE32(0) + LE32(0x7FFFFFFF) + std::string(36, '\0'), "Unexpected end of data"},  // huge segments
        {LE32(-1), "Negative count or length in binary data: -1"},
        {LE32(0) + LE32(0) + LE32(-7), "Negative count or length in binary data: -7"},
    };
    for (const auto& c : cases) {
        WriteBytes(dir + "/f", head + c.tail);
        RunResult r = Driver({"read_framed", dir + "/f"});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    WriteBytes(dir + "/f", LE32(1) + LEDouble(0) + LE32(0x7FFFFFFF) + "abc");
    RunResult r = Driver({"read_framed", dir + "/f"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Unexpected end of data"), std::string::npos);
}

TEST(FileNames, ExtensionsChooseTheCompression) {
    struct Case {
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
    std::mt19937 gen((unsigned)n + kind);
    for (size_t i = 0; i < n; ++i) s[i] = kind == 0 ? (char)0xFF : (char)(gen() & 0xFF);
    return s;
}

TEST(CompressedStreams, RoundTripsWithTheSystemTools) {
    std::string dir = TestDir("compressed_roundtrip");
    const size_t sizes[] = {0, 1, 65535, 65536, 65537, 131073, 300000};
    for (size_t n : sizes) {
        for (int kind = 0; kind < 2; ++kind) {
            std::string data = TestData(n, kind);
            std::string src = dir + "/src";
            WriteBytes(src, data);
            // Ours compressed, the system's tools decompress.
            for (std::string ext : {".gz", ".Z", ".bz2", ".BZ"}) {
                std::string name = dir + "/ours" + ext;
                RunResult w = Driver({"copy", src, name});
                ASSERT_EQ(w.status, 0) << w.err;
                bool gz = ext == ".gz" || ext == ".Z";
                ASSERT_EQ(RunToFile({gz ? "gzip" : "bzip2", "-dc", name}, dir + "/back"), 0) << name;
                EXPECT_EQ(ReadBytes(dir + "/back"), data) << n << ext;
            }
            // The system's tools compressed, ours decompress.
            ASSERT_EQ(RunToFile({"gzip", "-c", src}, dir + "/theirs.gz"), 0);
            ASSERT_EQ(RunToFile({"bzip2", "-c", src}, dir + "/theirs.bz2"), 0);
            for (std::string name : {dir + "/theirs.gz", dir + "/theirs.bz2"}) {
                RunResult r = Driver({"cat", name});
                ASSERT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(r.out, data) << n << " " << name;
            }
        }
    }
}

TEST(CompressedStreams, PlainFilesAndMissingFiles) {
    std::string dir = TestDir("compressed_plain");
    WriteBytes(dir + "/plain.gz", "not compressed\n");
    EXPECT_EQ(Driver({"cat", dir + "/plain.gz"}).out, "not compressed\n");  // zlib passes plain data through
    WriteBytes(dir + "/plain.bz2", "not compressed\n");
    RunResult bz = Driver({"cat", dir + "/plain.bz2"});
    EXPECT_EQ(bz.status, 0);
    EXPECT_EQ(bz.out, "");  // a decompression error reads as the end of the data
    for (std::string name : {"missing", "missing.gz", "missing.bz2"})
        EXPECT_EQ(Driver({"cat", dir + "/" + name}).out, "null\n") << name;
    WriteBytes(dir + "/src", "abc");
    EXPECT_EQ(Driver({"copy", dir + "/src", dir + "/nodir/out"}).out, "null\n");
    struct Case {
        const char* name;
        const char* message;
    } cases[] = {
        {"/nodir/out.gz", "gzostream: Unable to create file \""},
        {"/nodir/out.bz2", "bz2ostream: Unable to create file \""},
    };
    for (const auto& c : cases) {
        RunResult r = Driver({"copy", dir + "/src", dir + c.name});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Assertion \"f\" failed\n" + std::string("  in file System.cpp line ") +
                             Lines(r.err).at(1).substr(std::string("  in file System.cpp line ").size()) + "\n" +
                             c.message + dir + c.name + "\"\n");
        EXPECT_TRUE(std::regex_match(Lines(r.err).at(1), std::regex("  in file System\\.cpp line [0-9]+")));
    }
    // Nothing written still gives a valid empty compressed file.
    WriteBytes(dir + "/empty", "");
    for (std::string ext : {".gz", ".bz2"}) {
        ASSERT_EQ(Driver({"copy", dir + "/empty", dir + "/e" + ext}).status, 0);
        std::string tool = ext == ".gz" ? "gzip" : "bzip2";
        EXPECT_EQ(RunProgram({tool, "-t", dir + "/e" + ext}).status, 0);
    }
}

TEST(CompressedStreams, DamagedInputEndsWithStatusOne) {
    std::string dir = TestDir("compressed_damaged");
    std::string framed = FramedFixture();
    for (int i = 0; i < 2000; ++i) framed += LE32(i);  // trailing bytes the reader ignores
    WriteBytes(dir + "/src", framed);
    ASSERT_EQ(RunToFile({"gzip", "-c", dir + "/src"}, dir + "/f.gz"), 0);
    ASSERT_EQ(RunToFile({"bzip2", "-c", dir + "/src"}, dir + "/f.bz2"), 0);
    for (std::string ext : {".gz", ".bz2"}) {
        std::string good = ReadBytes(dir + "/f" + ext);
        ASSERT_EQ(Driver({"read_framed", dir + "/f" + ext}).status, 0);
        // Truncated inside the compressed data.
        WriteBytes(dir + "/t" + ext, good.substr(0, 20));
        RunResult t = Driver({"read_framed", dir + "/t" + ext});
        EXPECT_EQ(t.status, 1) << ext << t.err;
        EXPECT_FALSE(t.signaled);
        // Corrupted bytes in the middle.
        std::string bad = good;
        for (size_t k = 12; k < 40 && k < bad.size(); ++k) bad[k] = (char)(bad[k] ^ 0x5A);
        WriteBytes(dir + "/c" + ext, bad);
        RunResult c = Driver({"read_framed", dir + "/c" + ext});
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
        RunResult r = Driver({"copy", dir + "/src", dir + c.name}, 16);
        EXPECT_EQ(r.status, 1) << r.err;
        std::vector<std::string> lines = Lines(r.err);
        ASSERT_EQ(lines.size(), 3u) << r.err;
        EXPECT_EQ(lines[0], "Assertion \"false\" failed");
        EXPECT_TRUE(std::regex_match(lines[1], std::regex("  in file System\\.cpp line [0-9]+")));
        EXPECT_EQ(lines[2], c.message + dir + c.name + "\"");
        EXPECT_FALSE(FileExists(dir + c.name));
    }
}

TEST(CheckedOutput, FailedCreateOrWriteIsReported) {
    std::string dir = TestDir("checked_output");
    RunResult ok = Driver({"plain_output", dir + "/ok", "100"});
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ReadBytes(dir + "/ok"), std::string(100, 'x'));

    RunResult missing = Driver({"plain_output", dir + "/nodir/f", "10"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(Lines(missing.err).at(0), "Assertion \"f.is_open()\" failed");
    EXPECT_EQ(Lines(missing.err).at(2), "Unable to create file \"" + dir + "/nodir/f\"");

    RunResult full = Driver({"plain_output", dir + "/big", "100000"}, 16);
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(Lines(full.err).at(0), "Assertion \"f.good()\" failed");
    EXPECT_EQ(Lines(full.err).at(2), "Unable to create file \"" + dir + "/big\"");
}

}  // namespace
