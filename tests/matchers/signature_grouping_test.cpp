/*
 * Checks how patterns are sorted into groups by a shared substring, their signature. The ranking
 * tests compare RankCandidates with a plain count, sort and cut of the substrings. The grouping
 * tests run GroupPatterns on a list of texts and look at both the groups it returns and the two
 * text files it writes to the fixture's folder. Members are indices into that list, so the order
 * in which a test builds its texts decides the numbers it expects.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "matchers/content_grouping/signature_grouping.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
    // Binary mode keeps line ends as written, since the tests compare the files byte for byte.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

// A private folder for the two diagnostic files of each test.
class SignatureGrouping : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("velmark_sig_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same seed and test name may have left, so a test
        // reads only its own output.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::vector<PatternGroup> Group(const std::vector<std::string>& texts) {
        std::vector<PatternGroup> groups;
        // A failed check here does not end the test, so callers assert the number of groups before
        // they index them.
        EXPECT_EQ(GroupPatterns(texts, groups, dir_.string()), 1);
        return groups;
    }
    std::string Sigs() { return ReadFile(dir_ / "sigs.txt"); }
    std::string Groups() { return ReadFile(dir_ / "groups.txt"); }

    fs::path dir_;
};

std::vector<SigCandidate> NaiveRanked(const std::vector<std::string>& texts, size_t limit) {
    std::vector<SigCandidate> all;
    CountSubstrings(texts, all);
    // The whole list is sorted before the cut, or the limit would drop candidates by their place
    // in the count instead of their rank. std::string compares bytes as unsigned, so 0x80 to 0xFF
    // sort above ASCII.
    std::sort(all.begin(), all.end(), [](const SigCandidate& a, const SigCandidate& b) {
        return a.occurrences != b.occurrences ? a.occurrences > b.occurrences : a.substring > b.substring;
    });
    if (all.size() > limit) all.resize(limit);
    return all;
}

// Writes the list as one string, such as "2:abcde 1:zabcd ", so a single comparison covers counts,
// substrings and order, and a failure prints both rankings.
std::string Show(const std::vector<SigCandidate>& c) {
    std::string s;
    for (const SigCandidate& x : c) s += std::to_string(x.occurrences) + ":" + x.substring + " ";
    return s;
}

TEST(SignatureRanking, AgreesWithCountingEverySubstring) {
    // Tiny alphabets give long runs of equal counts, so the cut at the limit
    // falls inside ties; the byte alphabet brings 0x80..0xFF into the order.
    struct Profile {
        const char* symbols;
        int maxLen, maxCount;
    };
    // A null symbols draws bytes 1 to 255. Lengths start at 0, so texts too short to hold a
    // candidate are mixed in.
    const Profile profiles[] = {{"ab", 14, 20}, {"abc", 25, 40}, {"a", 12, 6}, {nullptr, 30, 30}};
    for (const Profile& p : profiles) {
        for (unsigned seed = 1; seed <= 25; ++seed) {
            std::mt19937 rng(seed);
            std::vector<std::string> texts(1 + rng() % p.maxCount);
            for (std::string& t : texts) {
                const int len = static_cast<int>(rng() % (p.maxLen + 1));
                for (int i = 0; i < len; ++i)
                    t += p.symbols ? p.symbols[rng() % std::strlen(p.symbols)] : static_cast<char>(1 + rng() % 255);
            }
            for (size_t limit : {size_t{1}, size_t{7}, size_t{60}, size_t{400}}) {
                std::vector<SigCandidate> fast;
                RankCandidates(texts, limit, fast);
                const auto want = NaiveRanked(texts, limit);
                ASSERT_EQ(Show(fast), Show(want)) << "seed " << seed << " limit " << limit;
            }
        }
    }
}

TEST(SignatureRanking, EqualCountsPutTheGreaterStringFirst) {
    std::vector<SigCandidate> r;
    // "abcd" is below the five bytes a candidate needs and adds nothing; the other two texts count
    // once each, so only the string order decides between them.
    RankCandidates({"abcde", "abcdf", "abcd"}, 400, r);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].substring, "abcdf");
    EXPECT_EQ(r[1].substring, "abcde");
}

TEST_F(SignatureGrouping, ShortTextsGiveOnlyTheNoSignatureGroup) {
    // Equal texts stay separate members under their own indices, and the empty text still takes a
    // line of its own in groups.txt.
    const auto groups = Group({"abcd", "", "xy", "abcd"});
    EXPECT_EQ(Sigs(), "");
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].sig, "");
    EXPECT_EQ(groups[0].members, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(Groups(), "---------------------------------------------\nGroup =0, Count =4\nabcd\n\nxy\nabcd\n");
}

TEST_F(SignatureGrouping, ContainmentFilterKeepsTheBetterRankedSubstring) {
    Group({"xabcdey", "zabcdew"});
    // "abcde" occurs in both texts and ranks first, so longer strings around it, such as "zabcde",
    // are not listed. "zabcd" and "bcdey" only overlap it and stay.
    EXPECT_EQ(Sigs(), "2\tabcde\n1\tzabcd\n1\txabcd\n1\tbcdey\n1\tbcdew\n");
}

TEST_F(SignatureGrouping, AtMostTwentySignatures) {
    std::vector<std::string> texts;
    for (int i = 0; i < 30; ++i) texts.push_back(std::string(5, static_cast<char>('A' + i)));
    Group(texts);
    const std::string sigs = Sigs();
    EXPECT_EQ(std::count(sigs.begin(), sigs.end(), '\n'), 20);
    // Equal counts: the greatest strings first, down from "^^^^^".
    EXPECT_EQ(sigs.substr(0, 8), "1\t^^^^^\n");
}

TEST_F(SignatureGrouping, SmallGroupsFoldIntoTheNoSignatureGroup) {
    // "SIGNA" heads the ranking; with 999 carriers its group is folded away.
    auto carriers = [](int n) {
        std::vector<std::string> t;
        // The leading number makes each text distinct and moves the signature: it starts at 1 in
        // "7SIGNASIGNA" and at 3 in "999SIGNASIGNA".
        for (int i = 0; i < n; ++i) t.push_back(std::to_string(i) + "SIGNA" + "SIGNA");
        return t;
    };
    std::vector<std::string> texts = carriers(999);
    texts.insert(texts.begin(), "none");
    auto groups = Group(texts);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].sig, "");
    ASSERT_EQ(groups[0].members.size(), 1000u);
    EXPECT_EQ(groups[0].members[0], 0);  // the unassigned pattern first, then the folded ones
    EXPECT_EQ(groups[0].members[1], 1);
    // Only "none" has an offset here; the 999 folded members bring none, so in this group offsets
    // cannot be indexed alongside members.
    EXPECT_EQ(groups[0].offsets.size(), 1u);

    // One carrier more reaches the 1000 members a group needs to stand, and "none", now last at
    // index 1000, is left to the group without a signature.
    texts = carriers(1000);
    texts.push_back("none");
    groups = Group(texts);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].sig, "SIGNA");
    ASSERT_EQ(groups[0].members.size(), 1000u);
    // The offset of the first of the two occurrences.
    EXPECT_EQ(groups[0].offsets[7], 1);
    EXPECT_EQ(groups[0].offsets[999], 3);
    EXPECT_EQ(groups[1].members, (std::vector<int>{1000}));
    // Occurrences are counted, not texts: 1000 carriers with two each give 2000.
    EXPECT_EQ(Sigs().substr(0, 11), "2000\tSIGNA\n");
    const std::string head = "---------------------------------------------\nGroup =0, Count =1000\n0SIGNASIGNA\n";
    EXPECT_EQ(Groups().substr(0, head.size()), head);
    EXPECT_NE(Groups().find("---------------------------------------------\nGroup =1, Count =1\nnone\n"),
              std::string::npos);
}

TEST_F(SignatureGrouping, PatternWithTwoSignaturesJoinsTheBetterRanked) {
    // "PPPPP" and "QQQQQ" both occur 1000 times; the greater string ranks
    // first, so every pattern joins "QQQQQ" at that signature's offset and
    // the "PPPPP" group stays empty and disappears.
    std::vector<std::string> texts;
    for (int i = 0; i < 1000; ++i) texts.push_back("PPPPP" + std::to_string(i) + "QQQQQ");
    const auto groups = Group(texts);
    EXPECT_EQ(Sigs().substr(0, 22), "1000\tQQQQQ\n1000\tPPPPP\n");
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].sig, "QQQQQ");
    ASSERT_EQ(groups[0].members.size(), 1000u);
    // The offset is that of "QQQQQ", after five P and the digits: 5 + 1 for 7, 5 + 2 for 42 and 5
    // + 3 for 999.
    EXPECT_EQ(groups[0].offsets[7], 6);
    EXPECT_EQ(groups[0].offsets[42], 7);
    EXPECT_EQ(groups[0].offsets[999], 8);
}

TEST_F(SignatureGrouping, EmptySetWritesEmptyFiles) {
    // With no patterns even the group without a signature is left out, unlike a set of short
    // texts, which still gets that one group.
    EXPECT_TRUE(Group({}).empty());
    EXPECT_EQ(Sigs(), "");
    EXPECT_EQ(Groups(), "");
}

}  // namespace
