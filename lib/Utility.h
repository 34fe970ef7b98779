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

void Read(std::istream& in, char* buf, long long n);
void Write(std::ostream& out, const char* buf, long long n);

template <class T>
void Read(std::istream& in, T& value) {
    static_assert(std::is_arithmetic<T>::value, "scalar framing is for arithmetic types");
    Read(in, reinterpret_cast<char*>(&value), (long long)sizeof(T));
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

#endif
