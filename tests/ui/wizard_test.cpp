/*
 * Checks the logic behind the three wizard pages without opening a window, by passing plain
 * structs and strings where a dialog would supply its controls. Page one turns checked boxes and
 * ticked list entries into an ordered list of algorithm ids, and ids into names and back. Pages
 * two and three read edit texts into value structs, stop at the first text they refuse, and are
 * then converted into BenchParams. Finishing page two also looks at real files, so that test works
 * in a temporary directory. The tests share no values of their own; what they have in common is
 * the algorithm registry.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "registry/registry.h"
#include "tests/support/files.h"
#include "ui/wizard_logic.h"

namespace {

// Sends ids through the page-one checkboxes and back. Whatever the boxes cannot hold is lost on
// the way: the order given, repeats, and ids without a box. The output starts with a stale 99, so
// a StoreSelection that appended instead of replacing would fail each comparison.
std::vector<int> RoundTrip(const std::vector<int>& ids) {
    PageOneChecks checks;
    LoadSelection(ids, checks);
    std::vector<int> out = {99};  // emptied first
    StoreSelection(checks, out);
    return out;
}

// Ties each position in the box table to its control id, registry name and enabled state.
TEST(Wizard, BoxesMapToRegistryIds) {
    const AlgorithmCheckBox* boxes = AlgorithmBoxes();
    // Both arrays run parallel to the box table. A box added there needs an entry in each, or the
    // loop below reads past their ends.
    const int controls[] = {1019, 1020, 1021, 1015, 1027, 1017, 1018, 1023, 1024, 1025, 1022};
    const char* names[] = {"AC", "WM", "BOM", "SOG2", "DTM", "IWM", "GMSM", "COM", "GroupMatch",
                           "UrlMatch", "BF"};
    for (int i = 0; i < kAlgorithmBoxCount; ++i) {
        EXPECT_EQ(boxes[i].controlId, controls[i]);
        EXPECT_EQ(GetAlgorithmName(boxes[i].algId), names[i]);
        // The boxes of GroupMatch and UrlMatch, at positions 8 and 9, are the two disabled ones.
        EXPECT_EQ(boxes[i].enabled, controls[i] != 1024 && controls[i] != 1025);
    }
    EXPECT_STREQ(boxes[10].label, "BF－（BruteForce算法）");
    EXPECT_STREQ(boxes[9].group, "面向特定应用的匹配算法");
}

TEST(Wizard, SelectionComesBackInTheFixedOrder) {
    // Neither the caller's order nor numeric order survives: 3 comes out after 20 because its box
    // is the last one.
    EXPECT_EQ(RoundTrip({3, 20, 0}), (std::vector<int>{0, 20, 3}));
    EXPECT_EQ(RoundTrip({ALG_BF, ALG_BOM}), (std::vector<int>{ALG_BOM, ALG_BF}));
    // These are the ids from 0 to 20 that have no box, plus two outside that range. They are
    // dropped silently and leave no box checked.
    EXPECT_EQ(RoundTrip({1, 2, 6, 10, 12, 13, 14, 15, 16, 18, -1, 99}), std::vector<int>{});
    EXPECT_EQ(RoundTrip({9, 19}), (std::vector<int>{9, 19}));  // disabled boxes keep their ids
    EXPECT_EQ(RoundTrip({}), std::vector<int>{});
    // Feeds 20 down to 0, so the result owes nothing to the input order. Ten of the 21 ids have no
    // box, and the eleven left come out in box order.
    std::vector<int> all;
    for (int i = 20; i >= 0; --i) all.push_back(i);
    EXPECT_EQ(RoundTrip(all), (std::vector<int>{0, 4, 7, 8, 17, 11, 20, 5, 9, 19, 3}));
    // A box is either checked or not, so repeats collapse into one entry.
    EXPECT_EQ(RoundTrip({4, 4, 4}), (std::vector<int>{4}));
}

// Loading replaces the previous state: boxes missing from the new list are cleared, not left as
// they were. A disabled box such as UrlMatch still takes its check from the list.
TEST(Wizard, LoadSelectionClearsOldStates) {
    PageOneChecks checks;
    checks.m_bWM = 1;
    checks.m_bBF = 1;
    LoadSelection({ALG_AC, ALG_URLMATCH}, checks);
    EXPECT_EQ(checks.m_bAC, 1);
    EXPECT_EQ(checks.m_bUrlMatch, 1);
    EXPECT_EQ(checks.m_bWM, 0);
    EXPECT_EQ(checks.m_bBF, 0);
}

// Rebuilds the expected list by walking the registry and skipping boxed ids, so the comparison
// covers registry order as well as membership.
TEST(Wizard, OtherAlgorithmsAreEveryOneWithoutABox) {
    const std::vector<int> others = OtherAlgorithms();
    std::vector<int> expected;
    for (AlgorithmId id : AllAlgorithms()) {
        bool boxed = false;
        for (int i = 0; i < kAlgorithmBoxCount; ++i) boxed = boxed || AlgorithmBoxes()[i].algId == id;
        if (!boxed) expected.push_back(id);
    }
    EXPECT_EQ(others, expected);
    // Boxed and other algorithms must add up to the whole registry. A box with an unregistered id,
    // or two boxes sharing one id, would break the sum.
    EXPECT_EQ(others.size() + kAlgorithmBoxCount, AllAlgorithms().size());
    const struct {
        int id;
        const char* label;
    } labels[] = {
        {ALG_BANDBOM, "BandBOM"}, {ALG_HYPERSCAN, "Hyperscan（参照引擎）"}, {ALG_DFC, "DFC"}, {9999, ""}};
    for (const auto& c : labels) EXPECT_EQ(OtherAlgorithmLabel(c.id), c.label) << c.id;
    EXPECT_NE(std::find(others.begin(), others.end(), ALG_HYPERSCAN), others.end());
    // With a start position of 0, rfind can match only at the beginning, so this is a prefix check
    // that leaves the rest of the tip free.
    EXPECT_EQ(OtherAlgorithmTip(ALG_HYPERSCAN).rfind("Hyperscan：", 0), 0u);
}

// Covers the StoreSelection form that also takes the ids ticked in the list of other algorithms.
// The order of ticking does not matter: Hyperscan is ticked before BandBOM but stored after it.
TEST(Wizard, OtherChoicesRunAfterTheEleven) {
    const struct {
        std::vector<int> boxes;  // ids of the checked boxes
        std::vector<int> ticked;
        std::vector<int> stored;
    } cases[] = {
        // The eleven in their fixed order, then the others by registry order.
        {{ALG_BF, ALG_AC}, {ALG_HYPERSCAN, ALG_BANDBOM}, {ALG_AC, ALG_BF, ALG_BANDBOM, ALG_HYPERSCAN}},
        {{}, {ALG_DFC}, {ALG_DFC}},
        {{ALG_WM}, {}, {ALG_WM}},
        // An id of the eleven does not come in through the list (its box
        // decides), nor does one the registry does not have, nor a repeat.
        {{}, {ALG_WM, 9999, -1, ALG_LDM, ALG_LDM}, {ALG_LDM}},
        {{}, {}, {}},
    };
    for (const auto& c : cases) {
        PageOneChecks checks;
        LoadSelection(c.boxes, checks);
        std::vector<int> ids = {99};
        StoreSelection(checks, c.ticked, ids);
        EXPECT_EQ(ids, c.stored);
    }
}

TEST(Wizard, SelectionRememberedByName) {
    const std::vector<int> ids = {ALG_AC, ALG_BF, ALG_BANDBOM, ALG_HYPERSCAN};
    EXPECT_EQ(SelectionNames(ids), (std::vector<std::string>{"AC", "BF", "BandBOM", "Hyperscan"}));
    EXPECT_EQ(SelectionFromNames(SelectionNames(ids)), ids);
    std::vector<int> all = AllAlgorithms();
    // AllAlgorithms is in registry order while names are read back in running order, so the
    // expected value has to pass through RunningOrder first.
    EXPECT_EQ(SelectionFromNames(SelectionNames(all)), RunningOrder(all));
    // Names read back in the running order; a name no algorithm has now (a
    // plugin not loaded this time, a wrong case) is dropped without a word.
    EXPECT_EQ(SelectionFromNames({"Hyperscan", "NoSuchPlugin", "bf", "BF", "AC", "AC", ""}),
              (std::vector<int>{ALG_AC, ALG_BF, ALG_HYPERSCAN}));
    EXPECT_EQ(SelectionFromNames({"NoSuchPlugin"}), std::vector<int>{});
    // An unknown id yields no entry at all, rather than an empty name that would have to be
    // filtered out on reading.
    EXPECT_EQ(SelectionNames({9999}), std::vector<std::string>{});
}

// Formats the page-two members as edit texts, then reads those texts into a fresh struct. Reals
// lose a needless fraction, so 20.0 shows as 20 while 12.5 stays 12.5.
TEST(Wizard, MembersToEditsAndBack) {
    PageTwoValues v;
    v.m_keyNum = 1000;
    v.m_keyLenMin = 4;
    v.m_keyLenMax = 100;
    v.m_keyFile = "/r/1_keys.txt";
    v.m_dataFile = "/r/1_data.txt";
    v.m_dataLen = 32;
    v.m_hitRatio = 20.0;
    v.m_freqLenMin = 8;
    v.m_freqLenMax = 16;
    v.m_freqRatio = 12.5;
    v.m_loopNum = 10;
    EXPECT_EQ(PageTwoText(v, IDC_KEY_NUM), "1000");
    EXPECT_EQ(PageTwoText(v, IDC_HIT_RATIO), "20");
    EXPECT_EQ(PageTwoText(v, IDC_FREQ_RATIO), "12.5");
    EXPECT_EQ(PageTwoText(v, IDC_KEY_FILE), "/r/1_keys.txt");

    std::map<int, std::string> edits;
    // The map plays the part of the dialog: it is filled for the ids in the exchange order, and
    // ReadPageTwo then fetches each text through the callback.
    for (int id : PageTwoExchangeOrder()) edits[id] = PageTwoText(v, id);
    PageTwoValues back;
    // Set beforehand so that a read that switched m_bRandom on would show in the last check.
    back.m_bRandom = false;
    back.m_bCorrect = false;
    ExchangeResult r = ReadPageTwo(back, [&](int id) { return edits[id]; });
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(back.m_keyNum, 1000);
    EXPECT_EQ(back.m_keyLenMax, 100);
    EXPECT_EQ(back.m_dataFile, "/r/1_data.txt");
    EXPECT_EQ(back.m_freqRatio, 12.5);
    EXPECT_EQ(back.m_loopNum, 10);
    EXPECT_FALSE(back.m_bRandom);  // the radios are not exchanged
}

// Reading is not all or nothing. Fields before the refused edit keep their new values and later
// ones keep their old, so a caller cannot take the struct as unchanged after a failure.
TEST(Wizard, ExchangeStopsAtTheFirstRefusedEdit) {
    PageTwoValues v;
    v.m_keyNum = 1;
    v.m_keyLenMin = 2;
    v.m_keyLenMax = 3;
    v.m_hitRatio = 4;
    v.m_loopNum = 5;
    std::map<int, std::string> edits = {
        {IDC_KEY_NUM, " 77 "}, {IDC_KEY_LEN_MIN, "x"}, {IDC_KEY_LEN_MAX, "9"},
        {IDC_KEY_FILE, "k"}, {IDC_HIT_RATIO, "8"}, {IDC_LOOP_NUM, "6"},
    };
    // Controls missing from the map answer "0", which parses as a number, so only the edits listed
    // above can cause a refusal.
    ExchangeResult r = ReadPageTwo(v, [&](int id) { return edits.count(id) ? edits[id] : "0"; });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failedControl, IDC_KEY_LEN_MIN);
    EXPECT_EQ(r.message, kMsgParseInt);
    EXPECT_EQ(v.m_keyNum, 77);      // read before the refusal
    EXPECT_EQ(v.m_keyLenMin, 2);    // refused: unchanged
    EXPECT_EQ(v.m_keyLenMax, 3);    // after it: unchanged
    EXPECT_EQ(v.m_keyFile, "");
    EXPECT_EQ(v.m_loopNum, 5);

    edits[IDC_KEY_LEN_MIN] = "4";
    // The last character is the letter O, not a zero. The minimum length is now valid, so reading
    // gets past the key file, stores "k", and stops here with the message for reals.
    edits[IDC_HIT_RATIO] = "2O";
    r = ReadPageTwo(v, [&](int id) { return edits.count(id) ? edits[id] : "0"; });
    EXPECT_EQ(r.failedControl, IDC_HIT_RATIO);
    EXPECT_EQ(r.message, kMsgParseReal);
    EXPECT_EQ(v.m_keyFile, "k");
    EXPECT_EQ(v.m_hitRatio, 4);
}

// Blanks around a number are accepted, but the rest of the text must be one complete number.
TEST(Wizard, NumberParsing) {
    int i = -7;
    for (const char* ok : {"0", "-3", "+3", " 12\t", "2147483647", "-2147483648"}) EXPECT_TRUE(ParseIntField(ok, i)) << ok;
    // The loop reuses i, so it holds the last accepted text, the smallest int. This shows that the
    // limit is stored as well as accepted.
    EXPECT_EQ(i, -2147483648);
    // 2147483648 is one above the largest int and must be refused, not wrapped. "12a" and "1 2"
    // begin with a valid number, so stopping at the first bad character is not enough.
    for (const char* bad : {"", " ", "-", "1.0", "1e3", "12a", "2147483648", "0x10", "1 2"})
        EXPECT_FALSE(ParseIntField(bad, i)) << bad;
    double d = 0;
    for (const char* ok : {"0", "20", "12.5", "-1", ".5", "1e2", " 3 "}) EXPECT_TRUE(ParseRealField(ok, d)) << ok;
    EXPECT_EQ(d, 3);
    // The C library's strtod takes "inf", "nan" and the hexadecimal "0x1p3", so a parser built on
    // it has to refuse them itself. "1e999" is well formed but too large for a double.
    for (const char* bad : {"", "abc", "1,5", "inf", "nan", "0x1p3", "1e999", "5%"})
        EXPECT_FALSE(ParseRealField(bad, d)) << bad;
}

// Tries the four combinations of the two choices. The data source switches the random and file
// controls in opposition, while the loop count depends only on the test type.
TEST(Wizard, EnableRules) {
    const std::set<int> random = {1030, 1032, 1033, 1039, 1042, 1036, 1037, 1044};
    const std::set<int> files = {1034, 1035, 1041, 1043};
    for (bool bRandom : {true, false}) {
        for (bool bCorrect : {true, false}) {
            for (int id : random) EXPECT_EQ(PageTwoControlEnabled(id, bRandom, bCorrect), bRandom);
            for (int id : files) EXPECT_EQ(PageTwoControlEnabled(id, bRandom, bCorrect), !bRandom);
            EXPECT_EQ(PageTwoControlEnabled(IDC_LOOP_NUM, bRandom, bCorrect), !bCorrect);
            // The radio buttons stay enabled in each combination; otherwise a choice could not be
            // taken back.
            for (int radio : {1026, 1027, 1028, 1031}) EXPECT_TRUE(PageTwoControlEnabled(radio, bRandom, bCorrect));
        }
    }
    // Compared as sets, so the order of the controls is free. The begin and end iterators come
    // from two separate calls, which works only if both return the same container.
    EXPECT_EQ(std::set<int>(RandomControls().begin(), RandomControls().end()), random);
    EXPECT_EQ(std::set<int>(FileControls().begin(), FileControls().end()), files);
}

// Checks run in a fixed order: number of keywords, length range, then data length. The first
// accepted row sits on the edges, with 300000 keywords, equal minimum and maximum lengths, and 1
// MB of data.
TEST(Wizard, FinishValidationInOrder) {
    PageTwoValues base;
    base.m_bRandom = true;
    base.m_keyNum = 1000;
    base.m_keyLenMin = 4;
    base.m_keyLenMax = 100;
    base.m_dataLen = 32;

    struct Case { int keyNum, lenMin, lenMax, dataLen; const char* msg; } cases[] = {
        {300000, 4, 4, 1, ""},
        {1, 4, 100, 32, ""},
        {300001, 4, 100, 32, "关键词规模无效！请填 1 到 300000。"},
        {0, 4, 100, 32, "关键词规模无效！请填 1 到 300000。"},
        {-5, 3, 2, 0, "关键词规模无效！请填 1 到 300000。"},  // several faults: only the first
        {1000, 3, 100, 32, "关键词长度范围无效！请填 4 到 536870911，且最长不短于最短。"},
        {1000, 10, 9, 32, "关键词长度范围无效！请填 4 到 536870911，且最长不短于最短。"},
        {1000, 3, 2, 0, "关键词长度范围无效！请填 4 到 536870911，且最长不短于最短。"},
        {1000, 4, 100, 0, "数据长度无效！请填 1 到 2147483647 MB。"},
    };
    for (const Case& c : cases) {
        PageTwoValues v = base;
        v.m_keyNum = c.keyNum;
        v.m_keyLenMin = c.lenMin;
        v.m_keyLenMax = c.lenMax;
        v.m_dataLen = c.dataLen;
        EXPECT_EQ(ValidateFinish(v), c.msg) << c.keyNum << " " << c.lenMin << " " << c.lenMax;
    }

    // Real data: only the files count, the keyword file first.
    TempRoot dir;
    // Only the names exist at this point. The steps below create, damage and remove the files one
    // at a time, so each check depends on what the previous step left on disk.
    const std::string keys = dir / "k.txt", data = dir / "d.txt";
    PageTwoValues real = base;
    real.m_bRandom = false;
    real.m_keyNum = 0;  // not looked at with real data
    real.m_keyFile = keys;
    real.m_dataFile = data;
    // Each refusal goes on with the path and the cause on a line of its own.
    const std::string missing = ": No such file or directory";
    EXPECT_EQ(ValidateFinish(real), std::string(kMsgKeyFile) + "\n" + keys + missing);
    WriteFileBytes(data, "x");
    // The data file exists now, yet the answer is unchanged, because the keyword file is still
    // missing and is examined first.
    EXPECT_EQ(ValidateFinish(real), std::string(kMsgKeyFile) + "\n" + keys + missing);
    WriteFileBytes(keys, "x");  // not a keyword file
    EXPECT_EQ(ValidateFinish(real),
              std::string(kMsgKeyFile) + "\n" + keys + ": record 1 at byte offset 0: no tab after the key id 'x'");
    WriteFileBytes(keys, "0\t1\tx\n");
    // The keyword file has just become valid, so removing the data file lets its refusal come
    // through for the first time.
    std::filesystem::remove(data);
    EXPECT_EQ(ValidateFinish(real), std::string(kMsgDataFile) + "\n" + data + missing);
    // Empty files would give every algorithm a figure for nothing.
    WriteFileBytes(data, "");
    EXPECT_EQ(ValidateFinish(real), std::string(kMsgDataFile) + "\n" + data + ": is empty: there is nothing to scan");
    WriteFileBytes(data, "x");
    EXPECT_EQ(ValidateFinish(real), "");
    WriteFileBytes(keys, "");
    EXPECT_EQ(ValidateFinish(real), std::string(kMsgKeyFile) + "\n" + keys + ": holds no keyword");
    WriteFileBytes(keys, "0\t1\tx\n");
    // The loop count of a performance test, with real data too.
    real.m_bCorrect = false;
    real.m_loopNum = 0;
    EXPECT_EQ(ValidateFinish(real), "循环次数无效！请填 1 到 1000000。");
    // The loop count is still 0, but a correctness test does not use it, so the refusal that
    // follows concerns the keyword file.
    real.m_bCorrect = true;
    real.m_keyFile = "";
    EXPECT_EQ(ValidateFinish(real), std::string(kMsgKeyFile) + "\n: no file name given");
}

// Copies page-two members into the parameters. The list of algorithms stays empty, since the
// choice made on page one is not part of these values.
TEST(Wizard, MembersBecomeTestParameters) {
    PageTwoValues v;
    v.m_keyNum = 5;
    v.m_freqRatio = 12.5;
    v.m_bRandom = false;
    v.m_bCorrect = false;
    v.m_loopNum = 3;
    v.m_dataFile = "d";
    BenchParams p = ToTestParams(v);
    EXPECT_EQ(p.m_keyNum, 5);
    EXPECT_EQ(p.m_freqRatio, 12.5);
    EXPECT_FALSE(p.m_bRandom);
    EXPECT_FALSE(p.m_bCorrect);
    EXPECT_EQ(p.m_loopNum, 3);
    EXPECT_EQ(p.m_dataFile, "d");
    EXPECT_TRUE(p.m_algIds.empty());
}

}  // namespace

namespace {

// Page three: off and without limits at first, as the command line without
// --isolate; the limits take 0 (none) to the largest int, as --time-limit and
// --mem-limit do with 0 for none, and are read only while isolation is on.
TEST(Wizard, RunOptionsPage) {
    const PageThreeValues fresh;
    EXPECT_FALSE(fresh.m_bIsolate);
    EXPECT_EQ(fresh.m_timeLimitSec, 0);
    EXPECT_EQ(fresh.m_memLimitMB, 0);
    for (int id : {IDC_TIME_LIMIT, IDC_MEM_LIMIT}) {
        EXPECT_FALSE(PageThreeControlEnabled(id, false)) << id;
        EXPECT_TRUE(PageThreeControlEnabled(id, true)) << id;
    }
    // The isolation switch must stay usable while isolation is off, or it could never be turned
    // on.
    EXPECT_TRUE(PageThreeControlEnabled(IDC_ISOLATE, false));

    // Time is read and stored before memory. With "5" and "-64" the time becomes 5 while memory
    // keeps its 9; with a bad time neither changes. "-1" parses as an int and fails the range
    // check, so it gets the range message instead of kMsgParseInt.
    struct Case {
        const char* time;
        const char* mem;
        bool ok;
        int failedControl;
        const char* message;
        int timeAfter, memAfter;  // from 7 and 9
    } cases[] = {
        {"0", "0", true, 0, "", 0, 0},
        {" 60 ", "4096", true, 0, "", 60, 4096},
        {"2147483647", "2147483647", true, 0, "", 2147483647, 2147483647},
        {"2147483648", "1", false, IDC_TIME_LIMIT, kMsgParseInt, 7, 9},
        {"-1", "1", false, IDC_TIME_LIMIT, "时间限制无效！请填 0（不限制）到 2147483647 秒。", 7, 9},
        {"5", "-64", false, IDC_MEM_LIMIT, "内存限制无效！请填 0（不限制）到 2147483647 MB。", 5, 9},
        {"5", "", false, IDC_MEM_LIMIT, kMsgParseInt, 5, 9},
        {"1.5", "1", false, IDC_TIME_LIMIT, kMsgParseInt, 7, 9},
    };
    for (const Case& c : cases) {
        PageThreeValues v;
        v.m_timeLimitSec = 7;
        v.m_memLimitMB = 9;
        const ExchangeResult r = ReadPageThree(v, true, c.time, c.mem);
        EXPECT_EQ(r.ok, c.ok) << c.time << " " << c.mem;
        EXPECT_EQ(r.failedControl, c.failedControl) << c.time << " " << c.mem;
        EXPECT_EQ(r.message, c.message) << c.time << " " << c.mem;
        EXPECT_EQ(v.m_timeLimitSec, c.timeAfter) << c.time;
        EXPECT_EQ(v.m_memLimitMB, c.memAfter) << c.mem;
        // The isolation flag is stored even when a limit is refused.
        EXPECT_TRUE(v.m_bIsolate);
    }
    // Off: the disabled edits are not read, whatever they hold, and keep the
    // limits for a later Settings that turns isolation back on.
    PageThreeValues v;
    v.m_bIsolate = true;
    v.m_timeLimitSec = 7;
    v.m_memLimitMB = 9;
    const ExchangeResult r = ReadPageThree(v, false, "junk", "-1");
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(v.m_bIsolate);
    EXPECT_EQ(v.m_timeLimitSec, 7);
    EXPECT_EQ(v.m_memLimitMB, 9);
    EXPECT_EQ(PageThreeText(v, IDC_TIME_LIMIT), "7");
    EXPECT_EQ(PageThreeText(v, IDC_MEM_LIMIT), "9");
}

// The choice reaches the test parameters; limits without isolation do not,
// since the command line refuses them there.
TEST(Wizard, RunOptionsBecomeTestParameters) {
    BenchParams p;
    p.m_keyNum = 123;
    PageThreeValues v;
    v.m_bIsolate = true;
    v.m_timeLimitSec = 60;
    v.m_memLimitMB = 4096;
    ApplyRunOptions(v, p);
    EXPECT_TRUE(p.m_isolate);
    EXPECT_EQ(p.m_timeLimitSec, 60);
    EXPECT_EQ(p.m_memLimitMB, 4096);
    EXPECT_EQ(p.m_keyNum, 123);  // nothing else changes
    v.m_bIsolate = false;
    // Applied to the same p, which still holds 60 and 4096 from the first call. The zeros below
    // therefore show that old limits are cleared, not merely left uncopied, while v keeps its own.
    ApplyRunOptions(v, p);
    EXPECT_FALSE(p.m_isolate);
    EXPECT_EQ(p.m_timeLimitSec, 0);
    EXPECT_EQ(p.m_memLimitMB, 0);
}

}  // namespace
