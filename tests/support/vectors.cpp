#include "tests/support/vectors.h"

namespace vtest {

namespace {
std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}
}  // namespace

const std::vector<Vector>& SharedVectors() {
    using namespace std::string_literals;
    static const std::vector<Vector> v = {
        // basics
        {"basics", "ushers", {"he", "she", "hers"}, "ushers", {{1, 1}, {0, 2}, {2, 2}}},
        {"basics", "bom_window_jump", {"abc", "abd"}, "xxabcabd", {{0, 2}, {1, 5}}},
        {"basics", "no_match", {"abc", "xyz"}, "qqqqqqqqqqqqqqqqqqqq", {}},
        {"basics", "single_byte", {"a"}, "banana", {{0, 1}, {0, 3}, {0, 5}}},
        {"basics", "words", {"cat", "dog", "bird"}, "the cat saw a dog and a bird, dogcat",
         {{0, 4}, {1, 14}, {2, 24}, {1, 30}, {0, 33}}},
        // nesting and overlap
        {"overlap", "prefix_of_other", {"ab", "abcd"}, "abcd", {{0, 0}, {1, 0}}},
        {"overlap", "suffix_of_other", {"abcd", "cd"}, "xabcdx", {{0, 1}, {1, 3}}},
        {"overlap", "self_overlap", {"aaa"}, "aaaaa", {{0, 0}, {0, 1}, {0, 2}}},
        {"overlap", "nested_chain", {"a", "aa", "aaa"}, "aaaa",
         {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {0, 3}}},
        {"overlap", "abab", {"abab", "bab"}, "ababab", {{0, 0}, {1, 1}, {0, 2}, {1, 3}}},
        // duplicates
        {"duplicates", "same_pattern_twice", {"abc", "abc"}, "zabcz", {{0, 1}, {1, 1}}},
        {"duplicates", "same_prefix", {"abcx", "abcy", "abc"}, "abcyabcx", {{1, 0}, {2, 0}, {0, 4}, {2, 4}}},
        // binary bytes
        {"binary", "zero_and_ff", {B({0x00, 0xff}), B({0xff, 0x00, 0xff})}, B({0xff, 0x00, 0xff, 0x00, 0xff}),
         {{1, 0}, {0, 1}, {1, 2}, {0, 3}}},
        {"binary", "nul_run", {B({0, 0, 0})}, B({0, 0, 0, 0, 1, 0, 0, 0}), {{0, 0}, {0, 1}, {0, 5}}},
        {"binary", "high_bytes", {B({0xb0, 0xa1}), B({0xa1, 0xb0})}, B({0xb0, 0xa1, 0xb0, 0xa1}),
         {{0, 0}, {1, 1}, {0, 2}}},
        {"binary", "no_case_folding", {"ABC"}, "abcABCaBc", {{0, 3}}},
        {"binary", "mixed_case", {"Abc"}, "xxaBCabc", {}},
        {"binary", "case_pair", {"abc", "ABC"}, "xABCabc", {{1, 1}, {0, 4}}},
        {"binary", "latin1_not_folded", {B({0xc1, 'x'})}, B({0xe1, 'x', 0xc1, 'x'}), {{0, 2}}},
        // edges of the text
        {"edges", "at_start", {"abc"}, "abcxxxxx", {{0, 0}}},
        {"edges", "at_end", {"xyz"}, "aaaaaxyz", {{0, 5}}},
        {"edges", "runs_past_end", {"abcd", "ab"}, "xxab", {{1, 2}}},
        {"edges", "whole_text", {"hello"}, "hello", {{0, 0}}},
        {"edges", "text_shorter_than_patterns", {"abcdef"}, "abc", {}},
        {"edges", "empty_text", {"abc"}, "", {}},
        {"edges", "empty_set", {}, "abc", {}},
        {"edges", "empty_pattern", {"", "b"}, "ab", {{0, 0}, {0, 1}, {1, 1}}},
        {"edges", "skip_past_non_prefix", {"abcd"}, "xbcdabcd", {{0, 4}}},
        // long patterns
        {"long", "long_and_short", {std::string(40, 'x') + "end", "xend"}, std::string(50, 'x') + "end",
         {{0, 10}, {1, 49}}},
        {"long", "long_pair", {"the quick brown fox jumps", "quick brown fox jumps over"},
         "the quick brown fox jumps over the lazy dog", {{0, 0}, {1, 4}}},
        // beyond a 16-bit length field: never found whole in a short text
        {"long", "beyond_16_bits", {"ab" + std::string(65536, 'z'), "yy"}, "xxabyy", {{1, 4}}},
    };
    return v;
}

}  // namespace vtest
