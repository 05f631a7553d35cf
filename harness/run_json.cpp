// The JSON result file, written with nlohmann-json. Its layout is described
// by schema/velmark-run.schema.json; a test validates written files against
// it, so a change here goes with a change there.
#include "harness/run_json.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "harness/build_info.h"
#include "harness/key_file.h"
#include "harness/machine_info.h"
#include "harness/run_record.h"
#include "util/atomic_file.h"
#include "util/tool.h"

using nlohmann::json;

std::string FileSha256(const std::string& path) {
    // A FIFO or a device in the file's place would block or never end.
    const int fd = CTool::OpenRegularFile(path.c_str());
    FILE* f = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (f == nullptr) {
        if (fd >= 0) close(fd);
        return "";
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    bool ok = ctx != nullptr && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;
    std::vector<unsigned char> buffer(1 << 20);
    while (ok) {
        const size_t got = std::fread(buffer.data(), 1, buffer.size(), f);
        if (got > 0) ok = EVP_DigestUpdate(ctx.get(), buffer.data(), got) == 1;
        if (got < buffer.size()) {
            ok = ok && !std::ferror(f);
            break;
        }
    }
    std::fclose(f);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!ok || EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return "";
    std::string hex;
    char two[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

std::string LocalTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[40], zone[8];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    std::strftime(zone, sizeof zone, "%z", &local);  // "+0100" -> "+01:00"
    std::string z(zone);
    if (z.size() == 5) z = z.substr(0, 3) + ":" + z.substr(3);
    return std::string(text) + z;
}

namespace {

json OrNull(const std::string& s) { return s.empty() ? json(nullptr) : json(s); }

json FileJson(const std::string& path) {
    json f = {{"path", path}, {"bytes", nullptr}, {"sha256", nullptr}};
    const long long n = CTool::FileLength(path.c_str());  // regular files only
    if (n < 0) return f;
    f["bytes"] = n;
    f["sha256"] = OrNull(FileSha256(path));
    return f;
}

json KeysJson(const std::string& keyFile) {
    std::vector<KeyRecord> keys;
    if (ReadKeyFile(keyFile.c_str(), keys) < 0) return nullptr;
    json k = {{"count", keys.size()}};
    if (keys.empty()) {
        k["length_min"] = k["length_max"] = 0;
        k["length_mean"] = 0.0;
        k["distinct_bytes"] = 0;
        return k;
    }
    int lo = keys[0].length, hi = keys[0].length;
    double sum = 0;
    bool seen[256] = {};
    for (const KeyRecord& r : keys) {
        lo = std::min(lo, r.length);
        hi = std::max(hi, r.length);
        sum += r.length;
        for (unsigned char c : r.bytes) seen[c] = true;
    }
    k["length_min"] = lo;
    k["length_mean"] = sum / static_cast<double>(keys.size());
    k["length_max"] = hi;
    k["distinct_bytes"] = std::count(std::begin(seen), std::end(seen), true);
    return k;
}

json VelmarkJson(const RunRecord& r) {
    const BuildInfo& b = VelmarkBuild();
    return {{"version", b.version}, {"commit", b.commit},     {"format", kRunJsonFormat},
            {"started", OrNull(r.started)}, {"finished", OrNull(r.finished)}, {"completed", r.completed},
            {"cancelled", r.cancelled},     {"error", r.error}};
}

json MachineJson() {
    const MachineInfo m = HostMachineInfo();
    auto known = [](int v) { return v < 0 ? json(nullptr) : json(v); };
    return {{"cpu",
             {{"vendor", m.cpuVendor},
              {"brand", m.cpuBrand},
              {"family", known(m.cpuFamily)},
              {"model", known(m.cpuModel)},
              {"stepping", known(m.cpuStepping)}}},
            {"logical_processors", m.logicalProcessors},
            {"simd", m.simd},
            {"simd_path", m.simdPath},
            {"memory_bytes", m.memoryBytes < 0 ? json(nullptr) : json(m.memoryBytes)},
            {"kernel", m.kernel}};
}

json BuildJson() {
    const BuildInfo& b = VelmarkBuild();
    return {{"type", b.buildType}, {"compiler", b.compiler}, {"compiler_version", b.compilerVersion},
            {"flags", b.flags}};
}

json WorkloadJson(const RunRecord& r) {
    return {{"generated", r.params.m_bRandom},
            {"alphabet", 256},
            {"key_file", FileJson(r.keyFile)},
            {"data_file", FileJson(r.dataFile)},
            {"keys", KeysJson(r.keyFile)}};
}

json SettingsJson(const RunRecord& r) {
    const BenchParams& p = r.params;
    json algs = json::array();
    for (AlgorithmId id : p.m_algIds) algs.push_back(GetAlgorithmName(id));
    return {{"test", r.correctness ? "correctness" : "performance"},
            {"loops", r.loops},
            {"warmup", r.warmup},
            {"min_time_s", r.minTime},
            {"verify", p.m_verify},
            {"algorithms", algs},
            {"data", p.m_bRandom ? "random" : "real"},
            {"key_num", p.m_keyNum},
            {"key_len", {p.m_keyLenMin, p.m_keyLenMax}},
            {"freq_len", {p.m_freqLenMin, p.m_freqLenMax}},
            {"freq_ratio_pct", p.m_freqRatio},
            {"data_len_mb", p.m_dataLen},
            {"hit_ratio_pct", p.m_hitRatio}};
}

json TallyJson(const verification::Tally& t) {
    return {{"missing", t.missing}, {"extra", t.extra}, {"misordered", t.misordered}};
}

json VerificationJson(const AlgorithmRun& a) {
    json passes = json::array();
    for (const verification::Tally& t : a.passChecks) passes.push_back(TallyJson(t));
    json v = TallyJson(a.worst);
    v["status"] = a.VerificationStatus();
    v["failed_passes"] = a.failedPasses;
    v["passes"] = passes;
    return v;
}

json ResultJson(const AlgorithmRun& a) {
    json times = json::array();
    for (double ms : a.scanTimesMs) times.push_back(static_cast<long long>(ms + 0.5));  // whole ms, as measured
    // What the registry says of it: whether it reports every occurrence, is
    // a reference engine, or came from a plugin (which file, exactly).
    const AlgorithmInfo* row = FindInfo(a.id);
    json plugin = nullptr;
    if (row != nullptr && row->pluginPath[0] != '\0')
        plugin = {{"path", row->pluginPath}, {"sha256", OrNull(row->pluginSha256)}};
    return {{"algorithm", a.name},
            {"id", a.id},
            {"init_time_s", a.initTime},
            {"speed_mb_s", a.speed},
            {"memory_mb", a.memoryMB},
            {"measured_mb", a.measuredMB < 0 ? json(nullptr) : json(a.measuredMB)},
            {"matches", a.matchCount},
            {"bytes_scanned", static_cast<long long>(a.bytesScanned)},
            {"scan_times_ms", times},
            {"scan_ns", a.scanNs},
            {"median_mb_s", a.medianMBs},
            {"min_mb_s", a.minMBs},
            {"max_mb_s", a.maxMBs},
            {"rsd_pct", a.rsdPct},
            {"rank", a.rank},
            {"relative_speed", a.relativeSpeed},
            {"result_file", a.resultFile},
            {"state", a.state},
            {"verification", VerificationJson(a)},
            {"every_occurrence", row != nullptr && row->EveryOccurrence()},
            {"reference", row != nullptr && row->reference},
            {"plugin", plugin}};
}

}  // namespace

std::string RunJson(const RunRecord& record) {
    json results = json::array();
    for (const AlgorithmRun& a : record.runs) results.push_back(ResultJson(a));
    const json doc = {{"velmark", VelmarkJson(record)}, {"machine", MachineJson()},   {"build", BuildJson()},
                      {"workload", WorkloadJson(record)}, {"settings", SettingsJson(record)}, {"results", results}};
    // Paths and names are bytes, not necessarily UTF-8: replace what is not.
    return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

int WriteRunJson(const RunRecord& record, const std::string& path, std::string* error) {
    return WriteFileAtomic(path, RunJson(record), error) ? 1 : -1;
}
