#include "TestUtil.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

static std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

RunResult RunProgram(const std::vector<std::string>& argv, const std::string& cwd,
                     long long file_size_limit_blocks, int timeout_seconds) {
    static int counter = 0;
    std::string base = std::string(TEST_TMP_DIR) + "/run." + std::to_string(getpid()) + "." +
                       std::to_string(counter++);
    mkdir(TEST_TMP_DIR, 0777);
    std::string out_path = base + ".out", err_path = base + ".err";
    pid_t pid = fork();
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        if (file_size_limit_blocks > 0) {
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit rl;
            rl.rlim_cur = rl.rlim_max = (rlim_t)file_size_limit_blocks * 512;
            setrlimit(RLIMIT_FSIZE, &rl);
        }
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    RunResult r{-1, false, "", ""};
    int status = 0;
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) break;
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(timeout_seconds)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(status)) {
        r.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        r.signaled = true;
        r.status = 128 + WTERMSIG(status);
    }
    r.out = Slurp(out_path);
    r.err = Slurp(err_path);
    std::remove(out_path.c_str());
    std::remove(err_path.c_str());
    return r;
}

std::string BinPath(const std::string& name) { return std::string(BIN_DIR) + "/" + name; }

std::string TestDir(const std::string& name) {
    mkdir(TEST_TMP_DIR, 0777);
    std::string dir = std::string(TEST_TMP_DIR) + "/" + name;
    std::string cmd = "rm -rf '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) std::abort();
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
