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

// What is wrong with a keyword file: the record it is in (counted from 1), the
// byte offset of the faulty field in the file (from 0) and the fault.
struct KeyFileFault {
    long long record = 0;
    long long offset = 0;
    std::string what;
};

// Checks bytes against the keyword file format strictly, where ReadKeyFile
// would read on and misread (a record whose length is not a number, negative
// or too long, a keyword not followed by its line end, a missing tab). Each
// record must be: optional white space, a decimal key id in int range, a tab,
// a decimal length (digits only) in int range, a tab, exactly that many bytes,
// then "\n", "\r\n" or the end of the file. White space alone may end the
// file. True when every record is sound; otherwise false with the first fault.
bool ValidateKeyBuffer(const unsigned char* data, size_t length, KeyFileFault& fault);

// The same over a file. A file that cannot be read (missing, not a regular
// file, unreadable) is a fault at record 0 whose text is the cause.
bool ValidateKeyFile(const char* path, KeyFileFault& fault);

// "PATH: record N at byte offset B: fault", or "PATH: cause" for a file that
// cannot be read: the line that follows a refusal of the file.
std::string DescribeKeyFileFault(const std::string& path, const KeyFileFault& fault);

// The number of keywords and their shortest and longest length (0 and 0 for
// a file without keywords). 1, or -1 with all three 0 for a null path or an
// unreadable file.
int KeyFileStats(const char* path, int* count, int* minLen, int* maxLen);
