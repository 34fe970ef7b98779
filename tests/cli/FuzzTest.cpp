// Every input tried bad: each program is fed thousands of mutated copies of valid inputs (profile-
// data files plain and compressed, pair files, selection files, config files, posterior IBD files,
// numeric arguments): bytes flipped, files cut at random offsets, counts set huge or negative, text
// garbled; and inputs that pass the readers but are odd in content (no or few loci, empty
// chromosomes, undefined map positions, missing alleles, mosaics that do not fit). Every run must
// end with exit status 0 or 1 within its time bound, never by a signal, an abort, a sanitizer
// report or memory exhaustion; a run that ends with 1 says why on standard error, and one that ends
// with 0 has written all its outputs, without undefined numbers. The mutations come from a fixed
// seed, so a failure repeats; its inputs and outputs are kept under failures/ in the test's
// directory. FUZZ_SCALE=k runs k times the cases for a longer campaign by hand.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RelationshipUtils.h"
#include "SNPData.h"
#include "Simulate.h"
#include "System.h"
#include "TestUtil.h"
#include "Utility.h"

extern char** environ;

namespace {


const int numChroms = 22;
const unsigned int fuzzSeed = 20240917;
// A single run is killed after this long; the inputs are tiny, so a run near it is a hang.
const int runSeconds = 20;
// The fuzz budget of one build, shared equally by the fuzz tests: a test stops mutating when its
// share is spent, so that a slow machine keeps the suite bounded even when the tests run one after
// another (the number of cases run is printed). The sanitizer build runs fewer, slower cases.
#if defined(__SANITIZE_ADDRESS__)
const double buildBudgetSeconds = 150;
#else
const double buildBudgetSeconds = 100;
#endif
const int numFuzzTests = 14;
// FUZZ_SCALE=k multiplies the number of cases and the budget, for a longer campaign by hand.
double Scale() {
    const char* s = getenv("FUZZ_SCALE");
    return s && atof(s) > 0 ? atof(s) : 1.0;
}
int N(int cases) { return (int)(cases * Scale()); }
const double testBudgetSeconds = buildBudgetSeconds / numFuzzTests * Scale();

// ---- running one case ---------------------------------------------------------------

struct Outcome {
    bool exited = false;   // ended through exit, not a signal
    int status = -1;       // exit status, or the signal number
    bool timedOut = false;
    std::string err;
};

// Removes the files of a directory. Files are removed rather than truncated by the next run:
// truncating a file that holds data costs a flush to disk on some file systems.
void ClearDir(const std::string& d) {
    std::vector<std::string> files, dirs;
    GetDirectoryList(d, files, dirs);
    for (const std::string& f : files) unlink((d + f).c_str());
}

// Runs a program with bounded time, memory and output size; standard error is captured.
Outcome RunBounded(const std::vector<std::string>& argv, const std::string& cwd, long long memoryMb = 2048) {
    RunOptions options;
    options.cwd = cwd;
    options.timeout_seconds = runSeconds;
    options.cpu_limit_seconds = runSeconds + 10;
    // A write beyond 16 MB fails instead of filling the disk; the program must report it.
    options.file_size_limit_blocks = (16 << 20) / 512;
    options.discard_out = true;
    for (char** e = environ; *e; ++e)
        if (strncmp(*e, "ASAN_OPTIONS=", 13) != 0) options.env.push_back(*e);
    if (underAsan) {
        // An allocation beyond 2 GB fails as it would under the address-space limit of the plain
        // build: the program sees memory run out, and how it ends is what the case checks.
        std::string opts = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
        options.env.push_back("ASAN_OPTIONS=" + opts + (opts.empty() ? "" : ":") +
                              "allocator_may_return_null=1:max_allocation_size_mb=" + std::to_string(memoryMb));
    } else {
        // The sanitizer runtime reserves terabytes of address space; without it, 2 GB is far beyond
        // what these inputs need, and an allocation past it is a fault.
        options.memory_limit_mb = memoryMb;
    }
    RunResult r = RunProgram(argv, options);
    Outcome o;
    o.exited = !r.signaled && r.status >= 0;
    o.status = r.signaled ? r.status - 128 : r.status;
    o.timedOut = r.timed_out;
    o.err = r.err;
    return o;
}

// Why an outcome is not acceptable, or "" when it is.
std::string Fault(const Outcome& o) {
    if (o.timedOut) return "no end within " + std::to_string(runSeconds) + " s";
    if (!o.exited) return "killed by signal " + std::to_string(o.status) + " (" + strsignal(o.status) + ")";
    for (const char* report : {"Sanitizer", "runtime error:", "terminate called", "bad_alloc"})
        if (o.err.find(report) != std::string::npos) return std::string("report \"") + report + "\" on standard error";
    if (o.status != 0 && o.status != 1) return "exit status " + std::to_string(o.status);
    if (o.status == 1) {
        // The failure's reason: an assertion report, or one of the two stops of the counting
        // program that write their own line.
        bool says = o.err.find("Assertion \"") != std::string::npos ||
                    o.err.find("Unrelated not supported.") != std::string::npos ||
                    o.err.find(" lines in posteriors file, found ") != std::string::npos;
        if (!says) return "exit status 1 without a reason on standard error";
    }
    return "";
}

// ---- mutations ----------------------------------------------------------------------

enum FieldKind { CountField, IntField, DoubleField, CodeField };

struct Field {
    size_t at;
    FieldKind kind;
};

class Mutator {
public:
    explicit Mutator(unsigned int seed) : gen(seed) {}

    size_t Below(size_t n) { return n == 0 ? 0 : (size_t)(gen() % n); }
    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(gen) < p; }
    template <class T>
    const T& Pick(const std::vector<T>& v) { return v[Below(v.size())]; }

    // Raw byte damage anywhere in the file.
    std::string Bytes(std::string b, std::string& what) {
        int ops = 1 + (int)Below(3);
        for (int k = 0; k < ops; ++k) {
            size_t at = Below(b.size() + 1);
            switch (Below(7)) {
            case 0:
                if (!b.empty()) {
                    at = Below(b.size());
                    b[at] = (char)(b[at] ^ (1 << Below(8)));
                    what += "flip bit at " + std::to_string(at) + "; ";
                }
                break;
            case 1:
                if (!b.empty()) {
                    at = Below(b.size());
                    b[at] = (char)gen();
                    what += "set byte at " + std::to_string(at) + "; ";
                }
                break;
            case 2:
                b.resize(at == b.size() && at > 0 ? at - 1 : at);
                what += "cut at " + std::to_string(b.size()) + "; ";
                break;
            case 3: {
                std::string extra(1 + Below(16), '\0');
                for (char& c : extra) c = (char)gen();
                b.insert(at, extra);
                what += "insert " + std::to_string(extra.size()) + " bytes at " + std::to_string(at) + "; ";
                break;
            }
            case 4: {
                size_t len = std::min(b.size() - std::min(at, b.size()), 1 + Below(32));
                b.erase(std::min(at, b.size()), len);
                what += "delete " + std::to_string(len) + " bytes at " + std::to_string(at) + "; ";
                break;
            }
            case 5: {
                if (b.empty()) break;
                at = Below(b.size());
                size_t len = std::min(b.size() - at, 1 + Below(64));
                b.insert(Below(b.size() + 1), b.substr(at, len));
                what += "duplicate " + std::to_string(len) + " bytes from " + std::to_string(at) + "; ";
                break;
            }
            default: {
                if (b.size() < 4) break;
                at = Below(b.size() - 3);
                int v = Pick(ints);
                memcpy(&b[at], &v, 4);
                what += "int " + std::to_string(v) + " at " + std::to_string(at) + "; ";
                break;
            }
            }
        }
        return b;
    }

    // Damage to the fields of a known layout: counts huge or negative, indices out of range,
    // map positions that are not numbers, allele codes outside the alphabet.
    std::string Fields(std::string b, const std::vector<Field>& fields, std::string& what) {
        int ops = 1 + (int)Below(2);
        for (int k = 0; k < ops && !fields.empty(); ++k) {
            const Field& f = Pick(fields);
            if (f.kind == CountField || f.kind == IntField) {
                int orig = 0;
                memcpy(&orig, &b[f.at], 4);
                std::vector<int> choices = ints;
                // Unsigned arithmetic: the neighbours of INT_MAX and INT_MIN wrap around.
                const unsigned u = (unsigned)orig;
                for (unsigned d : {1u, 2u, 1000u}) {
                    choices.push_back((int)(u + d));
                    choices.push_back((int)(u - d));
                }
                choices.push_back((int)(u * 2u));
                choices.push_back((int)(0u - u));
                int v = Pick(choices);
                memcpy(&b[f.at], &v, 4);
                what += std::string(f.kind == CountField ? "count" : "int") + " at " + std::to_string(f.at) + " = " +
                        std::to_string(v) + "; ";
            } else if (f.kind == DoubleField) {
                double v = Pick(doubles);
                memcpy(&b[f.at], &v, 8);
                what += "double at " + std::to_string(f.at) + " = " + ToString(v) + "; ";
            } else {
                signed char v = (signed char)Pick(std::vector<int>{4, 5, -1, 127, -128, 3, 0});
                b[f.at] = (char)v;
                what += "code at " + std::to_string(f.at) + " = " + std::to_string((int)v) + "; ";
            }
        }
        return b;
    }

    // Text damage: tokens replaced, removed, repeated or garbled, the file cut.
    std::string Text(std::string t, std::string& what) {
        int ops = 1 + (int)Below(3);
        for (int k = 0; k < ops; ++k) {
            std::vector<std::pair<size_t, size_t>> tokens;  // start, length
            for (size_t i = 0; i < t.size();) {
                if (isspace((unsigned char)t[i])) { ++i; continue; }
                size_t j = i;
                while (j < t.size() && !isspace((unsigned char)t[j])) ++j;
                tokens.push_back({i, j - i});
                i = j;
            }
            size_t op = Below(6);
            if (tokens.empty()) op = 4;
            if (op == 0) {
                auto tok = Pick(tokens);
                std::string v = Pick(words);
                t.replace(tok.first, tok.second, v);
                what += "token at " + std::to_string(tok.first) + " = \"" + v + "\"; ";
            } else if (op == 1) {
                auto tok = Pick(tokens);
                t.erase(tok.first, tok.second);
                what += "token at " + std::to_string(tok.first) + " removed; ";
            } else if (op == 2) {
                auto tok = Pick(tokens);
                t.insert(tok.first, t.substr(tok.first, tok.second) + " ");
                what += "token at " + std::to_string(tok.first) + " repeated; ";
            } else if (op == 3) {
                size_t at = Below(t.size() + 1);
                t.resize(at);
                what += "cut at " + std::to_string(at) + "; ";
            } else if (op == 4) {
                size_t at = Below(t.size() + 1);
                std::string v = Pick(words) + Pick(std::vector<std::string>{" ", "\n", "\t", ""});
                t.insert(at, v);
                what += "insert \"" + v + "\" at " + std::to_string(at) + "; ";
            } else {
                if (t.empty()) continue;
                size_t at = Below(t.size());
                t[at] = (char)gen();
                what += "garble char at " + std::to_string(at) + "; ";
            }
        }
        return t;
    }

    std::string Word(std::string& what) {
        std::string v = Pick(words);
        what += "\"" + v + "\"";
        return v;
    }

    std::mt19937 gen;
    const std::vector<int> ints = {0, 1, -1, 2, -2, 3, 255, 256, 65536, 1 << 20, 1 << 28, 0x3FFFFFFF,
                                   0x7FFFFFF0, INT_MAX, INT_MIN, INT_MIN + 1, -1000000};
    const std::vector<double> doubles = {std::numeric_limits<double>::quiet_NaN(),
                                         std::numeric_limits<double>::infinity(),
                                         -std::numeric_limits<double>::infinity(),
                                         -1.0, 1e308, -1e308, 0.0, -0.0, 5e-324, 1e6, 0.5, 2.0};
    const std::vector<std::string> words = {
        "", "0", "1", "2", "-1", "-2", "3", "5", "12", "20", "33", "34", "40", "100", "1000000", "2147483647",
        "2147483648", "-2147483648", "-2147483649", "99999999999999999999", "1e308", "1e-320", "-1e308", "nan",
        "NaN", "inf", "-inf", "0x1F", "1x", "2abc", "u", "unrel", "#", "1.5", "-0", "+1", "-708.396", "0.0",
        "1e5", "0.5", "0.9", "1.0000001", "-0.1", "\xff\xfe", "a b"};
};

// ---- layouts of the valid inputs -----------------------------------------------------

class Walker {
public:
    Walker(const std::string& b) : b(b) {}
    bool ok() const { return at <= b.size(); }
    int Int(std::vector<Field>& f, FieldKind kind = IntField) {
        int v = 0;
        if (at + 4 <= b.size()) memcpy(&v, &b[at], 4);
        f.push_back({at, kind});
        at += 4;
        return v;
    }
    void Dbl(std::vector<Field>& f) {
        f.push_back({at, DoubleField});
        at += 8;
    }
    void Str(std::vector<Field>& f) { at += (size_t)std::max(0, Int(f, CountField)); }
    void Skip(size_t n) { at += n; }
    const std::string& b;
    size_t at = 0;
};

// Every count, index, map position and allele code of a profile-data file.
std::vector<Field> ProfileFields(const std::string& b) {
    std::vector<Field> f;
    Walker w(b);
    int n = w.Int(f, CountField);
    for (int k = 0; k < n && w.ok(); ++k) {
        w.Str(f);
        w.Skip(1);
        w.Int(f);
        w.Int(f);
        w.Dbl(f);
        w.Dbl(f);
        w.Dbl(f);
    }
    w.Int(f);
    w.Int(f);
    int m = w.Int(f, CountField);
    for (int k = 0; k < m && w.ok(); ++k) {
        w.Str(f);
        w.Int(f);
        w.Int(f);
    }
    for (int k = 0; k < 11; ++k) w.Int(f);  // five ranges and the magic
    w.Int(f);                               // the data record's panel hash
    int p = w.Int(f, CountField);
    for (int k = 0; k < p && w.ok(); ++k) w.Str(f);
    int h = w.Int(f, CountField);
    for (int k = 0; k < h && w.ok(); ++k) {
        w.Str(f);
        w.Int(f);
        w.Int(f);
        int c = w.Int(f, CountField);
        for (int j = 0; j < c && w.ok(); ++j) {
            if (j < 3 || j + 1 == c) f.push_back({w.at, CodeField});
            w.Skip(1);
        }
    }
    int d = w.Int(f, CountField);
    for (int k = 0; k < d && w.ok(); ++k) {
        w.Str(f);
        w.Int(f);
        w.Int(f);
        int s = w.Int(f, CountField);
        w.Skip((size_t)std::max(0, s));
    }
    w.Int(f);
    while (!f.empty() && f.back().at + (f.back().kind == DoubleField ? 8 : f.back().kind == CodeField ? 1 : 4) > b.size())
        f.pop_back();
    return f;
}

std::vector<Field> PairFields(const std::string& b) {
    std::vector<Field> f;
    Walker w(b);
    for (int r = 0; r < 2; ++r) {
        for (int h = 0; h < 2; ++h) {
            int n = w.Int(f, CountField);
            for (int k = 0; k < n && w.ok(); ++k) {
                w.Int(f);
                w.Int(f);
                w.Int(f);
            }
        }
        w.Int(f);
        w.Int(f);
        w.Int(f);
        w.Dbl(f);
        w.Int(f);
        w.Str(f);
    }
    return f;
}

std::vector<Field> SelectionFields(const std::string& b) {
    std::vector<Field> f;
    Walker w(b);
    int n = w.Int(f, CountField);
    for (int k = 0; k < n; ++k) w.Int(f);
    return f;
}

std::string Compress(const std::string& plain, const std::string& name) {
    std::ostream* out = OutFileStream(name);
    out->write(plain.data(), (std::streamsize)plain.size());
    delete out;
    return ReadBytes(name);
}

// ---- the valid inputs, made once per test -------------------------------------------

std::string ChrName(int i) { return std::to_string(i); }

class Fuzz : public ::testing::Test {
protected:
    std::string dir, fixture, work, failures;
    Mutator mut{fuzzSeed};
    int faults = 0;
    int cases = 0;
    // How the runs ended: "exit 0", or the check (condition and source) that ended them.
    std::map<std::string, int> endings;
    std::chrono::steady_clock::time_point start;

    void SetUp() override {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dir = TestDir("fuzz_" + name);
        // Each test its own fixed sequence: the seed mixed with the test's name (FNV-1a).
        unsigned int h = 2166136261u;
        for (char ch : name) h = (h ^ (unsigned char)ch) * 16777619u;
        mut.gen.seed(fuzzSeed ^ h);
        fixture = dir + "/fixture/";
        work = dir + "/work/";
        failures = dir + "/failures/";
        for (const std::string& d : {fixture, work, failures, work + "out/"}) mkdir(d.c_str(), 0777);
        // Six founders, ten loci on each of the 22 chromosomes: every run is quick.
        Must({BinPath("DemoData"), "panel", fixture, "7", "6", "1"});
        Must({BinPath("DemoData"), "pairs", fixture, "5", "2", "0", "0", "1", fixture + "pair"});
        Must({BinPath("Skerrit"), fixture, fixture + "pair0", fixture + "sw", "0.05"});
        WriteBytes(fixture + "varnock.cfg", "u\n1 -1 0\n2 0 0\n1 1 1\n");
        WriteBytes(fixture + "tallowin.cfg", "1 0 0\n2 0 0\n");
        for (int i = 1; i <= numChroms; ++i) {
            const std::string pruned = fixture + "Pruned_Cleared_chrom" + ChrName(i) + ".snpprofiledata.bin";
            Must({BinPath("Varnock"), fixture + "tallowin.cfg", pruned, pruned, fixture + "swchrom" + ChrName(i) + "_pruned",
                  fixture + "swchr" + ChrName(i), "x", "1", "0.01"});
        }
        // The full siblings' posteriors for an ancestral couple become a pattern of IBD stretches
        // that change every few loci, so that the counting program writes rows on every
        // chromosome and its row writing, not only its reading, meets the damaged inputs.
        for (int i = 1; i <= numChroms; ++i) {
            const std::string name = fixture + "swchr" + ChrName(i) + "_2_0_0.postibd";
            const size_t lines = Lines(ReadBytes(name)).size();
            std::string text;
            for (size_t z = 0; z < lines; ++z) {
                const char* c0 = (z / 2) % 3 == 0 ? "-0.01" : "-708.396";
                const char* c1 = (z / 2) % 3 == 1 ? "-0.01" : "-708.396";
                text += std::string(c0) + "\t" + c1 + "\t-0.05\t-0.05\t" + (z % 4 < 2 ? "-0.02" : "-3") + "\t-0.02\n";
            }
            WriteBytes(name, text);
        }
        const std::string model = fixture + "Pruned_Cleared_chrom1.snpprofiledata.bin";
        Compress(ReadBytes(model), fixture + "model.snpprofiledata.bin.gz");
        Compress(ReadBytes(model), fixture + "model.snpprofiledata.bin.bz2");
        // The panel that the test build of Pelmora reads from its working directory.
        WriteBytes(fixture + "test_panel.snpprofiledata.bin", ReadBytes(fixture + "reference.snpprofiledata.bin"));
        // The working directory sees every fixture file through a link; a case replaces one link
        // by its mutated copy and puts the link back afterwards.
        std::vector<std::string> files, dirs;
        GetDirectoryList(fixture, files, dirs);
        for (const std::string& f : files) ASSERT_EQ(symlink((fixture + f).c_str(), (work + f).c_str()), 0) << f;
        start = std::chrono::steady_clock::now();
    }

    void TearDown() override {
        std::cout << "[ fuzz ] " << cases << " cases, " << faults << " faults; endings:";
        std::vector<std::pair<int, std::string>> sorted;
        for (const auto& e : endings) sorted.push_back({-e.second, e.first});
        std::sort(sorted.begin(), sorted.end());
        for (size_t k = 0; k < sorted.size() && k < 12; ++k)
            std::cout << "\n    " << -sorted[k].first << "  " << sorted[k].second;
        std::cout << std::endl;
    }

    static std::string Ending(const Outcome& o) {
        if (!o.exited || o.status != 1) return "exit " + std::to_string(o.status);
        size_t a = o.err.find("Assertion \"");
        if (a == std::string::npos) {
            size_t nl = o.err.rfind('\n', o.err.size() > 1 ? o.err.size() - 2 : 0);
            return o.err.substr(nl == std::string::npos ? 0 : nl + 1, 60);
        }
        size_t e = o.err.find('\n', a);
        size_t f = o.err.find('\n', e + 1);
        std::string where = o.err.substr(e + 1, f - e - 1);
        return o.err.substr(a + 10, std::min<size_t>(e - a - 10, 70)) + " |" + where.substr(0, where.rfind(" line"));
    }

    void Must(const std::vector<std::string>& argv) {
        RunResult r = RunProgram(argv);
        ASSERT_EQ(r.status, 0) << argv[0] << " " << argv[1] << "\n" << r.err;
    }

    bool OutOfTime() {
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (s < testBudgetSeconds) return false;
        std::cout << "[ fuzz ] time budget of " << testBudgetSeconds << " s reached" << std::endl;
        return true;
    }

    // Runs one case with `file` (a name in the working directory) replaced by `bytes`.
    void Case(const std::vector<std::string>& argv, const std::string& file, const std::string& bytes,
              const std::string& what) {
        ++cases;
        const std::string path = work + file;
        if (!file.empty()) {
            unlink(path.c_str());
            WriteBytes(path, bytes);
        }
        ClearDir(work + "out/");
        Outcome o = RunBounded(argv, work);
        if (!file.empty()) {
            unlink(path.c_str());
            ASSERT_EQ(symlink((fixture + file).c_str(), path.c_str()), 0);
        }
        ++endings[Ending(o)];
        std::string fault = Fault(o);
        if (fault.empty() && o.exited && o.status == 0) fault = CompleteOutput(argv);
        if (fault.empty()) return;
        ++faults;
        const std::string kept = failures + "case" + std::to_string(cases);
        if (!file.empty()) WriteBytes(kept + "_" + file, bytes);
        // The outputs, and the generated inputs of the odd data sets, go with the case.
        for (const char* sub : {"out/", "odd/"}) {
            std::vector<std::string> files, dirs;
            if (!GetDirectoryList(work + sub, files, dirs) || files.empty()) continue;
            const std::string to = kept + "_" + std::string(sub);
            mkdir(to.c_str(), 0777);
            for (const std::string& f : files) WriteBytes(to + f, ReadBytes(work + sub + f));
        }
        for (const char* f : {"odd.cfg", "odd.snpprofiledata.bin", "odd_pair"})
            if (FileExists(work + f)) WriteBytes(kept + "_" + f, ReadBytes(work + f));
        std::string cmd;
        for (const std::string& a : argv) cmd += "'" + a + "' ";
        WriteBytes(kept + ".txt", cmd + "\n" + what + "\n" + o.err);
        if (faults <= 5) {
            ADD_FAILURE() << fault << "\n  command: " << cmd << "\n  input: " << (file.empty() ? "(arguments)" : file)
                          << " mutated: " << what << " (kept in " << kept << ")\n  stderr tail: "
                          << o.err.substr(o.err.size() > 1500 ? o.err.size() - 1500 : 0);
        }
    }

    // Mutated copies of one binary input file.
    void BinaryCases(int n, const std::vector<std::string>& argv, const std::string& file,
                     const std::function<std::vector<Field>(const std::string&)>& layout) {
        const std::string valid = ReadBytes(fixture + file);
        const std::vector<Field> fields = layout ? layout(valid) : std::vector<Field>();
        for (int k = 0; k < n && !OutOfTime(); ++k) {
            std::string what;
            std::string bytes = !fields.empty() && mut.Chance(0.5) ? mut.Fields(valid, fields, what)
                                                                   : mut.Bytes(valid, what);
            Case(argv, file, bytes, what);
            if (HasFatalFailure()) return;
        }
    }

    void TextCases(int n, const std::vector<std::string>& argv, const std::string& file) {
        const std::string valid = ReadBytes(fixture + file);
        for (int k = 0; k < n && !OutOfTime(); ++k) {
            std::string what;
            Case(argv, file, mut.Text(valid, what), what);
            if (HasFatalFailure()) return;
        }
    }

    // Mutated command lines: one or two of the given argument positions replaced by odd words,
    // now and then an argument dropped or one added.
    void ArgumentCases(int n, const std::vector<std::string>& argv, const std::vector<size_t>& positions,
                       const std::vector<std::string>& extraWords = {}) {
        for (int k = 0; k < n && !OutOfTime(); ++k) {
            std::vector<std::string> a = argv;
            std::string what;
            if (mut.Chance(0.1)) {
                if (mut.Chance(0.5)) {
                    a.erase(a.begin() + 1 + (long)mut.Below(a.size() - 1));
                    what = "argument removed";
                } else {
                    a.push_back(mut.Word(what));
                    what = "argument added: " + what;
                }
            } else {
                int ops = 1 + (int)mut.Below(2);
                for (int j = 0; j < ops; ++j) {
                    size_t pos = mut.Pick(positions);
                    what += "argument " + std::to_string(pos) + " = ";
                    if (!extraWords.empty() && mut.Chance(0.3)) {
                        a[pos] = mut.Pick(extraWords);
                        what += "\"" + a[pos] + "\"";
                    } else {
                        a[pos] = mut.Word(what);
                    }
                    what += "; ";
                }
            }
            Case(a, "", "", what);
            if (HasFatalFailure()) return;
        }
    }

    int RandomChrom() { return 1 + (int)mut.Below(numChroms); }

    // A run that ends with status 0 has written everything it owes: nothing half-done may pass for
    // success, and no number it wrote may be undefined.
    std::string CompleteOutput(const std::vector<std::string>& argv) {
        const std::string out = work + "out/";
        std::vector<std::string> files, dirs;
        GetDirectoryList(out, files, dirs);
        // Computed values only: the map positions that the count files echo are the panel's own.
        for (const std::string& f : files) {
            const bool counts = f.find(".postcounts2") != std::string::npos;
            if (!counts && f.find(".logProb") == std::string::npos && f.find(".postibd") == std::string::npos)
                continue;
            for (const std::string& line : Lines(ReadBytes(out + f))) {
                if (line.empty() || line[0] == '#') continue;
                std::vector<std::string> values = Fields(line);
                for (size_t k = 0; k < values.size(); ++k) {
                    if (counts && k != 12 && k != 13) continue;
                    const std::string w = GetLower(values[k]);
                    if (w.find("nan") != std::string::npos || w.find("inf") != std::string::npos)
                        return "status 0 with the value \"" + values[k] + "\" in " + f;
                }
            }
        }
        const std::string prog = argv[0].substr(argv[0].rfind('/') + 1);
        if (prog == "Varnock") {
            std::vector<std::string> lines = Lines(ReadBytes(out + "v_x.logProb"));
            if (lines.size() != 4) return "status 0 with " + std::to_string(lines.size()) + " lines in v_x.logProb";
            size_t labels = lines[2] == "#" ? 0 : Fields(lines[2]).size();
            size_t values = lines[3].empty() ? 0 : Fields(lines[3]).size();
            if (labels != values)
                return "status 0 with " + std::to_string(values) + " values for " + std::to_string(labels) +
                       " hypotheses in v_x.logProb";
        } else if (prog == "Skerrit") {
            if (files.size() != 3 * numChroms)
                return "status 0 with " + std::to_string(files.size()) + " of the " + std::to_string(3 * numChroms) +
                       " files written";
        } else if (prog == "Tallowin") {
            for (const std::string& f : files)
                if (ReadBytes(out + f).compare(0, 9, "#prevIBD\t") != 0) return "status 0 with no header in " + f;
        } else if (argv.size() == 7) {  // Pelmora
            std::istringstream in(argv[4]);
            int pairs = 0;
            if (in >> pairs && pairs > 0 && files.size() != (size_t)pairs)
                return "status 0 with " + std::to_string(files.size()) + " pair files for " + argv[4] + " pairs";
        }
        return "";
    }

    static std::vector<std::string> Fields(const std::string& line) {
        std::vector<std::string> f;
        SplitTabFields(line, f);
        return f;
    }

    std::vector<std::string> Varnock(const std::string& restore = "Pruned_Cleared_chrom1.snpprofiledata.bin",
                                     const std::string& model = "Pruned_Cleared_chrom1.snpprofiledata.bin") {
        return {BinPath("Varnock"), work + "varnock.cfg", work + restore, work + model, work + "swchrom1_pruned",
                work + "out/v", "x", "1", "0.01"};
    }
    std::vector<std::string> Skerrit() {
        return {BinPath("Skerrit"), work, work + "pair0", work + "out/s", "0.05"};
    }
    std::vector<std::string> Tallowin() {
        return {BinPath("Tallowin"), work, work, work + "sw", work + "sw", "", work + "tallowin.cfg",
                work + "out/t", "5", "0.9", "0.1", "0.5", "1"};
    }
    std::vector<std::string> Pelmora() {
        return {BinPath("Pelmora_testpanel"), "2", "0", "0", "2", work + "out/p", "0"};
    }
};

// ---- odd but well-formed inputs -------------------------------------------------------
//
// Byte damage mostly ends in the readers. These inputs pass the readers and reach the programs'
// own work: panels of no, one or a few loci, empty chromosomes, maps with equal, decreasing or
// undefined positions, missing alleles, few founders, mosaics that do or do not fit, posteriors
// at the floor, odd relationships.

class World {
public:
    explicit World(Mutator& m) : m(m) {}

    // A panel of the given chromosomes (locus counts) with founders over it; an odd one may have
    // undefined or decreasing map steps and missing alleles.
    void Panel(const std::vector<int>& lociPerChrom, int founders, bool odd, SNPProfile& profile, SNPData& data) {
        profile.Clear();
        double g[3] = {0, 0, 0};
        int bp = 0;
        for (size_t c = 0; c < lociPerChrom.size(); ++c) {
            SNPProfile::Chrom chrom;
            chrom.name = std::to_string(c + 1);
            const int left = (int)profile.loci.size();
            for (int k = 0; k < lociPerChrom[c]; ++k) {
                SNPProfile::Locus locus;
                locus.name = "s" + std::to_string(profile.loci.size());
                locus.chrom = (int)c;
                bp += m.Chance(0.1) ? (int)m.Below(3) - 1 : 1 + (int)m.Below(100000);
                locus.genomic_pos = bp;
                for (double& x : g) x += Step(odd);
                locus.genetic_pos = g[0];
                locus.gender_genetic_pos[0] = g[1];
                locus.gender_genetic_pos[1] = g[2];
                profile.loci.push_back(locus);
            }
            chrom.range = TSegment<int>(left, (int)profile.loci.size());
            profile.chroms.push_back(chrom);
        }
        const int n = (int)profile.loci.size();
        if (n > 0 && m.Chance(0.15)) {
            // A sex chromosome layout somewhere in the panel.
            int a = (int)m.Below((size_t)n + 1), b = a + (int)m.Below((size_t)(n - a) + 1);
            profile.par1_range = TSegment<int>(a, a);
            profile.y_nonpar_range = TSegment<int>(a, b);
            profile.x_nonpar_range = TSegment<int>(b, b);
            profile.par2_range = TSegment<int>(b, b);
            profile.sry_genomic_pos = m.Chance(0.5) ? -1 : (int)m.Below(200000);
        }
        profile.ComputeDerived();
        data.SetProfile(profile);
        data.Clear();
        SNPData::Pop pop;
        pop.label = "p";
        data.pops.push_back(pop);
        if (m.Chance(0.1)) data.pops.push_back(pop);
        for (int f = 0; f < founders; ++f) {
            std::vector<signed char> h[2];
            for (auto& x : h)
                for (int k = 0; k < n; ++k) x.push_back((signed char)(odd && m.Chance(0.05) ? 4 : m.Below(m.Chance(0.3) ? 2 : 4)));
            std::vector<unsigned char> sw((size_t)std::max(0, n - 1));
            for (auto& c : sw) c = (unsigned char)(m.Chance(0.5) ? 0 : m.Below(256));
            data.AddDiplo(h[0], h[1], sw, (int)m.Below(data.pops.size()), "f" + std::to_string(f),
                          m.Chance(0.3) ? 1 : 0, 0);
        }
        data.ComputeDerived();
    }

    std::vector<int> Chroms(size_t count, int most, bool odd) {
        std::vector<int> v(count);
        for (int& x : v) x = odd && m.Chance(0.2) ? 0 : 1 + (int)m.Below((size_t)most);
        return v;
    }

    // A mosaic over [0, n) of founder haplotypes; an odd one may not fit.
    Simulate::Haplo Mosaic(int n, int numHaplos, bool odd) {
        Simulate::Haplo h;
        int l = 0;
        do {
            int r = std::min(n, l + (m.Chance(0.1) ? 0 : 1 + (int)m.Below(4)));
            int id = numHaplos > 0 ? (int)m.Below((size_t)numHaplos) : 0;
            h.sources.push_back(SourceSegment(TSegment<int>(l, r), id));
            l = r;
        } while (l < n);
        if (odd && m.Chance(0.3)) {
            SourceSegment& s = h.sources[m.Below(h.sources.size())];
            switch (m.Below(4)) {
            case 0: s.second = m.Chance(0.5) ? numHaplos : -1; break;
            case 1: s.first.right() += 1; break;
            case 2: s.first.left() -= 1; break;
            default: h.sources.pop_back(); break;
            }
        }
        return h;
    }

    void WritePair(const std::string& name, int n, int numHaplos, bool odd) {
        std::ofstream f(name, std::ios::binary | std::ios::trunc);
        for (int w = 0; w < 2; ++w) {
            Simulate::Diplo d;
            d.haplos[0] = Mosaic(n, numHaplos, odd);
            d.haplos[1] = Mosaic(n, numHaplos, odd);
            d.haplo_sry[0] = m.Chance(0.2) ? 1 : 0;
            d.haplo_sry[1] = 0;
            d.SetGender();
            d.pop = m.Chance(0.9) ? 0 : (int)m.Below(5) - 2;
            double prob = m.Pick(std::vector<double>{0.0, 0.0, 0.01, 0.5, 1.0, 1e-300});
            storeIndividual(d, prob, w == 0 ? "indivA" : "indivB", f);
        }
    }

    void WriteSelection(const std::string& name, int n, bool odd, int* selected) {
        std::vector<int> flags((size_t)n);
        *selected = 0;
        for (int& x : flags) {
            x = m.Chance(0.6) ? 1 : 0;
            *selected += x;
        }
        if (odd && m.Chance(0.1)) flags.push_back(1);
        std::ofstream f(name, std::ios::binary | std::ios::trunc);
        WriteBin(f, flags);
    }

    void WritePosterior(const std::string& name, int lines, int width, bool odd) {
        std::ostringstream out;
        if (odd && m.Chance(0.2)) lines += m.Chance(0.5) ? 1 : -1;
        for (int z = 0; z < lines; ++z) {
            for (int k = 0; k < width; ++k) {
                double v = m.Pick(std::vector<double>{0.0, -708.396, -0.0001, -0.105, -0.693, -2.3, -5.0});
                out << (k ? "\t" : "") << v;
            }
            out << "\n";
        }
        WriteBytes(name, out.str());
    }

    std::string Triple(bool related) {
        std::vector<std::string> t = {"1 -1 0", "1 0 -1", "1 0 0", "2 0 0", "1 1 1", "2 1 1", "1 -1 2",
                                      "1 2 -1", "2 1 0", "2 0 1", "1 0 1", "2 2 3", "1 3 0", "1 -1 1"};
        if (!related) t.push_back("u");
        return m.Pick(t);
    }

private:
    double Step(bool odd) {
        if (odd && m.Chance(0.1)) return m.Pick(std::vector<double>{std::numeric_limits<double>::quiet_NaN(), -0.01,
                                                               std::numeric_limits<double>::infinity(), 1e300});
        return m.Pick(std::vector<double>{0.0, 1e-12, 0.001, 0.01, 0.05, 0.3, 2.0});
    }

    Mutator& m;
};

// A small compressed file can name and deliver far more data than memory holds: a panel whose
// locus count is 2^31 - 1, followed by 200 MB of zero bytes (each 33 of them a valid locus), in a
// gzip file of some 200 kB. Reading it must end with memory exhausted reported like any failed
// check (exit status 1 and a message), not with an uncaught allocation failure and an abort.
TEST_F(Fuzz, CompressedPanelBeyondMemory) {
    // The sanitizer's allocator reports an exhausted memory itself, before the program can.
    if (underAsan) GTEST_SKIP() << "memory exhaustion is reported by the sanitizer runtime";
    const std::string bomb = work + "bomb.snpprofiledata.bin.gz";
    {
        std::ostream* out = OutFileStream(bomb);
        int n = INT_MAX;
        out->write(reinterpret_cast<const char*>(&n), 4);
        const std::string zeros(1 << 20, '\0');
        for (int k = 0; k < 200; ++k) out->write(zeros.data(), (std::streamsize)zeros.size());
        delete out;
    }
    Outcome o = RunBounded({BinPath("Varnock"), work + "varnock.cfg", bomb, bomb, work + "swchrom1_pruned",
                            work + "out/v", "x", "1", "0.01"},
                           work, 256);
    EXPECT_TRUE(o.exited) << "ended by signal " << o.status << "\n" << o.err;
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_NE(o.err.find("Assertion \""), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("bad_alloc"), std::string::npos) << o.err;
}

// A negative posterior threshold has no logarithm: every comparison with it is false, no locus is
// ever IBD, and the run would end with status 0 and header-only count files. It must be refused
// with a message that names the value, like a threshold that is not a number.
TEST_F(Fuzz, TallowinRefusesNegativeThresholds) {
    for (size_t pos : {9, 10, 11}) {
        std::vector<std::string> argv = Tallowin();
        argv[pos] = "-0.5";
        ClearDir(work + "out/");
        Outcome o = RunBounded(argv, work);
        EXPECT_TRUE(o.exited && o.status == 1) << "argument " << pos << ": status " << o.status << "\n" << o.err;
        EXPECT_NE(o.err.find("Assertion \""), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("-0.5"), std::string::npos) << o.err;
    }
}

// The valid inputs themselves run through: the cases below differ from them only by their damage.
TEST_F(Fuzz, ValidInputsSucceed) {
    for (const auto& argv : {Varnock(), Varnock("Pruned_Cleared_chrom1.snpprofiledata.bin", "model.snpprofiledata.bin.gz"),
                             Varnock("model.snpprofiledata.bin.bz2", "Pruned_Cleared_chrom1.snpprofiledata.bin"),
                             Skerrit(), Tallowin(), Pelmora()}) {
        Outcome o = RunBounded(argv, work);
        EXPECT_TRUE(o.exited && o.status == 0) << argv[0] << "\n" << o.err;
    }
    // The counting program wrote rows: its row writer is within reach of the damaged inputs.
    EXPECT_GT(Lines(ReadBytes(work + "out/tw5_i0.9_n0.1_c0.5_2_0_0.postcounts2")).size(), (size_t)numChroms);
}

TEST_F(Fuzz, VarnockProfileData) {
    BinaryCases(N(900), Varnock(), "Pruned_Cleared_chrom1.snpprofiledata.bin", ProfileFields);
}

TEST_F(Fuzz, VarnockCompressedProfileData) {
    // Damage to the compressed streams themselves, and damaged records behind intact compression.
    const std::string plain = ReadBytes(fixture + "Pruned_Cleared_chrom1.snpprofiledata.bin");
    const std::vector<Field> fields = ProfileFields(plain);
    const auto gz = Varnock("Pruned_Cleared_chrom1.snpprofiledata.bin", "model.snpprofiledata.bin.gz");
    const auto bz = Varnock("model.snpprofiledata.bin.bz2", "Pruned_Cleared_chrom1.snpprofiledata.bin");
    BinaryCases(N(250), gz, "model.snpprofiledata.bin.gz", nullptr);
    BinaryCases(N(250), bz, "model.snpprofiledata.bin.bz2", nullptr);
    for (int k = 0; k < N(300) && !OutOfTime(); ++k) {
        std::string what;
        std::string bytes = mut.Chance(0.5) ? mut.Fields(plain, fields, what) : mut.Bytes(plain, what);
        const bool useGz = k % 2 == 0;
        const std::string file = useGz ? "model.snpprofiledata.bin.gz" : "model.snpprofiledata.bin.bz2";
        Case(useGz ? gz : bz, file, Compress(bytes, dir + "/scratch_" + file), "compressed after: " + what);
        if (HasFatalFailure()) return;
    }
}

TEST_F(Fuzz, VarnockPairFile) { BinaryCases(N(600), Varnock(), "swchrom1_pruned", PairFields); }

TEST_F(Fuzz, VarnockConfigFile) { TextCases(N(500), Varnock(), "varnock.cfg"); }

TEST_F(Fuzz, VarnockArguments) { ArgumentCases(N(300), Varnock(), {7, 8}, {"0", "1", "0.05", "0.5", "1e-12"}); }

TEST_F(Fuzz, SkerritInputs) {
    ArgumentCases(N(150), Skerrit(), {4});
    for (int k = 0; k < N(1100) && !OutOfTime(); ++k) {
        const std::string i = ChrName(RandomChrom());
        switch (k % 3) {
        case 0: BinaryCases(1, Skerrit(), "Cleared_chrom" + i + ".snpprofiledata.bin", ProfileFields); break;
        case 1: BinaryCases(1, Skerrit(), "pair0chrom" + i + "_cleared", PairFields); break;
        default: BinaryCases(1, Skerrit(), "Pruned_Cleared_chrom" + i + "_select", SelectionFields); break;
        }
        if (HasFatalFailure()) return;
    }
}

TEST_F(Fuzz, TallowinBinaryInputs) {
    for (int k = 0; k < N(900) && !OutOfTime(); ++k) {
        const std::string i = ChrName(RandomChrom());
        switch (k % 3) {
        case 0: BinaryCases(1, Tallowin(), "Cleared_chrom" + i + ".snpprofiledata.bin", ProfileFields); break;
        case 1: BinaryCases(1, Tallowin(), "swchrom" + i + "_cleared", PairFields); break;
        default: BinaryCases(1, Tallowin(), "Pruned_Cleared_chrom" + i + "_select", SelectionFields); break;
        }
        if (HasFatalFailure()) return;
    }
}

TEST_F(Fuzz, TallowinTextInputs) {
    ArgumentCases(N(300), Tallowin(), {8, 9, 10, 11, 12}, {"0", "1", "0.5", "5", "1e-300"});
    for (int k = 0; k < N(700) && !OutOfTime(); ++k) {
        const std::string i = ChrName(RandomChrom());
        if (k % 3 == 0) {
            TextCases(1, Tallowin(), "tallowin.cfg");
        } else {
            TextCases(1, Tallowin(), "swchr" + i + (k % 3 == 1 ? "_1_0_0" : "_2_0_0") + ".postibd");
        }
        if (HasFatalFailure()) return;
    }
}

TEST_F(Fuzz, PelmoraPanel) { BinaryCases(N(900), Pelmora(), "test_panel.snpprofiledata.bin", ProfileFields); }

TEST_F(Fuzz, PelmoraArguments) {
    // Argument 4 is the number of pairs: a large one is a long but valid request, so it only takes
    // small or malformed values here.
    std::vector<std::string> argv = Pelmora();
    for (int k = 0; k < N(400) && !OutOfTime(); ++k) {
        std::vector<std::string> a = argv;
        std::string what;
        size_t pos = mut.Pick(std::vector<size_t>{1, 2, 3, 4, 5, 6});
        if (pos == 4) {
            a[4] = mut.Pick(std::vector<std::string>{"-1", "0", "1", "3", "", "x", "1.5", "-2147483648", "2x"});
        } else if (pos == 5) {
            // Only names inside the working directory: a missing directory, an empty or over-long name.
            a[5] = mut.Pick(std::vector<std::string>{work + "missing/p", work + "out/", work + "out/" + std::string(300, 'n'),
                                                     work + "out/p\x01", ""});
            if (a[5].empty()) a[5] = work + "out/";
        } else {
            a[pos] = mut.Word(what);
        }
        what = "argument " + std::to_string(pos) + " = \"" + a[pos] + "\"";
        Case(a, "", "", what);
        if (HasFatalFailure()) return;
    }
}


TEST_F(Fuzz, VarnockOddData) {
    World w(mut);
    for (int k = 0; k < N(500) && !OutOfTime(); ++k) {
        SNPProfile profile;
        SNPData data;
        const bool odd = mut.Chance(0.3);
        w.Panel(w.Chroms(1 + mut.Below(3), 6, odd), (odd ? 0 : 1) + (int)mut.Below(4), odd, profile, data);
        const std::string dataName = work + "odd.snpprofiledata.bin";
        unlink(dataName.c_str());
        WriteBinSNPProfileData(dataName, data);
        unlink((work + "odd_pair").c_str());
        w.WritePair(work + "odd_pair", profile.seq_len, data.num_haplos, odd);
        std::string config;
        for (size_t t = 1 + mut.Below(3); t > 0; --t) config += w.Triple(false) + "\n";
        unlink((work + "odd.cfg").c_str());
        WriteBytes(work + "odd.cfg", config);
        const std::string post = mut.Chance(0.8) ? "1" : "0";
        const std::string err = mut.Pick(std::vector<std::string>{"0", "0.01", "0.5", "1", "1e-300"});
        Case({BinPath("Varnock"), work + "odd.cfg", dataName, dataName, work + "odd_pair", work + "out/v", "x", post, err},
             "", "", "odd data set of " + std::to_string(profile.seq_len) + " loci, config " + config);
        if (HasFatalFailure()) return;
    }
}

// One chromosome set of odd panels, selections, pairs and posteriors under prefix `pref`.
void WriteOddChromosomes(World& w, Mutator& mut, const std::string& pref, const std::vector<std::string>& triples,
                         std::string& what) {
    // Most runs hold one odd chromosome among plain ones, so that they also get past it.
    const int oddChrom = mut.Chance(0.7) ? 1 + (int)mut.Below(numChroms) : 0;
    for (int i = 1; i <= numChroms; ++i) {
        const std::string c = std::to_string(i);
        const bool odd = i == oddChrom;
        SNPProfile profile;
        SNPData data;
        w.Panel(w.Chroms(1, mut.Chance(0.5) ? 3 : 9, odd), (odd ? 0 : 1) + (int)mut.Below(4), odd, profile, data);
        for (const std::string& f : {pref + "Cleared_chrom" + c + ".snpprofiledata.bin",
                                     pref + "Pruned_Cleared_chrom" + c + "_select", pref + "chrom" + c + "_cleared"})
            unlink(f.c_str());
        WriteBinSNPProfileData(pref + "Cleared_chrom" + c + ".snpprofiledata.bin", data);
        int selected = 0;
        w.WriteSelection(pref + "Pruned_Cleared_chrom" + c + "_select", profile.seq_len, odd, &selected);
        w.WritePair(pref + "chrom" + c + "_cleared", profile.seq_len, data.num_haplos, odd);
        for (const std::string& t : triples) {
            std::istringstream in(t);
            int a = 0, b = 0, d = 0;
            in >> a >> b >> d;
            const std::string label = getRelStr(a, b, d);
            const std::string name = pref + "chr" + c + "_" + label + ".postibd";
            unlink(name.c_str());
            w.WritePosterior(name, selected, a == 2 && b == 0 && d == 0 ? 6 : 5, odd);
        }
        what += std::to_string(profile.seq_len) + "/" + std::to_string(selected) + (odd ? "(odd) " : " ");
    }
}

TEST_F(Fuzz, TallowinOddData) {
    World w(mut);
    for (int k = 0; k < N(300) && !OutOfTime(); ++k) {
        std::vector<std::string> triples;
        for (size_t t = 1 + mut.Below(3); t > 0; --t) triples.push_back(w.Triple(true));
        std::string config, what = "loci/selected per chromosome: ";
        for (const std::string& t : triples) config += t + "\n";
        unlink((work + "odd.cfg").c_str());
        WriteBytes(work + "odd.cfg", config);
        const std::string pref = work + "odd/";
        mkdir(pref.c_str(), 0777);
        WriteOddChromosomes(w, mut, pref, triples, what);
        const std::string snps = mut.Pick(std::vector<std::string>{"1", "2", "5", "100"});
        const std::string cut = mut.Pick(std::vector<std::string>{"0.5", "0.9", "0", "1", "0.1"});
        Case({BinPath("Tallowin"), pref, pref, pref, pref, "", work + "odd.cfg", work + "out/t", snps, cut, "0.1", cut, "1"},
             "", "", what + "; config " + config);
        if (HasFatalFailure()) return;
    }
}

TEST_F(Fuzz, SkerritOddData) {
    World w(mut);
    for (int k = 0; k < N(300) && !OutOfTime(); ++k) {
        std::string what = "loci/selected per chromosome: ";
        const std::string pref = work + "odd/";
        mkdir(pref.c_str(), 0777);
        WriteOddChromosomes(w, mut, pref, {}, what);
        const std::string p = mut.Pick(std::vector<std::string>{"0", "0.05", "0.5", "1", "2"});
        Case({BinPath("Skerrit"), pref, pref, work + "out/s", p}, "", "", what);
        if (HasFatalFailure()) return;
    }
}

TEST_F(Fuzz, PelmoraOddPanels) {
    World w(mut);
    for (int k = 0; k < N(300) && !OutOfTime(); ++k) {
        SNPProfile profile;
        SNPData data;
        const bool odd = mut.Chance(0.3);
        w.Panel(w.Chroms(1 + mut.Below(4), 6, odd), (int)mut.Below(9), odd, profile, data);
        const std::string panel = work + "test_panel.snpprofiledata.bin";
        unlink(panel.c_str());
        WriteBinSNPProfileData(panel, data);
        std::istringstream in(w.Triple(true));
        std::string a, b, c;
        in >> a >> b >> c;
        Case({BinPath("Pelmora_testpanel"), a, b, c, mut.Chance(0.5) ? "1" : "2", work + "out/p", "0"}, "", "",
             "panel of " + std::to_string(profile.seq_len) + " loci, " + std::to_string(data.num_diplos) +
                 " founders, triple " + a + " " + b + " " + c);
        unlink(panel.c_str());
        ASSERT_EQ(symlink((fixture + "test_panel.snpprofiledata.bin").c_str(), panel.c_str()), 0);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
