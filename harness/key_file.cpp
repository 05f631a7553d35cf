#include "harness/key_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "util/tool.h"

namespace {

bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Decimal number at the start of [p, end): leading white space skipped, an
// optional sign, digits; saturates instead of overflowing; 0 when none.
int ParseInt(const unsigned char* p, const unsigned char* end) {
    while (p < end && IsSpace(*p)) ++p;
    bool neg = false;
    if (p < end && (*p == '+' || *p == '-')) neg = *p++ == '-';
    long long v = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        v = v * 10 + (*p++ - '0');
        if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
    }
    if (neg) v = -v;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace

int ParseKeyBuffer(const unsigned char* data, size_t length, std::vector<KeyRecord>& records) {
    records.clear();
    if (data == nullptr) return length == 0 ? 1 : -1;
    try {
        const unsigned char* p = data;
        const unsigned char* const end = data + length;
        for (;;) {
            while (p < end && *p == '\t') ++p;
            if (p >= end) break;
            auto* tab1 = static_cast<const unsigned char*>(std::memchr(p, '\t', static_cast<size_t>(end - p)));
            if (tab1 == nullptr) break;
            const int keyId = ParseInt(p, tab1);
            const unsigned char* q = tab1 + 1;
            if (q >= end) break;
            auto* tab2 = static_cast<const unsigned char*>(std::memchr(q, '\t', static_cast<size_t>(end - q)));
            if (tab2 == nullptr) break;
            const int len = ParseInt(q, tab2);
            const unsigned char* key = tab2 + 1;
            if (key >= end) break;
            if (len < 0 || static_cast<size_t>(len) > static_cast<size_t>(end - key)) break;
            records.push_back(KeyRecord{keyId, len, std::string(reinterpret_cast<const char*>(key), len)});
            // Past the keyword and its line feed; with "\r\n" the leftover
            // line feed is white space before the next id.
            if (static_cast<size_t>(end - key) <= static_cast<size_t>(len) + 1) break;
            p = key + len + 1;
        }
    } catch (const std::bad_alloc&) {
        records.clear();
        return -1;
    }
    return 1;
}

namespace {

// A field as it is shown in a fault: printable ASCII as it stands, other bytes
// escaped, at most 40 bytes.
std::string Shown(const unsigned char* p, const unsigned char* end) {
    std::string out;
    const size_t n = static_cast<size_t>(end - p);
    for (size_t i = 0; i < n && i < 40; ++i) {
        const unsigned char c = p[i];
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\\' || c == '\'') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02x", c);
            out += b;
        }
    }
    if (n > 40) out += "...";
    return "'" + out + "'";
}

// A decimal number filling [p, end): white space around it (which
// ReadKeyFile passes over too), an optional sign (when signed), then at least
// one digit. False when anything else is there, since ReadKeyFile would read
// the leading digits and drop the rest; overflow when it does not fit an int.
bool WholeNumber(const unsigned char* p, const unsigned char* end, bool allowSign, long long& value, bool& overflow) {
    overflow = false;
    value = 0;
    while (p < end && IsSpace(*p)) ++p;
    while (end > p && IsSpace(end[-1])) --end;
    bool neg = false;
    if (allowSign && p < end && (*p == '+' || *p == '-')) neg = *p++ == '-';
    if (p == end) return false;
    for (; p < end; ++p) {
        if (*p < '0' || *p > '9') return false;
        if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (*p - '0');
    }
    if (neg) value = -value;
    overflow = value > INT_MAX || value < INT_MIN;
    return true;
}

}  // namespace

bool ValidateKeyBuffer(const unsigned char* data, size_t length, KeyFileFault& fault) {
    fault = KeyFileFault();
    if (data == nullptr) return length == 0;
    const unsigned char* const end = data + length;
    const unsigned char* p = data;
    long long record = 0;
    auto bad = [&](const unsigned char* at, std::string what) {
        fault.record = record;
        fault.offset = at - data;
        fault.what = std::move(what);
        return false;
    };
    auto blank = [](const unsigned char* a, const unsigned char* b) {
        for (; a < b; ++a)
            if (!IsSpace(*a)) return false;
        return true;
    };
    for (;;) {
        // As ReadKeyFile walks: tabs before a record are passed over, white
        // space before a key id (a blank line, the "\n" of a "\r\n" end) is
        // part of the id's field, and white space alone may end the file.
        while (p < end && *p == '\t') ++p;
        if (blank(p, end)) return true;
        ++record;
        auto* tab1 = static_cast<const unsigned char*>(std::memchr(p, '\t', static_cast<size_t>(end - p)));
        const unsigned char* idStart = p;
        while (idStart < end && IsSpace(*idStart) && *idStart != '\t') ++idStart;  // a fault points at the id
        if (tab1 == nullptr) return bad(idStart, "no tab after the key id " + Shown(idStart, end));
        long long id = 0;
        bool overflow = false;
        if (!WholeNumber(idStart, tab1, true, id, overflow))
            return bad(idStart, "the key id " + Shown(idStart, tab1) + " is not a decimal number");
        if (overflow) return bad(idStart, "the key id " + Shown(idStart, tab1) + " is out of range");

        const unsigned char* const lenStart = tab1 + 1;
        auto* tab2 = lenStart < end
                         ? static_cast<const unsigned char*>(std::memchr(lenStart, '\t', static_cast<size_t>(end - lenStart)))
                         : nullptr;
        if (tab2 == nullptr) return bad(lenStart, "no tab after the length " + Shown(lenStart, end));
        long long len = 0;
        if (WholeNumber(lenStart, tab2, true, len, overflow) && len < 0)
            return bad(lenStart, "the length " + Shown(lenStart, tab2) + " is negative");
        if (!WholeNumber(lenStart, tab2, false, len, overflow))
            return bad(lenStart, "the length " + Shown(lenStart, tab2) + " is not a decimal number");
        const unsigned char* const key = tab2 + 1;
        const size_t left = static_cast<size_t>(end - key);
        if (overflow || static_cast<unsigned long long>(len) > left)
            return bad(lenStart, "the length " + Shown(lenStart, tab2) + " runs past the end of the file (" +
                                     std::to_string(left) + " bytes left)");
        p = key + len;
        // ReadKeyFile needs a byte after the second tab to read a record.
        if (p == end && len == 0) return bad(lenStart, "the empty keyword at the end of the file has no line feed");
        if (p == end) return true;
        if (*p == '\n') {
            ++p;
        } else if (*p == '\r' && p + 1 < end && p[1] == '\n') {
            p += 2;
        } else if (*p == '\r' && p + 1 == end) {
            return true;
        } else {
            return bad(p, "the keyword of " + std::to_string(len) + " bytes is followed by " + Shown(p, p + 1) +
                              ", not by a line feed");
        }
    }
}

bool ValidateKeyFile(const char* path, KeyFileFault& fault) {
    fault = KeyFileFault();
    const std::string problem = CTool::FileReadProblem(path);
    if (!problem.empty()) {
        fault.what = problem;
        return false;
    }
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fault.what = std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        fault.what = std::strerror(errno);
        close(fd);
        return false;
    }
    // Mapped rather than read: a keyword file may be large, and the check
    // only walks it once.
    const size_t size = static_cast<size_t>(st.st_size);
    if (size == 0) {
        close(fd);
        return true;
    }
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (map == MAP_FAILED) {
        fault.what = std::strerror(errno);
        return false;
    }
    const bool ok = ValidateKeyBuffer(static_cast<const unsigned char*>(map), size, fault);
    munmap(map, size);
    return ok;
}

std::string DescribeKeyFileFault(const std::string& path, const KeyFileFault& f) {
    if (f.record <= 0) return path + ": " + f.what;
    return path + ": record " + std::to_string(f.record) + " at byte offset " + std::to_string(f.offset) + ": " +
           f.what;
}

int ReadKeyFile(const char* path, std::vector<KeyRecord>& records) {
    records.clear();
    int length = 0;
    unsigned char* buffer = nullptr;
    if (CTool::BuffReadAllFile(path, &length, &buffer) < 0) return -1;
    const int r = ParseKeyBuffer(buffer, static_cast<size_t>(length), records);
    CTool::BuffFree(buffer);
    return r;
}

int KeyFileStats(const char* path, int* count, int* minLen, int* maxLen) {
    int c = 0, lo = 0, hi = 0;
    std::vector<KeyRecord> records;
    const int r = path == nullptr ? -1 : ReadKeyFile(path, records);
    if (r > 0) {
        c = static_cast<int>(records.size());
        for (size_t i = 0; i < records.size(); ++i) {
            const int l = records[i].length;
            if (i == 0 || l < lo) lo = l;
            if (i == 0 || l > hi) hi = l;
        }
    }
    if (count != nullptr) *count = c;
    if (minLen != nullptr) *minLen = lo;
    if (maxLen != nullptr) *maxLen = hi;
    return r > 0 ? 1 : -1;
}
