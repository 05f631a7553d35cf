#include "harness/param_bounds.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "harness/bench_params.h"

namespace {

// Why each range is what it is:
// - 关键词规模: the wizard's limit as it always was.
// - 关键词长度: 4 bytes at least, as always; at most what a pattern text holds.
// - 高频比例: a share, 0 to 100 percent.
// - 数据长度: whole MB in an int; what the disk and memory can hold is the
//   resource check's to say (harness/resources.h).
// - 命中比例: copies planted, in percent of the keyword count. Above 100 is
//   meaningful (250 % of 10 keywords plants 25 copies), so the top is
//   1,000 copies of every keyword: with at most 300,000 keywords that is
//   3 x 10^8 copies, below the generator's own limit of an int's count, and
//   the resource check refuses what the data would not fit in.
// - 循环次数, 预热次数: each pass keeps figures of its own; a million is more
//   than any test needs and keeps a typo from asking for more than any
//   machine holds.
// - 时间限制, 内存限制: seconds and MB in an int, 0 for none.
// - 字符集大小: a keyword needs two byte values to differ at all; 256 is
//   every byte.
const std::vector<SettingBound> kBounds = {
    {Setting::kKeyNum, "key-num", "关键词规模", "关键词规模无效！", 1, 300000, "", false},
    {Setting::kKeyLen, "key-len", "关键词长度", "关键词长度范围无效！", 4, kLongestKey, "", false},
    {Setting::kFreqLen, "freq-len", "高频范围", "高频范围无效！", 4, kLongestKey, "", false},
    {Setting::kFreqRatio, "freq-ratio", "高频比例", "高频比例无效！", 0, 100, "%", false},
    {Setting::kDataLen, "data-len", "数据长度", "数据长度无效！", 1, INT_MAX, " MB", false},
    {Setting::kHitRatio, "hit-ratio", "命中比例", "命中比例无效！", 0, 100000, "%", false},
    {Setting::kLoops, "loops", "循环次数（K）", "循环次数无效！", 1, 1000000, "", false},
    {Setting::kWarmup, "warmup", "预热次数", "预热次数无效！", 0, 1000000, "", false},
    {Setting::kTimeLimit, "time-limit", "时间限制", "时间限制无效！", 0, INT_MAX, " 秒", true},
    {Setting::kMemLimit, "mem-limit", "内存限制", "内存限制无效！", 0, INT_MAX, " MB", true},
    {Setting::kAlphabet, "alphabet", "字符集大小", "字符集大小无效！", 2, 256, "", false},
};

std::string Range(double lo, double hi) { return BoundNumber(lo) + "-" + BoundNumber(hi); }

}  // namespace

const std::vector<SettingBound>& SettingBounds() { return kBounds; }

const SettingBound& BoundOf(Setting setting) {
    for (const SettingBound& b : kBounds)
        if (b.setting == setting) return b;
    return kBounds.front();  // every Setting has its row (the table test checks)
}

bool WithinBound(const SettingBound& b, double v) { return v >= b.lo && v <= b.hi; }

std::string BoundNumber(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

std::string BoundRefusal(const SettingBound& b) {
    std::string text = std::string(b.head) + "请填 " + BoundNumber(b.lo);
    text += b.zeroIsNone ? "（不限制）到 " : " 到 ";
    text += BoundNumber(b.hi) + b.unit;
    if (b.setting == Setting::kKeyLen) text += "，且最长不短于最短";
    return text + "。";
}

std::string BoundUsageError(const SettingBound& b, const std::string& typed) {
    return "--" + std::string(b.option) + " takes " + BoundNumber(b.lo) + (b.zeroIsNone ? " (none)" : "") + " to " +
           BoundNumber(b.hi) + ", not " + typed;
}

bool KeyLenWithinBounds(int lenMin, int lenMax) {
    const SettingBound& b = BoundOf(Setting::kKeyLen);
    return WithinBound(b, lenMin) && lenMax >= lenMin && WithinBound(b, lenMax);
}

std::string KeyLenUsageError(const std::string& typed) {
    const SettingBound& b = BoundOf(Setting::kKeyLen);
    return "--key-len takes MIN-MAX with MIN from " + BoundNumber(b.lo) + " to " + BoundNumber(b.hi) +
           " and MAX from MIN to " + BoundNumber(b.hi) + ", not " + typed;
}

std::string BoundsRefusal(const BenchParams& p, BoundsVoice voice) {
    const bool wizard = voice == BoundsVoice::kWizard;
    auto single = [&](Setting s, double value) -> std::string {
        const SettingBound& b = BoundOf(s);
        if (WithinBound(b, value)) return "";
        return wizard ? BoundRefusal(b) : BoundUsageError(b, BoundNumber(value));
    };
    std::string r;
    if (p.m_bRandom) {
        if (!(r = single(Setting::kKeyNum, p.m_keyNum)).empty()) return r;
        if (!KeyLenWithinBounds(p.m_keyLenMin, p.m_keyLenMax))
            return wizard ? BoundRefusal(BoundOf(Setting::kKeyLen))
                          : KeyLenUsageError(Range(p.m_keyLenMin, p.m_keyLenMax));
        // Keywords take their length from the high-frequency range in that
        // share of cases: outside the keyword lengths it would make keywords
        // the summary ("关键词长度") does not show. Words for keywords take
        // their lengths from the word list, and a share of 0 draws nothing
        // from it. The generator takes a reversed range as its lower end alone.
        const int freqTop = std::max(p.m_freqLenMin, p.m_freqLenMax);
        if (p.m_dataMode != DataMode::kText && p.m_freqRatio > 0 &&
            (p.m_freqLenMin < p.m_keyLenMin || freqTop > p.m_keyLenMax)) {
            if (wizard)
                return std::string(BoundOf(Setting::kFreqLen).head) + "请填关键词长度 " + BoundNumber(p.m_keyLenMin) +
                       " 到 " + BoundNumber(p.m_keyLenMax) + " 之内的范围，或把高频比例设为 0。";
            return "--freq-len " + Range(p.m_freqLenMin, p.m_freqLenMax) + " lies outside --key-len " +
                   Range(p.m_keyLenMin, p.m_keyLenMax) +
                   ": keywords would be generated with lengths the summary does not show (give a --freq-len inside "
                   "--key-len, or --freq-ratio 0)";
        }
        if (!(r = single(Setting::kFreqRatio, p.m_freqRatio)).empty()) return r;
        if (!(r = single(Setting::kDataLen, p.m_dataLen)).empty()) return r;
        if (!(r = single(Setting::kHitRatio, p.m_hitRatio)).empty()) return r;
        if (!(r = single(Setting::kAlphabet, p.m_alphabet)).empty()) return r;
    }
    if (!p.m_bCorrect && !(r = single(Setting::kLoops, p.m_loopNum)).empty()) return r;
    if (!(r = single(Setting::kWarmup, p.m_warmup)).empty()) return r;
    if (p.m_isolate) {
        if (!(r = single(Setting::kTimeLimit, p.m_timeLimitSec)).empty()) return r;
        if (!(r = single(Setting::kMemLimit, p.m_memLimitMB)).empty()) return r;
    }
    return "";
}

bool ParseDecimal(const std::string& text, double& out) {
    // [sign] digits [. digits] [e [sign] digits], with a digit somewhere
    // before the exponent.
    size_t i = 0;
    const size_t n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    bool digits = false;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i, digits = true;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && text[i] >= '0' && text[i] <= '9') ++i, digits = true;
    }
    if (!digits) return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        bool exponent = false;
        while (i < n && text[i] >= '0' && text[i] <= '9') ++i, exponent = true;
        if (!exponent) return false;
    }
    if (i != n) return false;
    errno = 0;
    const double v = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(v)) return false;  // 1e999
    out = v;
    return true;
}

bool ParseWhole(const std::string& text, int& out) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i == text.size()) return false;
    for (size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9') return false;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    // A value beyond int is refused rather than wrapped.
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    out = static_cast<int>(v);
    return true;
}
