// CDoubleArray: byte-trie transitions in two parallel integer columns. The
// transition from slot s on byte c is slot base(s) + c, valid exactly when
// that slot's check equals s. DTM and DatBOM build pointer structures first
// and copy them breadth first into one of these, which their scans then read.
//
// Layout: slot 0 heads the free list (base = -first free, check = -last
// free), slot 1 is the root, slots 2..256 are never handed out. A slot is
// owned when its check is > 0 (the parent's slot), on the free list (base =
// -next, check = -previous, 0 for a missing neighbour), or dropped by the
// trimming of the list (check = kDroppedCheck, never handed out again). The
// storage always holds m_size + 256 entries (or more, see ExtendReach), so a
// scan may compute base + byte for any owned slot without a bounds test.
//
// Allocation failures: Create and FindBase return -1 (a real base is always
// >= 2); the array is then left as it was before the call.
#pragma once

#include <cstddef>
#include <vector>

struct DAEntry {
    int base;
    int check;
};

class CDoubleArray {
public:
    // Marks a slot dropped from the free list: not owned (check <= 0), and
    // no real slot number, so it never passes a scan's check either. Slot 1
    // (the root) is never on the free list, so no free slot carries it.
    static constexpr int kDroppedCheck = -1;
    static constexpr int kMinSize = 2048;
    static constexpr int kMargin = 256;
    static constexpr int kMaxFree = 1000;

    CDoubleArray();

    // An empty array of max(sizeHint, 2048) slots, every entry (0, 0).
    // Returns 1, or -1 when the storage cannot be had.
    int Create(int sizeHint);
    int Root() const { return 1; }
    // No bounds test: callers pass slots FindBase handed out, and the root.
    int SetBase(int slot, int value) {
        m_entries[static_cast<size_t>(slot)].base = value;
        return 1;
    }
    int SetCheck(int slot, int value) {
        m_entries[static_cast<size_t>(slot)].check = value;
        return 1;
    }
    int Base(int slot) const { return m_entries[static_cast<size_t>(slot)].base; }
    int Check(int slot) const { return m_entries[static_cast<size_t>(slot)].check; }

    // labels: byte values 0..255, strictly ascending. Reserves the slots
    // b + label (first fit over the free list, else at the high-water mark)
    // and returns b. An empty set reserves nothing and returns 1. Returns -1
    // when the array would have to grow and cannot.
    int FindBase(const std::vector<int>& labels);
    // Cuts m_size to one past the highest owned slot (leaving it when no slot
    // above 256 is owned) and gives back the spare capacity. Returns 1.
    int Shrink();
    // Makes base + byte readable for every base up to maxBase by padding the
    // storage with unowned (0, 0) entries; m_size is unchanged. For matchers
    // whose leaves keep a record number in base. Returns 1, or -1 when the
    // storage cannot be had.
    int ExtendReach(int maxBase);
    // Ends the building: every slot on the free list is dropped and the list
    // emptied, so that slot 0 reads (0, 0). A branch-free walk then uses slot
    // 0 as its dead state: a step from it reads slots 0..255 and its result
    // is never taken. FindBase still works afterwards, from the high-water
    // mark. Returns 1.
    int Seal();

    std::vector<DAEntry> m_entries;
    int m_size;
    int m_highWater;
    int m_freeCount;

private:
    void Unlink(int slot);
    void Append(int slot);
    bool IsFree(int slot) const {
        const int ck = m_entries[static_cast<size_t>(slot)].check;
        return ck <= 0 && ck != kDroppedCheck;
    }
    int Grow();
};
