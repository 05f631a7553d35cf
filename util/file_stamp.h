// What a file looked like at one moment: which file it is, its size and when
// it was last modified. A test stamps its keyword and data files before and
// after each algorithm: results over data that changed meanwhile (another
// program appending to the data file, a file swapped for another) are never
// given as those of one test.
#pragma once

#include <string>

struct FileStamp {
    bool exists = false;
    unsigned long long device = 0, inode = 0;
    long long size = 0;
    long long modifiedNs = 0;  // nanoseconds since the epoch
    bool operator==(const FileStamp&) const = default;
};

// The stamp of path (links followed, as a reader follows them); a file that
// cannot be looked at gives exists false.
FileStamp StampOf(const std::string& path);

// How after differs from before, in a few words ("its size went from 100 to
// 200 bytes", "it was modified", "it was replaced by another file", "it was
// removed"); "" when they are equal.
std::string DescribeChange(const FileStamp& before, const FileStamp& after);
