// Pelmora: simulates pairs of relatives of one relationship by meiosis from the founders of a
// reference panel, and writes each pair (A then B) to a pair file of its own.
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "RelationshipUtils.h"
#include "SNPData.h"
#include "Simulate.h"
#include "System.h"

#ifndef REFERENCE_PANEL_PATH
#error "REFERENCE_PANEL_PATH must name the reference panel (CMake setting referencePanelPath)"
#endif

// The profile-data file of the reference panel; fixed when the program is built.
static const std::string referencePanelPath = REFERENCE_PANEL_PATH;

static const std::string usage = "Usage: Pelmora numMRCAs genA genB numPairs outPref firstIndex";

int Main(std::vector<std::string> args) {
    // 1. Six arguments after the program path (further words are ignored), all of them read
    //    before the panel so that a mistyped command line costs nothing. Each number is a decimal
    //    int read from the start of its word; a word that does not begin with one, or one beyond
    //    the range of an int, would leave it undefined and is refused.
    CHECK_MSG(args.size() >= 7, usage);
    int numMRCAs = 0, genA = 0, genB = 0, numPairs = 0, firstIndex = 0;
    CHECK_MSG(ReadArgument(args[1], numMRCAs), ArgumentMessage(usage, "numMRCAs", "an integer", args[1]));
    CHECK_MSG(ReadArgument(args[2], genA), ArgumentMessage(usage, "genA", "an integer", args[2]));
    CHECK_MSG(ReadArgument(args[3], genB), ArgumentMessage(usage, "genB", "an integer", args[3]));
    CHECK_MSG(ReadArgument(args[4], numPairs), ArgumentMessage(usage, "numPairs", "an integer", args[4]));
    std::string outPref = args[5];
    CHECK_MSG(ReadArgument(args[6], firstIndex), ArgumentMessage(usage, "firstIndex", "an integer", args[6]));

    // 2. The reference panel, read once: every pair is drawn from the same founders.
    SNPProfile profile;
    SNPData data;
    std::cerr << "Reading data..." << std::endl;
    ReadBinSNPProfileData(referencePanelPath, profile, data);
    std::cerr << "data is read" << std::endl;

    // 3. Founders come from all individuals of the panel as read.
    int maxIndiv = data.num_diplos;

    // 4. A and B are reused for every pair.
    Simulate::Diplo A, B;
    A.SetGender();
    B.SetGender();

    // 5. Seeded once: two runs started within the same second draw the same pairs.
    srand((unsigned int)time(NULL));

    // 6. One pair file per pair, complete and closed before the next pair is simulated, so that a
    //    failure leaves the files of the earlier pairs intact.
    for (int i = 0; i < numPairs; ++i) {
        std::cerr << "creating individuals: " << i << std::endl;
        // No diagnostics, nothing appended: the panel stays the same for every pair.
        createRelatives(profile, data, A, B, numMRCAs, genA, genB, maxIndiv, false, false);
        // The sum in 64 bits: a first index near the top of the int range still names its files.
        std::string name = outPref + ToString((long long)firstIndex + i);
        std::ofstream file;
        OpenOutput(file, name, std::ios::binary);
        std::cerr << "storing individuals" << std::endl;
        storeIndividual(A, 0.0, "indivA", file);
        std::cerr << "storing individuals" << std::endl;
        storeIndividual(B, 0.0, "indivB", file);
        CloseOutput(file, name);
    }
    return 0;
}
