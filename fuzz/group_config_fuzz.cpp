// Any group configuration file reads without leaving its lines: the three
// arrays come back equally long, and what the training would write of them
// reads back the same.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "matchers/length_grouping/com.h"
#include "matchers/length_grouping/group_config.h"

namespace {

// A memory-backed folder when there is one (a file is written on every run).
const std::string& TempPath() {
    static const std::string path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                    "/velmark-group-config-fuzz-" + std::to_string(getpid());
    return path;
}

bool WriteFile(const std::string& bytes) {
    FILE* f = std::fopen(TempPath().c_str(), "wb");
    if (f == nullptr) return false;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    return std::fclose(f) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!WriteFile(std::string(reinterpret_cast<const char*>(data), size))) return 0;
    std::vector<int> bounds, codes, weights;
    const int r = CCOM::ReadGroupConfig(TempPath().c_str(), bounds, codes, weights);
    if (r != 0 && r != -1) std::abort();
    if (r == 0) {
        if (codes.size() != bounds.size() || weights.size() != bounds.size()) std::abort();
        // Each value is written as at least one byte and a separator.
        if (bounds.size() > size) std::abort();
        if (!WriteFile(FormatGroupConfig(bounds, codes, weights))) return 0;
        std::vector<int> b2, c2, w2;
        if (CCOM::ReadGroupConfig(TempPath().c_str(), b2, c2, w2) != 0) std::abort();
        if (b2 != bounds || c2 != codes || w2 != weights) std::abort();
    } else if (!bounds.empty() && (codes.size() != bounds.size() || weights.size() != bounds.size())) {
        std::abort();
    }
    unlink(TempPath().c_str());
    return 0;
}
