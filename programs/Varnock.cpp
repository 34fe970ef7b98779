// Varnock: the log-likelihood of a pair of individuals under each relationship hypothesis of a
// config file, and on request the per-SNP posterior IBD tables of the related hypotheses.
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "OneMRCAModel2.h"
#include "RelationshipUtils.h"
#include "SNPData.h"
#include "Simulate.h"
#include "System.h"
#include "TwoMRCAModel.h"
#include "UnrelatedModel.h"

static const char* const usage = "Usage: Varnock configFile restoreBinPath binPath pairPath outPath outSuf post switchErr";

// Rows of tab-separated values in the stream's default number format. The text is built in a buffer
// and written a block at a time: through the stream, each value pays for a sentry and the locale's
// number formatting, which made writing the largest cost of a run with posteriors.
static void WritePosterior(const std::string& name, const std::vector<std::vector<double>>& table) {
    std::ofstream f;
    OpenOutput(f, name);
    std::vector<char> buf((size_t)1 << 20);
    char* const limit = buf.data() + buf.size();
    char* end = buf.data();
    auto flush = [&]() {
        f.write(buf.data(), end - buf.data());
        CheckOutput(f, name);
        end = buf.data();
    };
    for (const std::vector<double>& row : table) {
        for (size_t j = 0; j < row.size(); ++j) {
            // Room for a tab, the value and the row's newline.
            if (limit - end < general_double_chars + 2) flush();
            if (j > 0) *end++ = '\t';
            end = FormatGeneral(end, row[j]);
        }
        if (end == limit) flush();
        *end++ = '\n';
    }
    f.write(buf.data(), end - buf.data());
    CloseOutput(f, name);
}

int Main(std::vector<std::string> args) {
    // 1. The command line.
    CHECK_MSG(args.size() == 9, usage);
    const std::string configFile = args[1];
    const std::string restoreBinPath = args[2];
    const std::string binPath = args[3];
    const std::string pairPath = args[4];
    const std::string outPath = args[5];
    const std::string outSuf = args[6];

    // 2. Inputs, then the log-probability file.
    std::ifstream pairFile;
    OpenInput(pairFile, pairPath, std::ios::in | std::ios::binary);
    std::ifstream config;
    OpenInput(config, configFile);
    const std::string logProbPath = outPath + "_" + outSuf + ".logProb";
    std::ofstream logProb;
    OpenOutput(logProb, logProbPath);

    // 3. The posterior flag, an integer read into a bool, so only 0 and 1; the switch-error rate,
    //    where text that is not a number leaves 0.
    bool post = false;
    CHECK_MSG(ReadArgument(args[7], post), ArgumentMessage(usage, "post", "0 or 1", args[7]));
    double switchErr = 0;
    ReadArgument(args[8], switchErr);

    // 4-7. The data sets, the first switch codes, and A and B appended to the model data set.
    double t0 = WallClock();
    const bool samePath = restoreBinPath == binPath;
    SNPProfile restoreProfile;
    SNPData restoreData;
    if (!samePath) ReadBinSNPProfileData(restoreBinPath, restoreProfile, restoreData);
    SNPProfile profile;
    SNPData data;
    ReadBinSNPProfileData(binPath, profile, data);
    unsigned char switchCode = SNPData::switch_encode(switchErr);
    data.SetAllDiploSwitch(switchCode);
    SNPData& source = samePath ? data : restoreData;
    Simulate::Diplo indivA, indivB;
    int idxA = restoreIndividual(source, data, indivA, pairFile);
    int idxB = restoreIndividual(source, data, indivB, pairFile);
    pairFile.close();
    // Nothing reads the restore data set after this; its haplotypes need not stay in memory.
    if (!samePath) restoreData.Clear();

    // 8. The status line of the restored pair.
    std::cerr << "Read individuals from " << pairPath << " and stored them at indices " << idxA << " and " << idxB
              << " (" << WallClock() - t0 << " sec)" << std::endl;

    // 9. The hypotheses.
    std::vector<int> numMRCAs, genA, genB;
    int maxGen = readConfig(config, numMRCAs, genA, genB);
    config.close();
    double t2 = WallClock();

    // 10. The tables every model shares.
    std::vector<std::vector<double>> errorFunction(4, std::vector<double>(4, 0.003));
    for (int b = 0; b < 4; ++b) errorFunction[(size_t)b][(size_t)b] = 0.991;
    const double pseudocount = 0.01;
    std::vector<std::vector<double>> letterFreq;
    computeLetterFreq(data, pseudocount, letterFreq, 4);
    CHECK_MSG(!letterFreq.empty(), "The model data set \"" + binPath + "\" holds no SNPs.");
    CHECK(errorFunction.size() == letterFreq[0].size());
    std::vector<std::vector<int>> pascalTri;
    computePascalTri(pascalTri, maxGen);
    std::vector<std::vector<double>> logRecomb, logNoRecomb;
    computeRecomb(data, logRecomb, logNoRecomb, maxGen);
    double t3 = WallClock();

    // 11. The codes of switchErr on every individual, A and B included: only these reach the models.
    data.SetAllDiploSwitch(switchCode);

    // 12. The status lines of the switch-error rate and of the shared tables.
    std::cerr << "Switch error will be set to " << switchErr << std::endl;
    std::cerr << "Created initial data structures (" << t3 - t2 << " sec)" << std::endl;

    // 13. The header, flushed so that it survives a failing triple.
    logProb << "#err\t";
    for (size_t j = 0; j < errorFunction[0].size(); ++j) {
        if (j > 0) logProb << ",";
        logProb << errorFunction[0][j];
    }
    logProb << "\n";
    logProb << "#pseudocount\t " << pseudocount << "\n";
    logProb << "#";
    for (size_t k = 0; k < numMRCAs.size(); ++k) {
        if (k > 0) logProb << "\t";
        logProb << (numMRCAs[k] <= 0 ? std::string("unrel") : getRelStr(numMRCAs[k], genA[k], genB[k]));
    }
    logProb << "\n";
    CheckOutput(logProb, logProbPath);

    // 14. One model per triple, in config order; the tables are reused from one to the next.
    std::vector<std::vector<double>> fwd, bwd, posterior;
    for (size_t k = 0; k < numMRCAs.size(); ++k) {
        double tk = WallClock();
        double logLik;
        if (numMRCAs[k] == 2) {
            TwoMRCAModel model(data, idxA, idxB, letterFreq, errorFunction, pascalTri, logRecomb, logNoRecomb, genA[k],
                               genB[k]);
            logLik = model.factorialForward(fwd);
            if (post) {
                model.factorialBackward(bwd);
                model.simplePosteriorIBD(fwd, bwd, logLik, posterior);
            }
        } else if (numMRCAs[k] == 1) {
            OneMRCAModel2 model(data, idxA, idxB, letterFreq, errorFunction, pascalTri, logRecomb, logNoRecomb,
                                genA[k], genB[k]);
            logLik = model.factorialForward(fwd);
            if (post) {
                model.factorialBackward(bwd);
                model.simplePosteriorIBD(fwd, bwd, logLik, posterior);
            }
        } else {
            UnrelatedModel model(data, idxA, idxB, letterFreq, errorFunction);
            logLik = model.logLikelihood();
        }
        logProb << logLik;
        if (k + 1 < numMRCAs.size()) logProb << "\t";
        CheckOutput(logProb, logProbPath);
        if (numMRCAs[k] >= 1 && post)
            WritePosterior(outPath + "_" + getRelStr(numMRCAs[k], genA[k], genB[k]) + ".postibd", posterior);
        std::cerr << "Computed probability for " << numMRCAs[k] << " " << genA[k] << " " << genB[k] << " ("
                  << WallClock() - tk << " sec)" << std::endl;
    }

    // 15. The line of log-likelihoods ended and the file closed.
    logProb << "\n";
    CloseOutput(logProb, logProbPath);
    return 0;
}
