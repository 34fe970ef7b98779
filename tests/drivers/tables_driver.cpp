// Runs the sequence and numeric table routines as a real process: their checks end the process,
// and the tables start out zero until their initialisers run.
#include <cstdlib>
#include <iostream>

#include "System.h"
#include "Utility.h"

static int Usage() {
    std::cerr << "tables_driver: unknown command" << std::endl;
    return 2;
}

static int Arg(const std::vector<std::string>& args, size_t i) { return std::atoi(args[i].c_str()); }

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
    if (args.size() < 2) return Usage();
    const std::string& cmd = args[1];
    if (cmd == "before_init") return BeforeInit();
    InitFactTables();
    InitBaseTables();
    if (cmd == "factorial" && args.size() == 3) std::cout << Factorial(Arg(args, 2)) << std::endl;
    else if (cmd == "combinations" && args.size() == 4) std::cout << Combinations(Arg(args, 2), Arg(args, 3)) << std::endl;
    else if (cmd == "binomial" && args.size() == 4) std::cout << Binomial(Arg(args, 2), Arg(args, 3), 0.5) << std::endl;
    else if (cmd == "int_factorial" && args.size() == 3) std::cout << IntFactorial(Arg(args, 2)) << std::endl;
    else if (cmd == "int_combinations" && args.size() == 4)
        std::cout << IntCombinations(Arg(args, 2), Arg(args, 3)) << std::endl;
    else if (cmd == "revcomp" && args.size() == 3) std::cout << ReverseComplement(Arg(args, 2), 0) << std::endl;
    else
        return Usage();
    return 0;
}
