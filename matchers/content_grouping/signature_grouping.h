// Signature grouping: splits a pattern set by content before the
// content-grouping matcher builds its structures.
//
// A signature is a substring of at least 5 bytes that occurs often across the
// pattern texts. Candidates are ranked by occurrences (every occurrence counts,
// several in one text included), more first, and for equal occurrences by the
// greater byte string first (unsigned bytes; a proper prefix is smaller). The
// first 400 are kept, every candidate containing a better-ranked one is
// dropped, and the first 20 left become signatures. Each pattern joins the
// group of the best-ranked signature its text contains; a signature group of
// fewer than 1000 members is folded into the no-signature group.
//
// These functions may throw (std::bad_alloc above all); the matcher that
// calls them turns that into a failed Init.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct SigCandidate {
    int occurrences;
    std::string substring;
};

struct PatternGroup {
    std::string sig;           // empty for the no-signature group
    std::vector<int> members;  // pattern indices
    // Offset of sig's first occurrence in each member's text; in the
    // no-signature group a 0 per pattern that contained no signature, not
    // extended when small groups are folded into it.
    std::vector<int> offsets;
};

namespace sig_grouping {
constexpr int kMinSigLen = 5;
constexpr size_t kCandidateLimit = 400;
constexpr size_t kMaxSigs = 20;
constexpr size_t kMinGroupSize = 1000;
}  // namespace sig_grouping

// Every distinct substring of kMinSigLen bytes or more with its occurrence
// count, in ascending byte-string order. Shorter substrings can never become
// signatures, so leaving them out changes no ranking. This enumerates every
// substring: quadratic in the text length, meant for small sets and as the
// reference for RankCandidates. Returns 1.
int CountSubstrings(const std::vector<std::string>& texts, std::vector<SigCandidate>& candidates);

// The first `limit` candidates (kMinSigLen bytes or more) in rank order,
// exactly as sorting CountSubstrings' output would give them, computed from a
// suffix array of the texts without enumerating every substring. Texts are
// pattern texts: no zero byte, at most 255 bytes (a longer one throws
// std::length_error). Returns 1.
int RankCandidates(const std::vector<std::string>& texts, size_t limit, std::vector<SigCandidate>& ranked);

// Fills the empty `groups` with the signature groups of at least 1000 members
// in rank order, then the no-signature group if it has members; every pattern
// is in exactly one group. Writes "sigs.txt" and "groups.txt" into `folder`
// (ROOT/config when empty: diagnostics stay inside the root, never in
// whatever folder the program was started from). Returns 1.
int GroupPatterns(const std::vector<std::string>& texts, std::vector<PatternGroup>& groups,
                  const std::string& folder = std::string());
