// What a test's settings ask of the machine, worked out before anything runs:
// a setting whose files would not fit on the disk, or whose test would not fit
// in the memory available, is refused with the figures rather than found out
// by the kernel halfway through.
//
// The estimates cover what the settings decide: the generated files, the
// keywords as the runner holds them, the read buffer, the figures of every
// pass, COM's training data, which it reads whole, and the structures each
// algorithm's Init builds, estimated from the keyword set's shape by formulas
// fitted to measured peaks (EstimateStructureBytes). Before the test the
// smallest structures of the selected algorithms are counted (the test can
// run at all); before each Init, that algorithm's own, against the memory
// then available (the runner refuses it with both figures). The matches a
// scan will report are not known beforehand; an isolated run (--isolate,
// --mem-limit) bounds those.
#pragma once

#include <string>
#include <vector>

#include "registry/registry.h"

struct BenchParams;

// What the size of an algorithm's structures follows in a keyword set: its
// counts, and the nodes of the tries the matchers build, counted from the
// keys when they are at hand (MeasureShape) and -1 when only the settings
// are known (the estimate then takes the most they can be).
struct KeySetShape {
    long long count = 0;  // keys
    long long bytes = 0;  // their lengths summed
    int shortest = 0, longest = 0;
    int byteValues = 256;        // distinct byte values in the keys
    long long keyTrie = -1;      // nodes of the trie of the keys, root aside
    long long windowTrie = -1;   // of the trie of each key's first m bytes read backwards (m: the shortest)
    long long windowTrie10 = -1;  // the same with windows of at most 10 bytes
    long long windowFactors = -1;  // distinct factors of those m-byte windows
};

// The shape of a set of keys, its tries counted (sorting the keys a few
// ways: some seconds for 100 MB of keys, and little memory beside them).
KeySetShape MeasureShape(const std::vector<std::string>& keys);

// The peak resident memory that Init of id adds for a set of that shape:
// an upper bound that is at most about twice the measured peak (the
// measurements and the fit are in the definition's comments).
long long EstimateStructureBytes(AlgorithmId id, const KeySetShape& shape);

// The memory an Init may take now: MemAvailable, or less when the process's
// address space is limited (RLIMIT_AS, as --isolate --mem-limit sets it);
// -1 when neither is known. source names the bound that applies.
struct MemoryBudget {
    long long bytes = -1;
    std::string source;  // "MemAvailable" or "the address-space limit"
};
MemoryBudget ProcessMemoryBudget();

// bytes as whole MB, rounded up: "512 MB".
std::string MegabytesText(long long bytes);

struct ResourceNeeds {
    long long diskBytes = 0;    // the generated files, beside the older ones until they are replaced
    long long memoryBytes = 0;  // the peak of generation and of the test
    std::string memoryParts;    // what the memory figure is made of, for the message
};

// The needs of params (generated data: from the parameters; real data: from
// the files' sizes).
ResourceNeeds EstimateNeeds(const BenchParams& params);

// The machine: MemAvailable of /proc/meminfo in bytes, and the bytes free for
// an unprivileged user on the filesystem holding path; -1 when unknown.
long long AvailableMemoryBytes();
long long FreeDiskBytes(const std::string& path);

// "" when needs fit, else the refusal naming the figures. A figure of -1
// (unknown) is never a reason to refuse.
std::string ResourceRefusal(const ResourceNeeds& needs, long long memoryAvailable, long long diskFree,
                            const std::string& dataFolder);

// The same for params on this machine; generated files go to dataFolder.
std::string ResourceRefusal(const BenchParams& params, const std::string& dataFolder);
