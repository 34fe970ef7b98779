// A process in which nothing has initialised the sequence and numeric tables yet: what their
// readers see before the initialisers run. A test process cannot promise that state, since any
// earlier test in it may have run the initialisers.
#include <iostream>

#include "System.h"
#include "Utility.h"

static int Usage() {
    std::cerr << "tables_driver: unknown command" << std::endl;
    return 2;
}

template <class T, size_t N>
static bool AllZero(const T (&table)[N]) {
    for (const T& v : table)
        if (v != T()) return false;
    return true;
}

static std::string Hex(const std::string& s) {
    static const char digits[] = "0123456789abcdef";
    std::string h;
    for (char c : s) {
        h += digits[(unsigned char)c >> 4];
        h += digits[(unsigned char)c & 15];
    }
    return h;
}

// What a caller sees before the initialisers have run.
static int BeforeInit() {
    std::cout << "ready " << BaseTablesReady() << std::endl;
    bool zero = AllZero(base2char) && AllZero(symbol2char) && AllZero(char2base) && AllZero(char2symbol) &&
                AllZero(basecomplement) && AllZero(symbolcomplement) && AllZero(charcomplement) &&
                AllZero(multibase2char) && AllZero(rc_1mer) && AllZero(rc_2mer) && AllZero(rc_3mer) &&
                AllZero(rc_4mer) && AllZero(qualprob) && AllZero(crc32tab) && AllZero(int_factorial_table) &&
                AllZero(factorial_table);
    std::cout << "zero " << zero << std::endl;
    std::cout << "packed " << ReverseComplement(5, 484) << " " << ReverseComplement(32, ~0ull) << " "
              << ReverseComplement(3, 7) << std::endl;
    std::string dest;
    ReverseComplement(std::string("AACGx"), dest, false);
    std::cout << "copy " << Hex(dest);
    ReverseComplement(std::string("AACGx"), dest, true);
    std::cout << " " << dest;
    std::string odd = "AACGx", odd_kept = "AACGx";
    ReverseComplement(odd, false);
    ReverseComplement(odd_kept, true);
    std::cout << " " << Hex(odd) << " " << odd_kept << std::endl;
    std::cout << "crc " << ToHexString(CRC32UpdateChar('a', 0x12345678u)) << std::endl;
    std::cout << "factorial " << Factorial(5) << " " << IntFactorial(5) << std::endl;
    InitBaseTables();
    std::cout << "ready " << BaseTablesReady() << std::endl;
    return 0;
}

int Main(std::vector<std::string> args) {
    if (args.size() == 2 && args[1] == "before_init") return BeforeInit();
    return Usage();
}
