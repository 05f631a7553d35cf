/*
 * Holds a profile file as a list of classified lines, so that an edit touches one line and the
 * others are written back with their text as read. Load splits the text into lines; GetString,
 * GetInt and SetString go through FindKey, which starts from the section line FindSection returns
 * and cuts the entry into key, value and comment. Save sends the list through CAtomicFile. Changes
 * stay in memory until Save is called.
 */
#include "util/ini_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "util/atomic_file.h"
#include "util/tool.h"

namespace {

std::string Upper(const std::string& s) {
    std::string u(s);
    for (char& c : u) {
        // Bytes from 0x80 up stay as they are, so a UTF-8 name has only its ASCII letters folded;
        // the unsigned cast also keeps toupper's argument in range.
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x80) c = static_cast<char>(std::toupper(b));
    }
    return u;
}

}  // namespace

CIniFile::CIniFile() = default;

CIniFile::~CIniFile() = default;

unsigned char CIniFile::Classify(const std::string& text) {
    // Without a ';' find gives npos and substr takes the whole text. The section test comes first,
    // so "[a=b]" is a section line, while ";[a]" has an empty head and counts as an other line.
    const std::string head = text.substr(0, text.find(';'));
    if (head.find('[') != std::string::npos && head.find(']') != std::string::npos) return kSectionLine;
    if (head.find('=') != std::string::npos) return kEntryLine;
    return kOtherLine;
}

bool CIniFile::Load(const char* path) {
    m_lines.clear();
    if (path == nullptr) return false;
    // A profile file is a few lines: a device or a FIFO in its place is
    // refused, and a bound keeps a file of any size from taking the memory.
    std::string data;
    if (CTool::ReadWholeFile(path, kMaxFileBytes, data) < 0) return false;
    try {
        const size_t n = data.size();
        size_t i = 0;
        while (i < n) {
            const size_t lf = data.find('\n', i);
            // For "a\r\nb" the first round has lf 2 and end cut to 1, giving "a"; then i is 3 and
            // the rest, "b", is the last line. A text that ends in a line feed adds no empty line
            // after it.
            size_t end = lf == std::string::npos ? n : lf;
            // The line end goes, a CR right before the line feed with it.
            if (lf != std::string::npos && end > i && data[end - 1] == '\r') --end;
            AppendLine(data.substr(i, end - i));
            i = lf == std::string::npos ? n : lf + 1;
        }
    } catch (const std::bad_alloc&) {
        m_lines.clear();
        return false;
    }
    return true;
}

int CIniFile::Save(const char* path) {
    m_saveError.clear();
    if (path == nullptr) {
        m_saveError = "no file name given";
        return 0;
    }
    CAtomicFile f;
    bool ok = f.Open(path);
    // The first failed write ends the loop and skips Commit, so Error is asked right after the
    // step that failed.
    for (auto it = m_lines.begin(); ok && it != m_lines.end(); ++it) ok = f.Write(it->text) && f.Write("\r\n");
    if (ok) ok = f.Commit();
    if (!ok) m_saveError = f.Error();
    return ok ? 1 : 0;
}

CIniFile::LineIt CIniFile::FindSection(const char* name) {
    // The whole line has to equal "[name]", case aside: a section line with blanks or a comment
    // after the bracket does not match.
    const std::string want = Upper(std::string("[") + name + "]");
    for (auto it = m_lines.begin(); it != m_lines.end(); ++it)
        if (it->kind == kSectionLine && Upper(it->text) == want) return it;
    return m_lines.end();
}

CIniFile::Found CIniFile::FindKey(const char* section, const char* key) {
    Found r;
    r.section = FindSection(section);
    r.entry = m_lines.end();
    if (r.section == m_lines.end()) return r;
    const std::string want = Upper(key);
    for (auto it = std::next(r.section); it != m_lines.end(); ++it) {
        if (it->kind == kOtherLine) continue;
        if (it->kind == kSectionLine) break;
        // For "Path=a=b;note" the key is "Path", the value "a=b" and the comment ";note": the
        // first '=' splits, and the ';' stays with the comment.
        const size_t semi = it->text.find(';');
        std::string rest = it->text.substr(0, semi);
        std::string comment = semi == std::string::npos ? std::string() : it->text.substr(semi);
        const size_t eq = rest.find('=');
        if (eq == std::string::npos) continue;
        std::string k = rest.substr(0, eq);
        if (Upper(k) == want) {
            r.found = true;
            r.entry = it;
            r.key = std::move(k);
            r.value = rest.substr(eq + 1);
            r.comment = std::move(comment);
            return r;
        }
    }
    return r;
}

void CIniFile::AppendLine(const std::string& text) { m_lines.push_back(IniLine{Classify(text), text}); }

void CIniFile::InsertLineAfter(LineIt line, const std::string& text) {
    m_lines.insert(std::next(line), IniLine{Classify(text), text});
}

const char* CIniFile::GetString(const char* section, const char* key, const char* def) {
    if (section == nullptr || key == nullptr || def == nullptr) return def;
    Found f;
    try {
        f = FindKey(section, key);
    } catch (const std::bad_alloc&) {
        return def;
    }
    if (!f.found) return def;
    // Moved into the member so that the returned pointer outlives f.
    m_value = std::move(f.value);
    return m_value.c_str();
}

int CIniFile::GetInt(const char* section, const char* key, int def) {
    char text[16];
    // The default travels as text, so a missing entry parses back to def; 16 bytes hold
    // "-2147483648" and its terminator.
    std::snprintf(text, sizeof text, "%d", def);
    const char* v = GetString(section, key, text);
    errno = 0;
    const long long n = std::strtoll(v, nullptr, 10);
    if (n > INT_MAX) return INT_MAX;
    if (n < INT_MIN) return INT_MIN;
    return static_cast<int>(n);
}

void CIniFile::SetString(const char* section, const char* key, const char* value) {
    if (section == nullptr || key == nullptr || value == nullptr) return;
    try {
        Found f = FindKey(section, key);
        if (f.found) {
            f.entry->text = f.key + "=" + value + f.comment;
            f.entry->kind = Classify(f.entry->text);
        } else if (f.section != m_lines.end()) {
            InsertLineAfter(f.section, std::string(key) + "=" + value);
        } else {
            AppendLine(std::string("[") + section + "]");
            AppendLine(std::string(key) + "=" + value);
        }
    } catch (const std::bad_alloc&) {
        // Memory ran out: the file keeps its old lines.
    }
}

void CIniFile::SetInt(const char* section, const char* key, int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    SetString(section, key, text);
}
