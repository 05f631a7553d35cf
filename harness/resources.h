// What a test's settings ask of the machine, worked out before anything runs:
// a setting whose files would not fit on the disk, or whose test would not fit
// in the memory available, is refused with the figures rather than found out
// by the kernel halfway through.
//
// The estimates cover what the settings decide: the generated files, the
// keywords as the runner holds them, the read buffer, the figures of every
// pass and COM's training data, which it reads whole. What only a matcher's
// Init can tell (the size of its structures) and the matches a scan will
// report are not known beforehand; an isolated run (--isolate, --mem-limit)
// bounds those.
#pragma once

#include <string>

struct BenchParams;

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
