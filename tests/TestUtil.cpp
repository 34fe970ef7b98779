#include "TestUtil.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <thread>

extern char** environ;

static std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

namespace {

// The standard streams of one child: /dev/null in, two scratch files out (or /dev/null for a
// discarded output). Opened before the child exists, so that the child only duplicates them.
struct ChildStreams {
    std::string out_path, err_path;
    int in = -1, out = -1, err = -1;

    explicit ChildStreams(bool discard_out) {
        static int counter = 0;
        std::string base = std::string(TEST_TMP_DIR) + "/run." + std::to_string(getpid()) + "." +
                           std::to_string(counter++);
        mkdir(TEST_TMP_DIR, 0777);
        if (!discard_out) out_path = base + ".out";
        err_path = base + ".err";
        in = open("/dev/null", O_RDONLY | O_CLOEXEC);
        out = discard_out ? open("/dev/null", O_WRONLY | O_CLOEXEC)
                          : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    ~ChildStreams() {
        close(in);
        close(out);
        close(err);
        if (!out_path.empty()) std::remove(out_path.c_str());
        std::remove(err_path.c_str());
    }
};

struct ChildLimits {
    struct rlimit no_core = {0, 0}, fsize, cpu, as;
    bool has_fsize, has_cpu, has_as;

    explicit ChildLimits(const RunOptions& o) {
        has_fsize = o.file_size_limit_blocks > 0;
        fsize.rlim_cur = fsize.rlim_max = (rlim_t)o.file_size_limit_blocks * 512;
        has_cpu = o.cpu_limit_seconds > 0;
        cpu.rlim_cur = cpu.rlim_max = (rlim_t)o.cpu_limit_seconds;
        has_as = o.memory_limit_mb > 0;
        as.rlim_cur = as.rlim_max = (rlim_t)o.memory_limit_mb << 20;
    }
};

// Everything a child does before it runs: system calls only, so that it is safe after vfork.
// False when the working directory cannot be entered.
bool EnterChild(const ChildStreams& s, const ChildLimits& l, const char* cwd) {
    dup2(s.in, 0);
    dup2(s.out, 1);
    dup2(s.err, 2);
    if (cwd && chdir(cwd) != 0) return false;
    setrlimit(RLIMIT_CORE, &l.no_core);
    if (l.has_fsize) {
        struct sigaction ignore;
        memset(&ignore, 0, sizeof ignore);
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, nullptr);
        setrlimit(RLIMIT_FSIZE, &l.fsize);
    }
    if (l.has_cpu) setrlimit(RLIMIT_CPU, &l.cpu);
    if (l.has_as) setrlimit(RLIMIT_AS, &l.as);
    return true;
}

// Starts the program in a child that shares the test's memory until it executes the program.
pid_t StartProgram(const char* path, char* const* args, char* const* env, const char* cwd, const ChildStreams& s,
                   const ChildLimits& l) {
    pid_t pid = vfork();
    if (pid == 0) {
        if (!EnterChild(s, l, cwd)) _exit(126);
        execve(path, args, env);
        _exit(127);
    }
    return pid;
}

// Waits for the child within its time bound (killing it at the end of it) and collects its outputs.
RunResult Collect(pid_t pid, const ChildStreams& s, int timeout_seconds) {
    RunResult r{-1, false, false, "", ""};
    int status = 0;
    if (pid < 0) return r;
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) break;
        auto waited = std::chrono::steady_clock::now() - start;
        if (waited > std::chrono::seconds(timeout_seconds)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            r.timed_out = true;
            break;
        }
        // Most runs end within milliseconds: look often at first, then seldom.
        std::this_thread::sleep_for(waited < std::chrono::milliseconds(50) ? std::chrono::microseconds(300)
                                                                            : std::chrono::microseconds(2000));
    }
    if (WIFEXITED(status)) {
        r.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        r.signaled = true;
        r.status = 128 + WTERMSIG(status);
    }
    if (!s.out_path.empty()) r.out = Slurp(s.out_path);
    r.err = Slurp(s.err_path);
    return r;
}

// The path of a program named without a directory, from PATH, as a shell would find it.
std::string FindProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return name;
}

// In a cross-build the project's own programs run through the emulator that runs the tests: the
// host cannot execute them itself. Other programs (the system's tools) run as they are.
std::vector<std::string> ThroughEmulator(const std::vector<std::string>& argv) {
#ifdef TEST_EMULATOR
    const std::string bin = std::string(BIN_DIR) + "/";
    if (argv.at(0).compare(0, bin.size(), bin) == 0) {
        std::vector<std::string> words;
        std::istringstream emulator(TEST_EMULATOR);
        for (std::string w; emulator >> w;) words.push_back(w);
        words.insert(words.end(), argv.begin(), argv.end());
        return words;
    }
#endif
    return argv;
}

}  // namespace

#ifdef TEST_EMULATOR
// The user-mode emulator cannot run a forked child (it hangs), so in a cross-build every fork, the
// test's own or the library's, ends the test there: reported skipped, for the run to count by
// name, unless it had already failed. Starting a program through vfork works and is not caught.
extern "C" pid_t fork() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "(no test)";
    bool failed = testing::Test::HasFailure();
    std::printf("\n[  %s ] %s forks, which the emulator cannot run\n", failed ? "FAILED " : "SKIPPED", name.c_str());
    std::fflush(nullptr);
    _exit(failed ? 1 : 0);
}
#endif

RunResult RunProgram(const std::vector<std::string>& argv_given, const RunOptions& options) {
    ChildStreams streams(options.discard_out);
    ChildLimits limits(options);
    const std::vector<std::string> argv = ThroughEmulator(argv_given);
    std::string program = FindProgram(argv.at(0));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> env_text = options.env;
    std::vector<char*> env;
    for (std::string& e : env_text) env.push_back(&e[0]);
    env.push_back(nullptr);
    pid_t pid = StartProgram(program.c_str(), args.data(), options.env.empty() ? environ : env.data(),
                             options.cwd.empty() ? nullptr : options.cwd.c_str(), streams, limits);
    return Collect(pid, streams, options.timeout_seconds);
}

RunResult RunProgram(const std::vector<std::string>& argv, const std::string& cwd,
                     long long file_size_limit_blocks, int timeout_seconds) {
    RunOptions options;
    options.cwd = cwd;
    options.file_size_limit_blocks = file_size_limit_blocks;
    options.timeout_seconds = timeout_seconds;
    return RunProgram(argv, options);
}

int RunToFile(const std::vector<std::string>& argv, const std::string& to) {
    RunResult r = RunProgram(argv);
    WriteBytes(to, r.out);
    return r.status;
}

RunResult RunInChild(const std::function<void()>& statement, const RunOptions& options) {
    ChildStreams streams(options.discard_out);
    ChildLimits limits(options);
    // What the test process has buffered would otherwise be written a second time by the child.
    std::cout.flush();
    std::cerr.flush();
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (!EnterChild(streams, limits, options.cwd.empty() ? nullptr : options.cwd.c_str())) _exit(126);
        statement();
        std::cout.flush();
        std::cerr.flush();
        fflush(nullptr);
        _exit(0);
    }
    return Collect(pid, streams, options.timeout_seconds);
}

void ExpectReport(const RunResult& r, const std::string& condition, const std::string& file,
                  const std::optional<std::string>& message, const Before& before) {
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_FALSE(r.signaled);
    std::string rest = r.err;
    if (!before.any) {
        EXPECT_EQ(r.err.substr(0, before.text.size()), before.text);
        rest = r.err.substr(std::min(r.err.size(), before.text.size()));
    }
    std::vector<std::string> lines = Lines(rest);
    size_t report = 2 + (message ? 1 : 0);
    if (before.any && lines.size() > report) lines.erase(lines.begin(), lines.end() - (std::ptrdiff_t)report);
    ASSERT_EQ(lines.size(), report) << r.err;
    EXPECT_EQ(lines[0], "Assertion \"" + condition + "\" failed") << r.err;
    // The source name taken as text: its dots are no pattern.
    std::string escaped = std::regex_replace(file, std::regex("[.^$|()\\[\\]{}*+?\\\\]"), "\\$&");
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("  in file " + escaped + " line [0-9]+"))) << lines[1];
    if (message) {
        EXPECT_EQ(lines[2], *message);
    }
}

std::string BinPath(const std::string& name) { return std::string(BIN_DIR) + "/" + name; }

std::string TestDir(const std::string& name) {
    mkdir(TEST_TMP_DIR, 0777);
    std::string dir = std::string(TEST_TMP_DIR) + "/" + name;
    if (RunProgram({"rm", "-rf", dir}).status != 0) std::abort();
    mkdir(dir.c_str(), 0777);
    return dir;
}

std::string ReadBytes(const std::string& path) { return Slurp(path); }

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), (std::streamsize)bytes.size());
}

bool FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string LE32(int v) {
    std::string s(4, '\0');
    unsigned int u = (unsigned int)v;
    for (int i = 0; i < 4; ++i) s[i] = (char)((u >> (8 * i)) & 0xFF);
    return s;
}

std::string LE64(long long v) {
    std::string s(8, '\0');
    unsigned long long u = (unsigned long long)v;
    for (int i = 0; i < 8; ++i) s[i] = (char)((u >> (8 * i)) & 0xFF);
    return s;
}

std::string LEDouble(double v) {
    long long bits;
    std::memcpy(&bits, &v, 8);
    return LE64(bits);
}

std::string CountedString(const std::string& s) { return LE32((int)s.size()) + s; }

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string cur;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}
