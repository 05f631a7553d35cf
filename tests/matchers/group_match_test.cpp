#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "matchers/content_grouping/group_match.h"
#include "tests/support/matcher_run.h"
#include "tests/support/check_case.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using vtest::PatternSet;
using vtest::Reports;
using vtest::ScanAll;

// Builds a CGroupMatch the way the harness does, with its two diagnostic
// files in a private folder; captures what Init prints.
class GroupMatchTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("velmark_gm_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::unique_ptr<CGroupMatch> Make(const PatternSet& set, int* initResult = nullptr, std::string* out = nullptr) {
        auto m = std::make_unique<CGroupMatch>();
        m->m_outputDir = dir_.string();
        const std::vector<std::string> texts = vtest::PatternTexts(set);
        std::vector<const char*> ptrs;
        for (const std::string& t : texts) ptrs.push_back(t.c_str());
        testing::internal::CaptureStdout();
        const int r = m->InitPatterns(static_cast<int>(ptrs.size()), ptrs.data());
        const std::string printed = testing::internal::GetCapturedStdout();
        if (initResult) *initResult = r;
        if (out) *out = printed;
        return m;
    }

    fs::path dir_;
};

Reports Sorted(Reports r) {
    std::sort(r.begin(), r.end(), vtest::PosAscIdxAsc);
    return r;
}

// 1000 carriers of "SIGNA" that never occur in the texts below: their
// suffixes hold a '#'.
PatternSet Carriers(int n) {
    PatternSet s;
    for (int i = 0; i < n; ++i) s.push_back("SIGNA#" + std::to_string(i));
    return s;
}

TEST_F(GroupMatchTest, ReportOrderWithinASignatureGroup) {
    PatternSet set = {"ySIGNA", "SIGNAz", "SIGNA", "xySIGNAzz", "plain"};
    const PatternSet carriers = Carriers(996);
    set.insert(set.end(), carriers.begin(), carriers.end());
    int init = -1;
    std::string out;
    auto m = Make(set, &init, &out);
    EXPECT_EQ(init, 0);
    ASSERT_EQ(m->m_sigGroups.size(), 1u);
    EXPECT_EQ(m->m_sigGroups[0].maxPrefix, 2);
    int result = 0;
    // At the one signature occurrence: empty prefixes first (highest member
    // position first), then longer prefixes at smaller offsets; then the
    // oracle's reports for the no-signature group.
    EXPECT_EQ(ScanAll(*m, "xySIGNAzzplain", 0, nullptr, &result), (Reports{{2, 2}, {1, 2}, {0, 1}, {3, 0}, {4, 9}}));
    EXPECT_EQ(result, 1);
    // A negative callback result changes nothing.
    EXPECT_EQ(ScanAll(*m, "xySIGNAzzplain", 1, nullptr, &result).size(), 5u);
    EXPECT_EQ(result, 1);
    // The prefix "xy" would start before the text and the suffix "zz" would
    // run past its end: neither is read.
    EXPECT_EQ(ScanAll(*m, "ySIGNAz", 0, nullptr, &result), (Reports{{2, 1}, {1, 1}, {0, 0}}));

    ASSERT_NE(m->m_plainMatcher, nullptr);
    // "plain" reversed: a chain of five trie edges and six nodes; the
    // oracle adds root -> each of the four deeper nodes (all bytes differ).
    EXPECT_EQ(out, "groups=2\nsig[0]=SIGNA\ngroups[0]=1000\nsig[1]=\ngroups[1]=1\ncount=1001\n"
                   "BOM Oracle Node Count: 6\nBOM Oracle Edge Count: 9\nexit init\n");
    EXPECT_TRUE(fs::exists(dir_ / "sigs.txt"));
    EXPECT_TRUE(fs::exists(dir_ / "groups.txt"));
}

TEST_F(GroupMatchTest, AgreesWithBruteForceOnLargeGroups) {
    // Two large signature groups over a small alphabet, members with the
    // signature at offset 0, with zero bytes, longer than 255 bytes, equal
    // twins, and a no-signature rest with an empty pattern.
    std::mt19937 rng(42);
    auto rnd = [&](int len) {
        std::string s;
        for (int i = 0; i < len; ++i) s += "abcd"[rng() % 4];
        return s;
    };
    PatternSet set;
    for (int i = 0; i < 1200; ++i) set.push_back(rnd(static_cast<int>(rng() % 4)) + "QWERT" + rnd(static_cast<int>(rng() % 4)));
    for (int i = 0; i < 1100; ++i) set.push_back(rnd(static_cast<int>(rng() % 3)) + "ZZZZZ" + rnd(static_cast<int>(rng() % 3)));
    set.push_back(std::string("ab\0cQWERTd", 10));
    set.push_back(std::string("QWERT") + std::string(300, 'a'));
    set.push_back(std::string(260, 'b') + "QWERTa");
    set.push_back("QWERT");
    set.push_back("QWERT");
    for (int i = 0; i < 40; ++i) set.push_back(rnd(3 + static_cast<int>(rng() % 5)));
    set.push_back("");

    std::string text = "QWERTaZZZZZZZ" + rnd(3000);
    for (int k = 0; k < 300; ++k) {
        const std::string& p = set[rng() % set.size()];
        text.insert(rng() % (text.size() + 1), p);
    }
    text += std::string(260, 'b') + "QWERTa" + std::string(300, 'a') + "QWERTaab";

    int init = -1;
    auto m = Make(set, &init);
    ASSERT_EQ(init, 0);
    ASSERT_EQ(m->m_sigGroups.size(), 2u);
    const Reports got = ScanAll(*m, text);
    const Reports want = vtest::Reference(set, text);
    EXPECT_EQ(Sorted(got), want);
    EXPECT_GT(want.size(), 600u);
}

TEST_F(GroupMatchTest, OverlappingSignatureOccurrencesAreAllExamined) {
    PatternSet set;
    for (int i = 0; i < 1000; ++i) set.push_back("aaaaa#" + std::to_string(i));
    set.push_back("aaaaa");
    set.push_back("aaaaaa");
    auto m = Make(set);
    ASSERT_EQ(m->m_sigGroups.size(), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(m->m_sigGroups[0].sig), 5), "aaaaa");
    EXPECT_EQ(Sorted(ScanAll(*m, "aaaaaaa")), (Reports{{1000, 0}, {1001, 0}, {1000, 1}, {1001, 1}, {1000, 2}}));
    EXPECT_TRUE(ScanAll(*m, "aaaa").empty());
    EXPECT_TRUE(ScanAll(*m, "").empty());
}

TEST_F(GroupMatchTest, NoSignatureGroupIsTheOracleWithIndicesTranslated) {
    int init = -1;
    std::string out;
    auto m = Make({"abc", "abd", "zz"}, &init, &out);
    EXPECT_EQ(init, 0);
    EXPECT_TRUE(m->m_sigGroups.empty());
    ASSERT_NE(m->m_plainMatcher, nullptr);
    EXPECT_EQ(out.substr(0, 45), "groups=1\nsig[0]=\ngroups[0]=3\ncount=3\nBOM Orac");
    EXPECT_EQ(out.substr(out.size() - 10), "exit init\n");
    EXPECT_EQ(ScanAll(*m, "xxabcabdzz"), (Reports{{0, 2}, {1, 5}, {2, 8}}));
}

TEST_F(GroupMatchTest, EmptySetBuildsNothing) {
    int init = -1;
    std::string out;
    auto m = Make({}, &init, &out);
    EXPECT_EQ(init, 0);
    EXPECT_EQ(out, "groups=0\ncount=0\nexit init\n");
    EXPECT_EQ(m->m_plainMatcher, nullptr);
    int result = 0;
    EXPECT_TRUE(ScanAll(*m, "abc", 0, nullptr, &result).empty());
    EXPECT_EQ(result, 1);
}

TEST_F(GroupMatchTest, SecondInitReplacesTheFirst) {
    PatternSet set = Carriers(1000);
    auto m = Make(set);
    ASSERT_EQ(m->m_sigGroups.size(), 1u);
    unsigned char abc[] = "abc";
    unsigned char* patterns[] = {abc};
    int lengths[] = {3};
    testing::internal::CaptureStdout();
    EXPECT_EQ(m->Init(1, lengths, patterns), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(m->m_sigGroups.empty());
    EXPECT_EQ(ScanAll(*m, "SIGNA#1 abc"), (Reports{{0, 8}}));
}

TEST(GroupMatchRefusals, MissingArraysOrNegativeLengths) {
    CGroupMatch m;
    EXPECT_EQ(m.Init(2, nullptr, nullptr), -1);
    unsigned char abc[] = "abcdef";
    unsigned char* patterns[] = {abc, abc};
    int lengths[] = {6, -1};
    EXPECT_EQ(m.Init(2, lengths, nullptr), -1);
    EXPECT_EQ(m.Init(2, lengths, patterns), -1);
    EXPECT_TRUE(ScanAll(m, "abcdef").empty());
}

// Without a folder of its own the two diagnostic files go to ROOT/config,
// never into the working folder, and a link in their place there is replaced
// rather than written through.
TEST(GroupMatchFiles, DiagnosticsGoToTheRootsConfigFolder) {
    TempRoot root;
    TempDir outside;
    fs::create_directories(root / "config");
    WriteFileBytes(outside / "victim", "keep");
    fs::create_symlink(outside / "victim", root / "config/sigs.txt");
    const fs::path started = fs::current_path();
    fs::current_path(outside.path());
    CGroupMatch m;
    const char* texts[] = {"abcdefg", "xabcdefy"};
    testing::internal::CaptureStdout();
    EXPECT_EQ(m.InitPatterns(2, texts), 0);
    testing::internal::GetCapturedStdout();
    fs::current_path(started);
    EXPECT_EQ(ReadFileBytes(outside / "victim"), "keep");
    EXPECT_FALSE(fs::exists(outside / "groups.txt"));
    EXPECT_FALSE(fs::is_symlink(root / "config/sigs.txt"));
    EXPECT_EQ(ReadFileBytes(root / "config/sigs.txt"), "2\tbcdef\n2\tabcde\n1\txabcd\n1\tcdefy\n1\tcdefg\n");
    EXPECT_EQ(ReadFileBytes(root / "config/groups.txt"),
              "---------------------------------------------\nGroup =0, Count =2\nabcdefg\nxabcdefy\n");
}

}  // namespace
