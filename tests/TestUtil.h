// Helpers shared by the tests: running real executables, scratch directories, raw bytes.
#ifndef TEST_UTIL_H
#define TEST_UTIL_H

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct RunResult {
    int status;   // exit status, or 128 + signal number when the process was killed
    bool signaled;
    bool timed_out;  // killed at the end of its time bound
    std::string out;
    std::string err;
};

// How a child process runs. The defaults suit a test: the test's working directory, no limits
// beyond the time bound, both outputs captured.
struct RunOptions {
    std::string cwd;                        // "" keeps the test's own
    long long file_size_limit_blocks = 0;   // a shell-free "ulimit -f" in 512-byte blocks, SIGXFSZ
                                            // ignored, for tests of failed writes (0: none)
    int timeout_seconds = 120;
    long long memory_limit_mb = 0;          // address space (0: none)
    int cpu_limit_seconds = 0;              // 0: none
    bool discard_out = false;               // standard output to /dev/null instead of captured
    std::vector<std::string> env;           // the child's whole environment; empty keeps the test's
};

// Runs argv[0] with the given arguments, without a shell, standard input from /dev/null. A bare
// name is looked up in PATH. The child only makes system calls until the program starts, so it
// is made without copying the test process (which under the sanitizer maps a great deal).
RunResult RunProgram(const std::vector<std::string>& argv, const RunOptions& options);
RunResult RunProgram(const std::vector<std::string>& argv, const std::string& cwd = "",
                     long long file_size_limit_blocks = 0, int timeout_seconds = 120);

// A shell-free "program args > to": runs the program and writes its standard output to the file.
// Its exit status.
int RunToFile(const std::vector<std::string>& argv, const std::string& to);

// Runs `statement` in a forked copy of the test process, with the same captures and limits as a
// program. A failed check inside it ends only the copy, with the report on its standard error; a
// statement that returns ends it with status 0. For cases whose set-up is code in the test itself.
RunResult RunInChild(const std::function<void()>& statement, const RunOptions& options = RunOptions());

// What standard error holds ahead of an assertion report: exactly this text (nothing by default;
// lines end with their line feed, a status piece that the report continues on its line has none),
// or anything where a program's progress lines are not what the case is about.
struct Before {
    Before(std::string text = "") : text(std::move(text)) {}
    Before(const char* text) : text(text) {}
    Before(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) text += line + "\n";
    }
    static Before Any() {
        Before b;
        b.any = true;
        return b;
    }
    std::string text;
    bool any = false;
};

// The end of a run through a failed check: exit status 1 (not a signal), standard error holding
// what comes before, then exactly 'Assertion "CONDITION" failed', '  in file FILE line N' (N not
// pinned: it moves with every edit) and the message line when the check has one, nothing after.
// `file` is the base name of the source that holds the check, as written.
void ExpectReport(const RunResult& r, const std::string& condition, const std::string& file,
                  const std::optional<std::string>& message = std::nullopt, const Before& before = Before());

// Whether the tests run under AddressSanitizer, whose runtime reserves terabytes of address space:
// no limit on the address space can work there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool underAsan = true;
#else
constexpr bool underAsan = false;
#endif

// Path of an executable built with the project.
std::string BinPath(const std::string& name);

// A fresh, empty directory for one test (removed and re-created at each call with the same name).
std::string TestDir(const std::string& name);

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

// Little-endian byte builders for fixtures written by hand.
std::string LE32(int v);
std::string LE64(long long v);
std::string LEDouble(double v);
std::string CountedString(const std::string& s);

// Allele codes written as digits, one per locus ("0123" is A, C, G, T; "4" missing).
inline std::vector<signed char> Codes(const std::string& digits) {
    std::vector<signed char> codes;
    for (char c : digits) codes.push_back((signed char)(c - '0'));
    return codes;
}

// Splits text into lines (without the line feeds).
std::vector<std::string> Lines(const std::string& text);

#endif
