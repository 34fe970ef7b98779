// Runs one foundation routine as a real process, so that tests can see exit statuses and reports.
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "System.h"
#include "Utility.h"

static int Usage() {
    std::cerr << "foundation_driver: unknown command" << std::endl;
    return 2;
}

// Reads the framed items that tests write: int, double, string, int vector, segment vector, flags.
static int ReadFramed(std::istream& in) {
    int i = 0;
    double d = 0;
    std::string s;
    std::vector<int> v;
    std::vector<SourceSegment> segs;
    std::vector<bool> flags;
    Read(in, i);
    Read(in, d);
    Read(in, s);
    ReadBin(in, v);
    ReadBin(in, segs);
    Read(in, flags);
    std::cout << i << " " << d << " " << s.size() << " " << v.size() << " " << segs.size() << " " << flags.size()
              << std::endl;
    return 0;
}

int Main(std::vector<std::string> args) {
    if (args.size() < 2) return Usage();
    const std::string& cmd = args[1];
    if (cmd == "assert") debug_assert(false, "x > 0", "Example.cpp", 12);
    if (cmd == "assert_msg") debug_assert_msg(false, "(a) == (b)", "a differs", "Example.cpp", 34);
    if (cmd == "assert_msg_empty") debug_assert_msg(false, "f", "", "Other.h", 5);
    if (cmd == "assert_true") {
        debug_assert(true, "x", "Example.cpp", 1);
        debug_assert_msg(true, "x", "m", "Example.cpp", 2);
        return 0;
    }
    if (cmd == "check") CHECK(args.size() == 99);
    if (cmd == "names") {
        std::cout << "[" << cmd_dir << "][" << cmd_name << "]" << std::endl;
        return 0;
    }
    if (cmd == "read_framed" && args.size() == 3) {
        std::istream* in = InFileStream(args[2]);
        CHECK_MSG(in, "Unable to open file \"" + args[2] + "\"");
        int r = ReadFramed(*in);
        delete in;
        return r;
    }
    if (cmd == "cat" && args.size() == 3) {  // decompress by name to standard output
        std::istream* in = InFileStream(args[2]);
        if (!in) {
            std::cout << "null" << std::endl;
            return 0;
        }
        char c;
        while (in->get(c)) std::cout.put(c);
        delete in;
        return 0;
    }
    if (cmd == "copy" && args.size() == 4) {  // copy a plain file into a stream chosen by name
        std::ifstream in(args[2].c_str(), std::ios::binary);
        std::ostream* out = OutFileStream(args[3]);
        if (!out) {
            std::cout << "null" << std::endl;
            return 0;
        }
        char buf[4096];
        while (in.read(buf, sizeof buf) || in.gcount() > 0) out->write(buf, in.gcount());
        delete out;
        return 0;
    }
    if (cmd == "plain_output" && args.size() == 4) {  // checked plain output of N bytes
        std::ofstream f;
        OpenOutput(f, args[2], std::ios::binary);
        std::string block(std::atoi(args[3].c_str()), 'x');
        f << block;
        CheckOutput(f, args[2]);
        CloseOutput(f, args[2]);
        return 0;
    }
    return Usage();
}
