#include "matchers/wu_manber/wm.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "util/tool.h"

CWM::CWM() : m_records(nullptr), m_minLen(0), m_patternCount(0) {}

CWM::~CWM() { Clear(); }

void CWM::Clear() {
    if (m_records != nullptr) {
        for (int i = 0; i < m_patternCount; ++i) CTool::BuffFree(m_records[i].text);
        std::free(m_records);
        m_records = nullptr;
    }
    m_patternCount = 0;
}

int CWM::Init(int count, int* lengths, unsigned char** patterns) {
    Clear();
    if (count < 1 || lengths == nullptr || patterns == nullptr) return -1;
    // Every block, the first window's included, reads two bytes before its
    // last byte: a pattern shorter than one block cannot be served.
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

    // m - 2 can never jump over an occurrence; 255 is the most 8 bits hold
    // and is smaller still when m exceeds 257.
    const int defShift = m_minLen - 2 < 255 ? m_minLen - 2 : 255;
    std::memset(m_shift, defShift, sizeof m_shift);
    for (int i = 0; i < count; ++i) m_shift[BlockHash(m_records[i].text, m_records[i].length - 1)] = 0;
    for (int i = 0; i < count; ++i) {
        const WMPattern& r = m_records[i];
        // A block ending l bytes before the last byte; blocks ending at
        // offsets 0 and 1 do not exist. Longer distances than 255 never
        // lower an 8-bit entry.
        const int top = r.length - 3 < 255 ? r.length - 3 : 255;
        for (int l = 1; l <= top; ++l) {
            unsigned char& s = m_shift[BlockHash(r.text, r.length - 1 - l)];
            if (s > l) s = static_cast<unsigned char>(l);
        }
    }

    // Chains in ascending index: prepending in descending index order gives
    // the same lists as appending at the tail, without walking them.
    std::memset(m_hash, 0, sizeof m_hash);
    for (int i = count - 1; i >= 0; --i) {
        WMPattern& r = m_records[i];
        WMPattern*& head = m_hash[BlockHash(r.text, r.length - 1)];
        r.next = head;
        head = &r;
    }

    const long long bytes = static_cast<long long>(count) * (static_cast<long long>(lengths[0]) + 16) + 1310720;
    return bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes);
}

int CWM::Scan(unsigned char* text, int length, MatchCallback callback, void* userData) {
    if (m_records == nullptr) return 0;
    int n = 0;
    // 64-bit window end: p + shift must not overflow near the largest length.
    long long p = m_minLen - 1;
    while (p < length) {
        ++n;
        const unsigned h = BlockHash(text, p);
        const unsigned s = m_shift[h];
        if (s > 0) {
            p += s;
            continue;
        }
        for (WMPattern* r = m_hash[h]; r != nullptr; r = r->next) {
            const long long start = p - r->length + 1;
            if (start < 0) continue;
            const int last = r->length - 1;
            const unsigned char tail = r->text[last];
            if (tail != text[p]) continue;
            // A stop byte in the copy ends the compare at the last byte at
            // the latest, so the loop needs no bound test.
            r->text[last] = static_cast<unsigned char>(tail + 1);
            const unsigned char* t = text + start;
            int k = 0;
            while (r->text[k] == t[k]) ++k;
            r->text[last] = tail;
            if (k == last && callback != nullptr) callback(r->index, static_cast<int>(start), userData);
        }
        ++p;
    }
    return n;
}
