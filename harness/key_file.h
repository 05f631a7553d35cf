// The keyword file: one record per keyword, "%d\t%d\t" with the key id and the
// length, exactly length raw bytes (any values: tabs, line feeds and 0 bytes
// included), then "\n". "\r\n" line ends read the same.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct KeyRecord {
    int keyId;
    int length;
    std::string bytes;  // exactly length bytes (c_str() adds the 0 byte)
};

// Reads path into records, in file order. 1, or -1 when the file cannot be
// read or memory runs out. Reading stops at the first record that is cut
// short: a missing id or length, nothing after the second tab, a negative
// length or one running past the end of the file.
int ReadKeyFile(const char* path, std::vector<KeyRecord>& records);

// The same parse over bytes already in memory (the generated workload).
int ParseKeyBuffer(const unsigned char* data, size_t length, std::vector<KeyRecord>& records);

// The number of keywords and their shortest and longest length (0 and 0 for
// a file without keywords). 1, or -1 with all three 0 for a null path or an
// unreadable file.
int KeyFileStats(const char* path, int* count, int* minLen, int* maxLen);
