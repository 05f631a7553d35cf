#include "harness/generator.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "harness/bench_params.h"
#include "util/atomic_file.h"
#include "util/crt_rand.h"
#include "util/drive_paths.h"
#include "util/tool.h"

namespace {

// rand x rand: two draws, one after the other, multiplied (fits 31 bits).
long long RandProduct() {
    const long long a = CrtRand();
    const long long b = CrtRand();
    return a * b;
}

// lo, plus a draw from [0, hi - lo] when the range is not reversed.
long long DrawLength(int lo, int hi) {
    long long l = lo;
    if (hi >= lo) l += RandProduct() % (static_cast<long long>(hi) - lo + 1);
    return l;
}

}  // namespace

int CDataGenerator::Fail(const std::string& error) {
    m_error = error;
    return -1;
}

void CDataGenerator::SetGBTable(const std::string& bytes) {
    m_gbTable.clear();
    size_t k = 0;
    const size_t n = bytes.size();
    while (k < n) {
        // Two bytes make an entry (a short read at the end adds nothing), then
        // one line-end byte, and one more when that was a carriage return.
        if (k + 2 <= n) m_gbTable.push_back(GBEntry{static_cast<unsigned char>(bytes[k]),
                                                     static_cast<unsigned char>(bytes[k + 1])});
        k += 2;
        if (k < n && bytes[k++] == '\r') ++k;
    }
    for (int i = 0; i < 26; ++i) {
        m_letterTable[i] = static_cast<char>('A' + i);
        m_letterTable[26 + i] = static_cast<char>('a' + i);
    }
}

int CDataGenerator::ReadGBTable(const char* path) {
    m_gbTable.clear();
    if (path == nullptr) return -1;
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return -1;
    std::string bytes;
    try {
        char chunk[65536];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, got);
        std::fclose(f);
        SetGBTable(bytes);
    } catch (const std::bad_alloc&) {
        std::fclose(f);
        m_gbTable.clear();
        return -1;
    }
    std::printf("GBTable size: %d\n", static_cast<int>(m_gbTable.size()));
    return 1;
}

unsigned char* CDataGenerator::GenKeyword(int length) {
    if (length < 0 || m_gbTable.empty()) return nullptr;
    auto* key = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(length) + 1, 1));
    if (key == nullptr) return nullptr;
    const int entries = static_cast<int>(m_gbTable.size());
    for (int i = 0; i < length;) {
        const int r = CrtRand();
        switch (r % 3) {
            case 0: {
                const GBEntry& e = m_gbTable[CrtRand() % entries];
                key[i] = e.second;  // the table's bytes go in reverse order
                key[i + 1] = e.first;
                i += 2;
                break;
            }
            case 1:
                key[i++] = static_cast<unsigned char>(m_letterTable[CrtRand() % 52]);
                break;
            default:
                key[i++] = static_cast<unsigned char>(CrtRand() % 256);
                break;
        }
    }
    return key;
}

int CDataGenerator::GenerateKeysToBuffer(int count, int lenMin, int lenMax, int freqLenMin, int freqLenMax,
                                         double freqRatio, std::string& out) {
    out.clear();
    if (m_gbTable.empty()) return -1;
    try {
        char head[32];
        for (int i = 0; i < count; ++i) {
            const double u = static_cast<double>(CrtRand()) / 32767.0;
            const long long len = u < freqRatio ? DrawLength(freqLenMin, freqLenMax) : DrawLength(lenMin, lenMax);
            if (len < 0 || len > INT_MAX - 1) return -1;
            const int l = static_cast<int>(len);
            unsigned char* key = GenKeyword(l);
            if (key == nullptr) return -1;
            const int h = std::snprintf(head, sizeof head, "%d\t%d\t", i, l);
            try {
                out.append(head, static_cast<size_t>(h));
                out.append(reinterpret_cast<const char*>(key), static_cast<size_t>(l));
                out.push_back('\n');
            } catch (...) {
                CTool::BuffFree(key);
                throw;
            }
            CTool::BuffFree(key);
        }
    } catch (const std::exception&) {
        out.clear();
        return -1;
    }
    return 1;
}

int CDataGenerator::GenKeyFile(const char* path, int count, int lenMin, int lenMax, int freqLenMin, int freqLenMax,
                               double freqRatio) {
    m_error.clear();
    const std::string table = GBTablePath();
    if (path == nullptr) return Fail("no keyword file name given");
    if (ReadGBTable(table.c_str()) < 0) {
        const std::string cause = CTool::FileReadProblem(table.c_str());
        return Fail(table + ": " + (cause.empty() ? "cannot be read" : cause));
    }
    if (m_gbTable.empty()) return Fail(table + ": the character table holds no two-byte character");
    // Lengths are drawn from these ranges (a reversed range gives its lower
    // end): a negative one cannot be a keyword's length.
    if ((freqRatio > 0 && freqLenMin < 0) || (freqRatio < 1 && lenMin < 0))
        return Fail(std::string(path) + ": a keyword length range starts below 0");
    std::string bytes;
    if (GenerateKeysToBuffer(count, lenMin, lenMax, freqLenMin, freqLenMax, freqRatio, bytes) < 0)
        return Fail(std::string(path) + ": not enough memory for the keywords");
    std::string error;
    return WriteFileAtomic(path, bytes, &error) ? 1 : Fail(error);
}

int CDataGenerator::GenerateDataToBuffer(const std::vector<KeyRecord>& keys, long long dataBytes, double hitRatio,
                                         std::string& out) {
    out.clear();
    if (dataBytes < 0) return -1;
    try {
        std::string random(static_cast<size_t>(dataBytes), '\0');
        for (char& c : random) c = static_cast<char>(CrtRand() % 256);

        const long long n = static_cast<long long>(keys.size());
        const double want = static_cast<double>(n) * hitRatio;
        // More copies than an int counts is no test anyone can run.
        if (!(want < static_cast<double>(INT_MAX) + 1.0)) return -1;
        const long long copies = n > 0 && want >= 1.0 ? static_cast<long long>(want) : 0;

        // (insertion point, keyword); equal points keep their drawing order.
        std::vector<std::pair<long long, int>> plan;
        plan.reserve(static_cast<size_t>(copies));
        long long total = dataBytes;
        for (long long j = 0; j < copies; ++j) {
            const int k = static_cast<int>(j % n);
            plan.emplace_back(RandProduct() % (dataBytes + 1), k);
            total += keys[static_cast<size_t>(k)].length;
        }
        std::stable_sort(plan.begin(), plan.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });

        out.reserve(static_cast<size_t>(total));
        long long at = 0;
        for (const auto& [p, k] : plan) {
            out.append(random, static_cast<size_t>(at), static_cast<size_t>(p - at));
            out.append(keys[static_cast<size_t>(k)].bytes);
            at = p;
        }
        out.append(random, static_cast<size_t>(at), std::string::npos);
    } catch (const std::exception&) {
        out.clear();
        return -1;
    }
    return 1;
}

int CDataGenerator::GenDataFile(const char* keyPath, const char* dataPath, long long dataBytes, double hitRatio) {
    m_error.clear();
    std::vector<KeyRecord> keys;
    if (keyPath == nullptr || dataPath == nullptr) return Fail("no keyword or data file name given");
    if (ReadKeyFile(keyPath, keys) < 0) {
        const std::string cause = CTool::FileReadProblem(keyPath);
        return Fail(std::string(keyPath) + ": " + (cause.empty() ? "cannot be read" : cause));
    }
    std::string bytes;
    if (GenerateDataToBuffer(keys, dataBytes, hitRatio, bytes) < 0)
        return Fail(std::string(dataPath) + ": not enough memory to build the data");
    std::string error;
    return WriteFileAtomic(dataPath, bytes, &error) ? 1 : Fail(error);
}

std::string DefaultGBTableBytes() {
    std::string out;
    out.reserve(6763 * 4);
    for (int hi = 0xB0; hi <= 0xF7; ++hi) {
        for (int lo = 0xA1; lo <= 0xFE; ++lo) {
            if (hi == 0xD7 && lo >= 0xFA) continue;  // unassigned in GB2312
            out.push_back(static_cast<char>(hi));
            out.push_back(static_cast<char>(lo));
            out += "\r\n";
        }
    }
    return out;
}

int EnsureDefaultGBTable(const char* path, std::string* error) {
    if (path == nullptr) return -1;
    struct stat st {};
    if (lstat(path, &st) == 0) return 0;
    // Written whole, and placed only where no file is: one that appeared
    // meanwhile is still not touched.
    CAtomicFile f;
    if (f.Open(path) && f.Write(DefaultGBTableBytes()) && f.Commit(false)) return 1;
    if (lstat(path, &st) == 0) return 0;
    if (error != nullptr) *error = f.Error();
    return -1;
}

int GenerateWorkload(const BenchParams& params, std::string& keyFileBytes, std::string& dataFileBytes) {
    CDataGenerator gen;
    gen.SetGBTable(DefaultGBTableBytes());
    if (gen.GenerateKeysToBuffer(params.m_keyNum, params.m_keyLenMin, params.m_keyLenMax, params.m_freqLenMin,
                                 params.m_freqLenMax, params.m_freqRatio * 0.01, keyFileBytes) < 0)
        return -1;
    std::vector<KeyRecord> keys;
    if (ParseKeyBuffer(reinterpret_cast<const unsigned char*>(keyFileBytes.data()), keyFileBytes.size(), keys) < 0)
        return -1;
    return CDataGenerator::GenerateDataToBuffer(keys, params.DataBytes(), params.m_hitRatio * 0.01, dataFileBytes);
}
