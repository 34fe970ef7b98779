// Helpers shared by the tests: running real executables, scratch directories, raw bytes.
#ifndef TEST_UTIL_H
#define TEST_UTIL_H

#include <string>
#include <vector>

struct RunResult {
    int status;   // exit status, or 128 + signal number when the process was killed
    bool signaled;
    std::string out;
    std::string err;
};

// Runs argv[0] (a path) with the given arguments, no shell; optional working directory and input
// text; standard output and error captured. `limits` is a shell-free "ulimit -f" in 512-byte blocks
// (0: none) with SIGXFSZ ignored, for tests of failed writes.
RunResult RunProgram(const std::vector<std::string>& argv, const std::string& cwd = "",
                     long long file_size_limit_blocks = 0, int timeout_seconds = 120);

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
