// What the backward oracle matchers (BOM, NocaseBOM, MapBOM; GMSM for its
// records) hold of a set while they build it and after: every node, chained
// through its `link` so that one walk frees them whatever step failed, and
// the pattern records with their private copies. Each matcher keeps its own
// node and record layout (and so its memory formula); only their keeping is
// shared.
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

// Zero-filled arrays of count records and count list heads (none for a count
// of 0); false when memory runs out, with what was had left for the
// matcher's clean-up (FreeRecords and std::free).
template <class Record>
bool AllocRecords(Record*& records, Record**& lists, int count) {
    if (count <= 0) return true;
    lists = static_cast<Record**>(std::calloc(static_cast<size_t>(count), sizeof(Record*)));
    records = static_cast<Record*>(std::calloc(static_cast<size_t>(count), sizeof(Record)));
    return lists != nullptr && records != nullptr;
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
