/*
 * Turns each parsed key record into a hex text and its raw bytes, appended at matching positions
 * in file order.
 */
#include "bench/bench_keys.h"

#include "harness/key_file.h"
#include "util/tool.h"

bool ParseBenchKeys(const std::string& keyBytes, BenchKeys& keys) {
    std::vector<KeyRecord> records;
    if (ParseKeyBuffer(reinterpret_cast<const unsigned char*>(keyBytes.data()), keyBytes.size(), records) < 0)
        return false;
    for (const KeyRecord& k : records) {
        // Four characters per byte plus one spare: a 4-byte keyword gets 17, trimmed to 16 below.
        std::string t(4 * k.bytes.size() + 1, '\0');
        CTool::BuffToHexStr(reinterpret_cast<const unsigned char*>(k.bytes.data()), static_cast<int>(k.bytes.size()),
                            t.data());
        t.resize(4 * k.bytes.size());
        keys.texts.push_back(std::move(t));
        keys.raw.emplace_back(k.bytes.begin(), k.bytes.end());
    }
    return true;
}
