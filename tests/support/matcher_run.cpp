#include "tests/support/matcher_run.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sstream>

#include "core/bf.h"
#include "tests/support/com_root.h"
#include "util/tool.h"

namespace vtest {

std::string ToString(const Reports& r) {
    std::ostringstream os;
    os << "[";
    for (size_t i = 0; i < r.size(); ++i) os << (i ? " " : "") << "(" << r[i].index << "," << r[i].pos << ")";
    os << "]";
    return os.str();
}

std::string Printable(const std::string& bytes) {
    // A C++ literal that can be pasted as it stands: the "s" suffix keeps
    // embedded zero bytes, and a hexadecimal escape followed by a hex digit
    // closes the literal first ("\x00" "a"), or the digit would join the escape.
    std::string out = "\"";
    bool afterEscape = false;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            if (afterEscape && std::isxdigit(c)) out += "\" \"";
            out += static_cast<char>(c);
            afterEscape = false;
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
            afterEscape = true;
        }
    }
    return out + "\"s";
}

std::string Describe(const PatternSet& set, const std::string& text) {
    // A row for the shared vector table, with brute force's reports.
    std::string s = "{\"regressions\", \"NAME\", {";
    for (size_t i = 0; i < set.size(); ++i) s += (i ? ", " : "") + Printable(set[i]);
    s += "}, " + Printable(text) + ", {";
    const Reports bf = Reference(set, text);
    for (size_t i = 0; i < bf.size(); ++i)
        s += (i ? ", {" : "{") + std::to_string(bf[i].index) + ", " + std::to_string(bf[i].pos) + "}";
    return s + "}},";
}

std::vector<std::string> PatternTexts(const PatternSet& set) {
    std::vector<std::string> texts;
    for (const std::string& p : set) {
        std::string t(4 * p.size() + 1, '\0');
        CTool::BuffToHexStr(reinterpret_cast<const unsigned char*>(p.data()), static_cast<int>(p.size()), t.data());
        t.resize(4 * p.size());
        texts.push_back(t);
    }
    return texts;
}

Loaded Load(AlgorithmId id, const PatternSet& set) {
    // COM trains from the data its configuration names: a root of the
    // process's own holds both.
    EnsureComRoot();
    Loaded out;
    out.matcher.reset(CreateMatcher(id));
    if (!out.matcher) return out;
    std::vector<std::string> texts = PatternTexts(set);
    std::vector<const char*> ptrs;
    for (const std::string& t : texts) ptrs.push_back(t.c_str());
    out.initResult = out.matcher->InitPatterns(static_cast<int>(ptrs.size()), ptrs.data());
    return out;
}

namespace {
struct Collector {
    Reports reports;
    int stopAfter = 0;
    std::mutex lock;  // COM reports from several threads at once
};

int Collect(int index, int pos, void* user) {
    auto* c = static_cast<Collector*>(user);
    std::lock_guard<std::mutex> g(c->lock);
    c->reports.push_back({index, pos});
    return (c->stopAfter > 0 && static_cast<int>(c->reports.size()) >= c->stopAfter) ? -1 : 0;
}
}  // namespace

Reports ScanAll(CPatternMatcher& m, const std::string& text, int stopAfter, bool* textChanged, int* scanResult) {
    Collector c;
    c.stopAfter = stopAfter;
    // Exactly the text's bytes on the heap, so a read past either end is caught
    // by the address sanitizer (an empty text gets a block of no bytes).
    std::unique_ptr<unsigned char[]> buf(new unsigned char[text.size()]);
    std::copy(text.begin(), text.end(), buf.get());
    int r = m.Scan(buf.get(), static_cast<int>(text.size()), &Collect, &c);
    if (scanResult) *scanResult = r;
    if (textChanged) *textChanged = !text.empty() && std::memcmp(text.data(), buf.get(), text.size()) != 0;
    return std::move(c.reports);
}

Reports Reference(const PatternSet& set, const std::string& text) {
    Reports out;
    for (size_t i = 0; i < text.size(); ++i)
        for (size_t j = 0; j < set.size(); ++j)
            if (set[j].size() <= text.size() - i && text.compare(i, set[j].size(), set[j]) == 0)
                out.push_back({static_cast<int>(j), static_cast<int>(i)});
    return out;
}

}  // namespace vtest
