// Wu-Manber family: window counts, shift tables, set refusals, the 8-bit
// shift cap, IWM's text left as it was, and UrlMatch's hashes and filter.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "matchers/wu_manber/iwm.h"
#include "matchers/wu_manber/url_match.h"
#include "matchers/wu_manber/wm.h"
#include "tests/support/matcher_run.h"
#include "tests/support/matcher_traits.h"

// One walk, window after window, as the matchers' design describes it.
template <class Hash>
long long PlainWalk(const unsigned char* shift, int minLen, const std::string& text, Hash hash) {
    const auto* x = reinterpret_cast<const unsigned char*>(text.data());
    long long n = 0;
    // p is the index of the window's last byte, so the walk starts at minLen - 1 and a text
    // shorter than minLen counts 0 windows. It is a long long so that adding a shift near the end
    // cannot overflow.
    for (long long p = minLen - 1; p < static_cast<long long>(text.size()); ++n) {
        const unsigned s = shift[hash(x, p)];
        // A shift of 0 marks a window whose patterns must be compared; the walk then moves one
        // byte, since standing still would loop forever. With "aaaa" over "aaaaaa", p takes 3, 4
        // and 5, which makes 3 windows.
        p += s > 0 ? s : 1;
    }
    return n;
}

// The private tables, as the tests read them.
struct CWMTestPeer {
    static constexpr int kTableSize = CWM::kTableSize;
    static constexpr size_t kTableBytes = sizeof(CWM::m_shift) + sizeof(CWM::m_hash);
    // BlockHash takes the index of the block's last byte, not its start, so 2 hashes bytes 0 to 2
    // of a three-byte block.
    static unsigned BlockHash(const char* block) { return CWM::BlockHash(reinterpret_cast<const unsigned char*>(block), 2); }
    static const unsigned char* Shift(const CWM& m) { return m.m_shift; }
    static const WMPattern* const* Heads(const CWM& m) { return m.m_hash; }
    static const WMPattern* Records(const CWM& m) { return m.m_records; }
    static int MinLen(const CWM& m) { return m.m_minLen; }
    // The windows one plain walk over text examines.
    static long long Windows(const CWM& m, const std::string& text) {
        // The walk uses the matcher's own shift table and hash, so a wrong table would go
        // unnoticed here. It checks how Scan walks; the reports need a check of their own.
        return PlainWalk(m.m_shift, m.m_minLen, text, [](const unsigned char* x, long long e) { return CWM::BlockHash(x, e); });
    }
};

struct CIWMTestPeer {
    static constexpr int kTableSize = CIWM::kTableSize;
    static constexpr size_t kTableBytes = sizeof(CIWM::m_shift) + sizeof(CIWM::m_hash);
    static unsigned BlockHash(const char* block) { return CIWM::BlockHash(reinterpret_cast<const unsigned char*>(block), 2); }
    static const unsigned char* Shift(const CIWM& m) { return m.m_shift; }
    static const WMPattern* const* Heads(const CIWM& m) { return m.m_hash; }
    static long long Windows(const CIWM& m, const std::string& text) {
        return PlainWalk(m.m_shift, m.m_minLen, text, [](const unsigned char* x, long long e) { return CIWM::BlockHash(x, e); });
    }
};

struct CUrlMatchTestPeer {
    static uint64_t BitCount(const CUrlMatch& m) { return m.m_bitCount; }
    static uint32_t Combined(const CUrlMatch& m, const char* s) {
        uint32_t v = 0;
        // XOR of every installed hash, starting from 0, so their order does not matter. strlen
        // ends the key at its first zero byte.
        for (auto fn : m.m_hashFns) v ^= fn(reinterpret_cast<const unsigned char*>(s), std::strlen(s));
        return v;
    }
    static uint32_t LenTagHash(const std::string& s) { return CUrlMatch::LenTagHash(Bytes(s), s.size()); }
    static uint32_t ElfHash(const std::string& s) { return CUrlMatch::ElfHash(Bytes(s), s.size()); }
    static uint32_t WeightedSumHash(const std::string& s) { return CUrlMatch::WeightedSumHash(Bytes(s), s.size()); }
    static uint32_t Mul31Hash(const std::string& s) { return CUrlMatch::Mul31Hash(Bytes(s), s.size()); }
    static uint32_t XorFoldHash(const std::string& s) { return CUrlMatch::XorFoldHash(Bytes(s), s.size()); }

private:
    static const unsigned char* Bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }
};

namespace {

using namespace std::string_literals;
using vtest::Load;
using vtest::PatternSet;
using vtest::Reports;
using vtest::ScanAll;

// The cast is unchecked: T must be the class that the id given to Load creates. The reference is
// valid only while the Loaded object lives.
template <class T>
T& As(const vtest::Loaded& l) {
    return *static_cast<T*>(l.matcher.get());
}

// For these two matchers Scan returns the number of windows examined, which ScanAll hands back
// through its last argument. The -1 start value cannot pass for a count.
int Windows(CPatternMatcher& m, const std::string& text, Reports* reports = nullptr) {
    int n = -1;
    Reports r = ScanAll(m, text, 0, nullptr, &n);
    if (reports != nullptr) *reports = r;
    return n;
}

// --- WM and IWM alike ----------------------------------------------------

class WuManber : public testing::TestWithParam<AlgorithmId> {};

TEST_P(WuManber, SameEndByteInIndexOrderAndWindowCounts) {
    auto l = Load(GetParam(), {"hello", "world", "lowor", "owor"});
    Reports r;
    // Windows are aligned to pattern ends. In WM the last bytes examined are 3 "ell" (shift 1), 4
    // "llo" (match), 5 "low" (default 2), 7 "wor" (match), 8 "orl" (shift 1) and 9 "rld" (match):
    // 6 windows.
    EXPECT_EQ(Windows(*l.matcher, "helloworld", &r), 6);
    EXPECT_EQ(r, (Reports{{0, 0}, {2, 3}, {3, 4}, {1, 5}}));

    // WM examines end bytes 3, 4, 5, 7 and 8. At 5 the block "cda" gets WM's default shift of 2,
    // but in IWM it ends in the first byte of "abcd" and shifts 3, straight to 8.
    auto dup = Load(GetParam(), {"abcd", "abcd", "xabcd"});
    // IWM's first-byte rule skips one more window than WM.
    EXPECT_EQ(Windows(*dup.matcher, "xabcdabcd", &r), GetParam() == ALG_WM ? 5 : 4);
    // Order is by end byte, then index, not by start: the three patterns ending at byte 4 come as
    // 0, 1, 2 although pattern 2 starts earliest.
    EXPECT_EQ(r, (Reports{{0, 1}, {1, 1}, {2, 0}, {0, 5}, {1, 5}}));

    auto flood = Load(GetParam(), {"aaaa"});
    EXPECT_EQ(Windows(*flood.matcher, "aaaaaa", &r), 3);
    EXPECT_EQ(r, (Reports{{0, 0}, {0, 1}, {0, 2}}));
    EXPECT_EQ(Windows(*flood.matcher, "aaa", &r), 0);  // shorter than the shortest pattern
    EXPECT_TRUE(r.empty());
    unsigned char text[] = "aaaaaa";
    EXPECT_EQ(l.matcher->Scan(text, 0, nullptr, nullptr), 0);
    EXPECT_EQ(flood.matcher->Scan(text, 6, nullptr, nullptr), 3);  // null callback: same count
}

TEST_P(WuManber, RefusesEmptySetsAndPatternsShorterThanABlock) {
    // A block is three bytes, so one shorter pattern refuses the whole set, wherever it stands in
    // the list.
    const PatternSet refused[] = {{}, {"ab"}, {"abc", "ab"}, {""}, {"abcd", "x", "wxyz"}};
    for (const PatternSet& set : refused) {
        auto l = Load(GetParam(), set);
        EXPECT_EQ(l.initResult, -1) << vtest::Describe(set, "");
        EXPECT_TRUE(ScanAll(*l.matcher, "abcdwxyz").empty());
    }
    // A refused set also discards the previous one.
    auto l = Load(GetParam(), {"abc"});
    ASSERT_GE(l.initResult, 0);
    unsigned char b[] = "ab";
    unsigned char* pats[] = {b};
    int len = 2;
    // Init runs again on the same object, so a failure must clear the tables of "abc" and not just
    // return early; the next scan would otherwise still find it.
    EXPECT_EQ(l.matcher->Init(1, &len, pats), -1);
    EXPECT_TRUE(ScanAll(*l.matcher, "abcabc").empty());
    EXPECT_EQ(l.matcher->Scan(b, 2, nullptr, nullptr), 0);
}

TEST_P(WuManber, InitAgainForgetsTheOldSet) {
    auto l = Load(GetParam(), {"abc"});
    unsigned char x[] = "xyz";
    unsigned char* pats[] = {x};
    int len = 3;
    ASSERT_GE(l.matcher->Init(1, &len, pats), 0);
    // The text holds the old pattern at 0 and the new one at 3, so an entry left over from the
    // first Init would show as an extra report.
    EXPECT_EQ(ScanAll(*l.matcher, "abcxyz"), (Reports{{0, 3}}));
}

// A shortest pattern too long for an 8-bit shift: the cap must never jump
// over an occurrence, which brute force would show.
TEST_P(WuManber, LongShortestPatternsAgreeWithBruteForce) {
    std::mt19937 rng(77);
    // The lengths straddle the point where the default shift outgrows a byte: m - 2 in WM passes
    // 255 from m = 258, m in IWM from m = 256. Stored uncapped, 256 would wrap to 0 and 300 to 44.
    for (int m : {254, 255, 256, 257, 258, 259, 300, 600}) {
        PatternSet set;
        for (int i = 0; i < 4; ++i) {
            std::string p;
            // Pattern 0 has exactly m bytes and the others at least m, so m is the set's shortest
            // length.
            const int len = m + (i == 0 ? 0 : static_cast<int>(rng() % 40));
            for (int k = 0; k < len; ++k) p += static_cast<char>('a' + rng() % 3);
            set.push_back(p);
        }
        std::string text;
        for (int k = 0; k < 4000; ++k) text += static_cast<char>('a' + rng() % 3);
        // 0, 700 and 1500 are multiples of 4 and plant pattern 0, while 1501 plants pattern 1 over
        // the copy just placed at 1500. The last position is where pattern 0 would end with the
        // text; a longer pattern chosen there is left out by the size test.
        for (int at : {0, 700, 1500, 1501, 3999 - static_cast<int>(set[0].size()) + 1}) {
            const std::string& p = set[static_cast<size_t>(at) % set.size()];
            if (at + p.size() <= text.size()) text.replace(static_cast<size_t>(at), p.size(), p);
        }
        auto l = Load(GetParam(), set);
        ASSERT_GE(l.initResult, 0);
        Reports got = ScanAll(*l.matcher, text);
        Reports want = vtest::Reference(set, text);
        // The matchers report by end byte, the reference by start position and then index, so the
        // reports are sorted before the comparison.
        std::sort(got.begin(), got.end(), [](auto& a, auto& b) { return a.pos != b.pos ? a.pos < b.pos : a.index < b.index; });
        EXPECT_EQ(got, want) << "m " << m;
        // The copy planted at 0 is not overwritten, as no pattern reaches 700 bytes. An empty
        // reference would let a matcher that finds nothing pass.
        EXPECT_FALSE(want.empty()) << "m " << m;
    }
}

// Long texts are walked by several lanes at once: the reports, their order
// and the window count must be those of one plain walk, also where lanes
// start inside runs of matches, with shifts too long for lanes to meet soon,
// and for texts just around the length that lanes need.
TEST_P(WuManber, LanesReportAndCountAsOneWalk) {
    struct Shape {
        const char* name;
        int alphabet, count, minLen, maxLen;
    };
    const Shape shapes[] = {
        {"dense, four letters", 4, 50, 3, 12},
        {"bytes", 256, 200, 5, 30},
        {"long shortest", 3, 6, 200, 260},
    };
    // The fixed seed repeats the same sets and texts on each run. The draws share one generator,
    // so adding or reordering calls changes everything generated after them.
    std::mt19937 rng(31);
    auto random = [&](int alphabet, size_t n) {
        std::string t;
        for (size_t i = 0; i < n; ++i)
            t += alphabet < 256 ? static_cast<char>('a' + rng() % alphabet) : static_cast<char>(rng() % 256);
        return t;
    };
    for (const Shape& shape : shapes) {
        PatternSet set;
        for (int i = 0; i < shape.count; ++i)
            set.push_back(random(shape.alphabet, static_cast<size_t>(shape.minLen + rng() % (shape.maxLen - shape.minLen + 1))));
        std::string text = random(shape.alphabet, 100003);
        // The longest pattern has 260 bytes, so the 300-byte margin keeps each replacement inside
        // the text and its length unchanged. Stepping by 1999 also moves to a neighbouring pattern
        // index each time, as 1999 is one off a multiple of 50, 200 and 6.
        for (size_t at = 0; at + 300 < text.size(); at += 1999) text.replace(at, set[at % set.size()].size(), set[at % set.size()]);
        for (size_t n : {16383, 16384, 16385, 40000, 100003}) {
            const std::string t = text.substr(0, n);
            auto l = Load(GetParam(), set);
            ASSERT_GE(l.initResult, 0);
            // The expected count comes from the plain walk over the loaded tables, while the
            // reports below are checked against brute force under the matcher's own order rules.
            const long long want = GetParam() == ALG_WM ? CWMTestPeer::Windows(As<CWM>(l), t)
                                                        : CIWMTestPeer::Windows(As<CIWM>(l), t);
            Reports got;
            EXPECT_EQ(Windows(*l.matcher, t, &got), want) << shape.name << ", " << n << " bytes";
            EXPECT_EQ(vtest::Compare(vtest::TraitsOf(GetParam()), set, t, vtest::Reference(set, t), got), "")
                << shape.name << ", " << n << " bytes";
        }
    }
    // Every window a match: IWM stops at once wherever the callback says so.
    auto flood = Load(GetParam(), {"aaaa", "aaa"});
    const std::string as(50000, 'a');
    Reports all;
    EXPECT_EQ(Windows(*flood.matcher, as, &all), 50000 - 2);
    // "aaa" occurs 49998 times and "aaaa" 49997 times, together 99995. The last stopAt below is
    // therefore the very last report.
    EXPECT_EQ(all.size(), 2u * 50000 - 5);
    for (int stopAt : {1, 7000, 33333, 99995}) {
        int r = -1;
        const Reports got = ScanAll(*flood.matcher, as, stopAt, nullptr, &r);
        // After a negative result IWM returns 0 instead of a window count, and its reports must be
        // exactly the first stopAt of the full run, with none from windows further on. WM ignores
        // the result and finishes the scan.
        if (GetParam() == ALG_IWM) {
            EXPECT_EQ(r, 0) << stopAt;
            EXPECT_EQ(got, Reports(all.begin(), all.begin() + stopAt)) << stopAt;
        } else {
            EXPECT_EQ(r, 50000 - 2) << stopAt;
            EXPECT_EQ(got, all) << stopAt;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Both, WuManber, testing::Values(ALG_WM, ALG_IWM),
                         [](const testing::TestParamInfo<AlgorithmId>& i) { return GetAlgorithmName(i.param); });

// --- WM -------------------------------------------------------------------

TEST(WM, TablesAreMembersAndMemoryFigure) {
    using Peer = CWMTestPeer;
    static_assert(Peer::kTableSize == 1 << 18 && Peer::kTableBytes >= Peer::kTableSize * (1 + sizeof(WMPattern*)));
    static_assert(sizeof(CWM) >= Peer::kTableBytes, "tables live in the object");
    auto l = Load(ALG_WM, {"hello", "world", "lowor", "owor"});
    // Each pattern is charged the longest length, 5, plus 16, although "owor" has only 4 bytes.
    // The table part is a fixed 5 bytes for each of the 262144 entries, not kTableBytes.
    EXPECT_EQ(l.initResult, 4 * (5 + 16) + 1310720);
    const CWM& wm = As<CWM>(l);
    EXPECT_EQ(Peer::MinLen(wm), 4);
    for (int h = 0; h < Peer::kTableSize; ++h) {
        // Both directions matter: a positive shift on an entry with a chain would jump over its
        // patterns, and a zero shift without one would stop at windows that have nothing to
        // compare.
        ASSERT_EQ(Peer::Shift(wm)[h] == 0, Peer::Heads(wm)[h] != nullptr) << h;
        // The default shift is m - 2, here 2: a block found in no pattern can at best overlap the
        // next window by its last two bytes.
        ASSERT_LE(Peer::Shift(wm)[h], 2) << h;
    }
    // "lowor" and "owor" share the last block: one chain, ascending index.
    const WMPattern* chain = Peer::Heads(wm)[Peer::BlockHash("wor")];
    // ASSERT and not EXPECT, because the lines below dereference these pointers.
    ASSERT_NE(chain, nullptr);
    ASSERT_NE(chain->next, nullptr);
    EXPECT_EQ(chain->index, 2);
    EXPECT_EQ(chain->next->index, 3);
    // "world" also contains "wor" but ends in "rld", so it hangs on another chain.
    EXPECT_EQ(chain->next->next, nullptr);
}

TEST(WM, DefaultShiftIsCappedAt255) {
    using Peer = CWMTestPeer;
    auto l = Load(ALG_WM, {std::string(300, 'q')});
    // The uncapped default would be 300 - 2 = 298. Shifting less than possible only costs extra
    // windows. Lengths 257 and 256 give 255 and 254, which fit a byte and must come out unchanged.
    EXPECT_EQ(Peer::Shift(As<CWM>(l))[Peer::BlockHash("xyz")], 255);
    auto at257 = Load(ALG_WM, {std::string(257, 'q')});
    EXPECT_EQ(Peer::Shift(As<CWM>(at257))[Peer::BlockHash("xyz")], 255);
    auto at256 = Load(ALG_WM, {std::string(256, 'q')});
    EXPECT_EQ(Peer::Shift(As<CWM>(at256))[Peer::BlockHash("xyz")], 254);
}

TEST(WM, NegativeCallbackIsIgnoredAndPatternCopiesAreKept) {
    auto l = Load(ALG_WM, {"abc", "xabc"});
    int n = -1;
    EXPECT_EQ(ScanAll(*l.matcher, "xabcabc", 1, nullptr, &n), (Reports{{0, 1}, {1, 0}, {0, 4}}));
    // With a shortest pattern of 3 the default shift is 1, so each end byte from 2 to 6 is a
    // window. The first report asks to stop, yet the count stays 5.
    EXPECT_EQ(n, 5);
    const WMPattern* records = CWMTestPeer::Records(As<CWM>(l));
    // Comparing one byte more than the pattern has checks that the copy ends in a zero byte.
    EXPECT_EQ(std::memcmp(records[0].text, "abc", 4), 0);
    EXPECT_EQ(std::memcmp(records[1].text, "xabc", 5), 0);
}

TEST(WM, SixBitHashCollisionsAreNotReported) {
    auto l = Load(ALG_WM, {"ABC"});
    // The hash keeps 6 bits of each byte, so 0x01, 0x81 and 0xC1 all collide with 'A' (0x41), and
    // only the byte comparison rejects those windows. The literal is split before "ABC" because
    // its letters are hex digits and would be read as part of the \xc3 escape.
    EXPECT_EQ(ScanAll(*l.matcher, "\x01\x02\x03\x81\x82\x83\xc1\xc2\xc3" "ABC"), (Reports{{0, 9}}));
}

// --- IWM ------------------------------------------------------------------

TEST(IWM, LargerDefaultShiftNeedsFewerWindows) {
    auto iwm = Load(ALG_IWM, {"abcdef"});
    auto wm = Load(ALG_WM, {"abcdef"});
    Reports r;
    // IWM's default shift is m = 6, so it examines end bytes 5, 11 and 17. WM's is m - 2 = 4,
    // giving 5, 9, 13 and 17.
    EXPECT_EQ(Windows(*iwm.matcher, "zzzzzzzzzzzzabcdef", &r), 3);
    EXPECT_EQ(r, (Reports{{0, 12}}));
    EXPECT_EQ(Windows(*wm.matcher, "zzzzzzzzzzzzabcdef"), 4);
    EXPECT_EQ(ScanAll(*iwm.matcher, "ABCDabcd"), Reports{});
    auto abcd = Load(ALG_IWM, {"abcd"});
    // With 5 bits per byte "BCD" and "bcd" share a table entry, so the first window is a
    // candidate; the comparison is exact and drops it.
    EXPECT_EQ(ScanAll(*abcd.matcher, "ABCDabcd"), (Reports{{0, 4}}));
}

TEST(IWM, ShiftTableBoundsAndMemoryFigure) {
    using Peer = CIWMTestPeer;
    static_assert(Peer::kTableSize == 1 << 15 && Peer::kTableBytes >= Peer::kTableSize * (1 + sizeof(WMPattern*)));
    static_assert(sizeof(CIWM) >= Peer::kTableBytes, "tables live in the object");
    auto l = Load(ALG_IWM, {"hello", "world", "lowor", "owor"});
    // The same rule as in WM, with 6 bytes for each of the 32768 entries.
    EXPECT_EQ(l.initResult, 4 * (5 + 16) + 196608);
    const CIWM& iwm = As<CIWM>(l);
    const unsigned char* shift = Peer::Shift(iwm);
    for (int h = 0; h < Peer::kTableSize; ++h) {
        ASSERT_EQ(shift[h] == 0, Peer::Heads(iwm)[h] != nullptr) << h;
        // The bound is m = 4, where WM with the same set stops at 2.
        ASSERT_LE(shift[h], 4) << h;
    }
    EXPECT_EQ(shift[Peer::BlockHash("zzz")], 4);  // default m
    EXPECT_EQ(shift[Peer::BlockHash("zzw")], 3);  // ends in the first byte of "world"
    EXPECT_EQ(shift[Peer::BlockHash("zhe")], 2);  // ends in "he", the first two of "hello"
    EXPECT_EQ(shift[Peer::BlockHash("ZHE")], 2);  // 5 bits: case does not count
}

TEST(IWM, ShiftsAreCappedAt255) {
    using Peer = CIWMTestPeer;
    auto l = Load(ALG_IWM, {std::string(300, 'q')});
    // IWM's default is m itself, 300 here, so it needs the cap from m = 256 on, two lengths
    // earlier than WM.
    EXPECT_EQ(Peer::Shift(As<CIWM>(l))[Peer::BlockHash("xyz")], 255);
    auto at256 = Load(ALG_IWM, {std::string(256, 'q')});
    // First-two-bytes rule: a block ending in "qq" shifts m - 2 = 254.
    EXPECT_EQ(Peer::Shift(As<CIWM>(at256))[Peer::BlockHash("xqq")], 254);
    // A block ending in the pattern's first byte shifts m - 1 = 255, the largest value that fits
    // without the cap.
    EXPECT_EQ(Peer::Shift(As<CIWM>(at256))[Peer::BlockHash("xyq")], 255);
}

// buf is the live buffer being scanned and original a separate copy to compare it with. calls is
// at least 1 when tested, so a stopAt of 0 never stops the scan.
struct Watch {
    const unsigned char* buf;
    std::string original;
    int calls = 0;
    int stopAt = 0;
    bool intactAtEveryCall = true;
};

int WatchText(int, int, void* user) {
    auto* w = static_cast<Watch*>(user);
    ++w->calls;
    // The comparison runs inside the callback, since a change undone before Scan returns would not
    // show afterwards.
    if (std::memcmp(w->buf, w->original.data(), w->original.size()) != 0) w->intactAtEveryCall = false;
    return w->calls == w->stopAt ? -1 : 0;
}

TEST(IWM, TextIsIntactAtEveryReportAndAfterAStop) {
    auto l = Load(ALG_IWM, {"abcd", "bcd", "xabcd"});
    const std::string text = "xabcdabcdxabcd";
    // Three patterns end at byte 4, two at 8 and three at 13, 8 reports in all. Stopping at 1 or 2
    // leaves in the middle of the first group, stopping at 4 on the first report of the second.
    for (int stopAt : {0, 1, 2, 4}) {
        std::vector<unsigned char> buf(text.begin(), text.end());
        Watch w{buf.data(), text};
        w.stopAt = stopAt;
        const int r = l.matcher->Scan(buf.data(), static_cast<int>(buf.size()), &WatchText, &w);
        EXPECT_TRUE(w.intactAtEveryCall) << stopAt;
        EXPECT_EQ(std::string(buf.begin(), buf.end()), text) << stopAt;
        if (stopAt > 0) {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(w.calls, stopAt);
        } else {
            EXPECT_EQ(w.calls, 8);
            EXPECT_GT(r, 0);
        }
    }
    // Comparisons that end in no report leave it as it was too.
    std::vector<unsigned char> miss = {'x', 'a', 'b', 'c', 'e', 'z', 'b', 'c', 'd'};
    // The last three bytes spell "bcd", so this scan also passes a full match with no callback to
    // call.
    const std::vector<unsigned char> before = miss;
    EXPECT_GT(l.matcher->Scan(miss.data(), static_cast<int>(miss.size()), nullptr, nullptr), 0);
    EXPECT_EQ(miss, before);
}

// --- UrlMatch -------------------------------------------------------------

TEST(UrlMatch, FiveHashesOfAbc) {
    using Peer = CUrlMatchTestPeer;
    // Worked for 0x61, 0x62, 0x63: ElfHash goes 0x61, 0x672, 0x6783; the weighted sum is 3 * 97 +
    // 6 * 98 + 9 * 99 = 1770; Mul31Hash is (97 * 31 + 98) * 31 + 99 = 96354; XorFoldHash places
    // the bytes lowest first.
    EXPECT_EQ(Peer::LenTagHash("abc"), 0x0202C03Eu);
    EXPECT_EQ(Peer::ElfHash("abc"), 0x6783u);
    EXPECT_EQ(Peer::WeightedSumHash("abc"), 0x6EAu);
    EXPECT_EQ(Peer::Mul31Hash("abc"), 0x17862u);
    EXPECT_EQ(Peer::XorFoldHash("abc"), 0x636261u);
    CUrlMatch m(8);
    // The XOR of the five values above.
    EXPECT_EQ(Peer::Combined(m, "abc"), 0x0260BB54u);
    // LenTagHash gives both cases the same value, ElfHash does not, so the combined hash can still
    // tell them apart.
    EXPECT_EQ(Peer::LenTagHash("ABC"), 0x0202C03Eu);
    EXPECT_NE(Peer::ElfHash("ABC"), 0x6783u);
    EXPECT_EQ(Peer::LenTagHash(""), 0u);
    // Signed bytes: 0x80 weighs -128, and the sum's absolute value is kept.
    EXPECT_EQ(Peer::WeightedSumHash("\x80"), 384u);
}

TEST(UrlMatch, WholeTextEqualityNewestFirst) {
    auto l = Load(ALG_URLMATCH, {"abc", "abd", "abc"});
    // 9 is the sum of the key lengths; each key adds 512 bytes to the figure and 4000 bits to the
    // filter.
    EXPECT_EQ(l.initResult, 9 + 3 * 512);
    EXPECT_EQ(CUrlMatchTestPeer::BitCount(As<CUrlMatch>(l)), 3u * 4000);
    int r = -1;
    // Equal keys are reported with the latest index first, so 2 comes before 0.
    EXPECT_EQ(ScanAll(*l.matcher, "abc", 0, nullptr, &r), (Reports{{2, 0}, {0, 0}}));
    EXPECT_EQ(r, 1);
    for (const char* miss : {"ab", "abcd", "ABC", "xabcx", ""}) {
        EXPECT_TRUE(ScanAll(*l.matcher, miss, 0, nullptr, &r).empty()) << miss;
        // The whole text is looked up once as a single key, so Scan returns 1 on a hit, on a miss
        // and for an empty text.
        EXPECT_EQ(r, 1);
    }
    // The text ends at its first zero byte, so this is looked up as "abc". The s suffix keeps the
    // bytes after the zero in the string.
    EXPECT_EQ(ScanAll(*l.matcher, "abc\0d"s), (Reports{{2, 0}, {0, 0}}));
    // Here a negative result does stop: the older equal key, index 0, is not reported.
    EXPECT_EQ(ScanAll(*l.matcher, "abc", 1, nullptr, &r), (Reports{{2, 0}}));
    EXPECT_EQ(r, 1);
}

TEST(UrlMatch, EmptySetKeepsTheFilterAndReportsNothing) {
    auto l = Load(ALG_URLMATCH, {});
    // Unlike WM and IWM, an empty set is accepted, with a figure of 0.
    EXPECT_EQ(l.initResult, 0);
    EXPECT_EQ(CUrlMatchTestPeer::BitCount(As<CUrlMatch>(l)), 800000u);
    EXPECT_TRUE(ScanAll(*l.matcher, "abc").empty());
    EXPECT_TRUE(ScanAll(*l.matcher, "").empty());
}

TEST(UrlMatch, KeysEndAtZeroBytesAndEmptyKeysMatchEmptyTexts) {
    // The first key counts only up to its zero byte, as "ab". An empty key is legal and matches a
    // text that is empty or starts with a zero byte, as the last line shows.
    auto l = Load(ALG_URLMATCH, {"ab\0zz"s, ""});
    EXPECT_EQ(ScanAll(*l.matcher, "ab"), (Reports{{0, 0}}));
    EXPECT_EQ(ScanAll(*l.matcher, ""), (Reports{{1, 0}}));
    EXPECT_EQ(ScanAll(*l.matcher, "\0ab"s), (Reports{{1, 0}}));
}

TEST(UrlMatch, LongKeysSharingTheirTailAreToldApart) {
    const std::string tail(96, 't');
    const std::string a = "aaaa" + tail, b = "bbbb" + tail;
    // The keys are 100 bytes long and differ only in the first four, which do not change this
    // hash. Telling them apart is left to the other hashes and the key comparison.
    EXPECT_EQ(CUrlMatchTestPeer::LenTagHash(a), CUrlMatchTestPeer::LenTagHash(b));
    auto l = Load(ALG_URLMATCH, {a, b});
    EXPECT_EQ(ScanAll(*l.matcher, b), (Reports{{1, 0}}));
    EXPECT_EQ(ScanAll(*l.matcher, a), (Reports{{0, 0}}));
    EXPECT_TRUE(ScanAll(*l.matcher, "cccc" + tail).empty());
}

TEST(UrlMatch, InitAgainReplacesTheSetAndResizesTheFilter) {
    auto l = Load(ALG_URLMATCH, {"old"});
    unsigned char n1[] = "new", n2[] = "two";
    unsigned char* pats[] = {n1, n2};
    int lens[] = {3, 3};
    EXPECT_EQ(l.matcher->Init(2, lens, pats), 6 + 1024);
    // The filter is sized anew from the new count, 2 * 4000 bits, up from 4000 for the single old
    // key.
    EXPECT_EQ(CUrlMatchTestPeer::BitCount(As<CUrlMatch>(l)), 8000u);
    EXPECT_TRUE(ScanAll(*l.matcher, "old").empty());
    EXPECT_EQ(ScanAll(*l.matcher, "two"), (Reports{{1, 0}}));
}

}  // namespace
