// The bounds of every number a user gives a test, in one table that the
// command line's options and the wizard's Finish both read, so that the two
// front ends cannot drift apart: they refuse the same values, and every
// refusal names the field and its range, in the wizard's voice
// ("关键词规模无效！请填 1 到 300000。") or in the command line's
// ("--key-num takes 1 to 300000, not 300001").
//
// Beside the single ranges stand the relations between fields: the longest
// keyword no shorter than the shortest, and the high-frequency range within
// the keyword lengths while it is drawn from (a share above 0, generated
// random data). A field a test does not use is not looked at: the generated
// data's fields with real files, the loop count in a correctness test, the
// limits without isolation.
#pragma once

#include <string>
#include <vector>

struct BenchParams;

enum class Setting {
    kKeyNum,
    kKeyLen,    // the shortest keyword; the longest must not be shorter
    kFreqLen,   // within kKeyLen's range: its bounds are the keyword lengths
    kFreqRatio,
    kDataLen,
    kHitRatio,
    kLoops,
    kWarmup,     // the command line's only
    kTimeLimit,  // 0: none
    kMemLimit,   // 0: none
    kAlphabet,   // the command line's only: byte values generated data draw from
};

struct SettingBound {
    Setting setting;
    const char* option;  // the command line's option, without "--"
    const char* label;   // the wizard's label beside the field
    const char* head;    // the wizard's refusal as it always began
    double lo, hi;       // inclusive
    const char* unit;    // after the range in the wizard's text (" MB", "%"); "" for none
    bool zeroIsNone;     // 0 stands for "no limit"
};

// The longest keyword whose pattern text (four characters a byte) still has
// an int length: what a keyword length can be at all.
inline constexpr int kLongestKey = (2147483647 - 1) / 4;

// Every row, in the wizard's order (page two from the top, then page three).
const std::vector<SettingBound>& SettingBounds();
const SettingBound& BoundOf(Setting setting);

bool WithinBound(const SettingBound& bound, double value);
// "%.15g": the way a bound or a value is written in a refusal.
std::string BoundNumber(double value);

// The wizard's refusal of a value outside the row's range:
// "关键词规模无效！请填 1 到 300000。", "时间限制无效！请填 0（不限制）到 2147483647 秒。"
std::string BoundRefusal(const SettingBound& bound);
// The command line's: "--key-num takes 1 to 300000, not 300001"; typed is
// the value as given.
std::string BoundUsageError(const SettingBound& bound, const std::string& typed);

// The keyword length pair's refusals (min within kKeyLen's row, max from min
// up to its top).
bool KeyLenWithinBounds(int lenMin, int lenMax);
std::string KeyLenUsageError(const std::string& typed);

// Which front end speaks.
enum class BoundsVoice { kWizard, kCommandLine };

// The first value of p that its test uses and that lies outside its range or
// its relation, in the table's order: "" when there is none, else the
// refusal in the voice given.
std::string BoundsRefusal(const BenchParams& p, BoundsVoice voice);

// Numbers as both front ends read them: plain decimal notation only, so that
// "0x10", "inf" and "nan" are refused rather than read as 16 or infinity.
// No blanks around the text; false for anything else.
bool ParseDecimal(const std::string& text, double& out);
// A decimal integer in int's range ("+5", "-3", "010"); false for anything else.
bool ParseWhole(const std::string& text, int& out);
