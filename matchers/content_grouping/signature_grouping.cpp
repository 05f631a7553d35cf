#include "matchers/content_grouping/signature_grouping.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <stdexcept>

#include "util/atomic_file.h"
#include "util/drive_paths.h"

using namespace sig_grouping;

namespace {

bool RanksBefore(const SigCandidate& a, const SigCandidate& b) {
    if (a.occurrences != b.occurrences) return a.occurrences > b.occurrences;
    return a.substring > b.substring;  // char_traits<char> compares bytes unsigned
}

// Below this many suffixes one comparison sort beats the two-byte buckets.
constexpr size_t kDirectSortBelow = 4096;

// All texts back to back, each closed by a 0 byte (no text holds one), so a
// suffix ends with its text and strcmp orders suffixes as byte strings.
struct SuffixSpace {
    std::vector<char> buf;
    std::vector<uint32_t> sa;   // suffixes of kMinSigLen bytes or more, sorted
    std::vector<uint8_t> lcp;   // lcp[k]: common prefix of sa[k-1] and sa[k] (<= 255)
    std::vector<uint8_t> len;   // len[k]: length of suffix sa[k] (<= 255)

    explicit SuffixSpace(const std::vector<std::string>& texts) {
        size_t total = 0;
        for (const std::string& t : texts) total += t.size() + 1;
        if (total > UINT32_MAX) throw std::bad_alloc();
        buf.reserve(total);
        std::vector<uint8_t> rest;  // rest[p]: bytes from p to the end of its text
        rest.reserve(total);
        size_t suffixes = 0;
        for (const std::string& t : texts) {
            if (t.size() > 255) throw std::length_error("text longer than 255 bytes");
            buf.insert(buf.end(), t.begin(), t.end());
            buf.push_back('\0');
            for (size_t r = t.size(); r > 0; --r) rest.push_back(static_cast<uint8_t>(r));
            rest.push_back(0);
            if (t.size() >= static_cast<size_t>(kMinSigLen)) suffixes += t.size() - kMinSigLen + 1;
        }
        sa.resize(suffixes);

        // Counting sort on the first two bytes (never 0 in such a suffix),
        // then a string sort inside each bucket from the third byte.
        auto key = [&](uint32_t p) {
            return static_cast<unsigned>(static_cast<unsigned char>(buf[p])) << 8 |
                   static_cast<unsigned char>(buf[p + 1]);
        };
        const char* b0 = buf.data();
        if (suffixes < kDirectSortBelow) {
            // Few suffixes: one sort in the same order costs less than the
            // 65,536 buckets.
            size_t k = 0, at = 0;
            for (const std::string& t : texts) {
                for (size_t s = 0; s + kMinSigLen <= t.size(); ++s) sa[k++] = static_cast<uint32_t>(at + s);
                at += t.size() + 1;
            }
            std::sort(sa.begin(), sa.end(), [&](uint32_t x, uint32_t y) {
                const unsigned kx = key(x), ky = key(y);
                return kx != ky ? kx < ky : std::strcmp(b0 + x + 2, b0 + y + 2) < 0;
            });
            FillLengths(rest);
            return;
        }
        std::vector<uint32_t> bucketStart(65537, 0);
        size_t base = 0;
        for (const std::string& t : texts) {
            for (size_t s = 0; s + kMinSigLen <= t.size(); ++s) ++bucketStart[key(static_cast<uint32_t>(base + s)) + 1];
            base += t.size() + 1;
        }
        for (size_t b = 1; b <= 65536; ++b) bucketStart[b] += bucketStart[b - 1];
        std::vector<uint32_t> fill(bucketStart.begin(), bucketStart.end() - 1);
        base = 0;
        for (const std::string& t : texts) {
            for (size_t s = 0; s + kMinSigLen <= t.size(); ++s) {
                const uint32_t p = static_cast<uint32_t>(base + s);
                sa[fill[key(p)]++] = p;
            }
            base += t.size() + 1;
        }
        for (size_t b = 0; b < 65536; ++b) {
            if (bucketStart[b + 1] - bucketStart[b] < 2) continue;
            std::sort(sa.begin() + bucketStart[b], sa.begin() + bucketStart[b + 1],
                      [b0](uint32_t x, uint32_t y) { return std::strcmp(b0 + x + 2, b0 + y + 2) < 0; });
        }
        FillLengths(rest);
    }

    // One pass in suffix order, so later passes read lengths sequentially.
    void FillLengths(const std::vector<uint8_t>& rest) {
        const char* b0 = buf.data();
        len.resize(sa.size());
        for (size_t k = 0; k < sa.size(); ++k) len[k] = rest[sa[k]];
        lcp.assign(sa.size(), 0);
        for (size_t k = 1; k < sa.size(); ++k) {
            const char* x = b0 + sa[k - 1];
            const char* y = b0 + sa[k];
            unsigned h = 0;
            while (x[h] != 0 && x[h] == y[h]) ++h;
            lcp[k] = static_cast<uint8_t>(h);
        }
    }

    // The substrings that share their occurrences form classes, the nodes of
    // the suffix tree: the prefixes of lengths lo..hi (lo >= kMinSigLen) of
    // one suffix, each occurring count times.
    //
    // Calls fn(count, start, lo, hi) for every class of a repeated prefix (an
    // lcp interval, count >= 2).
    template <class Fn>
    void ForEachRepeatedClass(Fn fn) const {
        const size_t n = sa.size();
        struct Open {
            int depth;
            size_t left;
        };
        std::vector<Open> stack;
        stack.push_back({0, 0});
        for (size_t k = 1; k <= n; ++k) {
            const int h = k < n ? lcp[k] : 0;
            size_t left = k - 1;
            while (h < stack.back().depth) {
                const Open top = stack.back();
                stack.pop_back();
                const int parentDepth = std::max(h, stack.back().depth);
                const int lo = std::max(parentDepth + 1, kMinSigLen);
                if (lo <= top.depth) fn(static_cast<int>(k - top.left), sa[top.left], lo, top.depth);
                left = top.left;
            }
            if (h > stack.back().depth) stack.push_back({h, left});
        }
    }

    // The class of prefixes that only suffix sa[k] has (count 1): lengths
    // lo..len[k]; empty when lo > len[k]. Its longest member is the whole
    // suffix, so these classes grow with k.
    int UniqueFrom(size_t k) const {
        int shared = k > 0 ? lcp[k] : 0;
        if (k + 1 < sa.size()) shared = std::max(shared, static_cast<int>(lcp[k + 1]));
        return std::max(shared + 1, kMinSigLen);
    }

    // Byte-string order of two substrings given as (start, length).
    bool Greater(uint32_t p1, int l1, uint32_t p2, int l2) const {
        // Most comparisons are settled by the first byte.
        const unsigned char a = static_cast<unsigned char>(buf[p1]), b = static_cast<unsigned char>(buf[p2]);
        if (a != b) return a > b;
        const int c = std::memcmp(buf.data() + p1, buf.data() + p2, static_cast<size_t>(std::min(l1, l2)));
        return c != 0 ? c > 0 : l1 > l2;
    }
};

}  // namespace

int CountSubstrings(const std::vector<std::string>& texts, std::vector<SigCandidate>& candidates) {
    std::map<std::string, int> counts;
    for (const std::string& t : texts)
        for (size_t s = 0; s < t.size(); ++s)
            for (size_t l = kMinSigLen; s + l <= t.size(); ++l) ++counts[t.substr(s, l)];
    for (const auto& [substring, n] : counts) candidates.push_back({n, substring});
    return 1;
}

int RankCandidates(const std::vector<std::string>& texts, size_t limit, std::vector<SigCandidate>& ranked) {
    if (limit == 0) return 1;
    const SuffixSpace space(texts);

    // How many substrings occur how often; counts are small for nearly all.
    // No substring occurs more often than there are suffixes, which bounds
    // the table (and the walks over it) for small sets.
    const int top = static_cast<int>(std::clamp<size_t>(space.sa.size(), 1, 65535));
    std::vector<long long> small(static_cast<size_t>(top) + 1, 0);
    std::map<int, long long, std::greater<int>> large;
    space.ForEachRepeatedClass([&](int count, uint32_t, int lo, int hi) {
        if (count < 65536)
            small[count] += hi - lo + 1;
        else
            large[count] += hi - lo + 1;
    });
    for (size_t k = 0; k < space.sa.size(); ++k) {
        const int lo = space.UniqueFrom(k);
        if (lo <= space.len[k]) small[1] += space.len[k] - lo + 1;
    }
    // The cut: every substring occurring more than cutCount times is taken,
    // and the greatest `fromCut` of those occurring exactly cutCount times.
    int cutCount = 0;
    long long fromCut = 0;
    long long above = 0;
    auto consider = [&](int count, long long n) {
        if (cutCount != 0 || n == 0) return;
        if (above + n >= static_cast<long long>(limit)) {
            cutCount = count;
            fromCut = static_cast<long long>(limit) - above;
        } else {
            above += n;
        }
    };
    for (const auto& [count, n] : large) consider(count, n);
    for (int count = top; count >= 1; --count) consider(count, small[count]);
    if (cutCount == 0) {
        // Fewer substrings than the limit: take them all.
        for (int count = 1; count <= top && cutCount == 0; ++count)
            if (small[count] > 0) cutCount = count, fromCut = small[count];
        if (cutCount == 0 && !large.empty()) cutCount = large.rbegin()->first, fromCut = large.rbegin()->second;
        if (cutCount == 0) return 1;  // no substring of kMinSigLen bytes at all
    }

    // A class's substrings are prefixes of one another, greatest when
    // longest. The greatest fromCut substrings at the cut therefore come from
    // the fromCut classes with the greatest longest member.
    struct Class {
        uint32_t start;
        int lo, hi;
    };
    // Min-heap on the longest member: the top is the weakest class kept.
    std::vector<Class> heap;
    const auto heapCmp = [&space](const Class& a, const Class& b) { return space.Greater(a.start, a.hi, b.start, b.hi); };
    std::vector<SigCandidate> out;
    space.ForEachRepeatedClass([&](int count, uint32_t start, int lo, int hi) {
        if (count > cutCount) {
            for (int l = hi; l >= lo; --l) out.push_back({count, std::string(space.buf.data() + start, l)});
        } else if (count == cutCount) {
            const Class c{start, lo, hi};
            if (heap.size() < static_cast<size_t>(fromCut)) {
                heap.push_back(c);
                std::push_heap(heap.begin(), heap.end(), heapCmp);
            } else if (heapCmp(c, heap.front())) {
                std::pop_heap(heap.begin(), heap.end(), heapCmp);
                heap.back() = c;
                std::push_heap(heap.begin(), heap.end(), heapCmp);
            }
        }
    });
    if (cutCount == 1) {
        // Only single suffixes occur once, and their classes grow with the
        // suffix order: the greatest are the last ones.
        for (size_t k = space.sa.size(); k-- > 0 && heap.size() < static_cast<size_t>(fromCut);) {
            const int lo = space.UniqueFrom(k);
            if (lo <= space.len[k]) heap.push_back({space.sa[k], lo, space.len[k]});
        }
    }
    std::vector<SigCandidate> atCut;
    for (const Class& c : heap)
        for (int l = c.hi; l >= c.lo && l > c.hi - fromCut; --l)
            atCut.push_back({cutCount, std::string(space.buf.data() + c.start, l)});
    std::sort(atCut.begin(), atCut.end(), RanksBefore);
    if (atCut.size() > static_cast<size_t>(fromCut)) atCut.resize(static_cast<size_t>(fromCut));
    out.insert(out.end(), atCut.begin(), atCut.end());
    std::sort(out.begin(), out.end(), RanksBefore);
    if (out.size() > limit) out.resize(limit);
    ranked.insert(ranked.end(), out.begin(), out.end());
    return 1;
}

namespace {

std::string InFolder(const std::string& folder, const char* name) {
    const std::string dir = folder.empty() ? ConfigDir() : folder;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Diagnostics only: a file that cannot be written is left out and grouping
// goes on. Written whole or not at all, and inside the root never through a
// link (util/atomic_file.h).
void WriteSigs(const std::string& path, const std::vector<SigCandidate>& sigs) {
    CAtomicFile f;
    if (!f.Open(path)) return;
    for (const SigCandidate& c : sigs) {
        std::fprintf(f.Stream(), "%d\t", c.occurrences);
        f.Write(c.substring);
        f.Write("\n");
    }
    f.Commit();
}

void WriteGroups(const std::string& path, const std::vector<std::string>& texts, const std::vector<PatternGroup>& groups) {
    CAtomicFile f;
    if (!f.Open(path)) return;
    for (size_t k = 0; k < groups.size(); ++k) {
        f.Write("---------------------------------------------\n");
        std::fprintf(f.Stream(), "Group =%zu, Count =%zu\n", k, groups[k].members.size());
        for (int i : groups[k].members) {
            f.Write(texts[i]);
            f.Write("\n");
        }
    }
    f.Commit();
}

}  // namespace

int GroupPatterns(const std::vector<std::string>& texts, std::vector<PatternGroup>& groups, const std::string& folder) {
    std::vector<bool> assigned(texts.size(), false);
    std::vector<SigCandidate> cands;
    RankCandidates(texts, kCandidateLimit, cands);

    // Containment filter: a candidate holding a better-ranked one adds
    // nothing that one does not already catch.
    for (size_t d = 0; d < cands.size(); ++d) {
        const std::string& s = cands[d].substring;
        auto keep = std::remove_if(cands.begin() + static_cast<std::ptrdiff_t>(d) + 1, cands.end(),
                                   [&s](const SigCandidate& c) { return c.substring.find(s) != std::string::npos; });
        cands.erase(keep, cands.end());
    }
    if (cands.size() > kMaxSigs) cands.resize(kMaxSigs);
    WriteSigs(InFolder(folder, kSigsFileName), cands);

    for (const SigCandidate& c : cands) groups.push_back({c.substring, {}, {}});
    for (PatternGroup& g : groups) {
        for (size_t i = 0; i < texts.size(); ++i) {
            if (assigned[i]) continue;
            const size_t at = texts[i].find(g.sig);
            if (at == std::string::npos) continue;
            g.members.push_back(static_cast<int>(i));
            g.offsets.push_back(static_cast<int>(at));
            assigned[i] = true;
        }
    }
    PatternGroup plain;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (assigned[i]) continue;
        plain.members.push_back(static_cast<int>(i));
        plain.offsets.push_back(0);
    }
    // A small group is not worth a signature search pass of its own.
    for (PatternGroup& g : groups) {
        if (g.members.size() >= kMinGroupSize) continue;
        plain.members.insert(plain.members.end(), g.members.begin(), g.members.end());
        g.members.clear();
    }
    groups.push_back(std::move(plain));
    groups.erase(std::remove_if(groups.begin(), groups.end(), [](const PatternGroup& g) { return g.members.empty(); }),
                 groups.end());
    WriteGroups(InFolder(folder, kGroupsFileName), texts, groups);
    return 1;
}
