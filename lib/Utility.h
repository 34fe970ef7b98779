// Binary framing, segments, and the factory of plain and compressed file streams.
#ifndef UTILITY_H
#define UTILITY_H

#include <cstring>
#include <iostream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "System.h"

// ---- half-open ranges ----------------------------------------------------

// [left, right) of locus indices. Two ints and nothing else: segment lists are framed as raw memory.
template <class T>
class TSegment {
public:
    T l;
    T r;
    TSegment() : l(0), r(0) {}
    TSegment(T left, T right) : l(left), r(right) {}
    T left() const { return l; }
    T right() const { return r; }
    T& left() { return l; }
    T& right() { return r; }
    T length() const { return r - l; }
    bool empty() const { return r <= l; }
    bool contains(T x) const { return l <= x && x < r; }
    bool operator==(const TSegment& o) const { return l == o.l && r == o.r; }
    bool operator!=(const TSegment& o) const { return !(*this == o); }
};

typedef std::pair<TSegment<int>, int> SourceSegment;
static_assert(sizeof(SourceSegment) == 12, "a source segment is framed as three int32");

// ---- binary framing ------------------------------------------------------

// Element types of counted vectors are moved as raw memory: plain values without resources.
template <class T>
struct FramedAsMemory
    : std::integral_constant<bool, std::is_trivially_copy_constructible<T>::value &&
                                       std::is_trivially_destructible<T>::value &&
                                       std::is_standard_layout<T>::value> {};
static_assert(FramedAsMemory<SourceSegment>::value, "source segments are framed as raw memory");

// Size of the stream calls that move large blocks, and of the steps in which storage for a
// counted item read from a file grows (so that a corrupt count fails on the missing bytes
// before the memory it names is committed).
const long long frame_block = 1048576;

// Reads go straight to the stream's buffer, past the stream's sentry: the sentry costs more than
// the copy for the many small fields of a panel, and a short read ends the process, so the stream
// keeps no state a later read would need.
void Read(std::istream& in, char* buf, long long n);
void Write(std::ostream& out, const char* buf, long long n);
// Ends the process when `got` of `size` requested bytes arrived.
void CheckReadComplete(long long size, long long got);

template <class T>
inline void Read(std::istream& in, T& value) {
    static_assert(std::is_arithmetic<T>::value, "scalar framing is for arithmetic types");
    long long got = (long long)in.rdbuf()->sgetn(reinterpret_cast<char*>(&value), (std::streamsize)sizeof(T));
    if (got != (long long)sizeof(T)) CheckReadComplete((long long)sizeof(T), got);
}

template <class T>
void Write(std::ostream& out, const T& value) {
    static_assert(std::is_arithmetic<T>::value, "scalar framing is for arithmetic types");
    Write(out, reinterpret_cast<const char*>(&value), (long long)sizeof(T));
}

void Read(std::istream& in, std::string& s);
void Write(std::ostream& out, const std::string& s);
void Read(std::istream& in, std::vector<bool>& v);
void Write(std::ostream& out, const std::vector<bool>& v);

// Reads a signed 32-bit count and ends the process if it is negative.
int ReadCount(std::istream& in);

// Size of the next storage step for a counted item of which `have` of `total` elements are read:
// at least one block's worth, then doubling, never past the total.
long long NextFrameStep(long long have, long long total, long long elem_size);

template <class T>
void ReadBin(std::istream& in, std::vector<T>& v) {
    static_assert(FramedAsMemory<T>::value, "counted vectors are framed as raw memory");
    long long total = ReadCount(in);
    std::vector<T>().swap(v);  // release the old storage first: never two copies at once
    long long have = 0;
    while (have < total) {
        long long next = NextFrameStep(have, total, (long long)sizeof(T));
        v.reserve((size_t)next);  // exact capacity: the final vector holds no slack
        v.resize((size_t)next);
        Read(in, reinterpret_cast<char*>(v.data() + have), (next - have) * (long long)sizeof(T));
        have = next;
    }
}

template <class T>
void WriteBin(std::ostream& out, const std::vector<T>& v) {
    static_assert(FramedAsMemory<T>::value, "counted vectors are framed as raw memory");
    int n = (int)v.size();
    Write(out, n);
    if (!v.empty()) Write(out, reinterpret_cast<const char*>(v.data()), (long long)v.size() * (long long)sizeof(T));
}

// ---- file streams chosen by name -----------------------------------------

std::string GetExtension(const std::string& name);
bool GZExtension(const std::string& name);
bool BZ2Extension(const std::string& name);
bool FileReadable(const std::string& name);
std::istream* InFileStream(const std::string& name);
std::ostream* OutFileStream(const std::string& name);
// Finishes and deletes a stream made by OutFileStream. A compressed stream checks its own writes when
// it is deleted and removes a failed file; a plain file is checked here the same way, so a full disk
// never leaves a truncated data file behind as if it had been written.
void CloseOutFileStream(std::ostream* out, const std::string& filename);

// ---- file names and whole files ---------------------------------------------

// The name without its last extension; unchanged when its last component has no dot.
std::string RemoveExtension(const std::string& name);
std::string RemoveGZExtension(const std::string& name);
std::string RemoveBZ2Extension(const std::string& name);
// A bzip2 extension, then a gzip one: "x.gz.bz2" loses both, "x.bz2.gz" only ".gz".
std::string RemoveCompressedExtension(const std::string& name);
// The readable quality file that goes with a sequence file, or empty.
std::string Fas2QualFilename(const std::string& name);

long long GetFileSize(const std::string& name);
// Line by line, without the newlines; a file that cannot be opened ends the process (status 1).
void ReadFile(const std::string& name, std::vector<std::string>& lines, bool skip_empty);
// Each line followed by a newline; a file that cannot be created or written ends the process.
void WriteFile(const std::string& name, const std::vector<std::string>& lines);
// The non-empty lines of a list file, relative entries taken from the list file's own directory.
void ReadFileList(const std::string& list, std::vector<std::string>& names);

// ---- text utilities ------------------------------------------------------------

// Bytes in the C locale: only A-Z and a-z change case.
extern std::string whitespace;  // " \t\n"

void ToLower(std::string& s);
void ToUpper(std::string& s);
std::string GetLower(const std::string& s);
std::string GetUpper(const std::string& s);
std::string TrimSpace(const std::string& s);
// Tab-separated fields, empty ones included (an empty text is one empty field).
void SplitTabFields(const std::string& s, std::vector<std::string>& fields);
// Fields between single separator bytes, empty ones included.
void SplitStrictFields(const std::string& s, std::vector<std::string>& fields, const std::string& separators);
// The non-empty runs of bytes between separator bytes.
void SplitFields(const std::string& s, std::vector<std::string>& fields, const std::string& separators);
// h:MM:SS, m:SS or s.
std::string SecondsToTime(int seconds);
// The text that `std::ostream << value` gives in the default format (six significant digits, as
// "%g" prints them: "-708.396", "1e-05", "inf", "-nan"), written from first on; returns its end.
// For tables of numbers written in bulk, where the stream's formatting is the largest cost.
const int general_double_chars = 16;  // room enough for any value: "-1.23457e-308" is 13
char* FormatGeneral(char* first, double value);
// Reads an optionally signed integer from start on, with a "0x", "0b" or "0" (octal) prefix.
// True does not promise a digit: compare end with start.
bool StringToInt64(const std::string& s, long long& value, int& end, int start);
int StringCaseCmp(const std::string& a, const std::string& b);
int StringVersionCmp(const std::string& a, const std::string& b);

// ---- sequence symbol and quality tables -----------------------------------------

// Base codes A 0, C 1, G 2, T 3; symbols add N 4, gap 5 and '?' 6. All zero until InitBaseTables.
extern bool BaseTablesReadyFlag;
extern char base2char[4];
extern char symbol2char[7];
extern int char2base[256];
extern int char2symbol[256];
extern int basecomplement[4];
extern int symbolcomplement[7];
extern char charcomplement[256];
extern char multibase2char[16];  // IUPAC letter of a base set, A = 1, C = 2, G = 4, T = 8
// Packed k-mers hold base j in bits 2j and 2j+1 (the first base lowest).
extern unsigned char rc_1mer[4];
extern unsigned char rc_2mer[16];
extern unsigned char rc_3mer[64];
extern unsigned char rc_4mer[256];
extern double qualprob[200];  // error probability of quality q: 10^(-q/10)

void InitBaseTables();
bool BaseTablesReady();
// Reverse complement of a packed k-mer, k from 0 to 32.
unsigned long long ReverseComplement(int k, unsigned long long x);
// With keep, a byte without complement (before InitBaseTables) is copied unchanged.
void ReverseComplement(const std::string& source, std::string& destination, bool keep);
void ReverseComplement(std::string& sequence, bool keep);
int Char2Qual(char c);
char Qual2Char(int q);  // '!' + q, q clamped to 0..90
void MakeQualString(int length, int quality, std::string& destination);

// ---- numeric tables and functions -------------------------------------------------

// Non-reflected CRC-32 of the polynomial 0x04C11DB7; no initial value or final XOR of its own.
extern unsigned int crc32tab[256];
void InitCRC32Table();
unsigned int CRC32UpdateChar(char c, unsigned int crc);
unsigned int CRC32UpdateBuf(char* buf, unsigned long n, unsigned int crc);
template <class T>
unsigned int CRC32Update(const T& text, unsigned int crc);
template <>
unsigned int CRC32Update<char*>(char* const& text, unsigned int crc);
template <>
unsigned int CRC32Update<std::string>(const std::string& text, unsigned int crc);

const int max_factorial_table = 500;
const int max_int_factorial_table = 12;
extern int int_factorial_table[max_int_factorial_table + 1];
extern double factorial_table[max_factorial_table + 1];  // infinite from 171 on
void InitFactTables();
double Factorial(int n);
double Combinations(int n, int k);
double Binomial(int n, int k, double p);
int IntFactorial(int n);
int IntCombinations(int n, int k);

double npdf(double x);
double ncdf(double x);  // three-term polynomial approximation, absolute error about 1e-5

extern const int small_primes[1229];  // the primes below 10,000
extern const int num_small_primes;
extern const int nice_steps[36];  // 1, 2, 5, 10, 20, 25, 50, ... 1,000,000,000
extern const int num_nice_steps;
// The smallest nice step above x (the last one for x at or above it).
int FindNiceStep(int x);

#endif
