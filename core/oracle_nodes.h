// What the backward oracle matchers (BOM, NocaseBOM, MapBOM) hold of a set
// while they build it and after: every node, chained through its `link` so
// that one walk frees them whatever step failed, and the pattern records
// with their private copies. Each matcher keeps its own node and record
// layout (and so its memory formula); only their keeping is shared.
#pragma once

#include <cstdlib>
#include <cstring>
#include <new>

#include "util/tool.h"

namespace oracle_nodes {

// A zero-filled Node with terminal -1, put at the head of the chain; null
// when memory runs out. For nodes that are plain data (a table of pointers).
template <class Node>
Node* NewPlainNode(Node*& head) {
    Node* n = new (std::nothrow) Node;
    if (n == nullptr) return nullptr;
    std::memset(static_cast<void*>(n), 0, sizeof *n);
    n->terminal = -1;
    n->link = head;
    head = n;
    return n;
}

// Frees every node of the chain; head ends null.
template <class Node>
void FreeChain(Node*& head) {
    while (head != nullptr) {
        Node* n = head;
        head = n->link;
        delete n;
    }
}

// Frees count records (their private copies first); records ends null.
template <class Record>
void FreeRecords(Record*& records, int count) {
    if (records == nullptr) return;
    for (int i = 0; i < count; ++i) CTool::BuffFree(records[i].bytes);
    std::free(records);
    records = nullptr;
}

}  // namespace oracle_nodes
