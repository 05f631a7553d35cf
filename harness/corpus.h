// Real-world workloads built from material that Debian packages install, so
// that a user can measure on the kinds of keywords and data this field
// meets rather than on random bytes alone, and two machines with the same
// package versions build the same bytes:
//
//   english  dictionary words of 4 letters or more (wamerican) over English
//            prose (the fortunes package's texts): many matches;
//   domains  domain suffixes (publicsuffix, ".co.uk") over a log of URLs made
//            of dictionary words and those suffixes: short keys, dense hits;
//   binary   printable strings of the coreutils executables over shared
//            libraries (libc, libstdc++, libcrypto): what a virus scanner meets;
//   chinese  the most frequent words of jieba's dictionary (python3-jieba)
//            over Chinese prose and poems (fortunes-zh): multi-byte UTF-8.
//
// A corpus is written as a keyword file and a data file (the bench's own
// formats) into a folder; its data are the material repeated, cut at the
// length asked. The files are written as they are made, never held whole.
#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

struct CorpusInfo {
    const char* name;
    const char* description;
    std::vector<const char*> packages;  // the Debian packages it reads
};

// Every corpus, in the order "--corpus list" prints them.
const std::vector<CorpusInfo>& Corpora();

// The corpus of that name, or null.
const CorpusInfo* FindCorpus(const std::string& name);

// What this machine lacks to build the corpus: "" when nothing, else the
// packages (or files) missing, comma-separated.
std::string CorpusMissing(const CorpusInfo& corpus);

// The text "--corpus list" prints: one line per corpus with its packages and
// whether it can be built here ("ready", or "missing: ...").
std::string CorpusListText();

struct BuiltCorpus {
    std::string keyFile, dataFile;
    int keyCount = 0;
    int keyLenMin = 0, keyLenMax = 0;
    long long dataBytes = 0;
    std::vector<std::pair<std::string, std::string>> packages;  // name, version
    std::vector<std::string> sources;                           // the files read, in order
};

// Builds the corpus into folder as "<name>_keys.txt" and "<name>_data.txt":
// at most maxKeys keywords (0: all of them) and exactly dataBytes bytes of
// data. false with error ("PATH: cause", or what is missing) when the
// material cannot be read or a file cannot be written; a stop request (when
// given) ends it between blocks with error "stopped", the older files kept.
bool BuildCorpus(const CorpusInfo& corpus, const std::string& folder, long long dataBytes, int maxKeys,
                 BuiltCorpus& out, std::string& error, const std::atomic<bool>* stop = nullptr);

// The installed version of a Debian package ("" when it is not installed),
// read from the package database's status file.
std::string InstalledPackageVersion(const std::string& package);
