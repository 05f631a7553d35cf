// Any file reads as whole records without leaving the buffer: every record's
// bytes are exactly its length, and reading from memory agrees with reading
// the file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness/key_file.h"

namespace {

// A memory-backed folder when there is one: the target writes a file on
// every run, and disk-backed temporary folders make that slow. The file is
// removed again at the end of every run.
const std::string& TempPath() {
    static const std::string path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                    "/velmark-keyfile-fuzz-" + std::to_string(getpid());
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(TempPath().c_str(), "wb");
    if (f == nullptr) return 0;
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);

    std::vector<KeyRecord> fromFile;
    if (ReadKeyFile(TempPath().c_str(), fromFile) != 1) std::abort();
    std::vector<KeyRecord> fromMemory;
    if (ParseKeyBuffer(data, size, fromMemory) != 1) std::abort();
    if (fromFile.size() != fromMemory.size()) std::abort();
    size_t total = 0;
    for (size_t i = 0; i < fromFile.size(); ++i) {
        const KeyRecord& r = fromFile[i];
        if (r.length < 0 || static_cast<size_t>(r.length) != r.bytes.size()) std::abort();
        if (r.bytes != fromMemory[i].bytes || r.keyId != fromMemory[i].keyId) std::abort();
        total += r.bytes.size();
    }
    if (total > size) std::abort();

    int count = 0, lo = 0, hi = 0;
    if (KeyFileStats(TempPath().c_str(), &count, &lo, &hi) != 1 || count != static_cast<int>(fromFile.size()))
        std::abort();
    unlink(TempPath().c_str());
    return 0;
}
