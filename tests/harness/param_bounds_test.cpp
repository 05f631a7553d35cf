#include "harness/param_bounds.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "harness/bench_session.h"
#include "harness/cli.h"
#include "tests/support/files.h"
#include "ui/wizard_logic.h"

namespace {

// The wizard's fields as the main window fills them by default.
PageTwoValues WizardDefaults() {
    PageTwoValues v;
    const BenchParams d;
    v.m_bRandom = true;
    v.m_keyNum = d.m_keyNum;
    v.m_keyLenMin = d.m_keyLenMin;
    v.m_keyLenMax = d.m_keyLenMax;
    v.m_freqLenMin = d.m_freqLenMin;
    v.m_freqLenMax = d.m_freqLenMax;
    v.m_freqRatio = d.m_freqRatio;
    v.m_dataLen = 1;
    v.m_hitRatio = d.m_hitRatio;
    v.m_bCorrect = false;  // so that the loop count is looked at
    v.m_loopNum = d.m_loopNum;
    return v;
}

// What the wizard says of value in the row's field: "" or its refusal. A
// setting without a field of the wizard's (the warm-up passes) is checked on
// the test parameters, through the same session check.
std::string WizardSays(Setting setting, double value, const std::string& typed) {
    PageTwoValues two = WizardDefaults();
    const int whole = static_cast<int>(value);
    switch (setting) {
        case Setting::kKeyNum: two.m_keyNum = whole; break;
        case Setting::kKeyLen:
            two.m_keyLenMin = two.m_keyLenMax = whole;
            two.m_freqRatio = 0;  // the high-frequency range is the next test's
            break;
        case Setting::kFreqRatio: two.m_freqRatio = value; break;
        case Setting::kDataLen: two.m_dataLen = whole; break;
        case Setting::kHitRatio: two.m_hitRatio = value; break;
        case Setting::kLoops: two.m_loopNum = whole; break;
        case Setting::kWarmup:
        case Setting::kAlphabet: {
            BenchParams p = ToTestParams(two);
            (setting == Setting::kWarmup ? p.m_warmup : p.m_alphabet) = whole;
            return ValidateSettings(p);
        }
        case Setting::kTimeLimit:
        case Setting::kMemLimit: {
            PageThreeValues three;
            const bool time = setting == Setting::kTimeLimit;
            return ReadPageThree(three, true, time ? typed : "0", time ? "0" : typed).message;
        }
        case Setting::kFreqLen: break;
    }
    return ValidateFinish(two);
}

// What the command line says of the option given as typed: "" or the error.
std::string CommandLineSays(const SettingBound& b, const std::string& typed) {
    std::vector<std::string> args = {"--" + std::string(b.option), typed};
    if (b.setting == Setting::kKeyLen) args[1] = typed + "-" + typed;
    if (b.setting == Setting::kTimeLimit || b.setting == Setting::kMemLimit) args.insert(args.begin(), "--isolate");
    CliOptions o;
    std::string error;
    return ParseCliOptions(args, o, error) == 0 ? "" : error;
}

// One table, both front ends: each row's bounds are taken and the values just
// beyond them refused, by the wizard in its words and by the command line in
// its own, each naming the range.
TEST(ParamBounds, BothFrontEndsHoldEveryRow) {
    TempRoot root;  // the resource check looks at the data folder under it
    for (const SettingBound& b : SettingBounds()) {
        if (b.setting == Setting::kFreqLen) continue;  // a relation: the test below
        const bool decimal = b.setting == Setting::kFreqRatio || b.setting == Setting::kHitRatio;
        const double step = decimal ? 0.5 : 1;
        for (double v : {b.lo - step, b.lo, b.hi, b.hi + step}) {
            // Past an int, a whole number is no number at all (a refusal of its own).
            if (!decimal && v > INT_MAX) continue;
            const std::string typed = BoundNumber(v);
            const bool within = WithinBound(b, v);
            const std::string wizard = WizardSays(b.setting, v, typed);
            const std::string cli = CommandLineSays(b, typed);
            if (within) {
                // Other checks (the disk, say) may refuse a value this large,
                // but never with this field's refusal.
                EXPECT_EQ(wizard.find(b.head), std::string::npos) << b.option << " " << typed << ": " << wizard;
                EXPECT_EQ(cli, "") << b.option << " " << typed;
            } else {
                EXPECT_EQ(wizard, BoundRefusal(b)) << b.option << " " << typed;
                const std::string want = b.setting == Setting::kKeyLen ? KeyLenUsageError(typed + "-" + typed)
                                                                       : BoundUsageError(b, typed);
                EXPECT_NE(cli.find(want), std::string::npos) << cli;
            }
        }
    }
    // Every setting has its row, named once.
    for (Setting s : {Setting::kKeyNum, Setting::kKeyLen, Setting::kFreqLen, Setting::kFreqRatio, Setting::kDataLen,
                      Setting::kHitRatio, Setting::kLoops, Setting::kWarmup, Setting::kTimeLimit, Setting::kMemLimit,
                      Setting::kAlphabet})
        EXPECT_EQ(BoundOf(s).setting, s);
    EXPECT_EQ(BoundOf(Setting::kLoops).hi, kMaxLoops);
    // The texts, as a user reads them.
    EXPECT_EQ(BoundRefusal(BoundOf(Setting::kKeyNum)), "关键词规模无效！请填 1 到 300000。");
    EXPECT_EQ(BoundRefusal(BoundOf(Setting::kHitRatio)), "命中比例无效！请填 0 到 100000%。");
    EXPECT_EQ(BoundRefusal(BoundOf(Setting::kMemLimit)), "内存限制无效！请填 0（不限制）到 2147483647 MB。");
    EXPECT_EQ(BoundUsageError(BoundOf(Setting::kKeyNum), "300001"), "--key-num takes 1 to 300000, not 300001");
}

// The high-frequency range lies within the keyword lengths while it is drawn
// from; a share of 0, words for keywords and real files do not draw from it,
// and a reversed range is its lower end alone (as the generator takes it).
TEST(ParamBounds, HighFrequencyRangeWithinTheKeywordLengths) {
    struct Case {
        int freqLo, freqHi;
        double ratio;
        bool outside;
    } cases[] = {
        {8, 16, 80, false}, {4, 100, 80, false}, {1, 2, 80, true},   {8, 101, 80, true},
        {1, 2, 0, false},   {12, 8, 80, false},  {3, 8, 100, true}, {16, 101, 1, true},
    };
    for (const Case& c : cases) {
        BenchParams p;  // key lengths 4-100
        p.m_freqLenMin = c.freqLo;
        p.m_freqLenMax = c.freqHi;
        p.m_freqRatio = c.ratio;
        const std::string wizard = BoundsRefusal(p, BoundsVoice::kWizard);
        const std::string cli = BoundsRefusal(p, BoundsVoice::kCommandLine);
        EXPECT_EQ(!wizard.empty(), c.outside) << c.freqLo << "-" << c.freqHi;
        EXPECT_EQ(!cli.empty(), c.outside) << c.freqLo << "-" << c.freqHi;
        if (!c.outside) continue;
        EXPECT_EQ(wizard, "高频范围无效！请填关键词长度 4 到 100 之内的范围，或把高频比例设为 0。");
        EXPECT_EQ(cli, "--freq-len " + std::to_string(c.freqLo) + "-" + std::to_string(c.freqHi) +
                           " lies outside --key-len 4-100: keywords would be generated with lengths the summary "
                           "does not show (give a --freq-len inside --key-len, or --freq-ratio 0)");
        p.m_dataMode = DataMode::kText;
        EXPECT_EQ(BoundsRefusal(p, BoundsVoice::kWizard), "");
        p.m_dataMode = DataMode::kRandom;
        p.m_bRandom = false;
        EXPECT_EQ(BoundsRefusal(p, BoundsVoice::kWizard), "");
    }
}

TEST(ParamBounds, NumbersAreDecimal) {
    double d = -1;
    for (const char* ok : {"0", "12.5", "-1", ".5", "5.", "1e2", "+3", "1E-3"}) EXPECT_TRUE(ParseDecimal(ok, d)) << ok;
    for (const char* bad : {"", " 1", "0x10", "0X1p3", "inf", "-inf", "nan", "1e", "e3", ".", "1e999", "1,5", "5%"})
        EXPECT_FALSE(ParseDecimal(bad, d)) << bad;
    int i = 0;
    for (const char* bad : {"", "+", "0x10", "1.0", "2147483648", " 1"}) EXPECT_FALSE(ParseWhole(bad, i)) << bad;
    EXPECT_TRUE(ParseWhole("-2147483648", i));
    EXPECT_EQ(i, -2147483648);
}

}  // namespace
