#include "Utility.h"

#include <algorithm>
#include <cctype>
#include <fstream>

// ---- binary framing ------------------------------------------------------

void Read(std::istream& in, char* buf, long long n) {
    for (long long done = 0; done < n;) {
        long long size = std::min(frame_block, n - done);
        in.read(buf + done, (std::streamsize)size);
        long long got = (long long)in.gcount();
        CHECK_MSG((got) == (size), "Unexpected end of data: " + ToString(size) + " bytes requested, " +
                                       ToString(got) + " read");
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
