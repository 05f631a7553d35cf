#include "matchers/automata/double_array.h"

#include <climits>
#include <new>

CDoubleArray::CDoubleArray() : m_size(0), m_highWater(257), m_freeCount(0) {}

int CDoubleArray::Create(int sizeHint) {
    const int size = sizeHint > kMinSize ? sizeHint : kMinSize;
    if (size > INT_MAX - kMargin) return -1;
    try {
        std::vector<DAEntry> fresh(static_cast<size_t>(size) + kMargin, DAEntry{0, 0});
        m_entries.swap(fresh);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    m_size = size;
    m_highWater = 257;
    m_freeCount = 0;
    return 1;
}

void CDoubleArray::Unlink(int slot) {
    DAEntry* e = m_entries.data();
    const int nx = -e[slot].base;
    const int pv = -e[slot].check;
    e[pv].base = -nx;  // slot 0 stands in for a missing neighbour
    e[nx].check = -pv;
    --m_freeCount;
}

void CDoubleArray::Append(int slot) {
    DAEntry* e = m_entries.data();
    const int tail = -e[0].check;
    e[slot].base = 0;
    e[slot].check = -tail;
    e[tail].base = -slot;  // the head's base when the list was empty
    e[0].check = -slot;
    ++m_freeCount;
}

int CDoubleArray::Grow() {
    const long long next = static_cast<long long>(m_size) * 6 / 5;  // x 1.2, truncated
    if (next > INT_MAX - kMargin) return -1;
    try {
        m_entries.resize(static_cast<size_t>(next) + kMargin, DAEntry{0, 0});
    } catch (const std::bad_alloc&) {
        return -1;
    }
    m_size = static_cast<int>(next);
    return 1;
}

int CDoubleArray::FindBase(const std::vector<int>& labels) {
    if (m_entries.empty()) return -1;  // never created
    DAEntry* e = m_entries.data();

    // Bound the first-fit search: the oldest free slots are given up for good.
    while (m_freeCount > kMaxFree) {
        const int first = -e[0].base;
        Unlink(first);
        e[first].base = 0;
        e[first].check = kDroppedCheck;
    }
    if (labels.empty()) return 1;

    const size_t n = labels.size();
    const int l0 = labels[0];
    const int span = labels[n - 1] - l0;

    int c = e[0].base != 0 ? -e[0].base : m_highWater;
    if (n >= 2) {
        size_t i = 1;
        while (i < n) {
            const int at = c + labels[i] - l0;
            if (at >= m_highWater) break;  // every later label lands higher still
            if (!IsFree(at)) {
                c = (c == m_highWater || e[c].base == 0) ? m_highWater : -e[c].base;
                i = 1;
            } else {
                ++i;
            }
        }
    }

    // c <= m_highWater <= m_size and span <= 255, so growth by 1.2 from at
    // least 2048 fits in one step; the loop only guards the arithmetic.
    while (c + span >= m_size) {
        if (Grow() < 0) return -1;
        e = m_entries.data();
    }

    size_t i = 0;
    for (; i < n && c + labels[i] - l0 < m_highWater; ++i) {
        const int s = c + labels[i] - l0;
        Unlink(s);
        e[s].base = 0;
        e[s].check = 0;
    }
    int j = m_highWater;
    for (; i < n; ++i) {
        const int t = c + labels[i] - l0;
        for (; j < t; ++j) Append(j);
        j = t + 1;  // t itself is the caller's to fill
    }
    m_highWater = j;
    return c - l0;
}

int CDoubleArray::Shrink() {
    if (m_size - 1 > 256) {
        for (int s = m_size - 1; s >= 257; --s) {
            if (m_entries[static_cast<size_t>(s)].check > 0) {
                m_size = s + 1;
                m_entries.resize(static_cast<size_t>(s) + 1 + kMargin);
                break;
            }
        }
    }
    // Copy into storage of exactly the needed length; on failure the array
    // stays valid, only larger.
    try {
        std::vector<DAEntry> exact(m_entries.begin(), m_entries.end());
        m_entries.swap(exact);
    } catch (const std::bad_alloc&) {
    }
    return 1;
}

int CDoubleArray::Seal() {
    if (m_entries.empty()) return 1;
    DAEntry* e = m_entries.data();
    for (int s = -e[0].base; s > 0;) {
        const int next = -e[s].base;
        e[s] = DAEntry{0, kDroppedCheck};
        s = next;
    }
    e[0] = DAEntry{0, 0};
    m_freeCount = 0;
    return 1;
}

int CDoubleArray::ExtendReach(int maxBase) {
    if (maxBase < 0) return 1;
    const long long need = static_cast<long long>(maxBase) + kMargin;
    if (need <= static_cast<long long>(m_entries.size())) return 1;
    try {
        std::vector<DAEntry> wider;
        wider.reserve(static_cast<size_t>(need));
        wider.assign(m_entries.begin(), m_entries.end());
        wider.resize(static_cast<size_t>(need), DAEntry{0, 0});
        m_entries.swap(wider);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 1;
}
