// Runs the file, directory and child-program routines as a real process, so that tests can see
// their exits, their reports and what they do relative to a working directory.
#include <cstdlib>
#include <iostream>

#include "System.h"
#include "Utility.h"

static int Usage() {
    std::cerr << "files_driver: unknown command" << std::endl;
    return 2;
}

int Main(std::vector<std::string> args) {
    if (args.size() < 2) return Usage();
    const std::string& cmd = args[1];
    if (cmd == "read_file" && args.size() >= 3) {  // lines in brackets
        std::vector<std::string> lines;
        ReadFile(args[2], lines, args.size() > 3 && args[3] == "skip");
        for (const auto& l : lines) std::cout << "[" << l << "]" << std::endl;
        return 0;
    }
    if (cmd == "write_file" && args.size() == 4) {  // COUNT lines of 99 bytes and a newline
        std::vector<std::string> lines((size_t)std::atoi(args[3].c_str()), std::string(99, 'x'));
        WriteFile(args[2], lines);
        std::cout << "written" << std::endl;
        return 0;
    }
    if (cmd == "file_size" && args.size() == 3) {
        std::cout << GetFileSize(args[2]) << std::endl;
        return 0;
    }
    if (cmd == "read_list" && args.size() == 3) {
        std::vector<std::string> names{"stale"};
        ReadFileList(args[2], names);
        for (const auto& n : names) std::cout << "[" << n << "]" << std::endl;
        return 0;
    }
    if (cmd == "rmtree" && args.size() == 3) {
        std::cout << (RemoveRecursiveDir(args[2]) ? "true" : "false") << std::endl;
        return 0;
    }
    if (cmd == "call" && args.size() >= 3) {  // all standard streams inherited
        std::vector<std::string> rest(args.begin() + 3, args.end());
        int status = CallProgram(args[2], rest, "", "", "");
        std::cout << "status " << status << std::endl;
        return 0;
    }
    if (cmd == "orvane" && args.size() == 5) {
        int status = CallOrvane(args[2], args[3], args[4]);
        std::cout << "status " << status << std::endl;
        return 0;
    }
    return Usage();
}
