// The test executable starts through the system's own entry, like every program.
#include <gtest/gtest.h>

#include "System.h"

int Main(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    int argc = (int)args.size();
    testing::InitGoogleTest(&argc, argv.data());
    return RUN_ALL_TESTS();
}
