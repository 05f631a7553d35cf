// A finished automaton with pointer nodes as one array of dense rows: 256
// 32-bit entries per state, each entry the target's row offset (state number
// x 256), so a step is one indexed load with no multiply. Row 0 is the dead
// state (every entry 0), so a missing transition reads 0. States are numbered
// breadth first from the root (row 1), which keeps the rows a short walk
// touches close together. Matchers that count 1 KB or more per pointer node
// lose nothing in memory by dropping the nodes for these rows.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "util/huge_pages.h"

namespace flat_rows {

constexpr uint32_t kDead = 0;
constexpr uint32_t kRoot = 256;

// next(node, c) gives the node's transition on c or null. Fills rows and,
// through visit(node, stateNumber), lets the caller keep per-state data.
// Returns false when the memory cannot be had.
template <class Node, class Next, class Visit>
bool Build(const Node* root, Next next, Visit visit, huge_pages::Vector<uint32_t>& rows) {
    try {
        std::vector<const Node*> order{root};
        std::unordered_map<const Node*, uint32_t> number{{root, 1}};
        for (size_t at = 0; at < order.size(); ++at)
            for (int c = 0; c < 256; ++c) {
                const Node* t = next(order[at], static_cast<unsigned char>(c));
                if (t != nullptr && number.emplace(t, static_cast<uint32_t>(order.size() + 1)).second)
                    order.push_back(t);
            }
        rows.assign((order.size() + 1) * 256, kDead);
        for (size_t k = 0; k < order.size(); ++k) {
            uint32_t* row = rows.data() + (k + 1) * 256;
            for (int c = 0; c < 256; ++c) {
                const Node* t = next(order[k], static_cast<unsigned char>(c));
                row[c] = t == nullptr ? kDead : number[t] * 256;
            }
            visit(order[k], static_cast<uint32_t>(k + 1));
        }
    } catch (...) {
        rows.clear();
        return false;
    }
    return true;
}

// The rows as window_chain walks them: row 0 (dead) leads only to itself,
// and a whole window's state names its node (state >> 8).
struct Walker {
    using State = uint32_t;
    const uint32_t* rows;
    State Root() const { return kRoot; }
    State Step(State s, unsigned char c) const { return rows[s + c]; }
    bool Dead(State s) const { return s == kDead; }
    int Payload(State s) const { return static_cast<int>(s >> 8); }
};

}  // namespace flat_rows
