#include "harness/key_file.h"

#include <climits>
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
