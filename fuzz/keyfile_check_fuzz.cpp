// The keyword-file validator over any bytes: a refusal names a record and an
// offset inside the file; a file it accepts is read whole by ReadKeyFile's
// rules (every record, nothing left over), and its records written out again
// are accepted too. The file and the buffer checks agree.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness/key_file.h"

namespace {

// A memory-backed folder when there is one (a file is written on every run).
const std::string& TempPath() {
    static const std::string path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                    "/velmark-keyfile-check-fuzz-" + std::to_string(getpid());
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KeyFileFault fault;
    const bool valid = ValidateKeyBuffer(data, size, fault);
    if (!valid) {
        if (fault.record < 1 || fault.offset < 0 || static_cast<size_t>(fault.offset) > size || fault.what.empty())
            std::abort();
        if (DescribeKeyFileFault("k.txt", fault).find(fault.what) == std::string::npos) std::abort();
    }

    FILE* f = std::fopen(TempPath().c_str(), "wb");
    if (f == nullptr) return 0;
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
    KeyFileFault fromFile;
    const bool validFile = ValidateKeyFile(TempPath().c_str(), fromFile);
    unlink(TempPath().c_str());
    if (validFile != valid || fromFile.record != fault.record || fromFile.offset != fault.offset ||
        fromFile.what != fault.what)
        std::abort();
    if (!valid) return 0;

    std::vector<KeyRecord> records;
    if (ParseKeyBuffer(data, size, records) != 1) std::abort();
    // Every record holds at least its two tabs, its digits and its bytes.
    size_t held = 0;
    std::string again;
    for (const KeyRecord& r : records) {
        if (r.length < 0 || static_cast<size_t>(r.length) != r.bytes.size()) std::abort();
        held += r.bytes.size() + 4;
        again += std::to_string(r.keyId) + "\t" + std::to_string(r.length) + "\t" + r.bytes + "\n";
    }
    if (held > size + 1) std::abort();
    // The canonical form of what was read is accepted and reads the same.
    KeyFileFault none;
    if (!ValidateKeyBuffer(reinterpret_cast<const unsigned char*>(again.data()), again.size(), none)) std::abort();
    std::vector<KeyRecord> back;
    if (ParseKeyBuffer(reinterpret_cast<const unsigned char*>(again.data()), again.size(), back) != 1 ||
        back.size() != records.size())
        std::abort();
    for (size_t i = 0; i < back.size(); ++i)
        if (back[i].keyId != records[i].keyId || back[i].bytes != records[i].bytes) std::abort();
    return 0;
}
