// The double-array store: placement, the free list and its trimming, growth,
// Shrink and the read margin, checked against an independent record of which
// slots the caller owns.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "matchers/automata/double_array.h"

namespace {

// The free list as a vector, walked forwards; checks the back links and the
// count on the way.
std::vector<int> FreeList(const CDoubleArray& da) {
    std::vector<int> out;
    int prev = 0;
    for (int s = -da.Base(0); s != 0; s = -da.Base(s)) {
        EXPECT_EQ(-da.Check(s), prev) << "back link of " << s;
        out.push_back(s);
        prev = s;
        if (out.size() > da.m_entries.size()) break;  // a cycle
    }
    EXPECT_EQ(-da.Check(0), prev) << "tail";
    EXPECT_EQ(static_cast<int>(out.size()), da.m_freeCount);
    return out;
}

// A double array driven the way a matcher's build drives it, with an
// independent record of which slots the caller owns and which the trimming
// must have dropped (the oldest free-list entries beyond 1000).
struct Model {
    CDoubleArray da;
    std::vector<bool> owned;
    std::set<int> dropped;

    Model() { da.Create(0); }

    // FindBase, then the parent's slot as check of every child slot. Fails
    // the test if a slot handed out was not free or lies outside the storage.
    int Place(const std::vector<int>& labels, int parent = 1) {
        if (da.m_freeCount > 1000) {
            const std::vector<int> listed = FreeList(da);
            dropped.insert(listed.begin(), listed.begin() + (da.m_freeCount - 1000));
        }
        const int b = da.FindBase(labels);
        EXPECT_GE(b, 2);
        for (int l : labels) {
            const int s = b + l;
            EXPECT_GE(s, 257);
            EXPECT_LT(s, da.m_size);
            if (static_cast<size_t>(s) >= owned.size()) owned.resize(static_cast<size_t>(s) + 1, false);
            EXPECT_FALSE(owned[static_cast<size_t>(s)]) << "slot " << s << " handed out twice";
            EXPECT_EQ(dropped.count(s), 0u) << "dropped slot " << s << " handed out";
            owned[static_cast<size_t>(s)] = true;
            da.SetCheck(s, parent);
        }
        // Any byte from this base stays inside the storage.
        EXPECT_LT(static_cast<size_t>(b) + 255, da.m_entries.size());
        return b;
    }

    // Every slot from 257 up to the high-water mark is exactly one of owned,
    // free or dropped; nothing above it is owned or listed; only owned slots
    // have a positive check.
    void Audit() const {
        const std::vector<int> free = FreeList(da);
        const std::set<int> freeSet(free.begin(), free.end());
        ASSERT_EQ(freeSet.size(), free.size());
        ASSERT_LE(da.m_highWater, da.m_size);
        ASSERT_EQ(da.m_entries.size(), static_cast<size_t>(da.m_size) + 256);
        for (int s = 257; s < da.m_size + 256; ++s) {
            const bool own = static_cast<size_t>(s) < owned.size() && owned[static_cast<size_t>(s)];
            const int kinds = (own ? 1 : 0) + (freeSet.count(s) ? 1 : 0) + (dropped.count(s) ? 1 : 0);
            EXPECT_EQ(kinds, s < da.m_highWater ? 1 : 0) << "slot " << s;
            EXPECT_EQ(da.Check(s) > 0, own) << "slot " << s;
            if (dropped.count(s)) {
                EXPECT_EQ(da.Check(s), CDoubleArray::kDroppedCheck);
            }
        }
    }
};

TEST(DoubleArray, CreateHasAFloorAndAMargin) {
    CDoubleArray da;
    ASSERT_EQ(da.Create(100), 1);
    EXPECT_EQ(da.m_size, 2048);
    EXPECT_EQ(da.m_entries.size(), 2048u + 256);
    EXPECT_EQ(da.m_highWater, 257);
    EXPECT_EQ(da.m_freeCount, 0);
    EXPECT_EQ(da.Root(), 1);
    ASSERT_EQ(da.Create(5000), 1);
    EXPECT_EQ(da.m_size, 5000);
    EXPECT_EQ(da.m_entries.size(), 5256u);
}

TEST(DoubleArray, FirstFitSequence) {
    Model lone;
    EXPECT_EQ(lone.Place({0}), 257);  // a lone child on byte 0

    Model m;
    EXPECT_EQ(m.Place({97, 99}), 160);  // slots 257 and 259
    EXPECT_EQ(FreeList(m.da), std::vector<int>{258});
    EXPECT_EQ(m.da.m_highWater, 260);
    // c = 258 meets the owned 259, moves on to the high-water mark 260.
    EXPECT_EQ(m.Place({97, 98}), 163);
    EXPECT_EQ(m.da.m_highWater, 262);
    EXPECT_EQ(FreeList(m.da), std::vector<int>{258});
    // A single label takes the first free slot.
    EXPECT_EQ(m.Place({98}), 160);
    EXPECT_TRUE(FreeList(m.da).empty());
    EXPECT_EQ(m.da.Base(0), 0);
    EXPECT_EQ(m.da.Check(0), 0);
    m.Audit();
}

TEST(DoubleArray, EmptyLabelsReserveNothing) {
    CDoubleArray da;
    da.Create(0);
    EXPECT_EQ(da.FindBase({}), 1);
    EXPECT_EQ(da.m_highWater, 257);
    EXPECT_EQ(da.m_freeCount, 0);
}

// Labels 0, 1, 3, 5, ..., 255 leave the even offsets 2..254 free, each with
// an owned slot after it, so no later comb fits there: every call lands at
// the high-water mark and adds 127 free slots.
std::vector<int> Comb() {
    std::vector<int> l = {0};
    for (int k = 1; k <= 255; k += 2) l.push_back(k);
    return l;
}

TEST(DoubleArray, GrowsByOnePointTwo) {
    Model m;
    for (int k = 0; k < 6; ++k) m.Place(Comb());
    EXPECT_EQ(m.da.m_size, 2048);
    m.Place(Comb());  // reaches slot 2048
    EXPECT_EQ(m.da.m_size, 2457);
    EXPECT_EQ(m.da.m_entries.size(), 2457u + 256);
    m.Place(Comb());
    m.Place(Comb());
    EXPECT_EQ(m.da.m_size, 2948);  // 2457 * 1.2, truncated
    m.Audit();
}

TEST(DoubleArray, TrimmedSlotsAreNeverHandedOutAgain) {
    Model m;
    for (int k = 0; k < 8; ++k) m.Place(Comb());
    ASSERT_EQ(m.da.m_freeCount, 8 * 127);
    const std::vector<int> before = FreeList(m.da);
    // The next call first drops the 16 oldest entries, then takes one.
    EXPECT_EQ(m.Place({0}), before[16]);
    EXPECT_EQ(m.dropped, std::set<int>(before.begin(), before.begin() + 16));
    EXPECT_EQ(m.da.m_freeCount, 999);
    m.Audit();
    for (int s : m.dropped) {
        EXPECT_LE(m.da.Check(s), 0);  // never looks owned
        EXPECT_NE(m.da.Check(s), m.da.Root());
    }
    // Use up every free slot and more: Place fails on any dropped slot.
    for (int k = 0; k < 1200; ++k) m.Place({0});
    EXPECT_EQ(m.da.m_freeCount, 0);
    for (int k = 0; k < 50; ++k) m.Place({10, 12});
    m.Audit();
}

TEST(DoubleArray, SealDropsTheFreeListAndLeavesSlotZeroAsADeadState) {
    Model m;
    for (int k = 0; k < 3; ++k) m.Place(Comb());
    const std::vector<int> listed = FreeList(m.da);
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(m.da.Seal(), 1);
    m.dropped.insert(listed.begin(), listed.end());
    EXPECT_EQ(m.da.Base(0), 0);
    EXPECT_EQ(m.da.Check(0), 0);
    m.Audit();
    // Building may go on, above the high-water mark.
    const int high = m.da.m_highWater;
    EXPECT_GE(m.Place({0, 1}), high);
    m.Audit();
}

TEST(DoubleArray, RandomBuildKeepsEverySlotAccountedFor) {
    std::mt19937 rng(20240607);
    Model m;
    for (int call = 0; call < 3000; ++call) {
        // Wide sets that need two adjacent free slots fragment the array;
        // narrow ones fill the gaps again.
        std::set<int> labelSet;
        const bool wide = call % 4 != 0;
        if (wide) labelSet = {0, 1};
        const int n = (wide ? 3 : 1) + static_cast<int>(rng() % 6);
        while (static_cast<int>(labelSet.size()) < n) labelSet.insert(static_cast<int>(rng() % (wide ? 256 : 8)));
        m.Place(std::vector<int>(labelSet.begin(), labelSet.end()), 1 + call % 200);
        ASSERT_FALSE(HasFailure()) << "call " << call;
        EXPECT_LE(m.da.m_freeCount, 1000 + 254);
    }
    EXPECT_GT(m.dropped.size(), 0u);  // the cap was exercised
    m.Audit();
    m.da.Shrink();
    m.Audit();
}

TEST(DoubleArray, ShrinkCutsToTheHighestOwnedSlot) {
    CDoubleArray da;
    da.Create(0);
    da.Shrink();
    EXPECT_EQ(da.m_size, 2048);  // nothing above 256 owned
    EXPECT_EQ(da.m_entries.capacity(), da.m_entries.size());

    Model m;
    for (int k = 0; k < 9; ++k) m.Place(Comb());
    const int highest = static_cast<int>(m.owned.size()) - 1;
    ASSERT_GT(m.da.m_size, highest + 1);
    m.da.Shrink();
    EXPECT_EQ(m.da.m_size, highest + 1);
    EXPECT_EQ(m.da.m_entries.size(), static_cast<size_t>(highest) + 257);
    EXPECT_EQ(m.da.m_entries.capacity(), m.da.m_entries.size());
    m.Audit();
}

TEST(DoubleArray, ExtendReachPadsWithUnownedEntries) {
    CDoubleArray da;
    da.Create(0);
    da.Shrink();
    const size_t was = da.m_entries.size();
    EXPECT_EQ(da.ExtendReach(100), 1);  // already covered
    EXPECT_EQ(da.m_entries.size(), was);
    EXPECT_EQ(da.ExtendReach(10000), 1);
    EXPECT_EQ(da.m_entries.size(), 10256u);
    EXPECT_EQ(da.m_size, 2048);
    EXPECT_EQ(da.Check(10255), 0);
}

}  // namespace
