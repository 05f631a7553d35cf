// CGroupMatch (GroupMatch, id 9): the content-grouping matcher. The set is
// split by signatures (signature_grouping.h). Each signature group searches
// the text for its signature with a shift table and extends every occurrence
// leftward through a trie of its members' reversed prefixes and rightward
// against each candidate's suffix; the no-signature group goes whole to a
// CBOM whose member positions are turned back into pattern indices.
//   Init  -> 0 (no memory figure); -1 when an allocation fails (the plain
//            CBOM's failure included), a length is negative or the arrays
//            are missing. Writes "sigs.txt" and "groups.txt" into
//            m_outputDir (ROOT/config unless set) and prints the group
//            summary ("groups=", "sig[t]=", "groups[t]=", "count=", then
//            "exit init") plus the CBOM's two count lines.
//   Scan  -> reports (index, start offset) of every occurrence: first the
//            signature groups in group order (by signature occurrence, then
//            shorter prefix first, then member position descending), then the
//            no-signature group in CBOM order. The callback's result is
//            ignored. Always returns 1.
// Every set is served: an empty set builds no group and reports nothing;
// patterns of length 0 (or starting with a zero byte) have an empty text and go
// to the no-signature CBOM. A second Init discards the first build.
#pragma once

#include <string>
#include <vector>

#include "core/bom.h"
#include "core/pattern_matcher/pattern_matcher.h"

struct PrefixNode {
    int head;  // member position of the first member whose prefix ends here, -1 for none
    PrefixNode* child[256];
};

struct SuffixEntry {
    unsigned char* bytes;  // private copy of the member's bytes after the signature
    int length;
    int next;  // next member position in the same node's list, -1 at the end
};

struct SigGroup {
    unsigned char* sig;  // private copy
    int sigLen;
    unsigned char shiftTable[256];
    int maxPrefix;  // largest signature offset among the members
    PrefixNode* prefixRoot;
    std::vector<SuffixEntry> suffixes;  // by member position
};

class CGroupMatch : public CPatternMatcher {
public:
    CGroupMatch();
    ~CGroupMatch() override;
    int Scan(unsigned char* text, int length, MatchCallback callback, void* userData) override;
    int Init(int count, int* lengths, unsigned char** patterns) override;

    // Offset of the first occurrence of sig in start[0, length), or -1.
    static int FindSignature(const unsigned char* shiftTable, const unsigned char* start, int length,
                             const unsigned char* sig, int sigLen);
    // Builds one group's trie of reversed prefixes and chains its members;
    // returns 1, or -1 when a node cannot be allocated.
    static int BuildPrefixTrie(int count, unsigned char** prefixes, const int* prefixLengths,
                               std::vector<SuffixEntry>& suffixes, PrefixNode*& root);

    std::vector<SigGroup> m_sigGroups;
    CBOM* m_plainMatcher;  // over the no-signature group; null when there is none
    // Per group, signature groups first: member position -> pattern index.
    std::vector<std::vector<int>> m_groupMembers;
    // Folder of "sigs.txt" and "groups.txt"; empty for ROOT/config.
    std::string m_outputDir;

private:
    struct PlainScanContext {
        CGroupMatch* matcher;
        int group;  // position of the no-signature group in m_groupMembers
        MatchCallback callback;
        void* userData;
    };
    static int ForwardPlainMatch(int index, int position, void* context);
    void Clear();
    int Build(int count, int* lengths, unsigned char** patterns);
};
