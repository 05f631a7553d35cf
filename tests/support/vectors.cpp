/*
 * Builds the table of pattern sets, texts and expected reports that matchers are tested with. An
 * expected report is a pair of pattern index and start position, so {1, 1} in "ushers" says that
 * pattern 1, "she", starts at byte 1. The lists are written in brute force's order, by position
 * and then by index, and a pattern that stands twice in a set is reported once under each of its
 * indices. Patterns and texts are std::string values with their own lengths, some made by B from
 * byte values, so that zero bytes take part like other bytes.
 */
#include "tests/support/vectors.h"

namespace vtest {

namespace {
// Makes a string of exactly as many bytes as the list has numbers: B({0x00, 0xff}) has size 2. A
// plain literal turned into a std::string would end at its first zero byte, and a hex escape in a
// literal would swallow hex digits that follow it. Characters and numbers may be mixed in one
// list, since a char converts to int. The numbers are meant to be 0 to 255.
std::string B(std::initializer_list<int> bytes) {
    std::string s;
    // Only the low eight bits matter here: 0xff is stored as the byte with all bits set, whether
    // char is signed or not. Values above 0x7f may therefore read as negative chars, and code
    // comparing them by order has to go through unsigned char.
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}
}  // namespace

// Hands out one table, built on the first call and shared by later ones. Being a local static, it
// is initialized once even if several threads call at the same time, and it does not depend on the
// order in which globals of other source files are set up.
const std::vector<Vector>& SharedVectors() {
    using namespace std::string_literals;
    // To add an entry, work out its reports by these rules. Occurrences may overlap: "aaa" starts
    // at 0, 1 and 2 in "aaaaa". An empty pattern is reported at each text byte but not at the end,
    // so "ab" gives it 0 and 1, not 2. A copy cut off by the text's end is no report. The suffix
    // in "abc\0d"s keeps all five bytes. In beyond_16_bits the long pattern has 65538 bytes, which
    // is 2 in a 16-bit field; a matcher that cut the length so would wrongly report "ab" at 2.
    static const std::vector<Vector> v = {
        // basics
        {"basics", "ushers", {"he", "she", "hers"}, "ushers", {{1, 1}, {0, 2}, {2, 2}}},
        {"basics", "bom_window_jump", {"abc", "abd"}, "xxabcabd", {{0, 2}, {1, 5}}},
        {"basics", "no_match", {"abc", "xyz"}, "qqqqqqqqqqqqqqqqqqqq", {}},
        {"basics", "single_byte", {"a"}, "banana", {{0, 1}, {0, 3}, {0, 5}}},
        {"basics", "window_skips", {"abc"}, "xxabcabc", {{0, 2}, {0, 5}}},
        {"basics", "prefix_shift_by_one", {"abc"}, "xabcabc", {{0, 1}, {0, 4}}},
        {"basics", "shared_suffix", {"abcd", "xbcd"}, "zabcdxbcd", {{0, 1}, {1, 5}}},
        {"basics", "words", {"cat", "dog", "bird"}, "the cat saw a dog and a bird, dogcat",
         {{0, 4}, {1, 14}, {2, 24}, {1, 30}, {0, 33}}},
        // nesting and overlap
        {"overlap", "prefix_of_other", {"ab", "abcd"}, "abcd", {{0, 0}, {1, 0}}},
        {"overlap", "suffix_of_other", {"abcd", "cd"}, "xabcdx", {{0, 1}, {1, 3}}},
        {"overlap", "self_overlap", {"aaa"}, "aaaaa", {{0, 0}, {0, 1}, {0, 2}}},
        {"overlap", "nested_chain", {"a", "aa", "aaa"}, "aaaa",
         {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {0, 3}}},
        {"overlap", "inner_pattern_in_window", {"abcd", "bc"}, "abcdzzzz", {{0, 0}, {1, 1}}},
        {"overlap", "suffix_starts_after_window", {"xab", "ab"}, "zxabqq", {{0, 1}, {1, 2}}},
        {"overlap", "abab", {"abab", "bab"}, "ababab", {{0, 0}, {1, 1}, {0, 2}, {1, 3}}},
        {"overlap", "he_she_his_hers", {"he", "she", "his", "hers"}, "ushers", {{1, 1}, {0, 2}, {3, 2}}},
        {"overlap", "same_end_byte", {"hello", "world", "lowor", "owor"}, "helloworld",
         {{0, 0}, {2, 3}, {3, 4}, {1, 5}}},
        // duplicates
        {"duplicates", "same_pattern_twice", {"abc", "abc"}, "zabcz", {{0, 1}, {1, 1}}},
        {"duplicates", "equal_and_longer", {"abcd", "abcd", "xabcd"}, "xabcdabcd",
         {{2, 0}, {0, 1}, {1, 1}, {0, 5}, {1, 5}}},
        {"duplicates", "same_prefix", {"abcx", "abcy", "abc"}, "abcyabcx", {{1, 0}, {2, 0}, {0, 4}, {2, 4}}},
        {"duplicates", "same_pattern_twice_4", {"abcd", "abcd"}, "abcdabcd", {{0, 0}, {1, 0}, {0, 4}, {1, 4}}},
        {"duplicates", "same_8_byte_window", {"abcdefgh1", "abcdefgh2", "abcdefgh"}, "abcdefgh2abcdefgh1abcdefgh",
         {{1, 0}, {2, 0}, {0, 9}, {2, 9}, {2, 18}}},
        // binary bytes
        {"binary", "zero_and_ff", {B({0x00, 0xff}), B({0xff, 0x00, 0xff})}, B({0xff, 0x00, 0xff, 0x00, 0xff}),
         {{1, 0}, {0, 1}, {1, 2}, {0, 3}}},
        {"binary", "nul_run", {B({0, 0, 0})}, B({0, 0, 0, 0, 1, 0, 0, 0}), {{0, 0}, {0, 1}, {0, 5}}},
        {"binary", "high_bytes", {B({0xb0, 0xa1}), B({0xa1, 0xb0})}, B({0xb0, 0xa1, 0xb0, 0xa1}),
         {{0, 0}, {1, 1}, {0, 2}}},
        {"binary", "outside_sparse_range", {"ma", "mz"}, B({'m', '`', 'm', '{', 'm', 'a', 0xff, 'm', 0x00, 'm', 'z'}),
         {{0, 4}, {1, 9}}},
        {"binary", "no_case_folding", {"ABC"}, "abcABCaBc", {{0, 3}}},
        // bytes equal in their low 5 or 6 bits share block hashes
        {"binary", "low_bits_alike", {"ABC"}, B({0x01, 0x02, 0x03, 0x81, 0x82, 0x83, 0xc1, 0xc2, 0xc3}) + "ABC",
         {{0, 9}}},
        {"binary", "case_hashes_alike", {"abcd"}, "ABCDabcd", {{0, 4}}},
        {"binary", "zero_ff_words", {B({0x00, 0xff, 0x00, 0xff}), B({0xff, 0xff, 0xff, 0xff, 0x00})},
         B({0xff, 0xff, 0xff, 0xff, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff}), {{1, 0}, {0, 4}, {0, 6}}},
        {"binary", "mixed_case", {"Abc"}, "xxaBCabc", {}},
        {"binary", "case_pair", {"abc", "ABC"}, "xABCabc", {{1, 1}, {0, 4}}},
        {"binary", "latin1_not_folded", {B({0xc1, 'x'})}, B({0xe1, 'x', 0xc1, 'x'}), {{0, 2}}},
        // edges of the text
        {"edges", "last_byte_starts_pattern", {"abcd", "wxyz"}, "qqqabcdqqw", {{0, 3}}},
        {"edges", "at_start", {"abc"}, "abcxxxxx", {{0, 0}}},
        {"edges", "at_end", {"xyz"}, "aaaaaxyz", {{0, 5}}},
        {"edges", "runs_past_end", {"abcd", "ab"}, "xxab", {{1, 2}}},
        {"edges", "whole_text", {"hello"}, "hello", {{0, 0}}},
        {"edges", "text_shorter_than_patterns", {"abcdef"}, "abc", {}},
        {"edges", "runs_past_end_4", {"wxyz1234", "wxyz"}, "..wxyz123", {{1, 2}}},
        {"edges", "ends_at_text_end", {"tail1234"}, "0123tail1234", {{0, 4}}},
        {"edges", "late_occurrence", {"abcd"}, "zzzzabcdzz", {{0, 4}}},
        {"edges", "empty_text", {"abc"}, "", {}},
        {"edges", "would_start_before_text", {"abc", "zabc"}, "abcabc", {{0, 0}, {0, 3}}},
        {"edges", "nul_inside_text", {"abc"}, "abc\0d"s, {{0, 0}}},
        {"edges", "empty_set", {}, "abc", {}},
        {"edges", "empty_pattern", {"", "b"}, "ab", {{0, 0}, {0, 1}, {1, 1}}},
        {"edges", "skip_past_non_prefix", {"abcd"}, "xbcdabcd", {{0, 4}}},
        // long patterns
        {"long", "long_and_short", {std::string(40, 'x') + "end", "xend"}, std::string(50, 'x') + "end",
         {{0, 10}, {1, 49}}},
        {"long", "shift_past_prefix", {"abcdef"}, "zzzzzzzzzzzzabcdef", {{0, 12}}},
        {"long", "short_and_twenty", {"abc", "abcdefghijklmnopqrst"}, "abcdefghijklmnopqrstabc",
         {{0, 0}, {1, 0}, {0, 20}}},
        {"long", "same_first_ten", {"0123456789abcdef", "0123456789xyz", "0123456789abc"},
         "0123456789ab0123456789xyz0123456789abcdef0123456789abcd", {{1, 12}, {0, 25}, {2, 25}, {2, 41}}},
        {"long", "long_pair", {"the quick brown fox jumps", "quick brown fox jumps over"},
         "the quick brown fox jumps over the lazy dog", {{0, 0}, {1, 4}}},
        // window of 32 bytes shared by both patterns; the last copy is cut short
        {"long", "window_32", {"0123456789abcdefghijklmnopqrstuvwxyz", "0123456789abcdefghijklmnopqrstuvXX"},
         "...0123456789abcdefghijklmnopqrstuvwxyz..0123456789abcdefghijklmnopqrstuvXX."
         "0123456789abcdefghijklmnopqrstuvw",
         {{0, 3}, {1, 41}}},
        // shortest 7 bytes: the window is rounded down to 4
        {"long", "window_rounded_down", {"abcdefg", "bcdefgh"}, "abcdefgh abcdefX", {{0, 0}, {1, 1}}},
        // aligned lookups: 4-byte blocks and 2-byte values (positions depend on the filler)
        {"aligned", "first_four_bytes_only", {"abcdef"}, "abcdxyzw", {}},
        {"aligned", "unaligned_block", {"abcd"}, "xabcdxxx", {{0, 1}}},
        {"aligned", "trailing_partial_block", {"abcd"}, "abcdabc", {{0, 0}}},
        {"aligned", "shared_key", {"abcdX", "abcdY"}, "abcdXyyyabcdYyyyabcdZ", {{0, 0}, {1, 8}}},
        {"aligned", "pair_even", {"ab"}, "xxab", {{0, 2}}},
        {"aligned", "pair_odd", {"ab"}, "xabx", {{0, 1}}},
        {"aligned", "pair_twice", {"ab", "ab"}, "abab", {{0, 0}, {1, 0}, {0, 2}, {1, 2}}},
        {"aligned", "pair_odd_text", {"ab", "cd"}, "abcda", {{0, 0}, {1, 2}}},
        {"aligned", "pair_mixed_lengths", {"ab", "abc", "b"}, "abcabab",
         {{0, 0}, {1, 0}, {2, 1}, {0, 3}, {2, 4}, {0, 5}, {2, 6}}},
        // length groups: far apart lengths land in different groups of a
        // length-grouping matcher, scanned by different threads
        {"length_groups", "mixed_lengths", {"ab", "abcdefgh", "cdefghijklmnopqrst", "b"}, "abcdefghijklmnopqrstab",
         {{0, 0}, {1, 0}, {3, 1}, {2, 2}, {0, 20}, {3, 21}}},
        {"length_groups", "one_per_length", {"q", "qq", "qqq", "qqqq", "qqqqqqqqqqqqqqqq"}, "xqqqqx",
         {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {0, 2}, {1, 2}, {2, 2}, {0, 3}, {1, 3}, {0, 4}}},
        // beyond a 16-bit length field: never found whole in a short text
        {"long", "beyond_16_bits", {"ab" + std::string(65536, 'z'), "yy"}, "xxabyy", {{1, 4}}},
    };
    // The reference stays good until the program's statics are destroyed, so callers can keep
    // pointers to entries, which are const and never move.
    return v;
}

}  // namespace vtest
