// SOG2 and ImprSOG2: Init refusals and their console lines, memory figures,
// the window and its tables, report order and the per-window reaction to a
// negative callback result. Report sets are covered by the shared vectors and
// the differential suite.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "registry/registry.h"
#include "matchers/variants/impr_sog2.h"
#include "matchers/variants/sog2.h"
#include "tests/support/check_case.h"
#include "util/isa.h"

// The private tables and records, as the tests read them.
struct CSOG2TestPeer {
    static int WindowLen(const CSOG2& m) { return m.m_windowLen; }
    static int PatternCount(const CSOG2& m) { return m.m_patternCount; }
    static const uint16_t* GramMasks(const CSOG2& m) { return m.m_gramMasks; }
    static const TwoGramPlan& Plan(const CSOG2& m) { return m.m_plan; }
    static const unsigned char* HashFilter(const CSOG2& m) { return m.m_hashFilter; }
    static const SogRecord* Records(const CSOG2& m) { return m.m_records; }
    // Rebuilds the 2-gram filter with a split and a stride of the test's
    // choosing, for the path selected now. False when they do not fit.
    static bool Replan(CSOG2& m, int split, int stride) {
        std::vector<int> lengths;
        std::vector<unsigned char*> bytes;
        for (int i = 0; i < m.m_patternCount; ++i) {
            lengths.push_back(m.m_records[i].length);
            bytes.push_back(m.m_records[i].bytes);
        }
        return BuildTwoGramFilterAs(m.m_patternCount, lengths.data(), bytes.data(), split, stride, m.m_gramMasks,
                                    m.m_plan);
    }
};

struct CImprSOG2TestPeer {
    static size_t IndexEntries(const CImprSOG2& m) { return m.m_hashIndex.size(); }
    static size_t IndexEntries(const CImprSOG2& m, uint32_t key) { return m.m_hashIndex.count(key); }
    static const PatternCopy* Records(const CImprSOG2& m) { return m.m_records; }
    static bool Replan(CImprSOG2& m, int split, int stride) {
        std::vector<int> lengths;
        std::vector<unsigned char*> bytes;
        for (int i = 0; i < m.m_patternCount; ++i) {
            lengths.push_back(m.m_records[i].length);
            bytes.push_back(m.m_records[i].bytes);
        }
        return BuildTwoGramFilterAs(m.m_patternCount, lengths.data(), bytes.data(), split, stride, m.m_gramMasks,
                                    m.m_plan);
    }
};

namespace {

using vtest::Load;
using vtest::PatternSet;
using vtest::Report;
using vtest::Reports;
using vtest::ScanAll;

// The raw arrays Init receives, kept alive with the strings.
struct RawSet {
    explicit RawSet(const PatternSet& s) : bytes(s) {
        for (std::string& p : bytes) {
            lens.push_back(static_cast<int>(p.size()));
            ptrs.push_back(reinterpret_cast<unsigned char*>(p.data()));
        }
    }
    int count() const { return static_cast<int>(lens.size()); }
    PatternSet bytes;
    std::vector<int> lens;
    std::vector<unsigned char*> ptrs;
};

int InitWith(CPatternMatcher& m, const PatternSet& set) {
    RawSet raw(set);
    return m.Init(raw.count(), raw.lens.data(), raw.ptrs.data());
}

Reports Sorted(Reports r) {
    std::sort(r.begin(), r.end(), vtest::PosAscIdxAsc);
    return r;
}

struct Variant {
    AlgorithmId id;
    const char* shortMessage;
    int recordBytes;
};

const Variant kVariants[] = {
    {ALG_SOG2, "error! min pattern length < 4\n", 16},
    {ALG_IMPRSOG2, "error! CImprSOG2::Init: min pattern length < 4\n", 8},
};

void PrintTo(const Variant& v, std::ostream* os) { *os << GetAlgorithmName(v.id); }

class QGram : public testing::TestWithParam<Variant> {};

TEST_P(QGram, RefusesSetsItCannotServeWithItsMessage) {
    const Variant& v = GetParam();
    struct Case {
        const char* name;
        PatternSet set;
        bool message;
    };
    const Case cases[] = {
        {"shortest 3 bytes", {"abcdefgh", "abc"}, true},
        {"empty pattern", {"", "abcd"}, true},
        {"empty set", {}, false},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        auto l = Load(v.id, c.set);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(l.initResult, -1) << c.name;
        EXPECT_EQ(out, c.message ? v.shortMessage : "") << c.name;
        // A refused matcher is empty: nothing is reported and Scan returns 0.
        int r = -1;
        EXPECT_TRUE(ScanAll(*l.matcher, "abcdefghabc", 0, nullptr, &r).empty()) << c.name;
        EXPECT_EQ(r, 0) << c.name;
    }
    std::unique_ptr<CPatternMatcher> m(CreateMatcher(v.id));
    int len = 8;
    EXPECT_EQ(m->Init(1, nullptr, nullptr), -1);
    EXPECT_EQ(m->Init(1, &len, nullptr), -1);
    EXPECT_EQ(m->Init(-3, &len, nullptr), -1);
}

TEST_P(QGram, MemoryFigureAndQuietSuccess) {
    const Variant& v = GetParam();
    testing::internal::CaptureStdout();
    auto one = Load(v.id, {"abcdefgh"});
    auto three = Load(v.id, {"abcdefgh", "abcd", "0123456789abcdefghijklmnopqrstuvwxyz01234"});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(one.initResult, v.recordBytes + 8 + 270336);  // 270,360 and 270,352
    EXPECT_EQ(three.initResult, 3 * v.recordBytes + (8 + 4 + 41) + 270336);
}

TEST_P(QGram, ScanBeforeInitAndShortTexts) {
    const Variant& v = GetParam();
    std::unique_ptr<CPatternMatcher> fresh(CreateMatcher(v.id));
    int r = -1;
    EXPECT_TRUE(ScanAll(*fresh, "abcdabcd", 0, nullptr, &r).empty());
    EXPECT_EQ(r, 0);

    auto l = Load(v.id, {"abcdefgh"});
    for (const std::string text : {"", "a", "abcdefg"}) {
        EXPECT_TRUE(ScanAll(*l.matcher, text, 0, nullptr, &r).empty());
        EXPECT_EQ(r, static_cast<int>(text.size()));
    }
    std::string text = "xxabcdefghxx";
    EXPECT_EQ(l.matcher->Scan(reinterpret_cast<unsigned char*>(text.data()), 12, nullptr, nullptr), 12);
}

// The first report at a position returns -1: the other pattern of that window
// is not checked, but the scan goes on and reports both at the next window.
TEST_P(QGram, NegativeCallbackAbandonsOnlyTheCurrentWindow) {
    const Variant& v = GetParam();
    auto l = Load(v.id, {"abcdefgh", "abcdefgh"});
    struct Seen {
        Reports reports;
    } seen;
    auto cb = [](int index, int pos, void* user) -> int {
        auto* s = static_cast<Seen*>(user);
        s->reports.push_back({index, pos});
        return s->reports.size() == 1 ? -1 : 0;
    };
    std::string text = "abcdefgh.abcdefgh.";
    const int r = l.matcher->Scan(reinterpret_cast<unsigned char*>(text.data()), static_cast<int>(text.size()), cb,
                                  &seen);
    EXPECT_EQ(r, static_cast<int>(text.size()));
    ASSERT_EQ(seen.reports.size(), 3u) << vtest::ToString(seen.reports);
    EXPECT_EQ(seen.reports[0].pos, 0);
    EXPECT_EQ(Sorted({seen.reports[1], seen.reports[2]}), (Reports{{0, 9}, {1, 9}}));

    // A callback that always refuses still gets one call per window.
    const Reports always = ScanAll(*l.matcher, text + "abcdefgh", 1);
    ASSERT_EQ(always.size(), 3u);
    EXPECT_EQ(always[1].pos, 9);
    EXPECT_EQ(always[2].pos, 18);
}

// Windows that pass the 2-gram filter but match no pattern: every pair sits
// at its offset in some pattern, yet no pattern is there.
TEST_P(QGram, FilterPassesAreVerified) {
    const Variant& v = GetParam();
    auto l = Load(v.id, {"abcd", "xbcy"});
    EXPECT_EQ(ScanAll(*l.matcher, "abcyxbcd"), Reports{});
    EXPECT_EQ(ScanAll(*l.matcher, "abcyabcd"), (Reports{{0, 4}}));

    // "cbad" passes the pair filter (cb, ba, ad each sit at their offset in
    // some pattern) and folds like "abcd", so the bitmap lets it through too;
    // the lookup must then find no pattern for its full hash.
    auto c = Load(v.id, {"abcd", "cbzz", "zbaz", "zzad"});
    const auto* window = reinterpret_cast<const unsigned char*>("cbad");
    const auto* abcd = reinterpret_cast<const unsigned char*>("abcd");
    ASSERT_EQ(FoldHash(WindowHash(window, 4)), FoldHash(WindowHash(abcd, 4)));
    EXPECT_EQ(ScanAll(*c.matcher, "cbadabcdcbad"), (Reports{{0, 4}}));
    EXPECT_EQ(ScanAll(*c.matcher, "cbad"), Reports{});
}

// Only a whole match is reported: a longer pattern sharing the window must
// match to its last byte, which must lie inside the text.
TEST_P(QGram, LongerPatternsAreComparedInFull) {
    const Variant& v = GetParam();
    auto l = Load(v.id, {"abcdWXYZ!", "abcd"});
    EXPECT_EQ(Sorted(ScanAll(*l.matcher, "abcdWXYZ!abcdWXYZ?abcdWXYZ")),
              (Reports{{0, 0}, {1, 0}, {1, 9}, {1, 18}}));
}

TEST_P(QGram, InitAgainReplacesTheSet) {
    const Variant& v = GetParam();
    std::unique_ptr<CPatternMatcher> m(CreateMatcher(v.id));
    ASSERT_GE(InitWith(*m, {"abcdefgh", "abcdefgh"}), 0);
    ASSERT_GE(InitWith(*m, {"abcdefgh", "abcdefgh"}), 0);
    EXPECT_EQ(Sorted(ScanAll(*m, "abcdefgh")), (Reports{{0, 0}, {1, 0}}));
    ASSERT_GE(InitWith(*m, {"zzzz"}), 0);
    EXPECT_EQ(ScanAll(*m, "abcdefghzzzz"), (Reports{{0, 8}}));
    // A refused set leaves the matcher empty.
    testing::internal::CaptureStdout();
    EXPECT_EQ(InitWith(*m, {"zz"}), -1);
    testing::internal::GetCapturedStdout();
    int r = -1;
    EXPECT_TRUE(ScanAll(*m, "zzzz", 0, nullptr, &r).empty());
    EXPECT_EQ(r, 0);
}

INSTANTIATE_TEST_SUITE_P(Both, QGram, testing::ValuesIn(kVariants),
                         [](const testing::TestParamInfo<Variant>& i) { return GetAlgorithmName(i.param.id); });

TEST(WindowHash, LittleEndianWordsXoredAndFolded) {
    const unsigned char w[9] = {0xee, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x80};
    // From an odd address on purpose: the words are read without alignment.
    EXPECT_EQ(WindowHash(w + 1, 4), 0x00000001u);
    EXPECT_EQ(WindowHash(w + 1, 8), 0x80000100u ^ 0x00000001u);
    EXPECT_EQ(FoldHash(0x12345678u), 0x444Cu);
    EXPECT_EQ(FoldHash(0xFFFF0000u), 0xFFFFu);
}

TEST(SOG2, WindowLengthAndTables) {
    struct Case {
        int shortest;
        int m;
    };
    for (const Case c : {Case{4, 4}, Case{7, 4}, Case{12, 12}, Case{31, 28}, Case{35, 32}, Case{40, 32}}) {
        auto s = std::make_unique<CSOG2>();
        ASSERT_GE(InitWith(*s, {std::string(static_cast<size_t>(c.shortest), 'q'), std::string(50, 'r')}), 0);
        EXPECT_EQ(CSOG2TestPeer::WindowLen(*s), c.m) << c.shortest;
    }

    using Peer = CSOG2TestPeer;
    auto s = std::make_unique<CSOG2>();
    ASSERT_GE(InitWith(*s, {"abcdefghi"}), 0);  // m = 8
    const std::string window = "abcdefgh";
    // One pattern, one bucket: the long field (bits 7..15) holds its filter
    // window of 9 bytes, pairs at offsets 0..7; the unused short field
    // (bits 0..6) rejects everything.
    EXPECT_EQ(Peer::Plan(*s).split, 0);
    EXPECT_EQ(Peer::Plan(*s).window[1], 9);
    const uint16_t* masks = Peer::GramMasks(*s);
    const std::string pattern = "abcdefghi";
    for (int j = 0; j + 1 < 9; ++j) {
        const unsigned g = static_cast<unsigned char>(pattern[j]) | static_cast<unsigned char>(pattern[j + 1]) << 8;
        EXPECT_EQ(masks[g], 0x7FFF & ~(1u << (7 + j))) << j;
    }
    EXPECT_EQ(masks['b' | 'a' << 8], 0x7FFF);
    const uint32_t h = WindowHash(reinterpret_cast<const unsigned char*>(window.data()), 8);
    EXPECT_EQ(Peer::Records(*s)[0].hash, h);
    const unsigned char* filter = Peer::HashFilter(*s);
    int set = 0;
    for (int f = 0; f < 65536; ++f) set += (filter[f >> 3] >> (f & 7)) & 1;
    EXPECT_EQ(set, 1);
    EXPECT_TRUE(filter[FoldHash(h) >> 3] & (1u << (FoldHash(h) & 7)));
}

// Records are sorted by hash; equal hashes keep index order, which is what
// makes the reports at one position come by index ascending.
TEST(SOG2, RecordsSortedAndEqualHashesInIndexOrder) {
    auto s = std::make_unique<CSOG2>();
    ASSERT_GE(InitWith(*s, {"zzzzA", "abcdB", "mmmm", "abcdC", "abcd"}), 0);
    const SogRecord* records = CSOG2TestPeer::Records(*s);
    for (int i = 1; i < CSOG2TestPeer::PatternCount(*s); ++i) {
        EXPECT_LE(records[i - 1].hash, records[i].hash);
        if (records[i - 1].hash == records[i].hash) {
            EXPECT_LT(records[i - 1].index, records[i].index);
        }
    }
    EXPECT_EQ(ScanAll(*s, "abcdCabcdB"), (Reports{{3, 0}, {4, 0}, {1, 5}, {4, 5}}));
}

// Patterns with one window hash are checked, and reported, in the order the
// standard multimap, filled the same way, gives them.
TEST(ImprSOG2, SharedHashesKeepTheStandardMultimapOrder) {
    PatternSet set;
    std::unordered_multimap<uint32_t, int> standard;
    standard.reserve(40);
    const char* windows[] = {"abcd", "wxyz", "dcba"};  // "abcd" and "dcba" differ in hash
    for (int i = 0; i < 40; ++i) {
        set.push_back(std::string(windows[(i * 5) % 3]) + "!");
        standard.emplace(WindowHash(reinterpret_cast<const unsigned char*>(set.back().data()), 4), i);
    }
    const std::string text = "abcd!wxyz!dcba!";
    Reports want;
    for (int at : {0, 5, 10}) {
        auto [it, end] = standard.equal_range(WindowHash(reinterpret_cast<const unsigned char*>(text.data() + at), 4));
        for (; it != end; ++it) want.push_back({it->second, at});
    }
    auto l = Load(ALG_IMPRSOG2, set);
    EXPECT_EQ(ScanAll(*l.matcher, text), want);
}

TEST(ImprSOG2, OneIndexEntryPerPatternAfterEveryInit) {
    auto s = std::make_unique<CImprSOG2>();
    const PatternSet set = {"abcdX", "abcdY", "wxyz"};
    ASSERT_GE(InitWith(*s, set), 0);
    ASSERT_GE(InitWith(*s, set), 0);
    EXPECT_EQ(CImprSOG2TestPeer::IndexEntries(*s), 3u);
    // Patterns sharing their window share one key.
    const uint32_t key = WindowHash(reinterpret_cast<const unsigned char*>("abcd"), 4);
    EXPECT_EQ(CImprSOG2TestPeer::IndexEntries(*s, key), 2u);
    EXPECT_EQ(CImprSOG2TestPeer::Records(*s)[2].length, 4);
}

}  // namespace

// --- The 2-gram filter's plans -------------------------------------------

std::string RandomText(std::mt19937& rng, int alphabet, size_t length) {
    std::string s;
    for (size_t i = 0; i < length; ++i)
        s += alphabet < 256 ? static_cast<char>('a' + rng() % alphabet) : static_cast<char>(rng() % 256);
    return s;
}

// The filter only chooses the windows to verify: every split and stride it
// can take, on every SIMD path, must find what brute force finds. The texts
// span many blocks of probes and hold occurrences at both ends and on both
// sides of block edges.
template <class Matcher, class Peer>
void EveryPlanOnEveryPath(bool indexOrder) {
    struct SetShape {
        const char* name;
        int alphabet, count, minLen, maxLen;
    };
    const SetShape shapes[] = {
        {"ternary, short and long", 3, 12, 4, 14},
        {"bytes, short and long", 256, 40, 4, 20},
        {"quaternary, long only", 4, 20, 10, 24},
        {"bytes, one short among long", 256, 30, 9, 16},
    };
    std::mt19937 rng(2024);
    for (const SetShape& shape : shapes) {
        PatternSet set;
        for (int i = 0; i < shape.count; ++i)
            set.push_back(RandomText(rng, shape.alphabet,
                                     static_cast<size_t>(shape.minLen + rng() % (shape.maxLen - shape.minLen + 1))));
        if (shape.minLen > 4 && shape.maxLen < 20) set.push_back(RandomText(rng, shape.alphabet, 4));
        std::string text = RandomText(rng, shape.alphabet, 7000);
        std::vector<size_t> at = {0, text.size() - set[0].size()};
        for (int stride = 1; stride <= 4; ++stride)
            for (size_t edge = static_cast<size_t>(stride) * kTwoGramBlock; edge + 40 < text.size();
                 edge += static_cast<size_t>(stride) * kTwoGramBlock)
                for (int d : {-9, -3, -1, 0, 1, 5}) at.push_back(edge + d);
        for (size_t k = 0; k < at.size(); ++k) {
            const std::string& p = set[k % set.size()];
            if (at[k] + p.size() <= text.size()) text.replace(at[k], p.size(), p);
        }
        text.replace(text.size() - set.back().size(), set.back().size(), set.back());
        // Whole blocks of probes need stride * (kTwoGramBlock + kTwoGramPad)
        // bytes; the windows after the last block are verified one by one.
        std::vector<std::pair<std::string, Reports>> texts;
        for (size_t n : {263, 264, 265, 528, 529, 792, 793, 1056, 1057, 3001, 7000}) {
            std::string t = text.substr(0, n);
            t.replace(n - set[0].size(), set[0].size(), set[0]);  // an occurrence ending at the last byte
            texts.emplace_back(t, vtest::Reference(set, t));
        }

        for (IsaPath isa : AvailableIsas()) {
            ForceIsa(isa);
            auto l = Load(Matcher::kId, set);
            ASSERT_GE(l.initResult, 0) << shape.name;
            auto& m = static_cast<typename Matcher::Type&>(*l.matcher);
            int plans = 0;
            for (int split : {0, 5, 6, 7, 8, 9, 10}) {
                for (int stride = 1; stride <= 4; ++stride) {
                    if (!Peer::Replan(m, split, stride)) continue;
                    ++plans;
                    for (const auto& [t, want] : texts) {
                        const Reports got = ScanAll(m, t);
                        const std::string where = std::string(shape.name) + " on " + IsaName(isa) + ", split " +
                                                  std::to_string(split) + ", stride " + std::to_string(stride) +
                                                  ", " + std::to_string(t.size()) + " bytes";
                        if (indexOrder) {
                            EXPECT_EQ(got, want) << where;
                        } else {
                            EXPECT_EQ(Sorted(got), want) << where;
                            EXPECT_TRUE(std::is_sorted(got.begin(), got.end(),
                                                       [](const Report& a, const Report& b) { return a.pos < b.pos; }))
                                << where;
                        }
                    }
                }
            }
            EXPECT_GE(plans, 2) << shape.name;
        }
        ForceIsa(std::nullopt);
    }
}

struct SOG2Kind {
    static constexpr AlgorithmId kId = ALG_SOG2;
    using Type = CSOG2;
};
struct ImprSOG2Kind {
    static constexpr AlgorithmId kId = ALG_IMPRSOG2;
    using Type = CImprSOG2;
};

TEST(TwoGramFilter, EveryPlanOnEveryPathFindsEveryOccurrence) {
    EveryPlanOnEveryPath<SOG2Kind, CSOG2TestPeer>(true);
    EveryPlanOnEveryPath<ImprSOG2Kind, CImprSOG2TestPeer>(false);
}

// Why there are buckets: one short pattern must not shrink the window of
// the many long ones, which then keep several probes at stride 3.
TEST(TwoGramFilter, OneShortPatternGetsABucketOfItsOwn) {
    std::mt19937 rng(5);
    PatternSet set = {"abcd"};
    for (int i = 0; i < 200; ++i) set.push_back(RandomText(rng, 256, 12));
    auto s = std::make_unique<CSOG2>();
    ASSERT_GE(InitWith(*s, set), 0);
    const TwoGramPlan& plan = CSOG2TestPeer::Plan(*s);
    EXPECT_GT(plan.split, 4);
    EXPECT_EQ(plan.window[0], 4);
    EXPECT_GE(plan.window[1], 8);
    EXPECT_EQ(plan.stride, 3);
    // So many 4-byte patterns that a quarter of all pairs start one: a
    // window needs all three of its pairs probed.
    PatternSet dense;
    for (int i = 0; i < 20000; ++i) dense.push_back(RandomText(rng, 256, 4));
    ASSERT_GE(InitWith(*s, dense), 0);
    EXPECT_EQ(CSOG2TestPeer::Plan(*s).stride, 1);
}
