/*
 * Turns the text of a TOML suite into a Suite whose settings are flat lists of command-line
 * arguments. Two tables of keys say what kind of value a setting takes, and ValueText both checks
 * a value against its kind and writes the argument text. ParseSuiteFile looks at the file's type
 * and size, reads it whole and hands the text to ParseSuiteText, which walks the top-level keys
 * and, under workload, the keys of each table. The first fault ends the parse with false and a
 * message, and leaves in the Suite what was gathered before it, so a caller should use the Suite
 * only after true.
 */
#include "harness/suite.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <toml++/toml.h>

namespace {

// A suite is a page of settings; anything larger is not one.
constexpr long long kMaxSuiteBytes = 1 << 20;

// ValueText turns each kind into argument text and KindName words it for a refusal, so a new kind
// needs a case in both.
enum class Kind { kInteger, kNumber, kText, kRange, kPath };

// The key is spelled as in the TOML; with "--" put before it, it becomes the option's name.
struct KeyRule {
    const char* key;
    Kind kind;
};

// The keys of a workload: command-line options of the same names.
const KeyRule kWorkloadKeys[] = {
    {"key-num", Kind::kInteger},  {"key-len", Kind::kRange},     {"freq-len", Kind::kRange},
    {"freq-ratio", Kind::kNumber}, {"data-len", Kind::kInteger},  {"hit-ratio", Kind::kNumber},
    {"data-mode", Kind::kText},    {"alphabet", Kind::kInteger},  {"corpus", Kind::kText},
    {"key-file", Kind::kPath},     {"data-file", Kind::kPath},
};
// The suite's own options, given to every workload.
const KeyRule kCommonKeys[] = {{"loops", Kind::kInteger}, {"warmup", Kind::kInteger}, {"min-time", Kind::kNumber}};

// Builds the "PATH:LINE: " prefix from the place toml++ recorded for the node, so a refusal points
// at the value at fault.
std::string Where(const std::string& path, const toml::node& n) {
    return path + ":" + std::to_string(n.source().begin.line) + ": ";
}

// Seventeen significant digits let a double be read back as the same value, at the price of texts
// such as 0.10000000000000001 for 0.1.
std::string NumberText(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// The argument text of a value of that kind; false when the node is not one.
bool ValueText(const toml::node& n, Kind kind, const std::string& folder, std::string& out) {
    // Each refusal returns before out is written, so out changes only when the result is true.
    switch (kind) {
        case Kind::kInteger:
            if (!n.is_integer()) return false;
            out = std::to_string(n.value<long long>().value_or(0));
            return true;
        case Kind::kNumber:
            // A whole number is welcome too: hit-ratio = 1 gives "1", with no need to write 1.0.
            if (n.is_integer()) out = std::to_string(n.value<long long>().value_or(0));
            else if (n.is_floating_point()) out = NumberText(n.value<double>().value_or(0));
            else return false;
            return true;
        case Kind::kText:
            if (!n.is_string()) return false;
            out = n.value<std::string>().value_or("");
            return true;
        case Kind::kPath:
            if (!n.is_string()) return false;
            out = n.value<std::string>().value_or("");
            // A relative name is anchored to the suite's folder, so "suites/" and "keys.txt" give
            // "suites/keys.txt" whatever the working directory. An empty name stays empty instead
            // of turning into the folder.
            if (!out.empty() && out[0] != '/') out = folder + out;
            return true;
        case Kind::kRange: {
            // A range written as text is passed on as it stands, its form unchecked here; "4-100"
            // and [4, 100] end as the same argument.
            if (n.is_string()) {
                out = n.value<std::string>().value_or("");
                return true;
            }
            const toml::array* a = n.as_array();
            if (a == nullptr || a->size() != 2 || !(*a)[0].is_integer() || !(*a)[1].is_integer()) return false;
            out = std::to_string((*a)[0].value<long long>().value_or(0)) + "-" +
                  std::to_string((*a)[1].value<long long>().value_or(0));
            return true;
        }
    }
    return false;
}

// Completes the sentence "KEY takes ...", hence the article at the start and no full stop.
const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::kInteger: return "a whole number";
        case Kind::kNumber: return "a number";
        case Kind::kText: return "a text";
        case Kind::kPath: return "a file name";
        case Kind::kRange: return "a range such as \"4-100\" or [4, 100]";
    }
    return "";
}

// Taking the array by reference lets its length come from the type, so a row added to a table
// needs no count updated. Null means an unknown key.
template <size_t N>
const KeyRule* FindRule(const KeyRule (&rules)[N], const std::string& key) {
    for (const KeyRule& r : rules)
        if (key == r.key) return &r;
    return nullptr;
}

// more names the keys handled outside the table. It opens the list, so it must not be empty or the
// text would begin with a comma.
template <size_t N>
std::string KnownKeys(const KeyRule (&rules)[N], const char* more) {
    std::string s = more;
    for (const KeyRule& r : rules) s += std::string(", ") + r.key;
    return s;
}

}  // namespace

// toml++ keeps a table's keys sorted, so arguments come out in key order and not in the file's:
// key-len written before alphabet still gives --alphabet first. Workloads are an array and keep
// the file's order.
bool ParseSuiteText(const std::string& text, const std::string& path, Suite& out, std::string& error) {
    out = Suite();
    out.path = path;
    const size_t slash = path.find_last_of('/');
    // The slash is kept, so that a name can be appended directly; a path without one gives an
    // empty folder and leaves names relative to the working directory.
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    toml::table doc;
    // toml++ throws on malformed text, a key given twice in one table included; the catch words it
    // in the same form as the other refusals.
    try {
        doc = toml::parse(text, path);
    } catch (const toml::parse_error& e) {
        error = path + ":" + std::to_string(e.source().begin.line) + ": " + std::string(e.description());
        return false;
    }
    for (auto&& [key, node] : doc) {
        const std::string k(key.str());
        std::string value;
        if (k == "name" || k == "description") {
            if (!node.is_string()) {
                error = Where(path, node) + k + " takes a text";
                return false;
            }
            if (k == "name") out.name = node.value<std::string>().value_or("");
        } else if (k == "algorithms") {
            const toml::array* a = node.as_array();
            if (a == nullptr && !node.is_string()) {
                error = Where(path, node) + "algorithms takes a list of names, such as [\"AC\", \"SOG2\"]";
                return false;
            }
            // A single text counts as a list of one. Whether the names exist is not checked here.
            if (a == nullptr) {
                out.algorithms.push_back(node.value<std::string>().value_or(""));
            } else {
                for (const toml::node& n : *a) {
                    if (!n.is_string()) {
                        error = Where(path, n) + "algorithms takes a list of names, such as [\"AC\", \"SOG2\"]";
                        return false;
                    }
                    out.algorithms.push_back(n.value<std::string>().value_or(""));
                }
            }
        } else if (k == "test") {
            // A node that is not text yields the empty string, so a wrong type and an unknown word
            // meet the same refusal.
            value = node.value<std::string>().value_or("");
            if (value != "performance" && value != "correctness") {
                error = Where(path, node) + "test takes \"performance\" or \"correctness\"";
                return false;
            }
            out.commonArgs.push_back("--" + value);
        } else if (const KeyRule* rule = FindRule(kCommonKeys, k)) {
            if (!ValueText(node, rule->kind, folder, value)) {
                error = Where(path, node) + k + " takes " + KindName(rule->kind);
                return false;
            }
            // Name and value are two separate arguments: loops = 5 gives "--loops", "5".
            out.commonArgs.push_back("--" + k);
            out.commonArgs.push_back(value);
        } else if (k == "workload") {
            const toml::array* list = node.as_array();
            // This check also guarantees that as_table below is not null for an element.
            if (list == nullptr || !list->is_array_of_tables()) {
                error = Where(path, node) + "workloads are written as [[workload]] tables";
                return false;
            }
            for (const toml::node& w : *list) {
                const toml::table& t = *w.as_table();
                SuiteWorkload wl;
                wl.line = static_cast<int>(t.source().begin.line);
                for (auto&& [wkey, wnode] : t) {
                    const std::string wk(wkey.str());
                    if (wk == "name") {
                        if (!wnode.is_string() || wnode.value<std::string>().value_or("").empty()) {
                            error = Where(path, wnode) + "a workload's name is a text that is not empty";
                            return false;
                        }
                        wl.name = wnode.value<std::string>().value_or("");
                        continue;
                    }
                    const KeyRule* rule = FindRule(kWorkloadKeys, wk);
                    if (rule == nullptr) {
                        error = Where(path, wnode) + "unknown workload key \"" + wk + "\" (known: " +
                                KnownKeys(kWorkloadKeys, "name") + ")";
                        return false;
                    }
                    if (!ValueText(wnode, rule->kind, folder, value)) {
                        error = Where(path, wnode) + wk + " takes " + KindName(rule->kind);
                        return false;
                    }
                    wl.args.push_back("--" + wk);
                    wl.args.push_back(value);
                }
                // An empty text was refused above, so an empty name here means that the key is
                // absent.
                if (wl.name.empty()) {
                    error = path + ":" + std::to_string(wl.line) + ": a workload needs a name";
                    return false;
                }
                // Runs before wl joins the list, so a workload is never compared with itself.
                for (const SuiteWorkload& earlier : out.workloads)
                    if (earlier.name == wl.name) {
                        error = path + ":" + std::to_string(wl.line) + ": workload \"" + wl.name +
                                "\" is named twice (first at line " + std::to_string(earlier.line) + ")";
                        return false;
                    }
                out.workloads.push_back(std::move(wl));
            }
        } else {
            error = Where(path, node) + "unknown key \"" + k + "\" (known: " +
                    KnownKeys(kCommonKeys, "name, description, algorithms, test, workload") + ")";
            return false;
        }
    }
    if (out.workloads.empty()) {
        error = path + ": a suite needs at least one [[workload]]";
        return false;
    }
    return true;
}

// stat comes before the open, so a directory or a pipe is refused without being opened; a link to
// a regular file passes, as stat follows links.
bool ParseSuiteFile(const std::string& path, Suite& out, std::string& error) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = path + ": not a regular file";
        return false;
    }
    if (st.st_size > kMaxSuiteBytes) {
        error = path + ": larger than 1 MB, which no suite is";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // For an empty file this sets the fail bit of text, not of in, so the check below passes and
    // the parser refuses the suite for having no workload.
    text << in.rdbuf();
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    return ParseSuiteText(text.str(), path, out, error);
}
