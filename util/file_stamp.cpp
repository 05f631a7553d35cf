/*
 * Takes a file's identity, size and modification time from one stat call and words the first
 * difference found between two such stamps.
 */
#include "util/file_stamp.h"

#include <sys/stat.h>

FileStamp StampOf(const std::string& path) {
    FileStamp s;
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0) return s;
    s.exists = true;
    s.device = static_cast<unsigned long long>(st.st_dev);
    s.inode = static_cast<unsigned long long>(st.st_ino);
    s.size = static_cast<long long>(st.st_size);
    s.modifiedNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return s;
}

std::string DescribeChange(const FileStamp& before, const FileStamp& after) {
    if (before == after) return "";
    if (before.exists && !after.exists) return "it was removed";
    // Equal stamps have already returned, so a missing before means that after exists; the
    // identity and size tests below can rely on both stamps being filled in.
    if (!before.exists) return "it appeared";
    if (before.device != after.device || before.inode != after.inode) return "it was replaced by another file";
    if (before.size != after.size)
        return "its size went from " + std::to_string(before.size) + " to " + std::to_string(after.size) + " bytes";
    return "it was modified";
}
