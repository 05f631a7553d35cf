/*
 * Builds the hash tables that turn a filter's candidate into exact matches, and merges the matches
 * of several groups into one index order. Build lays a table out in three flat arrays: slot
 * offsets, records sorted by slot, and a pool of the key bytes past the eighth. It must compute a
 * key's slot just as First computes it from the text, with the same mask, multiplier and shift.
 * ReportMerged walks finished tables through First and Next, one cursor a group.
 */
#include "matchers/simd/confirm_table.h"

#include <algorithm>
#include <new>

bool ConfirmTable::Build(const int* ids, int n, const int* lengths, unsigned char* const* patterns) {
    try {
        m_prefix = 8;
        for (int k = 0; k < n; ++k) m_prefix = std::min(m_prefix, lengths[ids[k]]);
        if (n == 0) m_prefix = 0;
        // A shift by 64 is undefined, so a full prefix gets its mask directly; a prefix of 3 gives
        // 0xffffff.
        m_prefixMask = m_prefix == 8 ? ~0ull : (1ull << (8 * m_prefix)) - 1;
        // About two slots a key keeps most slots to one record; a group
        // without a common prefix byte hashes everything to slot 0.
        int bits = 1;
        while (bits < 24 && (1ll << bits) < 2ll * n) ++bits;
        if (m_prefix == 0) bits = 1;
        // The slot is the product's top bits: 100 keys ask for 200 slots, so bits is 8 and the
        // shift 56.
        m_shift = 64 - bits;
        const size_t slotCount = size_t{1} << bits;

        std::vector<ConfirmRecord> records(static_cast<size_t>(n));
        std::vector<uint32_t> slotOf(static_cast<size_t>(n));
        m_pool.clear();
        for (int k = 0; k < n; ++k) {
            const int id = ids[k];
            const int len = lengths[id];
            const unsigned char* p = patterns[id];
            ConfirmRecord& r = records[static_cast<size_t>(k)];
            const int head = std::min(len, 8);
            r.head = 0;
            if (head > 0) std::memcpy(&r.head, p, static_cast<size_t>(head));
            r.mask = head == 8 ? ~0ull : (1ull << (8 * head)) - 1;
            r.length = len;
            r.index = id;
            r.tail = static_cast<uint32_t>(m_pool.size());
            r.pad = 0;
            if (len > 8) m_pool.insert(m_pool.end(), p + 8, p + len);
            slotOf[static_cast<size_t>(k)] = static_cast<uint32_t>(((r.head & m_prefixMask) * kMultiplier) >> m_shift);
        }
        // Counting sort by slot keeps index order inside a slot.
        m_slots.assign(slotCount + 1, 0);
        // Counting one place up makes the running sum leave slot s between m_slots[s] and
        // m_slots[s + 1]: keys in slots 1, 0, 1 give offsets 0, 1, 3.
        for (uint32_t s : slotOf) ++m_slots[s + 1];
        for (size_t s = 0; s < slotCount; ++s) m_slots[s + 1] += m_slots[s];
        // The placing loop advances these copies, since m_slots must keep the starts.
        std::vector<uint32_t> fill(m_slots.begin(), m_slots.end() - 1);
        m_records.assign(static_cast<size_t>(n), ConfirmRecord{});
        for (int k = 0; k < n; ++k) m_records[fill[slotOf[static_cast<size_t>(k)]]++] = records[static_cast<size_t>(k)];
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool BuildConfirmTables(const std::vector<int>* groups, size_t count, const int* lengths,
                        unsigned char* const* patterns, std::vector<ConfirmTable>& tables, long long& bytes) {
    tables.resize(count);
    for (size_t g = 0; g < count; ++g) {
        if (!tables[g].Build(groups[g].data(), static_cast<int>(groups[g].size()), lengths, patterns)) return false;
        if (!groups[g].empty()) bytes += tables[g].Bytes();
    }
    return true;
}

long long ConfirmTable::Bytes() const {
    return 4 * static_cast<long long>(m_slots.size()) + static_cast<long long>(sizeof(ConfirmRecord)) *
                                                           static_cast<long long>(m_records.size()) +
           static_cast<long long>(m_pool.size());
}

bool ConfirmReporter::ReportMerged(long long s, uint32_t groups) const {
    ConfirmCursor cursors[16];
    int live = 0;
    for (uint32_t g = groups; g != 0; g &= g - 1)
        if (tables[__builtin_ctz(g)].First(text, n, s, cursors[live])) ++live;
    while (live > 0) {
        int best = 0;
        for (int k = 1; k < live; ++k)
            if (cursors[k].at->index < cursors[best].at->index) best = k;
        if (!Call(cursors[best].at->index, s)) return false;
        // The last live cursor takes a finished one's place; cursor order is free because each
        // round searches for the smallest index again.
        if (!ConfirmTable::Next(text + s, cursors[best])) cursors[best] = cursors[--live];
    }
    return true;
}
