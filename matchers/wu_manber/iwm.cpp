#include "matchers/wu_manber/iwm.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "util/tool.h"

CIWM::CIWM() : m_records(nullptr), m_minLen(0), m_patternCount(0) {}

CIWM::~CIWM() { Clear(); }

void CIWM::Clear() {
    if (m_records != nullptr) {
        for (int i = 0; i < m_patternCount; ++i) CTool::BuffFree(m_records[i].text);
        std::free(m_records);
        m_records = nullptr;
    }
    m_patternCount = 0;
}

namespace {
unsigned char Cap255(int v) { return static_cast<unsigned char>(v < 255 ? v : 255); }
}  // namespace

int CIWM::Init(int count, int* lengths, unsigned char** patterns) {
    Clear();
    if (count < 1 || lengths == nullptr || patterns == nullptr) return -1;
    // Blocks read two bytes before their last byte and the prefix rule reads
    // a pattern's second byte: shorter patterns cannot be served.
    for (int i = 0; i < count; ++i)
        if (lengths[i] < 3) return -1;

    m_records = static_cast<WMPattern*>(std::calloc(static_cast<size_t>(count), sizeof(WMPattern)));
    if (m_records == nullptr) return -1;
    m_patternCount = count;
    m_minLen = INT_MAX;
    for (int i = 0; i < count; ++i) {
        WMPattern& r = m_records[i];
        r.index = i;
        r.next = nullptr;
        r.length = lengths[i];
        r.text = CTool::BuffCopy(patterns[i], lengths[i]);
        if (r.text == nullptr) {
            Clear();  // leaves nothing a later Scan could walk
            return -1;
        }
        if (r.length < m_minLen) m_minLen = r.length;
    }
    const int m = m_minLen;

    // The three safe bounds, each capped to what 8 bits hold; past m = 257
    // all three are 255 and the prefix rules change nothing.
    const unsigned char defShift = Cap255(m);
    const unsigned char firstByte = Cap255(m - 1);
    const unsigned char firstTwo = Cap255(m - 2);
    std::memset(m_shift, defShift, sizeof m_shift);
    // Remembers which groups were lowered already, so each is written once.
    unsigned char lowered[1024];
    std::memset(lowered, defShift, sizeof lowered);
    for (int i = 0; i < count; ++i) {
        const unsigned c = m_records[i].text[0] & 0x1Fu;
        if (lowered[c] > firstByte) {
            lowered[c] = firstByte;
            std::memset(m_shift + (c << 10), firstByte, 1024);
        }
    }
    for (int i = 0; i < count; ++i) {
        const unsigned j = ((m_records[i].text[1] & 0x1Fu) << 5) | (m_records[i].text[0] & 0x1Fu);
        if (lowered[j] > firstTwo) {
            lowered[j] = firstTwo;
            std::memset(m_shift + (j << 5), firstTwo, 32);
        }
    }
    for (int i = 0; i < count; ++i) m_shift[BlockHash(m_records[i].text, m_records[i].length - 1)] = 0;
    for (int i = 0; i < count; ++i) {
        const WMPattern& r = m_records[i];
        // Distances above 255 never lower an 8-bit entry.
        const int top = r.length - 3 < 255 ? r.length - 3 : 255;
        for (int l = 1; l <= top; ++l) {
            unsigned char& s = m_shift[BlockHash(r.text, r.length - 1 - l)];
            if (s > l) s = static_cast<unsigned char>(l);
        }
    }

    // Chains in ascending index, built by prepending from the highest index.
    std::memset(m_hash, 0, sizeof m_hash);
    for (int i = count - 1; i >= 0; --i) {
        WMPattern& r = m_records[i];
        WMPattern*& head = m_hash[BlockHash(r.text, r.length - 1)];
        r.next = head;
        head = &r;
    }

    const long long bytes = static_cast<long long>(count) * (static_cast<long long>(lengths[0]) + 16) + 196608;
    return bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes);
}

int CIWM::Scan(unsigned char* text, int length, MatchCallback callback, void* userData) {
    if (m_records == nullptr) return 0;
    int n = 0;
    long long p = m_minLen - 1;  // 64-bit: p + shift must not overflow
    while (p < length) {
        ++n;
        const unsigned h = BlockHash(text, p);
        const unsigned s = m_shift[h];
        if (s > 0) {
            p += s;
            continue;
        }
        for (const WMPattern* r = m_hash[h]; r != nullptr; r = r->next) {
            const long long start = p - r->length + 1;
            if (start < 0) continue;
            const int last = r->length - 1;
            const unsigned char orig = text[p];
            if (r->text[last] != orig) continue;
            // The changed window byte stops the compare at the pattern's last
            // byte at the latest; it is put back before anything is reported.
            text[p] = static_cast<unsigned char>(orig + 1);
            const unsigned char* t = text + start;
            int k = 0;
            while (r->text[k] == t[k]) ++k;
            text[p] = orig;
            if (k == last && callback != nullptr && callback(r->index, static_cast<int>(start), userData) < 0)
                return 0;
        }
        ++p;
    }
    return n;
}
