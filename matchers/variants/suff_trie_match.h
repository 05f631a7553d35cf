// CSuffTrieMatch (SuffTrieMatch, id 18): backward suffix-trie matcher. A
// window as long as the shortest pattern (m) is read right to left through the
// exact suffix trie of the reversed m-byte windows, so a read fails exactly
// when the bytes read are no factor of any window. After a failure the window
// jumps past the failing byte, one byte further when the bytes read cannot
// begin a window; after a full read the patterns of that window are verified.
//   Init  -> (nodes, sentinel and root included) * 1040 + count *
//            (lengths[0] + 16), capped at INT_MAX; prints
//            "Suffix Trie Nodes Count: N". Returns -1 for an empty set, when an
//            allocation fails, or when the trie would need more than
//            m_nodeLimit nodes (the trie grows with m^2 per window).
//   Scan  -> reports (index, start offset) by position ascending, and at one
//            position by index descending; the callback's result is ignored
//            (a negative value does not stop the scan). Returns the windows
//            examined.
// A shortest pattern of length 0 makes every position 0..length-1 a window of
// width 0 at which every pattern is verified.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/pattern_matcher/pattern_matcher.h"
#include "util/huge_pages.h"

struct SuffixTrieNode {
    int head;                      // first record of this window node's list, -1 for none
    SuffixTrieNode* child[256];
    SuffixTrieNode* suffixLink;    // this string without its first byte
    SuffixTrieNode* parent;
    int shift;                     // 0: a reversed window prefix, 1: not; -1 while unset
};

struct SuffTrieRecord {
    int length;
    unsigned char* bytes;  // the caller's pattern buffer, not owned
    SuffTrieRecord* next;  // next record of the same window node
    int index;
};

class CSuffTrieMatch : public CPatternMatcher {
public:
    // As many nodes as 2 GB hold (an address space's worth on 32 bits, where
    // the figure's 1040 bytes per node is exact and stays below INT_MAX). A
    // larger trie is refused rather than left to exhaust memory. (While Init
    // copies the nodes into the flat rows, half as much again is held.)
    static constexpr int kDefaultNodeLimit = static_cast<int>((size_t{1} << 31) / sizeof(SuffixTrieNode));

    CSuffTrieMatch();
    ~CSuffTrieMatch() override;
    int Scan(unsigned char* text, int length, MatchCallback callback, void* userData) override;
    int Init(int count, int* lengths, unsigned char** patterns) override;
    int Clear();

private:
    friend struct CSuffTrieMatchTestPeer;

    SuffixTrieNode* CreateNode(SuffixTrieNode* parent, unsigned char byte);
    int AddChild(SuffixTrieNode* node, unsigned char byte);
    int BuildTrie(int count, int* lengths, unsigned char** patterns);
    // Copies the built trie into the flat tables Scan reads and frees the
    // nodes. -1 when memory runs out.
    int Flatten();

    SuffixTrieNode* m_root;
    std::vector<SuffixTrieNode*> m_nodes;  // during Init: owns every node, sentinel first
    std::vector<SuffTrieRecord> m_records;
    int m_windowLen;
    // Largest number of nodes Init may build before it gives up with -1.
    int m_nodeLimit;

    // What Scan reads. The nodes are built with pointers and then laid out
    // flat, numbered in creation order (the sentinel 0, which is nobody's
    // child, so 0 means no child; the root 1): a row of 256 uint32_t
    // children (1 KB instead of 2), the shift and the record list head.
    // The first two reads of a window come from one 64K-entry table indexed
    // by the window's last byte and the one before it (m >= 2): the node
    // after both (0 for none) | kFirstRead when the first byte has a child |
    // kFirstShift when that child's shift is 1.
    bool m_built = false;
    size_t m_nodeCount = 0;  // as built, sentinel and root included
    huge_pages::Vector<uint32_t> m_child;
    std::vector<unsigned char> m_shift;
    std::vector<int> m_head;
    std::vector<uint32_t> m_pairs;
    static constexpr uint32_t kFirstRead = 1u << 31, kFirstShift = 1u << 30, kNodeMask = kFirstShift - 1;
};
