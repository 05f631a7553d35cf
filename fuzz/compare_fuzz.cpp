// The --compare reader: any bytes as one to three result files (split at
// zero bytes; the first piece, when there are several, is the first file's
// label, as a path from the command line) give a page and a table, or an
// error, never a crash; and the table holds no control byte but its line
// feeds, whatever the names and labels hold.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness/report.h"

namespace {

// A control byte a terminal would act on: C0 but the line feed, DEL, or a
// C1 control in UTF-8 (C2 80 to C2 9F).
bool HasControl(const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if ((c < 0x20 && c != '\n') || c == 0x7f) return true;
        if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(s[i + 1]) < 0xA0)
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && pieces.size() < 4) {
            pieces.emplace_back();
            continue;
        }
        pieces.back() += static_cast<char>(data[i]);
    }
    std::vector<ReportRun> runs;
    const size_t first = pieces.size() > 1 ? 1 : 0;
    for (size_t k = first; k < pieces.size(); ++k)
        runs.push_back({k == first && first == 1 ? pieces[0] : "run" + std::to_string(k) + ".json", pieces[k]});

    std::string table, page, error;
    const bool read = CompareRuns(runs, table, page, error);
    // Both outputs or neither, and then a reason.
    if (read != !table.empty() || read != !page.empty() || read == !error.empty()) std::abort();
    if (HasControl(table)) std::abort();
    if (HasControl(TerminalSafe(error))) std::abort();
    // The page alone reads the files as --compare does.
    std::string pageError;
    if (RunReportHtml(runs, pageError).empty() == read) std::abort();
    return 0;
}
