// A read-only multimap from 32-bit keys to pattern indices in flat arrays, for
// the hash-indexed matchers (HashMatch by a pattern's first four bytes,
// ImprSOG2 by its window hash). Open addressing with linear probing over a
// power-of-two slot array, each slot naming the run of its key's indices; a
// 65,536-bit filter answers most absent keys with one load.
//
// It is filled from a std::unordered_multimap built as these matchers always
// built it, and keeps that container's order among the indices of one key:
// that order is the order of their reports at one position.
#pragma once

#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

class FlatMultimap {
public:
    // Replaces the contents by source's, each key's indices in the order
    // source's equal_range gives them. Throws std::bad_alloc.
    void Assign(const std::unordered_multimap<uint32_t, int>& source) {
        clear();
        size_t keys = 0;
        for (auto it = source.begin(); it != source.end(); it = source.equal_range(it->first).second) ++keys;
        size_t capacity = 16;
        while (capacity < 2 * keys) capacity *= 2;
        m_slots.assign(capacity, Slot{});
        m_values.reserve(source.size());
        m_shift = 64 - __builtin_ctzll(capacity);
        for (auto it = source.begin(); it != source.end();) {
            const uint32_t key = it->first;
            const auto [from, to] = source.equal_range(key);
            Slot& slot = m_slots[FreeSlot(key)];
            slot.key = key;
            slot.begin = static_cast<uint32_t>(m_values.size());
            for (auto v = from; v != to; ++v) m_values.push_back(v->second);
            slot.end = static_cast<uint32_t>(m_values.size());
            const uint32_t f = Spread(key) >> 48;
            m_filter[f >> 6] |= 1ull << (f & 63);
            it = to;
        }
    }

    void clear() {
        m_slots.clear();
        m_values.clear();
        std::memset(m_filter, 0, sizeof m_filter);
    }

    size_t size() const { return m_values.size(); }
    bool empty() const { return m_values.empty(); }
    size_t count(uint32_t key) const {
        const int* end = nullptr;
        const int* begin = Find(key, &end);
        return static_cast<size_t>(end - begin);
    }

    // The indices of key, in order, as [begin, *end); an empty run when the
    // key is absent.
    const int* Find(uint32_t key, const int** end) const {
        const uint64_t spread = Spread(key);
        const uint32_t f = spread >> 48;
        if ((m_filter[f >> 6] >> (f & 63) & 1) == 0) {
            *end = nullptr;
            return nullptr;
        }
        const size_t mask = m_slots.size() - 1;
        for (size_t s = spread >> m_shift;; s = (s + 1) & mask) {
            const Slot& slot = m_slots[s];
            if (slot.begin == slot.end || slot.key == key) {
                *end = m_values.data() + slot.end;
                return m_values.data() + slot.begin;
            }
        }
    }

private:
    struct Slot {
        uint32_t key = 0;
        uint32_t begin = 0;  // begin == end: empty
        uint32_t end = 0;
    };

    // Fibonacci hashing: the top bits index the slots, the next ones the filter.
    static uint64_t Spread(uint32_t key) { return key * 0x9E3779B97F4A7C15ull; }

    size_t FreeSlot(uint32_t key) const {
        const size_t mask = m_slots.size() - 1;
        size_t s = Spread(key) >> m_shift;
        while (m_slots[s].begin != m_slots[s].end) s = (s + 1) & mask;
        return s;
    }

    std::vector<Slot> m_slots;
    std::vector<int> m_values;
    int m_shift = 60;
    uint64_t m_filter[1024] = {};
};
