#include "Utility.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>

// ---- binary framing ------------------------------------------------------

void CheckReadComplete(long long size, long long got) {
    CHECK_MSG((got) == (size), "Unexpected end of data: " + ToString(size) + " bytes requested, " +
                                   ToString(got) + " read");
}

void Read(std::istream& in, char* buf, long long n) {
    for (long long done = 0; done < n;) {
        long long size = std::min(frame_block, n - done);
        CheckReadComplete(size, (long long)in.rdbuf()->sgetn(buf + done, (std::streamsize)size));
        done += size;
    }
}

void Write(std::ostream& out, const char* buf, long long n) {
    for (long long done = 0; done < n;) {
        long long size = std::min(frame_block, n - done);
        out.write(buf + done, (std::streamsize)size);
        done += size;
    }
}

int ReadCount(std::istream& in) {
    int n = 0;
    Read(in, n);
    CHECK_MSG((n) >= (0), "Negative count or length in binary data: " + ToString(n));
    return n;
}

long long NextFrameStep(long long have, long long total, long long elem_size) {
    long long step = std::max(1LL, frame_block / std::max(1LL, elem_size));
    long long next = have == 0 ? step : std::max(have + step, have * 2);
    return std::min(total, next);
}

void Read(std::istream& in, std::string& s) {
    long long total = ReadCount(in);
    std::string().swap(s);
    long long have = 0;
    while (have < total) {
        long long next = NextFrameStep(have, total, 1);
        s.reserve((size_t)next);
        s.resize((size_t)next);
        Read(in, &s[(size_t)have], next - have);
        have = next;
    }
}

void Write(std::ostream& out, const std::string& s) {
    int n = (int)s.size();
    Write(out, n);
    Write(out, s.data(), (long long)s.size());
}

void Read(std::istream& in, std::vector<bool>& v) {
    long long n = ReadCount(in);
    std::string bytes;
    long long total = (n + 7) / 8, have = 0;
    while (have < total) {
        long long next = NextFrameStep(have, total, 1);
        bytes.resize((size_t)next);
        Read(in, &bytes[(size_t)have], next - have);
        have = next;
    }
    v.assign((size_t)n, false);
    for (long long i = 0; i < n; ++i)
        if ((unsigned char)bytes[(size_t)(i / 8)] & (1u << (i % 8))) v[(size_t)i] = true;
}

void Write(std::ostream& out, const std::vector<bool>& v) {
    int n = (int)v.size();
    Write(out, n);
    std::string bytes((size_t)((n + 7LL) / 8), '\0');
    for (int i = 0; i < n; ++i)
        if (v[(size_t)i]) bytes[(size_t)(i / 8)] = (char)((unsigned char)bytes[(size_t)(i / 8)] | (1u << (i % 8)));
    Write(out, bytes.data(), (long long)bytes.size());
}

// ---- file streams chosen by name -----------------------------------------

std::string GetExtension(const std::string& name) {
    for (size_t i = name.size(); i-- > 0;) {
        char c = name[i];
        if (c == '.') return name.substr(i + 1);
        if (c == '/' || c == '\\') return "";
    }
    return "";
}

static std::string LowerExtension(const std::string& name) {
    std::string ext = GetExtension(name);
    for (auto& c : ext) c = (char)tolower((unsigned char)c);
    return ext;
}

bool GZExtension(const std::string& name) {
    std::string ext = LowerExtension(name);
    return ext == "z" || ext == "gz";
}

bool BZ2Extension(const std::string& name) {
    std::string ext = LowerExtension(name);
    return ext == "bz" || ext == "bz2";
}

bool FileReadable(const std::string& name) {
    std::ifstream f(name.c_str());
    return f.is_open();
}

std::istream* InFileStream(const std::string& name) {
    if (BZ2Extension(name)) {
        if (!FileReadable(name)) return nullptr;
        return new bz2istream(name);
    }
    if (!GZExtension(name)) {
        std::ifstream* f = new std::ifstream(name.c_str(), std::ios::in | std::ios::binary);
        if (f->is_open()) return f;
        delete f;
        return nullptr;
    }
    if (!FileReadable(name)) return nullptr;
    return new gzistream(name);
}

std::ostream* OutFileStream(const std::string& name) {
    if (BZ2Extension(name)) return new bz2ostream(name);
    if (!GZExtension(name)) {
        std::ofstream* f = new std::ofstream(name.c_str(), std::ios::out | std::ios::trunc | std::ios::binary);
        if (f->is_open()) return f;
        delete f;
        return nullptr;
    }
    return new gzostream(name);
}

// ---- file names and whole files ---------------------------------------------

std::string RemoveExtension(const std::string& name) {
    for (size_t i = name.size(); i-- > 0;) {
        char c = name[i];
        if (c == '.') return name.substr(0, i);
        if (c == '/' || c == '\\') return name;
    }
    return name;
}

std::string RemoveGZExtension(const std::string& name) { return GZExtension(name) ? RemoveExtension(name) : name; }

std::string RemoveBZ2Extension(const std::string& name) { return BZ2Extension(name) ? RemoveExtension(name) : name; }

std::string RemoveCompressedExtension(const std::string& name) { return RemoveGZExtension(RemoveBZ2Extension(name)); }

static std::string FirstReadableQual(const std::string& base) {
    const char* suffixes[] = {".qual", ".qual.bz2", ".qual.gz"};
    for (const char* suffix : suffixes)
        if (FileReadable(base + suffix)) return base + suffix;
    return "";
}

std::string Fas2QualFilename(const std::string& name) {
    std::string base = RemoveCompressedExtension(name);
    std::string qual = FirstReadableQual(base);
    if (qual.empty() && !GetExtension(base).empty()) qual = FirstReadableQual(RemoveExtension(base));
    return qual;
}

long long GetFileSize(const std::string& name) {
    std::ifstream f(name.c_str(), std::ios::in | std::ios::binary);
    CHECK_MSG(f.is_open(), "Unable to open file \"" + name + "\"");
    f.seekg(0, std::ios::end);
    long long size = (long long)f.tellg();
    f.close();
    return size;
}

void ReadFile(const std::string& name, std::vector<std::string>& lines, bool skip_empty) {
    std::ifstream f(name.c_str());
    if (!f.is_open()) {
        std::cerr << "Unable to open file \"" << name << "\"" << std::endl;
        Exit(1);
    }
    lines.clear();
    std::string line;
    while (std::getline(f, line))
        if (!skip_empty || !line.empty()) lines.push_back(line);
}

void WriteFile(const std::string& name, const std::vector<std::string>& lines) {
    std::ofstream f(name.c_str(), std::ios::out | std::ios::trunc);
    bool ok = f.is_open();
    if (ok) {
        for (const auto& line : lines) f << line << '\n';
        // A failed write leaves the stream failed; the close flushes what is still buffered.
        f.close();
        ok = !f.fail();
    }
    if (!ok) {
        std::cerr << "Unable to create file \"" << name << "\"" << std::endl;
        Exit(1);
    }
}

void ReadFileList(const std::string& list, std::vector<std::string>& names) {
    std::string dir, file;
    SplitPath(list, dir, file);
    std::ifstream f(list.c_str());
    CHECK_MSG(f.is_open(), "Unable to open file \"" + list + "\"");
    names.clear();
    std::string line;
    while (std::getline(f, line))
        if (!line.empty()) names.push_back(line);
    for (auto& e : names) RelPath(dir, e, e);
}

// ---- text utilities ------------------------------------------------------------

std::string whitespace = " \t\n";

void ToLower(std::string& s) {
    for (auto& c : s) c = (char)tolower((unsigned char)c);
}

void ToUpper(std::string& s) {
    for (auto& c : s) c = (char)toupper((unsigned char)c);
}

std::string GetLower(const std::string& s) {
    std::string r = s;
    ToLower(r);
    return r;
}

std::string GetUpper(const std::string& s) {
    std::string r = s;
    ToUpper(r);
    return r;
}

std::string TrimSpace(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && isspace((unsigned char)s[b])) ++b;
    while (e > b && isspace((unsigned char)s[e - 1])) --e;
    return s.substr(b, e - b);
}

void SplitTabFields(const std::string& s, std::vector<std::string>& fields) {
    size_t count = 1;
    for (char c : s)
        if (c == '\t') ++count;
    fields.resize(count);
    size_t start = 0;
    for (size_t k = 0; k < count; ++k) {
        size_t tab = s.find('\t', start);
        size_t stop = tab == std::string::npos ? s.size() : tab;
        fields[k].assign(s, start, stop - start);
        start = stop + 1;
    }
}

void SplitStrictFields(const std::string& s, std::vector<std::string>& fields, const std::string& separators) {
    fields.clear();
    fields.emplace_back();
    for (char c : s) {
        if (separators.find(c) != std::string::npos)
            fields.emplace_back();
        else
            fields.back() += c;
    }
}

void SplitFields(const std::string& s, std::vector<std::string>& fields, const std::string& separators) {
    fields.clear();
    size_t i = 0, n = s.size();
    while (i < n) {
        while (i < n && separators.find(s[i]) != std::string::npos) ++i;
        size_t start = i;
        while (i < n && separators.find(s[i]) == std::string::npos) ++i;
        if (i > start) fields.push_back(s.substr(start, i - start));
    }
}

static std::string TwoDigits(int v) {
    std::string d = std::to_string(v);
    return d.size() < 2 ? std::string(2 - d.size(), '0') + d : d;
}

std::string SecondsToTime(int seconds) {
    int hours = seconds / 3600;
    int minutes = (seconds % 3600) / 60;
    int secs = (seconds % 3600) % 60;
    if (hours > 0) return std::to_string(hours) + ":" + TwoDigits(minutes) + ":" + TwoDigits(secs);
    if (minutes > 0) return std::to_string(minutes) + ":" + TwoDigits(secs);
    return std::to_string(secs);
}

char* FormatGeneral(char* first, double value) {
    // to_chars with a precision prints exactly as printf with "%.6g" in the C locale, which is what
    // the stream does in its default format, without the stream's locale and sentry work per value.
    std::to_chars_result r = std::to_chars(first, first + general_double_chars, value, std::chars_format::general, 6);
    CHECK(r.ec == std::errc());
    return r.ptr;
}

bool StringToInt64(const std::string& s, long long& value, int& end, int start) {
    value = 0;
    int len = (int)s.size();
    if (start < 0 || start >= len) return false;
    int p = start;
    bool negative = false;
    if (s[p] == '+' || s[p] == '-') {
        negative = s[p] == '-';
        if (++p == len) return false;
    }
    int base = 10;
    if (s[p] == '0') {
        if (++p == len) {
            end = len;
            return true;
        }
        if (s[p] == 'x' || s[p] == 'b') {
            base = s[p] == 'x' ? 16 : 2;
            if (++p == len) return false;
        } else {
            base = 8;
        }
    }
    // Unsigned arithmetic: the value wraps modulo 2^64 like the two's-complement it stands for.
    unsigned long long v = 0;
    for (; p < len; ++p) {
        char c = s[p];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'Z')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'z')
            digit = c - 'a' + 10;
        else
            break;
        if (digit >= base) break;
        v = v * (unsigned long long)base + (unsigned long long)digit;
    }
    if (negative) v = 0 - v;
    value = (long long)v;
    end = p;
    return true;
}

// Bytes as signed characters: those from 0x80 up are negative and order before ASCII; the C
// locale leaves them as they are in the upper-case mapping.
static int CaseKey(char c) {
    int v = (signed char)c;
    return v >= 0 ? toupper(v) : v;
}

int StringCaseCmp(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int x = CaseKey(a[i]), y = CaseKey(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

int StringVersionCmp(const std::string& a, const std::string& b) { return strverscmp(a.c_str(), b.c_str()); }

// ---- sequence symbol and quality tables -----------------------------------------

bool BaseTablesReadyFlag = false;
char base2char[4];
char symbol2char[7];
int char2base[256];
int char2symbol[256];
int basecomplement[4];
int symbolcomplement[7];
char charcomplement[256];
char multibase2char[16];
unsigned char rc_1mer[4];
unsigned char rc_2mer[16];
unsigned char rc_3mer[64];
unsigned char rc_4mer[256];
double qualprob[200];

// Position j of the reverse complement holds the complement of base k-1-j.
static void FillPackedReverseComplements(unsigned char* table, int k) {
    for (int x = 0; x < (1 << (2 * k)); ++x) {
        int rc = 0;
        for (int j = 0; j < k; ++j) {
            int b = (x >> (2 * (k - 1 - j))) & 3;
            rc |= basecomplement[b] << (2 * j);
        }
        table[x] = (unsigned char)rc;
    }
}

void InitBaseTables() {
    const char bases[4] = {'A', 'C', 'G', 'T'};
    const char symbols[7] = {'A', 'C', 'G', 'T', 'N', '-', '?'};
    for (int i = 0; i < 4; ++i) base2char[i] = bases[i];
    for (int i = 0; i < 7; ++i) symbol2char[i] = symbols[i];
    for (int c = 0; c < 256; ++c) char2base[c] = -1;
    for (int i = 0; i < 4; ++i) {
        char2base[(unsigned char)bases[i]] = i;
        char2base[tolower((unsigned char)bases[i])] = i;
    }
    for (int c = 0; c < 256; ++c) char2symbol[c] = 6;
    for (int i = 0; i < 4; ++i) {
        char2symbol[(unsigned char)bases[i]] = i;
        char2symbol[tolower((unsigned char)bases[i])] = i;
    }
    char2symbol[(unsigned char)'N'] = 4;
    char2symbol[(unsigned char)'n'] = 4;
    char2symbol[(unsigned char)'-'] = 5;
    for (int i = 0; i < 4; ++i) basecomplement[i] = 3 - i;
    const int symbol_complements[7] = {3, 2, 1, 0, 4, 5, 6};
    for (int i = 0; i < 7; ++i) symbolcomplement[i] = symbol_complements[i];
    for (int c = 0; c < 256; ++c) charcomplement[c] = 0;
    for (int c = 0; c < 256; ++c)
        if (char2symbol[c] >= 0) charcomplement[c] = symbol2char[symbolcomplement[char2symbol[c]]];
    for (int i = 0; i < 4; ++i) rc_1mer[i] = (unsigned char)basecomplement[i];
    FillPackedReverseComplements(rc_2mer, 2);
    FillPackedReverseComplements(rc_3mer, 3);
    FillPackedReverseComplements(rc_4mer, 4);
    for (int q = 0; q < 200; ++q) qualprob[q] = pow(10, q / -10.0);
    const char iupac[16] = {0, 'A', 'C', 'M', 'G', 'R', 'S', 'V', 'T', 'W', 'Y', 'H', 'K', 'D', 'B', 'N'};
    for (int i = 0; i < 16; ++i) multibase2char[i] = iupac[i];
    BaseTablesReadyFlag = true;
}

bool BaseTablesReady() { return BaseTablesReadyFlag; }

// Four bases at a time: each byte of x, reversed and complemented, goes to the other end.
unsigned long long ReverseComplement(int k, unsigned long long x) {
    CHECK_MSG((k) >= (0) && (k) <= (32), "A packed k-mer holds 0 to 32 bases, not " + ToString(k));
    unsigned long long result = 0;
    for (int taken = 0; taken < k - 3; taken += 4) {
        result = (result << 8) | rc_4mer[x & 0xFF];
        x >>= 8;
    }
    int r = k % 4;
    if (r == 0) return result;
    unsigned long long e = (unsigned long long)(rc_4mer[x & 0xFF] >> (2 * (4 - r)));
    return (result << (2 * r)) | e;
}

static char ComplementByte(char c, bool keep) {
    char comp = charcomplement[(unsigned char)c];
    return keep && comp == 0 ? c : comp;
}

void ReverseComplement(const std::string& source, std::string& destination, bool keep) {
    size_t n = source.size();
    destination.resize(n, ' ');
    for (size_t i = 0; i < n; ++i) destination[n - 1 - i] = ComplementByte(source[i], keep);
}

void ReverseComplement(std::string& sequence, bool keep) {
    size_t n = sequence.size();
    for (size_t i = 0; i < n / 2; ++i) {
        char a = sequence[i], b = sequence[n - 1 - i];
        sequence[i] = ComplementByte(b, keep);
        sequence[n - 1 - i] = ComplementByte(a, keep);
    }
    if (n % 2 == 1) sequence[n / 2] = ComplementByte(sequence[n / 2], keep);
}

int Char2Qual(char c) { return (int)(signed char)c - 33; }

char Qual2Char(int q) {
    if (q < 0) q = 0;
    if (q > 90) q = 90;
    return (char)(33 + q);
}

void MakeQualString(int length, int quality, std::string& destination) {
    destination.clear();
    if (length > 0) destination.assign((size_t)length, Qual2Char(quality));
}

// ---- numeric tables and functions -------------------------------------------------

unsigned int crc32tab[256];

void InitCRC32Table() {
    const unsigned int polynomial = 0x04C11DB7u;
    for (unsigned int i = 0; i < 256; ++i) {
        unsigned int c = i << 24;
        for (int bit = 0; bit < 8; ++bit) c = (c & 0x80000000u) ? (c << 1) ^ polynomial : c << 1;
        crc32tab[i] = c;
    }
}

unsigned int CRC32UpdateChar(char c, unsigned int crc) {
    return (crc << 8) ^ crc32tab[((crc >> 24) ^ (unsigned char)c) & 0xFF];
}

unsigned int CRC32UpdateBuf(char* buf, unsigned long n, unsigned int crc) {
    for (unsigned long i = 0; i < n; ++i) crc = CRC32UpdateChar(buf[i], crc);
    return crc;
}

template <>
unsigned int CRC32Update<char*>(char* const& text, unsigned int crc) {
    for (const char* p = text; *p; ++p) crc = CRC32UpdateChar(*p, crc);
    return crc;
}

template <>
unsigned int CRC32Update<std::string>(const std::string& text, unsigned int crc) {
    for (char c : text) crc = CRC32UpdateChar(c, crc);
    return crc;
}

int int_factorial_table[max_int_factorial_table + 1];
double factorial_table[max_factorial_table + 1];

void InitFactTables() {
    int_factorial_table[0] = 1;
    for (int n = 1; n <= max_int_factorial_table; ++n) int_factorial_table[n] = int_factorial_table[n - 1] * n;
    // Iterated products: the entries are the doubles this order of rounding gives.
    factorial_table[0] = 1.0;
    for (int n = 1; n <= max_factorial_table; ++n) factorial_table[n] = factorial_table[n - 1] * n;
}

// Below the tables nothing is defined: negative arguments end the process like those above them.
double Factorial(int n) {
    CHECK(n <= max_factorial_table);
    CHECK_MSG(n >= 0, "Factorial of a negative number: " + ToString(n));
    return factorial_table[n];
}

double Combinations(int n, int k) {
    CHECK(n <= max_factorial_table);
    CHECK(k <= n);
    CHECK_MSG(k >= 0, "Combinations with a negative count: k = " + ToString(k) + ", n = " + ToString(n));
    return Factorial(n) / (Factorial(k) * Factorial(n - k));
}

double Binomial(int n, int k, double p) { return Combinations(n, k) * pow(p, k) * pow(1 - p, n - k); }

int IntFactorial(int n) {
    CHECK(n <= max_int_factorial_table);
    CHECK_MSG(n >= 0, "Factorial of a negative number: " + ToString(n));
    return int_factorial_table[n];
}

int IntCombinations(int n, int k) {
    CHECK(n <= max_int_factorial_table);
    CHECK(k <= n);
    CHECK_MSG(k >= 0, "Combinations with a negative count: k = " + ToString(k) + ", n = " + ToString(n));
    return IntFactorial(n) / (IntFactorial(n - k) * IntFactorial(k));
}

double npdf(double x) { return exp(-0.5 * x * x) / 2.5066282746310002; }

double ncdf(double x) {
    double a = fabs(x);
    double t = 1 / (1 + 0.33267 * a);
    double p = 1 - npdf(a) * t * ((0.937298 * t - 0.1201676) * t + 0.4361836);
    return x >= 0 ? p : 1 - p;
}

// Ascending, 2 to 9973.
const int small_primes[1229] = {
    2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53,
    59, 61, 67, 71, 73, 79, 83, 89, 97, 101, 103, 107, 109, 113, 127, 131,
    137, 139, 149, 151, 157, 163, 167, 173, 179, 181, 191, 193, 197, 199, 211, 223,
    227, 229, 233, 239, 241, 251, 257, 263, 269, 271, 277, 281, 283, 293, 307, 311,
    313, 317, 331, 337, 347, 349, 353, 359, 367, 373, 379, 383, 389, 397, 401, 409,
    419, 421, 431, 433, 439, 443, 449, 457, 461, 463, 467, 479, 487, 491, 499, 503,
    509, 521, 523, 541, 547, 557, 563, 569, 571, 577, 587, 593, 599, 601, 607, 613,
    617, 619, 631, 641, 643, 647, 653, 659, 661, 673, 677, 683, 691, 701, 709, 719,
    727, 733, 739, 743, 751, 757, 761, 769, 773, 787, 797, 809, 811, 821, 823, 827,
    829, 839, 853, 857, 859, 863, 877, 881, 883, 887, 907, 911, 919, 929, 937, 941,
    947, 953, 967, 971, 977, 983, 991, 997, 1009, 1013, 1019, 1021, 1031, 1033, 1039, 1049,
    1051, 1061, 1063, 1069, 1087, 1091, 1093, 1097, 1103, 1109, 1117, 1123, 1129, 1151, 1153, 1163,
    1171, 1181, 1187, 1193, 1201, 1213, 1217, 1223, 1229, 1231, 1237, 1249, 1259, 1277, 1279, 1283,
    1289, 1291, 1297, 1301, 1303, 1307, 1319, 1321, 1327, 1361, 1367, 1373, 1381, 1399, 1409, 1423,
    1427, 1429, 1433, 1439, 1447, 1451, 1453, 1459, 1471, 1481, 1483, 1487, 1489, 1493, 1499, 1511,
    1523, 1531, 1543, 1549, 1553, 1559, 1567, 1571, 1579, 1583, 1597, 1601, 1607, 1609, 1613, 1619,
    1621, 1627, 1637, 1657, 1663, 1667, 1669, 1693, 1697, 1699, 1709, 1721, 1723, 1733, 1741, 1747,
    1753, 1759, 1777, 1783, 1787, 1789, 1801, 1811, 1823, 1831, 1847, 1861, 1867, 1871, 1873, 1877,
    1879, 1889, 1901, 1907, 1913, 1931, 1933, 1949, 1951, 1973, 1979, 1987, 1993, 1997, 1999, 2003,
    2011, 2017, 2027, 2029, 2039, 2053, 2063, 2069, 2081, 2083, 2087, 2089, 2099, 2111, 2113, 2129,
    2131, 2137, 2141, 2143, 2153, 2161, 2179, 2203, 2207, 2213, 2221, 2237, 2239, 2243, 2251, 2267,
    2269, 2273, 2281, 2287, 2293, 2297, 2309, 2311, 2333, 2339, 2341, 2347, 2351, 2357, 2371, 2377,
    2381, 2383, 2389, 2393, 2399, 2411, 2417, 2423, 2437, 2441, 2447, 2459, 2467, 2473, 2477, 2503,
    2521, 2531, 2539, 2543, 2549, 2551, 2557, 2579, 2591, 2593, 2609, 2617, 2621, 2633, 2647, 2657,
    2659, 2663, 2671, 2677, 2683, 2687, 2689, 2693, 2699, 2707, 2711, 2713, 2719, 2729, 2731, 2741,
    2749, 2753, 2767, 2777, 2789, 2791, 2797, 2801, 2803, 2819, 2833, 2837, 2843, 2851, 2857, 2861,
    2879, 2887, 2897, 2903, 2909, 2917, 2927, 2939, 2953, 2957, 2963, 2969, 2971, 2999, 3001, 3011,
    3019, 3023, 3037, 3041, 3049, 3061, 3067, 3079, 3083, 3089, 3109, 3119, 3121, 3137, 3163, 3167,
    3169, 3181, 3187, 3191, 3203, 3209, 3217, 3221, 3229, 3251, 3253, 3257, 3259, 3271, 3299, 3301,
    3307, 3313, 3319, 3323, 3329, 3331, 3343, 3347, 3359, 3361, 3371, 3373, 3389, 3391, 3407, 3413,
    3433, 3449, 3457, 3461, 3463, 3467, 3469, 3491, 3499, 3511, 3517, 3527, 3529, 3533, 3539, 3541,
    3547, 3557, 3559, 3571, 3581, 3583, 3593, 3607, 3613, 3617, 3623, 3631, 3637, 3643, 3659, 3671,
    3673, 3677, 3691, 3697, 3701, 3709, 3719, 3727, 3733, 3739, 3761, 3767, 3769, 3779, 3793, 3797,
    3803, 3821, 3823, 3833, 3847, 3851, 3853, 3863, 3877, 3881, 3889, 3907, 3911, 3917, 3919, 3923,
    3929, 3931, 3943, 3947, 3967, 3989, 4001, 4003, 4007, 4013, 4019, 4021, 4027, 4049, 4051, 4057,
    4073, 4079, 4091, 4093, 4099, 4111, 4127, 4129, 4133, 4139, 4153, 4157, 4159, 4177, 4201, 4211,
    4217, 4219, 4229, 4231, 4241, 4243, 4253, 4259, 4261, 4271, 4273, 4283, 4289, 4297, 4327, 4337,
    4339, 4349, 4357, 4363, 4373, 4391, 4397, 4409, 4421, 4423, 4441, 4447, 4451, 4457, 4463, 4481,
    4483, 4493, 4507, 4513, 4517, 4519, 4523, 4547, 4549, 4561, 4567, 4583, 4591, 4597, 4603, 4621,
    4637, 4639, 4643, 4649, 4651, 4657, 4663, 4673, 4679, 4691, 4703, 4721, 4723, 4729, 4733, 4751,
    4759, 4783, 4787, 4789, 4793, 4799, 4801, 4813, 4817, 4831, 4861, 4871, 4877, 4889, 4903, 4909,
    4919, 4931, 4933, 4937, 4943, 4951, 4957, 4967, 4969, 4973, 4987, 4993, 4999, 5003, 5009, 5011,
    5021, 5023, 5039, 5051, 5059, 5077, 5081, 5087, 5099, 5101, 5107, 5113, 5119, 5147, 5153, 5167,
    5171, 5179, 5189, 5197, 5209, 5227, 5231, 5233, 5237, 5261, 5273, 5279, 5281, 5297, 5303, 5309,
    5323, 5333, 5347, 5351, 5381, 5387, 5393, 5399, 5407, 5413, 5417, 5419, 5431, 5437, 5441, 5443,
    5449, 5471, 5477, 5479, 5483, 5501, 5503, 5507, 5519, 5521, 5527, 5531, 5557, 5563, 5569, 5573,
    5581, 5591, 5623, 5639, 5641, 5647, 5651, 5653, 5657, 5659, 5669, 5683, 5689, 5693, 5701, 5711,
    5717, 5737, 5741, 5743, 5749, 5779, 5783, 5791, 5801, 5807, 5813, 5821, 5827, 5839, 5843, 5849,
    5851, 5857, 5861, 5867, 5869, 5879, 5881, 5897, 5903, 5923, 5927, 5939, 5953, 5981, 5987, 6007,
    6011, 6029, 6037, 6043, 6047, 6053, 6067, 6073, 6079, 6089, 6091, 6101, 6113, 6121, 6131, 6133,
    6143, 6151, 6163, 6173, 6197, 6199, 6203, 6211, 6217, 6221, 6229, 6247, 6257, 6263, 6269, 6271,
    6277, 6287, 6299, 6301, 6311, 6317, 6323, 6329, 6337, 6343, 6353, 6359, 6361, 6367, 6373, 6379,
    6389, 6397, 6421, 6427, 6449, 6451, 6469, 6473, 6481, 6491, 6521, 6529, 6547, 6551, 6553, 6563,
    6569, 6571, 6577, 6581, 6599, 6607, 6619, 6637, 6653, 6659, 6661, 6673, 6679, 6689, 6691, 6701,
    6703, 6709, 6719, 6733, 6737, 6761, 6763, 6779, 6781, 6791, 6793, 6803, 6823, 6827, 6829, 6833,
    6841, 6857, 6863, 6869, 6871, 6883, 6899, 6907, 6911, 6917, 6947, 6949, 6959, 6961, 6967, 6971,
    6977, 6983, 6991, 6997, 7001, 7013, 7019, 7027, 7039, 7043, 7057, 7069, 7079, 7103, 7109, 7121,
    7127, 7129, 7151, 7159, 7177, 7187, 7193, 7207, 7211, 7213, 7219, 7229, 7237, 7243, 7247, 7253,
    7283, 7297, 7307, 7309, 7321, 7331, 7333, 7349, 7351, 7369, 7393, 7411, 7417, 7433, 7451, 7457,
    7459, 7477, 7481, 7487, 7489, 7499, 7507, 7517, 7523, 7529, 7537, 7541, 7547, 7549, 7559, 7561,
    7573, 7577, 7583, 7589, 7591, 7603, 7607, 7621, 7639, 7643, 7649, 7669, 7673, 7681, 7687, 7691,
    7699, 7703, 7717, 7723, 7727, 7741, 7753, 7757, 7759, 7789, 7793, 7817, 7823, 7829, 7841, 7853,
    7867, 7873, 7877, 7879, 7883, 7901, 7907, 7919, 7927, 7933, 7937, 7949, 7951, 7963, 7993, 8009,
    8011, 8017, 8039, 8053, 8059, 8069, 8081, 8087, 8089, 8093, 8101, 8111, 8117, 8123, 8147, 8161,
    8167, 8171, 8179, 8191, 8209, 8219, 8221, 8231, 8233, 8237, 8243, 8263, 8269, 8273, 8287, 8291,
    8293, 8297, 8311, 8317, 8329, 8353, 8363, 8369, 8377, 8387, 8389, 8419, 8423, 8429, 8431, 8443,
    8447, 8461, 8467, 8501, 8513, 8521, 8527, 8537, 8539, 8543, 8563, 8573, 8581, 8597, 8599, 8609,
    8623, 8627, 8629, 8641, 8647, 8663, 8669, 8677, 8681, 8689, 8693, 8699, 8707, 8713, 8719, 8731,
    8737, 8741, 8747, 8753, 8761, 8779, 8783, 8803, 8807, 8819, 8821, 8831, 8837, 8839, 8849, 8861,
    8863, 8867, 8887, 8893, 8923, 8929, 8933, 8941, 8951, 8963, 8969, 8971, 8999, 9001, 9007, 9011,
    9013, 9029, 9041, 9043, 9049, 9059, 9067, 9091, 9103, 9109, 9127, 9133, 9137, 9151, 9157, 9161,
    9173, 9181, 9187, 9199, 9203, 9209, 9221, 9227, 9239, 9241, 9257, 9277, 9281, 9283, 9293, 9311,
    9319, 9323, 9337, 9341, 9343, 9349, 9371, 9377, 9391, 9397, 9403, 9413, 9419, 9421, 9431, 9433,
    9437, 9439, 9461, 9463, 9467, 9473, 9479, 9491, 9497, 9511, 9521, 9533, 9539, 9547, 9551, 9587,
    9601, 9613, 9619, 9623, 9629, 9631, 9643, 9649, 9661, 9677, 9679, 9689, 9697, 9719, 9721, 9733,
    9739, 9743, 9749, 9767, 9769, 9781, 9787, 9791, 9803, 9811, 9817, 9829, 9833, 9839, 9851, 9857,
    9859, 9871, 9883, 9887, 9901, 9907, 9923, 9929, 9931, 9941, 9949, 9967, 9973,
};
const int num_small_primes = 1229;

// 1, 2, 5, then 10^k, 2*10^k, 25*10^(k-1) and 5*10^k for k = 1 to 8, then 10^9.
const int nice_steps[36] = {
    1, 2, 5,
    10, 20, 25, 50,
    100, 200, 250, 500,
    1000, 2000, 2500, 5000,
    10000, 20000, 25000, 50000,
    100000, 200000, 250000, 500000,
    1000000, 2000000, 2500000, 5000000,
    10000000, 20000000, 25000000, 50000000,
    100000000, 200000000, 250000000, 500000000,
    1000000000,
};
const int num_nice_steps = 36;

int FindNiceStep(int x) {
    const int* step = std::upper_bound(nice_steps, nice_steps + num_nice_steps, x);
    return step == nice_steps + num_nice_steps ? nice_steps[num_nice_steps - 1] : *step;
}

void CloseOutFileStream(std::ostream* out, const std::string& filename) {
    std::ofstream* plain = dynamic_cast<std::ofstream*>(out);
    bool written = true;
    if (plain) {
        plain->flush();
        written = plain->good();
        plain->close();
        written = written && !plain->fail();
    }
    delete out;
    if (!written) std::remove(filename.c_str());
    CHECK_MSG(written, "Unable to create file \"" + filename + "\"");
}
