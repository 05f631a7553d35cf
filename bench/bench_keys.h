// The keywords of a generated key file as both benches hand them over.
#pragma once

#include <string>
#include <vector>

struct BenchKeys {
    std::vector<std::string> raw;    // each keyword's bytes
    std::vector<std::string> texts;  // as the runner hands them to a matcher
};

// Parses a key file's bytes into keys; false when they are not a key file.
bool ParseBenchKeys(const std::string& keyBytes, BenchKeys& keys);
