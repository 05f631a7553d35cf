// Candidate verification shared by the window matchers. When a window's
// filter (oracle, trie, hash) passes, the patterns that may start there form
// a singly linked chain of records; each is compared with the text at the
// window start and reported through the callback.
//
// A record type provides `bytes` (the pattern), `length`, `index` (what the
// callback receives) and `next` (null ends the chain). The chain order is the
// report order, so each matcher keeps its own record order.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "core/pattern_matcher/pattern_matcher.h"

// records: one per pattern, in index order, holding the caller's bytes (not
// a copy) and no next. For record types laid out as {length, bytes, next,
// index}. False when memory runs out.
template <class Record>
bool BorrowRecords(std::vector<Record>& records, int count, const int* lengths, unsigned char** patterns) {
    try {
        records.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) records.push_back({lengths[i], patterns[i], nullptr, i});
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The pattern equals text[0..len): the last byte first, since a wrong
// candidate usually differs there already (its first bytes passed the filter).
inline bool PatternAt(const unsigned char* text, const unsigned char* pattern, int len) {
    if (len <= 0) return true;
    return text[len - 1] == pattern[len - 1] && std::memcmp(text, pattern, static_cast<size_t>(len - 1)) == 0;
}

// The default comparison of ReportChain: the bytes as they are.
struct ExactBytes {
    bool operator()(const unsigned char* text, const unsigned char* pattern, int len) const {
        return PatternAt(text, pattern, len);
    }
};

// Reports every record of the chain from r that occurs at text[pos] (within
// length bytes). False as soon as the callback returns a negative value, when
// kStopOnNegative; matchers that ignore the callback's answer pass false.
// Equal compares a candidate with the text; a matcher that matches under a
// mapping of the text (case folding) passes its own.
template <bool kStopOnNegative = true, class Equal = ExactBytes, class Record>
inline bool ReportChain(const Record* r, const unsigned char* text, int pos, int length, MatchCallback callback,
                        void* userData, Equal equal = Equal()) {
    const int room = length - pos;
    for (; r != nullptr; r = r->next) {
        if (r->length > room || !equal(text + pos, r->bytes, r->length)) continue;
        if (callback == nullptr) continue;
        const int answer = callback(r->index, pos, userData);
        if (kStopOnNegative && answer < 0) return false;
    }
    return true;
}
