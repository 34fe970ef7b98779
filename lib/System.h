// Process entry, assertions, message text, compressed file streams, clock and random numbers.
#ifndef SYSTEM_H
#define SYSTEM_H

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include <bzlib.h>
#include <zlib.h>

// ---- process entry -------------------------------------------------------

extern std::string cmd_dir;   // directory part of the program path, with its trailing separator
extern std::string cmd_name;  // file part of the program path
extern int debug_assert_failed;

// Each program defines its own Main; main() hands the argument vector to it.
int Main(std::vector<std::string> args);

// Splits a program path the way main() does (exposed for the tests).
void SplitProgramPath(const std::string& path, std::string& dir, std::string& name);

// ---- command-line arguments ------------------------------------------------

// Reads a numeric command-line word as stream extraction does, from the start of the word with
// leading white space skipped. False when the word does not start with a value of T, or, with
// `whole`, when anything but white space follows the value; `value` then holds what the
// extraction left (0 for text that is not a number). Defined below the message text.
template <class T>
bool ReadArgument(const std::string& word, T& value, bool whole = false);

// The message of a refused argument, the same in every program: the usage text, then the
// argument's name, what it must be and the word given, as in
// Usage: Prog a b (b must be an integer, not "x")
std::string ArgumentMessage(const std::string& usage, const std::string& name, const std::string& requirement,
                            const std::string& word);

// ---- assertions ----------------------------------------------------------

void debug_assert(bool cond, std::string expr, std::string file, int line);
void debug_assert_msg(bool cond, std::string expr, std::string msg, std::string file, int line);
void debug_assert_break();
void Exit(int status);
void UserPause();

// Base name of a source path, as the assertion report prints it.
std::string SourceBaseName(const char* path);

// Every check site evaluates its own condition and calls the routine only on failure, passing
// the condition exactly as written and the name of the source file that holds the check.
#define CHECK(cond) \
    do { if (!(cond)) debug_assert(false, #cond, SourceBaseName(__FILE__), __LINE__); } while (0)
#define CHECK_MSG(cond, msg) \
    do { if (!(cond)) debug_assert_msg(false, #cond, (msg), SourceBaseName(__FILE__), __LINE__); } while (0)
// For condition texts that are not the C++ expression checked (kept as the reports give them).
#define CHECK_TEXT(cond, text) \
    do { if (!(cond)) debug_assert(false, (text), SourceBaseName(__FILE__), __LINE__); } while (0)
#define CHECK_TEXT_MSG(cond, text, msg) \
    do { if (!(cond)) debug_assert_msg(false, (text), (msg), SourceBaseName(__FILE__), __LINE__); } while (0)

// ---- message text --------------------------------------------------------

// A value in the default stream format (six significant digits for floating point); pointers
// print as addresses.
template <class T>
std::string ToString(const T& value) {
    std::stringstream ss;
    if constexpr (std::is_pointer<T>::value)
        ss << static_cast<const void*>(value);
    else
        ss << value;
    return ss.str();
}
std::string ToHexString(unsigned int value);
void Reverse(std::string& s);

template <class T>
bool ReadArgument(const std::string& word, T& value, bool whole) {
    std::istringstream in(word);
    in >> value;
    if (in.fail()) return false;
    if (!whole) return true;
    in >> std::ws;
    return in.eof();
}

// ---- checked plain input files --------------------------------------------

// Opens a plain input file (pair, config, selection and posterior files). One that cannot be opened
// ends the process with the condition "f.is_open()" and "Unable to open file \"NAME\"", before
// anything is read from it. The report names the caller's source and line, where the file's role
// is known; the compiler fills in the last two arguments.
void OpenInput(std::ifstream& f, const std::string& name, std::ios::openmode mode = std::ios::in,
               const char* file = __builtin_FILE(), int line = __builtin_LINE());

// ---- checked plain output files -------------------------------------------

// A plain output file the system writes (text tables, pair, switch and selection files). A file that
// cannot be created, or whose writes or close fail, ends the process with "Unable to create file"
// and exit status 1: a half-written output is never reported as success.
void OpenOutput(std::ofstream& f, const std::string& name, std::ios::openmode mode = std::ios::out);
// Flushes and checks; used after each piece of work that must survive a later failure.
void CheckOutput(std::ostream& f, const std::string& name);
// Flushes, closes and checks.
void CloseOutput(std::ofstream& f, const std::string& name);

// ---- compressed file streams ---------------------------------------------

class gzstreambuf : public std::streambuf {
public:
    int fd;
    bool opened;
    gzFile file;
    bool write;
    bool error;
    char* buf;

    gzstreambuf();
    virtual ~gzstreambuf();
    void Init(FILE* f, bool write);
    void Open(FILE* f);
    void Close();
    void Done();
    void Reset();

protected:
    virtual int sync();
    virtual int underflow();
    virtual int overflow(int c = EOF);
};

class bz2streambuf : public std::streambuf {
public:
    FILE* file;
    BZFILE* bzfile;
    int bzerror;
    bool write;
    bool error;
    char* buf;

    bz2streambuf();
    virtual ~bz2streambuf();
    void Init(FILE* f, bool write);
    void Open(FILE* f);
    void Close();
    void Done();
    void Reset();

protected:
    virtual int sync();
    virtual int underflow();
    virtual int overflow(int c = EOF);
};

class gzbase : virtual public std::basic_ios<char> {
public:
    gzstreambuf strbuf;
    gzbase();
    virtual ~gzbase();
    bool gzOpen(FILE* f, bool write);
    bool gzClose();
    void gzReset();
};

class bz2base : virtual public std::basic_ios<char> {
public:
    bz2streambuf strbuf;
    bz2base();
    virtual ~bz2base();
    bool bzOpen(FILE* f, bool write);
    bool bzClose();
    void bzReset();
};

class gzistream : public gzbase, public std::istream {
public:
    FILE* file;
    explicit gzistream(const std::string& name);
    virtual ~gzistream();
    void Reset();
};

class gzostream : public gzbase, public std::ostream {
public:
    std::string filename;
    FILE* file;
    explicit gzostream(const std::string& name);
    virtual ~gzostream();
};

class bz2istream : public bz2base, public std::istream {
public:
    FILE* file;
    explicit bz2istream(const std::string& name);
    virtual ~bz2istream();
    void Reset();
};

class bz2ostream : public bz2base, public std::ostream {
public:
    std::string filename;
    FILE* file;
    explicit bz2ostream(const std::string& name);
    virtual ~bz2ostream();
};

// ---- paths, directories and external programs ------------------------------

// Paths take '/' and '\' alike as separators; '/' is the one added when joining.
// Splits like the program path: the last character never separates, so "a/dir/" gives "a/", "dir/".
void SplitPath(const std::string& path, std::string& dir, std::string& name);
// base joined with path; a path beginning with a separator is taken as it stands. out may be path.
void RelPath(const std::string& base, const std::string& path, std::string& out);
std::string RelPath(const std::string& base, const std::string& path);

// "tmp_" + four digits or lower-case letters + ".tmp", from the clock and the random generator.
// Nothing is created or looked up on disk.
std::string TempFilename();

// Each returns true exactly when its system call succeeded.
bool MakeDir(const std::string& dir);
bool RemoveDir(const std::string& dir);
bool RemoveFile(const std::string& name);
bool RenameFile(const std::string& from, const std::string& to);

// Appends the bare names of the regular files and of the directories in dir (symbolic links
// followed); false, with both vectors untouched, when dir cannot be opened.
bool GetDirectoryList(const std::string& dir, std::vector<std::string>& files, std::vector<std::string>& dirs);
// Removes dir and everything below it. Symbolic links are removed as links and never followed,
// dir itself included (a link given as dir is not opened: false). Entries that are neither files,
// links nor directories stay, and the result is false.
bool RemoveRecursiveDir(const std::string& dir);

// Runs program with args (argv[0] is the program name itself) directly, without a command
// interpreter, and waits for it. Non-empty in/out/err name the files for the child's standard
// streams; with err given and out empty, standard output goes to err as well. Returns the wait
// status as system() reports it: -1 when no child could be created, exit code 127 when the
// program could not be started.
int CallProgram(const std::string& program, const std::vector<std::string>& args, const std::string& in,
                const std::string& out, const std::string& err);
// Runs the aligner "Orvane" from the running program's own directory with the three arguments.
int CallOrvane(const std::string& a1, const std::string& a2, const std::string& a3);

// ---- random numbers and clock --------------------------------------------

int irand();
double drand();
double grand();
unsigned int RandomSeed();
long long TimerSeconds();
// Seconds of the system clock with their microseconds, for the timings of the status lines.
double WallClock();

#endif
