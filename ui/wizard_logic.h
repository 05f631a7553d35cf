// The settings wizard's rules without a window system: the eleven algorithm
// check boxes and their ids, the list of the other algorithms beside them,
// loading and storing the selection in the running order and remembering it
// by name, the exchange of page two's and page three's edits with
// their members, which controls are enabled, and the Finish validation with
// its messages.
#pragma once

#include <string>
#include <vector>

#include "harness/bench_session.h"

// Message texts of the wizard: the checks and their texts are the test
// steps' own (ValidateSelection, ValidateSettings), shared with the command
// line; the wizard only maps its members onto them.
inline constexpr const char* kMsgNoAlgorithm = msg::kSelectOne;
inline constexpr const char* kMsgKeyNum = msg::kBadKeyNum;
inline constexpr const char* kMsgKeyLen = msg::kBadKeyLen;
inline constexpr const char* kMsgDataLen = msg::kBadDataLen;
inline constexpr const char* kMsgKeyFile = msg::kBadKeyFile;
inline constexpr const char* kMsgDataFile = msg::kBadDataFile;
// The refusals of an edit whose text is not a number.
inline constexpr const char* kMsgParseInt = "请输入一个整数。";
inline constexpr const char* kMsgParseReal = "请输入一个数字。";

// One algorithm check box of page one.
struct AlgorithmCheckBox {
    int controlId;
    const char* label;
    const char* group;
    int algId;        // registry id
    bool enabled;     // CBM and UrlMatch are shown but cannot be changed
};

constexpr int kAlgorithmBoxCount = 11;
// The eleven boxes in member (and exchange) order: AC, WM, BOM, q-gram, DTM,
// ImprWM, GMSM, COM, CBM, UrlMatch, BF.
const AlgorithmCheckBox* AlgorithmBoxes();

// Page one's check box states, 0 or 1, in member order.
struct PageOneChecks {
    int m_bAC = 0;
    int m_bWM = 0;
    int m_bBOM = 0;
    int m_bQGram = 0;
    int m_bDTM = 0;
    int m_bImprWM = 0;
    int m_bGMSM = 0;
    int m_bCOM = 0;
    int m_bCBM = 0;
    int m_bUrlMatch = 0;
    int m_bBF = 0;
    // State i in member order (i from 0 to kAlgorithmBoxCount - 1).
    int& At(int i);
    int At(int i) const;
};

// All states 0, then 1 for every id of algIds that has a box; other ids are
// passed over.
void LoadSelection(const std::vector<int>& algIds, PageOneChecks& checks);
// The ids of the checked boxes in the running order AC, BOM, DTM, GMSM,
// SOG2, IWM, WM, COM, GroupMatch, UrlMatch, BF, whatever order they came in.
void StoreSelection(const PageOneChecks& checks, std::vector<int>& algIds);

// Beside the eleven boxes, the list "其他算法": every other algorithm the
// registry holds (the other built-ins, the reference engines, the plugins
// loaded), in registry order. Its ticks go into the same selection, run
// after the eleven.
inline constexpr const char* kOtherAlgorithmsTitle = "其他算法";
std::vector<int> OtherAlgorithms();
// An entry's text: the algorithm's name, marked when it is a reference
// engine or a plugin.
std::string OtherAlgorithmLabel(int algId);
// Its tool tip: what it reports, and a plugin's path.
std::string OtherAlgorithmTip(int algId);
// The eleven boxes' ids as StoreSelection above, then the ticked entries of
// the list (ids outside it passed over), in the running order.
void StoreSelection(const PageOneChecks& checks, const std::vector<int>& otherTicked, std::vector<int>& algIds);

// The selection as it is remembered: by name, since a plugin's id depends on
// the order the plugins were loaded in.
std::vector<std::string> SelectionNames(const std::vector<int>& algIds);
// Back to ids in the running order; a name no algorithm has now (a plugin not
// loaded this time) is dropped without a word.
std::vector<int> SelectionFromNames(const std::vector<std::string>& names);

// Page two's members, in member order.
struct PageTwoValues {
    int m_keyNum = 0;
    int m_keyLenMin = 0;
    int m_keyLenMax = 0;
    std::string m_keyFile;
    std::string m_dataFile;
    int m_dataLen = 0;
    int m_bFinished = 0;
    bool m_bRandom = true;
    double m_hitRatio = 0;
    int m_freqLenMin = 0;
    int m_freqLenMax = 0;
    double m_freqRatio = 0;
    bool m_bCorrect = true;
    int m_loopNum = 0;
};

// Control ids of page two.
enum PageTwoControl {
    IDC_KEY_NUM = 1030, IDC_KEY_LEN_MIN = 1032, IDC_KEY_LEN_MAX = 1033, IDC_KEY_FILE = 1034,
    IDC_BROWSE_KEY = 1035, IDC_FREQ_LEN_MIN = 1036, IDC_FREQ_LEN_MAX = 1037, IDC_DATA_LEN = 1039,
    IDC_DATA_FILE = 1041, IDC_HIT_RATIO = 1042, IDC_BROWSE_DATA = 1043, IDC_FREQ_RATIO = 1044,
    IDC_LOOP_NUM = 1045, IDC_RANDOM = 1026, IDC_REAL = 1027, IDC_CORRECT = 1028,
    IDC_PERFORMANCE = 1031
};

// The exchanged edits in exchange order.
const std::vector<int>& PageTwoExchangeOrder();

// Writing the members to the edits: the text of each exchanged edit.
// Integers as "%d", doubles as "%.15g" ("80", "12.5").
std::string PageTwoText(const PageTwoValues& values, int controlId);

struct ExchangeResult {
    bool ok = true;
    int failedControl = 0;    // the edit that was refused
    std::string message;      // its refusal
};

// Reading the edits into the members, in exchange order; textOf(id) gives
// an edit's text. A number edit whose text is not a number (blanks around
// it allowed) is refused: members read before it are kept, it and the ones
// after it stay as they were.
template <typename TextOf>
ExchangeResult ReadPageTwo(PageTwoValues& values, TextOf textOf);

// Whether a control of page two is enabled for these choices: the eight
// generated-data edits with generated data, the file edits and browse
// buttons with real data, the loop count with the performance test.
bool PageTwoControlEnabled(int controlId, bool bRandom, bool bCorrect);
const std::vector<int>& RandomControls();
const std::vector<int>& FileControls();

// The members as test parameters (the selection left empty).
BenchParams ToTestParams(const PageTwoValues& values);
// The Finish checks on the members (the bench session's ValidateSettings); ""
// when they pass, else the first refusal.
std::string ValidateFinish(const PageTwoValues& values);

// Parsing as the edits' exchange does it; false when text is no number.
bool ParseIntField(const std::string& text, int& out);
bool ParseRealField(const std::string& text, double& out);

// Implementation of the template.
bool ReadPageTwoField(PageTwoValues& values, int controlId, const std::string& text,
                      ExchangeResult& result);
template <typename TextOf>
ExchangeResult ReadPageTwo(PageTwoValues& values, TextOf textOf) {
    ExchangeResult result;
    for (int id : PageTwoExchangeOrder())
        if (!ReadPageTwoField(values, id, textOf(id), result)) break;
    return result;
}

// Page three ("运行方式"): each algorithm in a process of its own, with a
// time and a memory limit that only apply then, as on the command line.
// The main window keeps these between Settings commands.
struct PageThreeValues {
    bool m_bIsolate = false;
    int m_timeLimitSec = 0;   // 0: none
    int m_memLimitMB = 0;     // resident memory the algorithm's Init may add; 0: none
    int m_bFinished = 0;
};

enum PageThreeControl { IDC_ISOLATE = 1050, IDC_TIME_LIMIT = 1051, IDC_MEM_LIMIT = 1052 };

// The two limit edits are enabled only with isolation on.
bool PageThreeControlEnabled(int controlId, bool bIsolate);
// The text of a limit edit ("%d").
std::string PageThreeText(const PageThreeValues& values, int controlId);
// Reads the limit edits (only with isolation on: the disabled edits keep
// what they held) into values, time limit first. A text that is no number or
// a limit out of its bounds (the table the command line shares,
// harness/param_bounds.h: "时间限制无效！请填 0（不限制）到 2147483647 秒。")
// is refused: that member and the ones after it stay as they were.
ExchangeResult ReadPageThree(PageThreeValues& values, bool bIsolate, const std::string& timeText,
                             const std::string& memText);
// The choice as test parameters: the limits are 0 without isolation, since
// they only hold for an algorithm in a process of its own.
void ApplyRunOptions(const PageThreeValues& values, BenchParams& params);
