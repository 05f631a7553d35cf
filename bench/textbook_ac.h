// A textbook Aho-Corasick, the yardstick for the registry's AC: the goto
// function completed into a full 256-way transition table of int32_t states,
// one row of 1 KB a state in insertion order, and the merged output count of
// each state. Its scan counts the reports CAC would make.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TextbookAC {
public:
    void Build(const std::vector<std::string>& patterns);
    // The number of (pattern, occurrence) reports in text.
    long long Count(const unsigned char* text, size_t length) const;
    size_t States() const { return m_out.size(); }

private:
    std::vector<int32_t> m_delta;  // state * 256 + byte
    std::vector<int32_t> m_out;    // reports on entering the state
};
