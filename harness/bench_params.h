// What one test is: the parameters the main window owns and the wizard edits
// (defaults as the main window sets them at start), and the two keys of the
// configuration file through which COM learns about the machine and the data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "registry/registry.h"
#include "util/com_config.h"

// What generated data are made of. kRandom is the classic generator; the
// others are harder workloads for the command line and the benchmarks (the
// wizard offers kRandom only).
enum class DataMode {
    kRandom,      // random bytes with keyword copies inserted
    kNoHits,      // the same random bytes, no copies
    kNearMisses,  // as kRandom, each copy with its last byte changed
    kFlood,       // one byte repeated: the first byte of the shortest keyword
    kText,        // English-like text, keywords drawn from the same words
};

// "random", "no-hits", "near-misses", "flood", "text".
const char* DataModeName(DataMode mode);
// The mode of such a name; false for any other text.
bool ParseDataMode(const std::string& name, DataMode& mode);

struct BenchParams {
    BenchParams();  // the start-up defaults; paths placed under the current root

    std::vector<AlgorithmId> m_algIds;  // running order (the wizard's fixed order)
    bool m_bRandom = true;              // generated data, else real files
    int m_keyNum = 1000;
    int m_keyLenMin = 4;
    int m_keyLenMax = 100;
    int m_freqLenMin = 8;
    int m_freqLenMax = 16;
    double m_freqRatio = 80.0;  // percent
    int m_dataLen = 32;         // MB of 1,048,576 bytes
    double m_hitRatio = 20.0;   // percent of the keyword count
    DataMode m_dataMode = DataMode::kRandom;  // generated data only
    // Generated data only: how many byte values keywords and data are drawn
    // from (2..256, harness/generator.h AlphabetBytes says which); the
    // command line's, the wizard keeps 256.
    int m_alphabet = 256;
    bool m_bCorrect = true;     // correctness test, else performance test
    int m_loopNum = 10;         // passes per chunk in a performance test
    int m_warmup = 0;           // untimed passes per chunk before the timed ones (command line)
    double m_minTime = 0.0;     // seconds of scan time a performance test reaches, 0: none (command line)
    // Each algorithm in a process of its own, so that a crash, a time limit
    // or a memory limit (on the resident memory its Init adds) ends its row
    // alone (command line --isolate, the GUI's options); the limits are 0 for
    // none.
    bool m_isolate = false;
    int m_timeLimitSec = 0;
    int m_memLimitMB = 0;
    bool m_verify = true;       // every pass's reports checked against the exact occurrences (--no-verify: off)
    bool m_cold = false;        // the caches evicted before every timed pass (command line --cold)
    // A performance test's passes run round-robin over the algorithms, each
    // round in an order shuffled from m_seed (command line; the desktop
    // application runs each algorithm's passes one after another).
    bool m_interleave = false;
    std::uint64_t m_seed = 1;
    std::string m_keyFile;      // real keyword file
    std::string m_dataFile;     // real data file
    // Members the JSON's "workload" takes over, as JSON object text: where
    // real files came from (a corpus, a sweep's generated cell); "" for none.
    std::string m_workloadJson;
    std::string m_randKeyFile;  // generated files: empty until the first Settings
    std::string m_randDataFile;

    // The files a test reads: the generated pair or the real pair.
    const std::string& KeyFile() const { return m_bRandom ? m_randKeyFile : m_keyFile; }
    const std::string& DataFile() const { return m_bRandom ? m_randDataFile : m_dataFile; }
    // m_dataLen in bytes; 64-bit, since 2,048 MB and more do not fit an int.
    long long DataBytes() const { return static_cast<long long>(m_dataLen) * 1048576LL; }
};

// One read-modify-write of the configuration file (util/com_config.h names
// it and its keys): Load, set one key, Save, so other sections, keys and
// comments survive. Returns Save's result: 1, or 0 with *error (when given)
// set to "PATH: cause".
int WriteConfigInt(const char* key, int value, std::string* error = nullptr);
int WriteConfigString(const char* key, const char* value, std::string* error = nullptr);
