// Shared pieces of the length-grouping tests: a root folder per process,
// reading files and the event log, pattern texts.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/com_root.h"
#include "tests/support/matcher_run.h"

namespace lgtest {

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string LogPath() { return vtest::ComRoot() + "/config/keyscan.log"; }
inline std::string GroupConfigPath() { return vtest::ComRoot() + "/config/GroupConfig_D.txt"; }

inline size_t CountOf(const std::string& hay, const std::string& needle) {
    size_t n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
}

// Pattern texts as the harness writes them, with stable storage.
struct Texts {
    std::vector<std::string> owned;
    std::vector<char*> ptrs;
    explicit Texts(const vtest::PatternSet& set) : owned(vtest::PatternTexts(set)) {
        for (std::string& s : owned) ptrs.push_back(s.data());
    }
    int count() const { return static_cast<int>(ptrs.size()); }
    char** data() { return ptrs.data(); }
};

// Every test starts from a fresh root: no log, no group file, the default
// configuration.
class RootTest : public testing::Test {
protected:
    void SetUp() override { root_ = vtest::SetUpComRoot(4); }
    void TearDown() override { vtest::TearDownComRoot(); }
    std::string root_;
};

}  // namespace lgtest
