/*
 * Supplies the process entry point and the services programs share: checks, message text,
 * compressed streams, random numbers, file system work and child processes. main() fills cmd_dir
 * and cmd_name before it calls Main, and CallOrvane later builds its path from cmd_dir. A failed
 * check prints its report and calls exit(1), so code after a CHECK may rely on the condition. The
 * compressed streams hand a FILE to a stream buffer through Init, move characters through one
 * allocated block to zlib or bzip2, and end with Done. Inside the buffers a failure is mostly just
 * recorded in error, which the stream classes then test.
 */
#include "System.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <new>

std::string cmd_dir;
std::string cmd_name;
// Raised before exit() is called, so code that runs during exit, such as static destructors, can
// tell that a check failed.
int debug_assert_failed = 0;

// ---- process entry -------------------------------------------------------

void SplitProgramPath(const std::string& path, std::string& dir, std::string& name) {
    // dir must not be the same string as path, because it is cleared before path is read.
    dir.clear();
    name = path;
    // With fewer than two characters there is nothing before the last one to split at, so dir
    // stays empty and name holds the whole path.
    if (path.size() < 2) return;
    // The last character is never taken as a separator, so "dir/" splits before "dir".
    for (size_t i = path.size() - 1; i-- > 0;) {
        // For "bin/prog" the scan starts at index 6 and stops at 3, giving "bin/" and "prog". The
        // separator stays with dir, so dir + name is always the original path.
        if (path[i] == '/' || path[i] == '\\') {
            dir = path.substr(0, i + 1);
            name = path.substr(i + 1);
            return;
        }
    }
}

// Storage that cannot be had ends the process like every other failed check. The report is written
// without allocating, since there is no memory left to build strings with.
static void OutOfMemory() {
    fputs("Assertion \"memory available\" failed\n  in file System.cpp line ", stderr);
    fprintf(stderr, "%d\nOut of memory\n", __LINE__);
    fflush(stderr);
    ++debug_assert_failed;
    // A new handler that returns without freeing memory is simply called again by operator new, so
    // this one has to leave through exit.
    exit(1);
}

int main(int argc, char** argv) {
    // Installed before the argument vector is built, so that even those allocations are covered.
    std::set_new_handler(OutOfMemory);
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    // argc may be 0; cmd_dir and cmd_name then stay empty.
    if (!args.empty()) SplitProgramPath(args[0], cmd_dir, cmd_name);
    int status = Main(args);
    return status;
}

// ---- assertions ----------------------------------------------------------

std::string SourceBaseName(const char* path) {
    std::string p(path);
    size_t i = p.find_last_of("/\\");
    return i == std::string::npos ? p : p.substr(i + 1);
}

static void AssertReport(const std::string& expr, const std::string& file, int line) {
    std::cerr << "Assertion \"" << expr << "\" failed" << std::endl;
    std::cerr << "  in file " << file << " line " << line << std::endl;
}

// The CHECK macros test the condition themselves and pass false; the test here serves direct
// callers. exit() does not unwind the stack, so destructors of local objects do not run after a
// failure.
void debug_assert(bool cond, std::string expr, std::string file, int line) {
    if (cond) return;
    AssertReport(expr, file, line);
    ++debug_assert_failed;
    exit(1);
}

void debug_assert_msg(bool cond, std::string expr, std::string msg, std::string file, int line) {
    if (cond) return;
    AssertReport(expr, file, line);
    std::cerr << msg << std::endl;
    ++debug_assert_failed;
    exit(1);
}

// Only counts the failure; unlike debug_assert it prints nothing and returns to the caller.
void debug_assert_break() { ++debug_assert_failed; }

void Exit(int status) { exit(status); }

void UserPause() { getc(stdin); }

// ---- message text --------------------------------------------------------

std::string ToHexString(unsigned int value) {
    std::string s;
    int digits = 0;
    // Digits come out lowest first, padded with zeros to at least eight, and are reversed at the
    // end: 418 gives "2A100000", which becomes "000001A2".
    do {
        unsigned int d = value & 0xF;
        char c = (char)(d < 10 ? '0' + d : 'a' + (d - 10));
        s += (char)toupper((unsigned char)c);
        value >>= 4;
        ++digits;
    } while (value != 0 || digits < 8);
    Reverse(s);
    return s;
}

void Reverse(std::string& s) {
    size_t n = s.size();
    for (size_t i = 0; i < n / 2; ++i) std::swap(s[i], s[n - 1 - i]);
}

std::string ArgumentMessage(const std::string& usage, const std::string& name, const std::string& requirement,
                            const std::string& word) {
    return usage + " (" + name + " must be " + requirement + ", not \"" + word + "\")";
}

// ---- checked plain input files --------------------------------------------

void OpenInput(std::ifstream& f, const std::string& name, std::ios::openmode mode, const char* file, int line) {
    f.open(name.c_str(), mode | std::ios::in);
    // Calls the routine directly because CHECK_MSG would report this source file and line instead
    // of the caller's.
    if (!f.is_open())
        debug_assert_msg(false, "f.is_open()", "Unable to open file \"" + name + "\"", SourceBaseName(file), line);
}

// ---- checked plain output files -------------------------------------------

void OpenOutput(std::ofstream& f, const std::string& name, std::ios::openmode mode) {
    // Appending keeps what earlier work wrote; every other output starts empty.
    if (!(mode & std::ios::app)) mode |= std::ios::trunc;
    f.open(name.c_str(), mode | std::ios::out);
    CHECK_MSG(f.is_open(), "Unable to create file \"" + name + "\"");
}

void CheckOutput(std::ostream& f, const std::string& name) {
    // Flushing first forces buffered text out, so a write error shows up in the stream state now.
    // Bits set by earlier failed writes are still there and fail the check as well.
    f.flush();
    CHECK_MSG(f.good(), "Unable to create file \"" + name + "\"");
}

void CloseOutput(std::ofstream& f, const std::string& name) {
    f.flush();
    // The state is taken before closing, and close() sets failbit when it fails, so the check
    // covers both steps. Closing a stream that is not open fails too.
    bool written = f.good();
    f.close();
    CHECK_MSG(written && !f.fail(), "Unable to create file \"" + name + "\"");
}

// ---- gzip stream buffer ---------------------------------------------------

static const int stream_buffer_size = 65536;

gzstreambuf::gzstreambuf() : fd(-1), opened(false), file(nullptr), write(false), error(true), buf(nullptr) {}

// The buffer is not freed here: Done must have run before destruction, or the check ends the
// process.
gzstreambuf::~gzstreambuf() { CHECK(!buf); }

void gzstreambuf::Open(FILE* f) {
    // zlib closes the descriptor it is given; hand it a duplicate so the FILE handle keeps its own.
    fd = dup(fileno(f));
    file = fd < 0 ? nullptr : gzdopen(fd, write ? "wb" : "rb");
    // When gzdopen fails it has not taken over the duplicate, so it must be closed here or it
    // would leak.
    if (!file && fd >= 0) close(fd);
    opened = file != nullptr;
    error = file == nullptr;
}

void gzstreambuf::Init(FILE* f, bool w) {
    write = w;
    Open(f);
    // On failure buf stays null and opened false, which lets a later Done run without effect.
    if (error) return;
    buf = (char*)malloc(stream_buffer_size);
    CHECK_MSG(buf, "gzstreambuf: Unable to allocate buffer");
    // The put area ends one byte short of the block, leaving room for the character overflow() is
    // given. The get area starts out empty, so the first read goes to underflow().
    if (write)
        setp(buf, buf + stream_buffer_size - 1);
    else
        setg(buf, buf + stream_buffer_size, buf + stream_buffer_size);
    error = false;
}

int gzstreambuf::overflow(int c) {
    CHECK(write);
    if (error) return EOF;
    int pending = (int)(pptr() - pbase());
    // A full area holds 65535 characters and c makes 65536, the whole block. With EOF there is no
    // extra character and the call is a plain flush.
    if (c != EOF) {
        *pptr() = (char)c;
        ++pending;
    }
    if (pending > 0 && gzwrite(file, buf, (unsigned)pending) != pending) {
        // error stays set, and without a put area every later character comes back to overflow()
        // and is refused at once.
        error = true;
        setp(nullptr, nullptr);
        return EOF;
    }
    setp(buf, buf + stream_buffer_size - 1);
    return 0;
}

int gzstreambuf::underflow() {
    CHECK(!write);
    // gzread gives 0 at the end of the data and -1 on failure; both end the reading, but only the
    // latter sets error.
    int count = error ? -1 : gzread(file, buf, stream_buffer_size);
    if (count < 0) error = true;
    if (error || count == 0) {
        setg(nullptr, nullptr, nullptr);
        return EOF;
    }
    setg(buf, buf, buf + count);
    // Converted through to_int_type so that a byte of 0xFF is returned as 255 and not mistaken for
    // EOF.
    return traits_type::to_int_type(buf[0]);
}

int gzstreambuf::sync() {
    // Hands the pending characters to zlib without a gzflush, so they may stay inside zlib until
    // Close.
    if (write && pbase() && pptr() > pbase()) return overflow(EOF);
    return 0;
}

void gzstreambuf::Close() {
    // Makes repeated calls harmless, since gzclose must not see the same handle twice.
    if (!opened) return;
    // The remaining characters must reach zlib before gzclose, which writes the end of the
    // compressed data and closes the duplicated descriptor.
    if (sync() != 0) error = true;
    if (gzclose(file) != Z_OK) error = true;
    file = nullptr;
    opened = false;
}

void gzstreambuf::Done() {
    Close();
    // The areas are dropped before the block is freed, so the stream is left with no pointers into
    // released memory. error is kept for the caller to read afterwards.
    setp(nullptr, nullptr);
    setg(nullptr, nullptr, nullptr);
    free(buf);
    buf = nullptr;
}

void gzstreambuf::Reset() {
    CHECK(!write);
    if (gzrewind(file) != 0) {
        error = true;
        return;
    }
    // An empty get area discards what was decompressed before the rewind and makes the next read
    // call underflow().
    setg(buf, buf + stream_buffer_size, buf + stream_buffer_size);
}

// ---- bzip2 stream buffer --------------------------------------------------

bz2streambuf::bz2streambuf() : file(nullptr), bzfile(nullptr), bzerror(BZ_OK), write(false), error(true), buf(nullptr) {}

bz2streambuf::~bz2streambuf() {}

void bz2streambuf::Open(FILE* f) {
    // The FILE is borrowed: bzip2 reads and writes through it but does not close it, so it must
    // stay open until Close has run.
    file = f;
    if (write)
        bzfile = BZ2_bzWriteOpen(&bzerror, f, 5, 0, 0);
    else
        bzfile = BZ2_bzReadOpen(&bzerror, f, 0, 0, NULL, 0);
    // Saved before the cleanup below, because the close calls overwrite bzerror.
    error = bzerror != BZ_OK;
    if (error && bzfile) {
        if (write)
            BZ2_bzWriteClose(&bzerror, bzfile, 1, nullptr, nullptr);
        else
            BZ2_bzReadClose(&bzerror, bzfile);
        bzfile = nullptr;
    }
}

void bz2streambuf::Init(FILE* f, bool w) {
    write = w;
    Open(f);
    if (error) return;
    buf = (char*)malloc(stream_buffer_size);
    CHECK_MSG(buf, "bz2streambuf: Unable to allocate buffer");
    if (write)
        setp(buf, buf + stream_buffer_size - 1);
    else
        setg(buf, buf + stream_buffer_size, buf + stream_buffer_size);
    error = false;
}

int bz2streambuf::overflow(int c) {
    CHECK(write);
    if (error) return EOF;
    int pending = (int)(pptr() - pbase());
    if (c != EOF) {
        *pptr() = (char)c;
        ++pending;
    }
    if (pending > 0) {
        // BZ2_bzWrite returns nothing; its outcome is known only through bzerror.
        BZ2_bzWrite(&bzerror, bzfile, buf, pending);
        if (bzerror != BZ_OK) {
            error = true;
            setp(nullptr, nullptr);
            return EOF;
        }
    }
    setp(buf, buf + stream_buffer_size - 1);
    return 0;
}

int bz2streambuf::underflow() {
    CHECK(!write);
    int count = 0;
    if (!error && bzfile) {
        count = BZ2_bzRead(&bzerror, bzfile, buf, stream_buffer_size);
        // BZ_STREAM_END can arrive together with the last bytes, so it is not an error and those
        // bytes are still delivered.
        if (bzerror != BZ_OK && bzerror != BZ_STREAM_END) error = true;
    }
    if (error || count <= 0) {
        setg(nullptr, nullptr, nullptr);
        return EOF;
    }
    setg(buf, buf, buf + count);
    return traits_type::to_int_type(buf[0]);
}

int bz2streambuf::sync() {
    if (write && pbase() && pptr() > pbase()) return overflow(EOF);
    return 0;
}

void bz2streambuf::Close() {
    if (!bzfile) return;
    // Must come before the handle is closed, and its result decides how the stream is ended below.
    if (sync() != 0) error = true;
    if (write) {
        unsigned int in = 0, out = 0;
        // After an error the third argument is 1, which abandons the stream instead of trying to
        // complete it. The two totals are required variables that are not used further.
        BZ2_bzWriteClose(&bzerror, bzfile, error ? 1 : 0, &in, &out);
        // A failed final flush loses the end of the stream: count it as a failed compression.
        if (bzerror != BZ_OK) error = true;
    } else {
        BZ2_bzReadClose(&bzerror, bzfile);
    }
    bzfile = nullptr;
}

void bz2streambuf::Done() {
    Close();
    setp(nullptr, nullptr);
    setg(nullptr, nullptr, nullptr);
    free(buf);
    buf = nullptr;
}

void bz2streambuf::Reset() {
    CHECK(!write);
    // bzip2 has no rewind, so the handle is closed, the FILE is moved back to its start and a new
    // handle is opened. error then reflects only the reopening.
    Close();
    fseek(file, 0, SEEK_SET);
    bzfile = BZ2_bzReadOpen(&bzerror, file, 0, 0, NULL, 0);
    error = bzerror != BZ_OK;
    setg(buf, buf + stream_buffer_size, buf + stream_buffer_size);
}

// ---- stream bases and streams ----------------------------------------------

gzbase::gzbase() { init(&strbuf); }
gzbase::~gzbase() {}
bool gzbase::gzOpen(FILE* f, bool w) {
    strbuf.Init(f, w);
    return !strbuf.error;
}
// The result is read after Done, since the final flush and close can still set error.
bool gzbase::gzClose() {
    strbuf.Done();
    return !strbuf.error;
}
void gzbase::gzReset() { strbuf.Reset(); }

// strbuf is a member and already constructed here, so its address can be given to the shared
// virtual basic_ios.
bz2base::bz2base() { init(&strbuf); }
bz2base::~bz2base() {}
bool bz2base::bzOpen(FILE* f, bool w) {
    strbuf.Init(f, w);
    return !strbuf.error;
}
bool bz2base::bzClose() {
    strbuf.Done();
    return !strbuf.error;
}
void bz2base::bzReset() { strbuf.Reset(); }

// gzbase precedes std::istream in the list of bases, so strbuf exists before the istream
// constructor attaches it.
gzistream::gzistream(const std::string& name) : std::istream(&strbuf) {
    FILE* f = fopen(name.c_str(), "rb");
    file = f;
    CHECK_MSG(f, "gzistream: Unable to open file \"" + name + "\"");
    strbuf.Init(file, false);
    CHECK_TEXT_MSG(!strbuf.error, "false", "gzistream: Unable to decompress file \"" + name + "\"");
}

gzistream::~gzistream() {
    // Done also frees the buffer, which the destructor of gzstreambuf insists on. zlib closed only
    // its duplicate, so the FILE is closed separately.
    strbuf.Done();
    fclose(file);
}

void gzistream::Reset() { strbuf.Reset(); }

gzostream::gzostream(const std::string& name) : std::ostream(&strbuf) {
    filename = name;
    FILE* f = fopen(name.c_str(), "wb");
    file = f;
    CHECK_MSG(f, "gzostream: Unable to create file \"" + name + "\"");
    strbuf.Init(file, true);
    CHECK_TEXT_MSG(!strbuf.error, "false", "gzostream: Unable to compress file \"" + name + "\"");
}

gzostream::~gzostream() {
    strbuf.Done();
    // Read only after Done, which compresses the last characters and may fail in doing so.
    bool failed = strbuf.error;
    if (fclose(file) != 0) failed = true;
    if (failed) {
        // The incomplete file is removed before the check, because the check does not return.
        remove(filename.c_str());
        CHECK_MSG(false, "gzostream: Unable to compress file \"" + filename + "\"");
    }
}

bz2istream::bz2istream(const std::string& name) : std::istream(&strbuf) {
    FILE* f = fopen(name.c_str(), "rb");
    file = f;
    CHECK_MSG(f, "bz2istream: Unable to open file \"" + name + "\"");
    strbuf.Init(file, false);
    CHECK_TEXT_MSG(!strbuf.error, "false", "bz2istream: Unable to decompress file \"" + name + "\"");
}

bz2istream::~bz2istream() {
    // Must precede fclose, because the bzip2 handle still refers to the FILE.
    strbuf.Done();
    fclose(file);
}

void bz2istream::Reset() { strbuf.Reset(); }

bz2ostream::bz2ostream(const std::string& name) : std::ostream(&strbuf) {
    filename = name;
    FILE* f = fopen(name.c_str(), "wb");
    file = f;
    CHECK_MSG(f, "bz2ostream: Unable to create file \"" + name + "\"");
    strbuf.Init(file, true);
    CHECK_TEXT_MSG(!strbuf.error, "false", "bz2ostream: Unable to compress file \"" + name + "\"");
}

bz2ostream::~bz2ostream() {
    strbuf.Done();
    bool failed = strbuf.error;
    // libbz2 writes through the FILE buffer: a failed final flush is a failed compression too.
    if (fclose(file) != 0) failed = true;
    if (failed) {
        remove(filename.c_str());
        CHECK_MSG(false, "bz2ostream: Unable to compress file \"" + filename + "\"");
    }
}

// ---- random numbers and clock --------------------------------------------

int irand() { return rand(); }

// Two 31-bit draws are joined into one 62-bit number and scaled by 2^-62: r1 = 2^30 and r2 = 0
// give 2^61, hence 0.5. Rounding to double lets the very largest values come out as 1.0.
double drand() {
    // Two separate statements: the order of the draws is part of every simulation's sequence.
    unsigned long long r1 = (unsigned long long)rand();
    unsigned long long r2 = (unsigned long long)rand();
    unsigned long long n = (r1 << 31) + r2;
    return (double)n * std::ldexp(1.0, -62);
}

// Normal deviates by the polar method, made in pairs: one is returned, the other kept for the next
// call. The kept value is static, so after reseeding rand() a leftover from the earlier sequence
// may still come first.
double grand() {
    static double next = 0;
    static bool polarity = false;
    if (polarity) {
        polarity = false;
        return next;
    }
    double u, v, s;
    // Points are drawn until one lies inside the unit circle. s = 0 would divide by zero, and s
    // above 1 would put a negative number under the root. With u = 0.6 and v = 0.2, s is 0.4 and f
    // about 2.140, so 1.284 is returned and 0.428 kept.
    do {
        u = 2 * drand() - 1;
        v = 2 * drand() - 1;
        s = u * u + v * v;
    } while (!(s > 0 && s < 1));
    double f = sqrt(-2 * log(s) / s);
    next = v * f;
    polarity = true;
    return u * f;
}

unsigned int RandomSeed() {
    unsigned int p = (unsigned int)getpid();
    unsigned int t = (unsigned int)time(NULL);
    // Swapping the halves of the process id puts its fast-changing low bits on top, so processes
    // started in the same second get different seeds. Process id 5 adds 327680. The sum may wrap,
    // and rand() is not seeded here.
    return t + (p >> 16) + (p << 16);
}

long long TimerSeconds() { return (long long)time(NULL); }

// The system clock can be adjusted while the program runs, so a difference of two readings may be
// off or even negative.
double WallClock() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return (double)tv.tv_sec + (double)tv.tv_usec / 1e6;
}

// ---- paths, directories and external programs ------------------------------

static bool IsSeparator(char c) { return c == '/' || c == '\\'; }

void SplitPath(const std::string& path, std::string& dir, std::string& name) { SplitProgramPath(path, dir, name); }

void RelPath(const std::string& base, const std::string& path, std::string& out) {
    if (!path.empty() && IsSeparator(path[0])) {
        out = path;
        return;
    }
    // Built apart first: out may be the same string as path (or base).
    std::string joined = base;
    // The empty test protects back() and also keeps an empty base from turning "b" into "/b". Both
    // "a" and "a/" joined with "b" give "a/b".
    if (!base.empty() && !IsSeparator(base.back())) joined += '/';
    joined += path;
    out.swap(joined);
}

std::string RelPath(const std::string& base, const std::string& path) {
    std::string out;
    RelPath(base, path, out);
    return out;
}

std::string TempFilename() {
    // The rand() call advances the same sequence that irand, drand and grand use, so a call here
    // shifts later draws.
    unsigned int x = (unsigned int)TimerSeconds() + (unsigned int)rand();
    std::string name = "tmp_";
    for (int i = 0; i < 4; ++i) {
        x = x * 1103515245u + 12345u;
        // The upper bits are used because the low bits of such a generator repeat after short
        // cycles. 0 to 9 become digits, and 10 to 35 become 'a' to 'z'.
        unsigned int d = (x >> 16) % 36;
        name += (char)(d < 10 ? '0' + d : 'a' + (d - 10));
    }
    return name + ".tmp";
}

// The mode is reduced by the process's umask. Missing parents are not created, and a directory
// that already exists gives false.
bool MakeDir(const std::string& dir) { return mkdir(dir.c_str(), 0777) == 0; }

bool RemoveDir(const std::string& dir) { return rmdir(dir.c_str()) == 0; }

// remove() also deletes an empty directory, not just a file.
bool RemoveFile(const std::string& name) { return remove(name.c_str()) == 0; }

// An existing file named to is replaced; a move between file systems fails.
bool RenameFile(const std::string& from, const std::string& to) { return rename(from.c_str(), to.c_str()) == 0; }

static bool IsDotEntry(const char* name) {
    // Matches "." and ".." but not names such as ".x". The tests run left to right, so nothing
    // past the terminating zero is read.
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

bool GetDirectoryList(const std::string& dir, std::vector<std::string>& files, std::vector<std::string>& dirs) {
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    while (struct dirent* e = readdir(d)) {
        if (IsDotEntry(e->d_name)) continue;
        // An entry name is taken literally below dir: never as a path of its own.
        struct stat st;
        // An entry that cannot be examined, such as a link whose target is gone, is left out
        // without failing the call. Names arrive in the order readdir gives them, unsorted.
        if (stat((dir + "/" + e->d_name).c_str(), &st) != 0) continue;
        if (S_ISREG(st.st_mode))
            files.push_back(e->d_name);
        else if (S_ISDIR(st.st_mode))
            dirs.push_back(e->d_name);
    }
    closedir(d);
    return true;
}

// Empties the directory open on fd (which it closes). Everything is reached through the parent's
// descriptor with the entry's bare name and without following links, so neither a strange entry
// name nor a link (or a directory swapped for one meanwhile) can lead outside the tree.
static bool RemoveTreeAt(int fd) {
    // On success the directory stream owns fd, and closedir releases it; only a failed fdopendir
    // leaves it to be closed here.
    DIR* d = fdopendir(fd);
    if (!d) {
        close(fd);
        return false;
    }
    int dfd = dirfd(d);
    std::vector<std::string> files, dirs;
    // Names are collected before anything is deleted, so the directory does not change while it is
    // being read.
    while (struct dirent* e = readdir(d)) {
        if (IsDotEntry(e->d_name)) continue;
        struct stat st;
        if (fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode))
            dirs.push_back(e->d_name);
        else if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))
            files.push_back(e->d_name);
    }
    // Skipped entries do not clear ok. They keep the directory from being empty, so its removal by
    // the caller fails and reports them.
    bool ok = true;
    for (const auto& sub : dirs) {
        int sfd = openat(dfd, sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // The order matters: a directory can be removed only once it is empty. RemoveTreeAt closes
        // sfd in every case. A failure stops the work at this level, and what was already deleted
        // stays deleted.
        if (sfd < 0 || !RemoveTreeAt(sfd) || unlinkat(dfd, sub.c_str(), AT_REMOVEDIR) != 0) {
            ok = false;
            break;
        }
    }
    for (size_t i = 0; ok && i < files.size(); ++i)
        if (unlinkat(dfd, files[i].c_str(), 0) != 0) ok = false;
    closedir(d);
    return ok;
}

bool RemoveRecursiveDir(const std::string& dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    if (!RemoveTreeAt(fd)) return false;
    return rmdir(dir.c_str()) == 0;
}

// The child gets the argument vector as it stands: no command interpreter sees it, so blanks,
// quotes and metacharacters in arguments are never interpreted.
int CallProgram(const std::string& program, const std::vector<std::string>& args, const std::string& in,
                const std::string& out, const std::string& err) {
    // Everything the child needs is made before the fork; after it the child only opens,
    // duplicates, executes and writes.
    std::vector<std::string> candidates;
    // A name with a separator is used as given, without a search along PATH.
    if (program.find_first_of("/\\") != std::string::npos) {
        candidates.push_back(program);
    } else {
        // Looked up along PATH as a command interpreter would; an empty entry is the working directory.
        const char* env = getenv("PATH");
        std::string path = env ? env : "/bin:/usr/bin";
        size_t start = 0;
        for (;;) {
            size_t colon = path.find(':', start);
            std::string entry = path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            // A PATH of "/bin::/opt" and program "x" give "/bin/x", "x" and "/opt/x"; execv takes
            // the bare "x" relative to the working directory.
            candidates.push_back(entry.empty() ? program : RelPath(entry, program));
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
    }
    // The pointers refer to the strings in program and args, which outlive the call. execv
    // requires the closing null pointer.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string not_started = "Unable to execute \"" + program + "\"\n";
    const std::string in_failed = "Unable to open file \"" + in + "\"\n";
    const std::string out_failed = "Unable to create file \"" + out + "\"\n";
    const std::string err_failed = "Unable to create file \"" + err + "\"\n";

    // Pending output first, so that it comes before the child's.
    std::cout.flush();
    std::cerr.flush();
    fflush(NULL);
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        auto fail = [](const std::string& msg) {
            ssize_t ignored = ::write(2, msg.data(), msg.size());
            (void)ignored;
            // _exit skips the exit handlers and stdio buffers copied from the parent, which belong
            // to the parent alone.
            _exit(127);
        };
        auto redirect = [&](const std::string& name, int flags, int target, const std::string& msg) {
            int fd = open(name.c_str(), flags, 0666);
            if (fd < 0) fail(msg);
            // open may return the target itself when that descriptor was closed in the parent;
            // closing it then would undo the redirection.
            if (fd != target) {
                if (dup2(fd, target) < 0) fail(msg);
                close(fd);
            }
        };
        // The error file first, so that it also receives the report of any redirection that fails.
        if (!err.empty()) redirect(err, O_WRONLY | O_CREAT | O_TRUNC, 2, err_failed);
        if (!in.empty()) redirect(in, O_RDONLY, 0, in_failed);
        // Duplicating descriptor 2 makes both streams share one file position, so neither
        // overwrites the other's text.
        if (!out.empty())
            redirect(out, O_WRONLY | O_CREAT | O_TRUNC, 1, out_failed);
        else if (!err.empty() && dup2(2, 1) < 0)
            fail(err_failed);
        // execv returns only when it fails, so the loop simply moves on to the next candidate.
        for (const auto& c : candidates) execv(c.c_str(), argv.data());
        fail(not_started);
    }
    int status = 0;
    // A signal can interrupt the wait while the child still runs, so only other errors end it.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    // This is the encoded wait status, not the exit code: on Linux, exit code 127 arrives as
    // 32512. Use WIFEXITED and WEXITSTATUS to read it.
    return status;
}

int CallOrvane(const std::string& a1, const std::string& a2, const std::string& a3) {
    // With an empty cmd_dir the path is the bare name, which CallProgram looks up along PATH.
    std::string path = RelPath(cmd_dir, "Orvane");
    std::cout << "Executing \"" << path << " " << a1 << " " << a2 << " " << a3 << "\"" << std::endl;
    int status = CallProgram(path, {a1, a2, a3}, "", "", "");
    // Only a failure to create or wait for the child ends the process here; a child that fails is
    // reported through the returned status, which the caller must examine.
    CHECK(status >= 0);
    return status;
}
