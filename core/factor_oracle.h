// The factor-oracle construction that the backward oracle matchers share
// (BOM, NocaseBOM, MapBOM, BandBOM, DatBOM, GMSM): a trie of the patterns'
// reversed window-length prefixes, then supply links and the oracle's extra
// transitions, breadth first. Each matcher keeps its own node layout (direct
// table, map, band, ...), its own counters and its own memory figure; it
// hands the builder a store that knows that layout.
//
// A store provides:
//   using Node = ...;                       a node handle (a pointer); null for none
//   Node Child(Node u, unsigned char c)     u's transition on c, or null
//   Node NewChild(Node u, unsigned char c)  a new node as u's trie edge on c,
//                                           or null when it cannot be had
//   void AddOracleEdge(Node k, unsigned char c, Node v)   an oracle transition
//   Node Supply(Node u); void SetSupply(Node u, Node s)
//   template <class F> void ForEachChild(Node u, F f)     f(c, v) for every
//                                           transition of u, c ascending
// Counting nodes and edges, when a matcher prints or charges them, is the
// store's business (in NewChild and AddOracleEdge).
//
// Two ways to end the supply walk, with the same resulting oracle: a null
// supply on the root (BOM, NocaseBOM, MapBOM, GMSM), or a sentinel above the
// root whose every byte leads to the root (BandBOM, DatBOM, which count the
// sentinel). Either way a missing transition on the root becomes one to the
// new node, and the new node's supply is the root.
#pragma once

#include <utility>
#include <vector>

namespace factor_oracle {

// Follows, creating missing nodes, the bytes p[m-1], p[m-2], ..., p[0] from
// root; returns the node reached (depth m), or null when a node cannot be had.
template <class Store>
typename Store::Node InsertReversedPrefix(Store& store, typename Store::Node root, const unsigned char* p, int m) {
    typename Store::Node node = root;
    for (int k = m - 1; k >= 0; --k) {
        typename Store::Node next = store.Child(node, p[k]);
        if (next == nullptr) {
            next = store.NewChild(node, p[k]);
            if (next == nullptr) return nullptr;
        }
        node = next;
    }
    return node;
}

// Supply links and oracle transitions over the finished trie, breadth first,
// bytes ascending. When a node leaves the queue its transitions are all trie
// edges still: added ones go only to nodes already dequeued (shallower ones
// on a supply path), never to the node being expanded. nodeHint sizes the
// queue. May throw std::bad_alloc (the queue, or a store that grows).
template <class Store>
void AddSupplyLinks(Store& store, typename Store::Node root, size_t nodeHint) {
    using Node = typename Store::Node;
    std::vector<Node> queue;
    queue.reserve(nodeHint);
    queue.push_back(root);
    for (size_t head = 0; head < queue.size(); ++head) {
        Node u = queue[head];
        store.ForEachChild(u, [&](unsigned char c, Node v) {
            queue.push_back(v);
            Node k = store.Supply(u);
            Node t = nullptr;
            while (k != nullptr && (t = store.Child(k, c)) == nullptr) {
                store.AddOracleEdge(k, c, v);
                k = store.Supply(k);
            }
            store.SetSupply(v, k == nullptr ? root : t);
        });
    }
}

// ForEachChild for nodes with a direct table of 256 transitions.
template <class Node, class F>
void ForEachDenseChild(Node* const* next, F f) {
    for (int c = 0; c < 256; ++c)
        if (next[c] != nullptr) f(static_cast<unsigned char>(c), next[c]);
}

// The store of nodes with a direct table `next` of 256 transitions and a
// `supply` link (BOM, NocaseBOM, GMSM). newNode() makes a node, null when it
// cannot be had; onEdge() is told of every transition set, trie edge or
// oracle one, for the matchers that count them.
template <class NewNode, class OnEdge>
struct DenseStore {
    using Node = decltype(std::declval<NewNode&>()());
    NewNode newNode;
    OnEdge onEdge;
    Node Child(Node u, unsigned char c) const { return u->next[c]; }
    Node NewChild(Node u, unsigned char c) {
        Node v = newNode();
        if (v == nullptr) return nullptr;
        onEdge();
        u->next[c] = v;
        return v;
    }
    void AddOracleEdge(Node k, unsigned char c, Node v) {
        k->next[c] = v;
        onEdge();
    }
    Node Supply(Node u) const { return u->supply; }
    void SetSupply(Node u, Node s) { u->supply = s; }
    template <class F>
    void ForEachChild(Node u, F f) const {
        ForEachDenseChild(u->next, f);
    }
};
template <class NewNode, class OnEdge>
DenseStore(NewNode, OnEdge) -> DenseStore<NewNode, OnEdge>;

}  // namespace factor_oracle
