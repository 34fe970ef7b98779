// Stand-in for the external aligner: records the arguments it was given on standard output, one
// per line in brackets, and exits with 3 when its first argument is "fail".
#include <iostream>

#include "System.h"

int Main(std::vector<std::string> args) {
    std::cout << "Orvane received " << args.size() - 1 << " arguments" << std::endl;
    for (size_t i = 1; i < args.size(); ++i) std::cout << "[" << args[i] << "]" << std::endl;
    return args.size() > 1 && args[1] == "fail" ? 3 : 0;
}
