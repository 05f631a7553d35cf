/*
 * Finds many byte patterns at once by sharing the search among patterns that contain a common
 * substring. Init drops the old state, then Build has GroupPatterns divide the set and turns each
 * signature group into a shift table, a trie and a suffix list; patterns without a signature go to
 * a CBOM. Scan reads these structures without changing them. Tries and CBOM know a pattern only by
 * its member position, so m_groupMembers must stay in the order of m_sigGroups, with the CBOM's
 * group last.
 */
#include "matchers/content_grouping/group_match.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "matchers/content_grouping/signature_grouping.h"
#include "util/tool.h"

namespace {

// The grouping looks at no more than this many leading bytes of a pattern.
constexpr int kMaxTextLen = 255;

// Uses its own stack instead of recursion, so a long prefix costs no call depth. A partly built
// trie can be freed too, because unset children are null.
void FreeTrie(PrefixNode* root) {
    if (root == nullptr) return;
    std::vector<PrefixNode*> pending{root};
    while (!pending.empty()) {
        PrefixNode* n = pending.back();
        pending.pop_back();
        for (PrefixNode* c : n->child)
            if (c != nullptr) pending.push_back(c);
        delete n;
    }
}

PrefixNode* NewPrefixNode() {
    PrefixNode* n = new (std::nothrow) PrefixNode;
    if (n == nullptr) return nullptr;
    // A plain new leaves these fields unset; -1 marks an empty member list, and null children end
    // a walk.
    n->head = -1;
    std::memset(n->child, 0, sizeof n->child);
    return n;
}

void FreeGroup(SigGroup& g) {
    CTool::BuffFree(g.sig);
    g.sig = nullptr;
    FreeTrie(g.prefixRoot);
    g.prefixRoot = nullptr;
    for (SuffixEntry& e : g.suffixes) CTool::BuffFree(e.bytes);
    g.suffixes.clear();
}

}  // namespace

CGroupMatch::CGroupMatch() : m_plainMatcher(nullptr) {}

CGroupMatch::~CGroupMatch() { Clear(); }

// Pointers are reset after freeing because Clear runs again on the same object, for instance in
// the destructor after a failed Init.
void CGroupMatch::Clear() {
    for (SigGroup& g : m_sigGroups) FreeGroup(g);
    m_sigGroups.clear();
    delete m_plainMatcher;
    m_plainMatcher = nullptr;
    m_groupMembers.clear();
}

int CGroupMatch::FindSignature(const unsigned char* shiftTable, const unsigned char* start, int length,
                               const unsigned char* sig, int sigLen) {
    // 64-bit so that a jump near the end of a 2 GB text cannot wrap.
    long long q = sigLen - 1;
    while (q < length) {
        // q is the text position under the signature's last byte. For "abc" the shifts are a=2,
        // b=1, c=0 and 3 for other bytes; in "xxabc" q starts at 2, sees 'a', moves to 4, sees
        // 'c', and the comparison at 2 succeeds.
        const int s = shiftTable[start[q]];
        if (s > 0) {
            q += s;
        } else {
            const long long from = q - sigLen + 1;
            if (std::memcmp(start + from, sig, static_cast<size_t>(sigLen)) == 0) return static_cast<int>(from);
            // After a failed comparison only a step of one is sure to skip no occurrence.
            ++q;
        }
    }
    return -1;
}

// Each prefix is inserted from its last byte to its first, so that Scan can follow it while moving
// left from the signature. An empty prefix stays at the root. root is set before anything can
// fail, which lets the owner free a partial trie.
int CGroupMatch::BuildPrefixTrie(int count, unsigned char** prefixes, const int* prefixLengths,
                                 std::vector<SuffixEntry>& suffixes, PrefixNode*& root) {
    root = NewPrefixNode();
    if (root == nullptr) return -1;
    for (int k = 0; k < count; ++k) {
        PrefixNode* node = root;
        for (int j = prefixLengths[k] - 1; j >= 0; --j) {
            const unsigned char c = prefixes[k][j];
            if (node->child[c] == nullptr) {
                node->child[c] = NewPrefixNode();
                if (node->child[c] == nullptr) return -1;
            }
            node = node->child[c];
        }
        // Pushing at the front makes a node's list run from the highest member position to the
        // lowest: members 0, 2 and 5 are visited as 5, 2, 0.
        suffixes[k].next = node->head;
        node->head = k;
    }
    return 1;
}

int CGroupMatch::Init(int count, int* lengths, unsigned char** patterns) {
    Clear();
    int built;
    try {
        built = Build(count, lengths, patterns);
    } catch (...) {
        // GroupPatterns can throw as well, and its exceptions also end up here as -1.
        built = -1;  // a container that could not grow
    }
    if (built < 0) {
        Clear();
        return -1;
    }
    return 0;
}

int CGroupMatch::Build(int count, int* lengths, unsigned char** patterns) {
    if (count < 0) return -1;
    if (count > 0 && (lengths == nullptr || patterns == nullptr)) return -1;
    for (int i = 0; i < count; ++i)
        if (lengths[i] < 0) return -1;

    // The grouping sees each pattern up to its first zero byte, at most 255
    // bytes of it.
    std::vector<std::string> texts(static_cast<size_t>(count));
    // The cut affects grouping only; matching later uses the full length. A 300-byte pattern
    // without a zero byte is grouped by its first 255 bytes, and "ab", 0, "cd" by "ab".
    for (int i = 0; i < count; ++i) {
        const int cap = std::min(lengths[i], kMaxTextLen);
        const void* zero = cap > 0 ? std::memchr(patterns[i], 0, static_cast<size_t>(cap)) : nullptr;
        const int n = zero != nullptr ? static_cast<int>(static_cast<const unsigned char*>(zero) - patterns[i]) : cap;
        texts[i].assign(reinterpret_cast<const char*>(patterns[i]), static_cast<size_t>(n));
    }
    std::vector<PatternGroup> groups;
    GroupPatterns(texts, groups, m_outputDir);

    std::printf("groups=%zu\n", groups.size());
    size_t total = 0;
    for (size_t t = 0; t < groups.size(); ++t) {
        std::printf("sig[%zu]=", t);
        std::fwrite(groups[t].sig.data(), 1, groups[t].sig.size(), stdout);
        std::printf("\ngroups[%zu]=%zu\n", t, groups[t].members.size());
        total += groups[t].members.size();
    }
    std::printf("count=%zu\n", total);

    for (const PatternGroup& group : groups) {
        const int n = static_cast<int>(group.members.size());
        if (group.sig.empty()) {
            // The oracle copies what it keeps; these copies live only for its Init.
            auto** copies = static_cast<unsigned char**>(std::calloc(static_cast<size_t>(n), sizeof(unsigned char*)));
            auto* lens = static_cast<int*>(std::calloc(static_cast<size_t>(n), sizeof(int)));
            int ok = (copies != nullptr && lens != nullptr) ? 1 : -1;
            for (int k = 0; k < n && ok > 0; ++k) {
                const int p = group.members[k];
                lens[k] = lengths[p];
                copies[k] = CTool::BuffCopy(patterns[p], lengths[p]);
                if (copies[k] == nullptr) ok = -1;
            }
            if (ok > 0) {
                // Stored in the member before its Init runs, so that Clear deletes it if that Init
                // fails.
                m_plainMatcher = new (std::nothrow) CBOM;
                if (m_plainMatcher == nullptr || m_plainMatcher->Init(n, lens, copies) < 0) ok = -1;
            }
            // calloc zeroed the array, so after a failed copy the entries not yet reached are
            // null, not stray pointers.
            if (copies != nullptr) CTool::BuffArrayFree(n, copies);
            std::free(lens);
            if (ok < 0) return -1;
        } else {
            // The group joins m_sigGroups before it is filled, so an early return leaves its
            // buffers to Clear.
            m_sigGroups.emplace_back();
            SigGroup& g = m_sigGroups.back();
            g.sig = nullptr;
            g.prefixRoot = nullptr;
            g.sigLen = static_cast<int>(group.sig.size());
            g.sig = CTool::BuffCopy(reinterpret_cast<const unsigned char*>(group.sig.data()), g.sigLen);
            if (g.sig == nullptr) return -1;
            // Distance from each byte's rightmost place in the signature to
            // its end; 0 only for the last byte, where a comparison is due.
            std::memset(g.shiftTable, g.sigLen, sizeof g.shiftTable);
            // Later places overwrite earlier ones: for "aba", 'a' is first set to 2, then 'b' to
            // 1, and finally 'a' to 0.
            for (int j = 0; j < g.sigLen; ++j) g.shiftTable[g.sig[j]] = static_cast<unsigned char>(g.sigLen - 1 - j);

            g.suffixes.assign(static_cast<size_t>(n), SuffixEntry{nullptr, 0, -1});
            std::vector<unsigned char*> prefixes(static_cast<size_t>(n), nullptr);
            std::vector<int> prefixLens(static_cast<size_t>(n), 0);
            g.maxPrefix = 0;
            int ok = 1;
            for (int k = 0; k < n && ok > 0; ++k) {
                const int p = group.members[k];
                // offsets runs parallel to members only in signature groups. Members of small
                // groups are moved to the plain group without their offsets, so the branch above
                // must not read them.
                const int o = group.offsets[k];
                prefixLens[k] = o;
                prefixes[k] = CTool::BuffCopy(patterns[p], o);
                // Counted from the full length, so it includes bytes the grouping never saw. A
                // 10-byte pattern with a 3-byte signature at offset 4 leaves 3; it cannot be
                // negative because the signature lies inside the pattern.
                const int rest = lengths[p] - o - g.sigLen;
                g.suffixes[k].length = rest;
                g.suffixes[k].bytes = CTool::BuffCopy(patterns[p] + o + g.sigLen, rest);
                if (prefixes[k] == nullptr || g.suffixes[k].bytes == nullptr) ok = -1;
                g.maxPrefix = std::max(g.maxPrefix, o);
            }
            if (ok > 0) ok = BuildPrefixTrie(n, prefixes.data(), prefixLens.data(), g.suffixes, g.prefixRoot);
            // The trie holds the prefix bytes as its edges, so the copies are no longer needed,
            // whether or not the build succeeded.
            for (unsigned char* b : prefixes) CTool::BuffFree(b);
            if (ok < 0) return -1;
        }
        m_groupMembers.push_back(group.members);
    }
    std::printf("exit init\n");
    return 1;
}

// Translates the CBOM's index, a position in the plain group, into the caller's pattern index.
int CGroupMatch::ForwardPlainMatch(int index, int position, void* context) {
    const auto* ctx = static_cast<const PlainScanContext*>(context);
    if (ctx->callback != nullptr)
        ctx->callback(ctx->matcher->m_groupMembers[ctx->group][index], position, ctx->userData);
    return 0;
}

// Each member is tied to one offset of the signature, so a pattern occurrence is reported from
// exactly one signature occurrence, even if the pattern contains the signature twice.
int CGroupMatch::Scan(unsigned char* text, int length, MatchCallback callback, void* userData) {
    for (size_t gi = 0; gi < m_sigGroups.size(); ++gi) {
        const SigGroup& g = m_sigGroups[gi];
        const std::vector<int>& members = m_groupMembers[gi];
        int b = 0;
        while (b < length) {
            const int d = FindSignature(g.shiftTable, text + b, length - b, g.sig, g.sigLen);
            if (d < 0) break;
            const int f = b + d;
            const int after = f + g.sigLen;  // first byte past the signature
            // Walk left from the signature one byte at a time: each node's
            // members have exactly the prefix read so far. The walk never
            // passes the start of the text.
            const PrefixNode* node = g.prefixRoot;
            int pos = f;
            // Limits the steps left: with maxPrefix 4 and the signature at 2, only two bytes can
            // be read.
            int n = std::min(g.maxPrefix, f);
            for (;;) {
                for (int k = node->head; k != -1; k = g.suffixes[k].next) {
                    const SuffixEntry& e = g.suffixes[k];
                    // The length test must come first, as it keeps memcmp inside the text. An
                    // empty suffix passes even when the signature ends the text.
                    if (e.length <= length - after &&
                        std::memcmp(text + after, e.bytes, static_cast<size_t>(e.length)) == 0 && callback != nullptr)
                        callback(members[k], pos, userData);
                }
                // Tested after the node's list, so members with an empty prefix are still reported
                // when the signature is at position 0.
                if (n == 0) break;
                --n;
                --pos;
                node = node->child[text[pos]];
                if (node == nullptr) break;
            }
            // Moves one byte, not sigLen, because occurrences may overlap: "aa" lies in "aaa" at 0
            // and 1.
            b = f + 1;
        }
    }
    if (m_plainMatcher != nullptr) {
        // The plain group was pushed last, so its position equals the number of signature groups.
        // ctx can live on the stack because it is only needed during this call.
        PlainScanContext ctx{this, static_cast<int>(m_sigGroups.size()), callback, userData};
        m_plainMatcher->Scan(text, length, &ForwardPlainMatch, &ctx);
    }
    return 1;
}
