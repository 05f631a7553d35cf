/*
 * Holds the settings wizard's logic apart from its widgets. For the first page it converts between
 * ticks, algorithm ids and names, with kBoxes deciding which algorithms have a fixed box and the
 * registry supplying the rest. For the second it maps control ids to value members, so one pair of
 * functions writes and reads the fields, and ToTestParams gathers them for validation. The third
 * page's limits are parsed and checked against shared bounds, and ApplyRunOptions adds them to the
 * parameters.
 */
#include "ui/wizard_logic.h"

#include <algorithm>
#include <cstdio>

#include "registry/registry.h"
#include "harness/param_bounds.h"

namespace {

// Row order is tied to PageOneChecks::At: row 3 is ALG_SOG2 and m_bQGram, row 10 ALG_BF and m_bBF.
// Adding or moving a row needs the same change there, or ticks will select the wrong algorithm.
const AlgorithmCheckBox kBoxes[kAlgorithmBoxCount] = {
    {1019, "AC－（Aho Corasick算法）", "经典串匹配算法", ALG_AC, true},
    {1020, "WM－（Wu Manber算法）", "经典串匹配算法", ALG_WM, true},
    {1021, "BOM－（SBOM算法）", "经典串匹配算法", ALG_BOM, true},
    {1015, "q-gram－（q-gram算法）", "经典串匹配算法", ALG_SOG2, true},
    {1027, "DTM－（基于存储压缩的匹配算法）", "对经典算法的改进", ALG_DTM, true},
    {1017, "ImprWM－（改进的WM算法）", "对经典算法的改进", ALG_IWM, true},
    {1018, "GMSM－（通用多模式串匹配算法）", "对经典算法的改进", ALG_GMSM, true},
    {1023, "COM－基于长度的分组匹配算法", "大规模串匹配算法", ALG_COM, true},
    {1024, "CBM－基于内容的分组匹配算法", "大规模串匹配算法", ALG_GROUPMATCH, false},
    {1025, "UrlMatch－URL完整匹配算法", "面向特定应用的匹配算法", ALG_URLMATCH, false},
    {1022, "BF－（BruteForce算法）", "经典串匹配算法", ALG_BF, true},
};

int BoxOf(int algId) {
    for (int i = 0; i < kAlgorithmBoxCount; ++i)
        if (kBoxes[i].algId == algId) return i;
    // -1 is how LoadSelection and OtherAlgorithms recognise an algorithm without a fixed box.
    return -1;
}

// Strips blanks and tabs only, so a line break stays; a text of nothing else becomes empty.
std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

}  // namespace

const AlgorithmCheckBox* AlgorithmBoxes() { return kBoxes; }

int& PageOneChecks::At(int i) {
    // Must list the members in kBoxes order. i has to lie between 0 and kAlgorithmBoxCount - 1; it
    // isn't checked.
    int* states[kAlgorithmBoxCount] = {&m_bAC,  &m_bWM,   &m_bBOM, &m_bQGram,    &m_bDTM, &m_bImprWM,
                                       &m_bGMSM, &m_bCOM, &m_bCBM, &m_bUrlMatch, &m_bBF};
    return *states[i];
}

// The cast lets both overloads share one table; this one only reads the int and returns a copy.
int PageOneChecks::At(int i) const { return const_cast<PageOneChecks*>(this)->At(i); }

void LoadSelection(const std::vector<int>& algIds, PageOneChecks& checks) {
    // Reset first, so boxes ticked earlier don't survive. Ids without a box are skipped here and
    // have to be shown through OtherAlgorithms.
    checks = PageOneChecks{};
    for (int id : algIds) {
        int box = BoxOf(id);
        if (box >= 0) checks.At(box) = 1;
    }
}

void StoreSelection(const PageOneChecks& checks, std::vector<int>& algIds) {
    std::vector<AlgorithmId> checked;
    for (int i = 0; i < kAlgorithmBoxCount; ++i)
        if (checks.At(i)) checked.push_back(kBoxes[i].algId);
    // The running order is the bench session's (the same the command line uses).
    algIds = WizardSelection(checked);
}

std::vector<int> OtherAlgorithms() {
    std::vector<int> out;
    // Whatever is registered and has no row in kBoxes lands here, so a newly registered algorithm
    // appears without a change to this code.
    for (AlgorithmId id : AllAlgorithms())
        if (BoxOf(id) < 0) out.push_back(id);
    return out;
}

std::string OtherAlgorithmLabel(int algId) {
    const AlgorithmInfo* info = FindInfo(algId);
    // An id that isn't registered gives an empty label, and likewise an empty tip below. A
    // reference engine that is also a plugin gets both suffixes, in that order.
    if (info == nullptr) return std::string();
    std::string label = info->name;
    if (info->reference) label += "（参照引擎）";
    if (info->pluginPath[0] != '\0') label += "（插件）";
    return label;
}

std::string OtherAlgorithmTip(int algId) {
    const AlgorithmInfo* info = FindInfo(algId);
    if (info == nullptr) return std::string();
    std::string tip = std::string(info->name) + "：" + info->reports;
    // An empty plugin path marks an algorithm that doesn't come from a plugin; its tip stays on
    // one line.
    if (info->pluginPath[0] != '\0') {
        tip += '\n';
        tip += info->pluginPath;
    }
    return tip;
}

void StoreSelection(const PageOneChecks& checks, const std::vector<int>& otherTicked, std::vector<int>& algIds) {
    std::vector<int> chosen;
    // The fixed boxes are gathered by the other overload into a local list, so algIds is written
    // only once, at the end.
    StoreSelection(checks, chosen);
    const std::vector<int> others = OtherAlgorithms();
    // Ticked ids are accepted only if they are registered now and have no fixed box. That drops
    // stale ids and keeps a boxed algorithm from being added a second time.
    for (int id : otherTicked)
        if (std::find(others.begin(), others.end(), id) != others.end()) chosen.push_back(id);
    // Sorting the joined list again places the additional algorithms among the boxed ones instead
    // of after them.
    algIds = RunningOrder(chosen);
}

std::vector<std::string> SelectionNames(const std::vector<int>& algIds) {
    std::vector<std::string> names;
    // The check comes before GetAlgorithmName, so an unregistered id is left out and the result
    // may be shorter than the input.
    for (int id : algIds)
        if (FindInfo(id) != nullptr) names.push_back(GetAlgorithmName(id));
    return names;
}

std::vector<int> SelectionFromNames(const std::vector<std::string>& names) {
    std::vector<int> ids;
    for (const std::string& name : names) {
        const AlgorithmId id = FindAlgorithm(name);
        // The reverse of SelectionNames. A name that is no longer registered, such as that of a
        // plugin not loaded this time, is dropped without a message.
        if (id >= 0) ids.push_back(id);
    }
    return RunningOrder(ids);
}

const std::vector<int>& PageTwoExchangeOrder() {
    static const std::vector<int> order = {
        IDC_KEY_NUM,  IDC_KEY_LEN_MIN, IDC_KEY_LEN_MAX,  IDC_KEY_FILE,     IDC_DATA_FILE, IDC_DATA_LEN,
        IDC_HIT_RATIO, IDC_FREQ_LEN_MIN, IDC_FREQ_LEN_MAX, IDC_FREQ_RATIO, IDC_LOOP_NUM};
    return order;
}

namespace {

// This and the two lookups below cover separate control ids and return null for the others.
// Callers can therefore try them in turn, and the one that answers also tells the field's type.
int* IntMember(PageTwoValues& v, int id) {
    switch (id) {
    case IDC_KEY_NUM: return &v.m_keyNum;
    case IDC_KEY_LEN_MIN: return &v.m_keyLenMin;
    case IDC_KEY_LEN_MAX: return &v.m_keyLenMax;
    case IDC_DATA_LEN: return &v.m_dataLen;
    case IDC_FREQ_LEN_MIN: return &v.m_freqLenMin;
    case IDC_FREQ_LEN_MAX: return &v.m_freqLenMax;
    case IDC_LOOP_NUM: return &v.m_loopNum;
    default: return nullptr;
    }
}

double* RealMember(PageTwoValues& v, int id) {
    switch (id) {
    case IDC_HIT_RATIO: return &v.m_hitRatio;
    case IDC_FREQ_RATIO: return &v.m_freqRatio;
    default: return nullptr;
    }
}

std::string* TextMember(PageTwoValues& v, int id) {
    switch (id) {
    case IDC_KEY_FILE: return &v.m_keyFile;
    case IDC_DATA_FILE: return &v.m_dataFile;
    default: return nullptr;
    }
}

}  // namespace

std::string PageTwoText(const PageTwoValues& values, int controlId) {
    // The lookups take a non-const reference so that ReadPageTwoField can write through them; here
    // the pointers are only read.
    PageTwoValues& v = const_cast<PageTwoValues&>(values);
    char buf[64];
    if (int* i = IntMember(v, controlId)) {
        std::snprintf(buf, sizeof buf, "%d", *i);
        return buf;
    }
    if (double* d = RealMember(v, controlId)) {
        // Fifteen significant digits show 0.1 as 0.1, where seventeen would give
        // 0.10000000000000001.
        std::snprintf(buf, sizeof buf, "%.15g", *d);
        return buf;
    }
    if (std::string* s = TextMember(v, controlId)) return *s;
    return std::string();
}

bool ParseIntField(const std::string& text, int& out) { return ParseWhole(Trim(text), out); }

bool ParseRealField(const std::string& text, double& out) {
    // Plain decimal notation only (the command line's): no hexadecimal,
    // infinities or NaN.
    return ParseDecimal(Trim(text), out);
}

// Stores one field's text in its member. On a refusal, result names the control and the message
// and false is returned; on success result is left as it was. An id without a member counts as
// success.
bool ReadPageTwoField(PageTwoValues& values, int controlId, const std::string& text,
                      ExchangeResult& result) {
    if (int* i = IntMember(values, controlId)) {
        if (!ParseIntField(text, *i)) {
            result = ExchangeResult{false, controlId, kMsgParseInt};
            return false;
        }
    } else if (double* d = RealMember(values, controlId)) {
        if (!ParseRealField(text, *d)) {
            result = ExchangeResult{false, controlId, kMsgParseReal};
            return false;
        }
    } else if (std::string* s = TextMember(values, controlId)) {
        *s = text;
    }
    return true;
}

const std::vector<int>& RandomControls() {
    static const std::vector<int> ids = {IDC_KEY_NUM,  IDC_KEY_LEN_MIN, IDC_KEY_LEN_MAX,  IDC_DATA_LEN,
                                         IDC_HIT_RATIO, IDC_FREQ_LEN_MIN, IDC_FREQ_LEN_MAX, IDC_FREQ_RATIO};
    return ids;
}

const std::vector<int>& FileControls() {
    static const std::vector<int> ids = {IDC_KEY_FILE, IDC_BROWSE_KEY, IDC_DATA_FILE, IDC_BROWSE_DATA};
    return ids;
}

// Random-data controls and file controls, browse buttons included, are enabled in turn by bRandom.
// The loop count depends on bCorrect alone, and other ids are always enabled.
bool PageTwoControlEnabled(int controlId, bool bRandom, bool bCorrect) {
    for (int id : RandomControls())
        if (id == controlId) return bRandom;
    for (int id : FileControls())
        if (id == controlId) return !bRandom;
    if (controlId == IDC_LOOP_NUM) return !bCorrect;
    return true;
}

BenchParams ToTestParams(const PageTwoValues& v) {
    BenchParams p;
    // Emptied so that no selection set by the BenchParams defaults is carried along; the second
    // page knows nothing of the algorithms. Isolation and its limits aren't copied either:
    // ApplyRunOptions sets those.
    p.m_algIds.clear();
    p.m_bRandom = v.m_bRandom;
    p.m_keyNum = v.m_keyNum;
    p.m_keyLenMin = v.m_keyLenMin;
    p.m_keyLenMax = v.m_keyLenMax;
    p.m_freqLenMin = v.m_freqLenMin;
    p.m_freqLenMax = v.m_freqLenMax;
    p.m_freqRatio = v.m_freqRatio;
    p.m_dataLen = v.m_dataLen;
    p.m_hitRatio = v.m_hitRatio;
    p.m_bCorrect = v.m_bCorrect;
    p.m_loopNum = v.m_loopNum;
    p.m_keyFile = v.m_keyFile;
    p.m_dataFile = v.m_dataFile;
    return p;
}

// Going through ToTestParams means the values checked are converted exactly as those used for a
// run.
std::string ValidateFinish(const PageTwoValues& v) { return ValidateSettings(ToTestParams(v)); }

bool PageThreeControlEnabled(int controlId, bool bIsolate) {
    if (controlId == IDC_TIME_LIMIT || controlId == IDC_MEM_LIMIT) return bIsolate;
    return true;
}

std::string PageThreeText(const PageThreeValues& values, int controlId) {
    if (controlId == IDC_TIME_LIMIT) return std::to_string(values.m_timeLimitSec);
    if (controlId == IDC_MEM_LIMIT) return std::to_string(values.m_memLimitMB);
    return std::string();
}

ExchangeResult ReadPageThree(PageThreeValues& values, bool bIsolate, const std::string& timeText,
                             const std::string& memText) {
    values.m_bIsolate = bIsolate;
    // Without isolation the two texts aren't looked at, so unreadable text there can't block the
    // page, and both limits keep their earlier values.
    if (!bIsolate) return ExchangeResult{};
    // The entries hold references to the caller's strings and members, so writing f.member changes
    // values directly. The table must not outlive this call.
    const struct {
        int controlId;
        const std::string& text;
        int& member;
        Setting setting;
    } fields[] = {{IDC_TIME_LIMIT, timeText, values.m_timeLimitSec, Setting::kTimeLimit},
                  {IDC_MEM_LIMIT, memText, values.m_memLimitMB, Setting::kMemLimit}};
    // The time limit is handled first, and the first refusal ends the reading. If the memory text
    // is refused, the new time limit has already been stored.
    for (const auto& f : fields) {
        // Parsed into a local so that a number outside the bounds never reaches the member.
        int v = 0;
        if (!ParseIntField(f.text, v)) return ExchangeResult{false, f.controlId, kMsgParseInt};
        // The command line's bounds (the shared table).
        const SettingBound& b = BoundOf(f.setting);
        if (!WithinBound(b, v)) return ExchangeResult{false, f.controlId, BoundRefusal(b)};
        f.member = v;
    }
    return ExchangeResult{};
}

void ApplyRunOptions(const PageThreeValues& values, BenchParams& params) {
    params.m_isolate = values.m_bIsolate;
    // Limits apply only with isolation, so they go out as 0 without it. The values themselves
    // aren't changed, and the earlier limits return when isolation is switched on again.
    params.m_timeLimitSec = values.m_bIsolate ? values.m_timeLimitSec : 0;
    params.m_memLimitMB = values.m_bIsolate ? values.m_memLimitMB : 0;
}
