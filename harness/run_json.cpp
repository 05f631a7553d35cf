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
#include <new>
#include <set>
#include <string_view>
#include <vector>

#include "harness/build_info.h"
#include "harness/cpu_pin.h"
#include "harness/key_file.h"
#include "harness/machine_info.h"
#include "harness/run_record.h"
#include "util/atomic_file.h"
#include "util/tool.h"

using nlohmann::json;

// The digest in lower-case hex, read 1 MB at a time so that a large file never sits in memory
// whole. A failure to open, read or hash gives an empty string, which callers turn into null with
// OrNull.
std::string FileSha256(const std::string& path) {
    // A FIFO or a device in the file's place would block or never end.
    const int fd = CTool::OpenRegularFile(path.c_str());
    FILE* f = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (f == nullptr) {
        // fdopen takes the descriptor over only when it succeeds; after a failure it still has to
        // be closed here. On the normal path fclose closes both.
        if (fd >= 0) close(fd);
        return "";
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // A context that could not be allocated leaves ok false: the loop is skipped, but control
    // still passes the fclose below.
    bool ok = ctx != nullptr && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;
    std::vector<unsigned char> buffer(1 << 20);
    while (ok) {
        const size_t got = std::fread(buffer.data(), 1, buffer.size(), f);
        if (got > 0) ok = EVP_DigestUpdate(ctx.get(), buffer.data(), got) == 1;
        // A short read means the end of the file or an error, and ferror tells them apart, so a
        // file read halfway never yields a digest. A file of exactly 2 MB ends on a third read
        // that returns 0 bytes.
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
    // Two hex digits and the terminating NUL.
    char two[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

// Local time with its offset from UTC, so that the text names one instant whatever zone it is read
// in.
std::string LocalTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[40], zone[8];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    std::strftime(zone, sizeof zone, "%z", &local);  // "+0100" -> "+01:00"
    std::string z(zone);
    // Only a sign with four digits is split: "-0530" becomes "-05" + ":" + "30". Text of another
    // length is appended as it stands.
    if (z.size() == 5) z = z.substr(0, 3) + ":" + z.substr(3);
    return std::string(text) + z;
}

namespace {

// Empty text stands for a value that is not known; null lets a reader of the file tell that apart
// from a real string.
json OrNull(const std::string& s) { return s.empty() ? json(nullptr) : json(s); }

// An interval as [lo, hi], or null when there is none.
json IntervalJson(bool has, double lo, double hi) { return has ? json::array({lo, hi}) : json(nullptr); }

// All three members are present whatever happens: a path without a readable length keeps both
// nulls, and a digest that fails leaves the length in place with only sha256 null.
json FileJson(const std::string& path) {
    json f = {{"path", path}, {"bytes", nullptr}, {"sha256", nullptr}};
    const long long n = CTool::FileLength(path.c_str());  // regular files only
    if (n < 0) return f;
    f["bytes"] = n;
    f["sha256"] = OrNull(FileSha256(path));
    return f;
}

// Reads the key file again to describe the set. A file that cannot be read gives null, while one
// that holds no keys gives an object of zeros.
json KeysJson(const std::string& keyFile) {
    std::vector<KeyRecord> keys;
    if (ReadKeyFile(keyFile.c_str(), keys) < 0) return nullptr;
    json k = {{"count", keys.size()}};
    // Handled apart because the code below starts from keys[0] and divides by the number of keys.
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
        // The unsigned type keeps bytes from 0x80 up as indexes 128 to 255; as signed chars they
        // would index before the array.
        for (unsigned char c : r.bytes) seen[c] = true;
    }
    // Two keys "ab" and "abc" give a minimum of 2, a mean of 2.5, a maximum of 3 and 3 distinct
    // bytes.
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
    // Negative means unknown, and is written as null so that it cannot be taken for a real figure.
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
    json w = {{"generated", r.params.m_bRandom},
              {"alphabet", r.params.m_bRandom ? r.params.m_alphabet : 256},
              {"key_file", FileJson(r.keyFile)},
              {"data_file", FileJson(r.dataFile)},
              {"keys", KeysJson(r.keyFile)}};
    // The extra members are merged last, so one with the same name as a member above replaces it.
    // Parsing with exceptions off turns malformed text into a discarded value, which is not an
    // object, and w then stays as built.
    if (!r.params.m_workloadJson.empty()) {
        const json extra = json::parse(r.params.m_workloadJson, nullptr, false);
        if (extra.is_object()) w.update(extra);
    }
    return w;
}

// The settings as the run used them. Values that do not apply are null: cpu when the process is
// not pinned, seed when the passes were not interleaved.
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
            {"hit_ratio_pct", p.m_hitRatio},
            {"cpu", PinnedCpu() < 0 ? json(nullptr) : json(PinnedCpu())},
            {"cold", r.cold},
            {"interleave", r.interleave},
            {"seed", r.interleave ? json(r.seed) : json(nullptr)}};
}

// The one place that fixes a tally's members, shared by the worst tally of an algorithm and the
// tallies of its single passes.
json TallyJson(const verification::Tally& t) {
    return {{"missing", t.missing}, {"extra", t.extra}, {"misordered", t.misordered}};
}

// Builds all of a result except its per-pass lists, which stay as empty arrays. Those must be
// present: EmitResult fills a list when the emitter comes to its key, so a key missing here would
// never be written.
json ResultJson(const AlgorithmRun& a) {
    // The per-pass lists ("scan_times_ms", "scan_ns", "passes") are written
    // by the emitter straight from the run: as values they would take
    // hundreds of bytes a pass.
    json v = TallyJson(a.worst);
    v["status"] = a.VerificationStatus();
    v["failed_passes"] = a.FailedPasses();
    v["passes"] = json::array();
    // What the registry says of it: whether it reports every occurrence, is
    // a reference engine, or came from a plugin (which file, exactly).
    const AlgorithmInfo* row = FindInfo(a.id);
    // An id that the registry does not know leaves row null; plugin is then null and both flags
    // below are false.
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
            {"scan_times_ms", json::array()},
            {"scan_ns", json::array()},
            {"median_mb_s", a.medianMBs},
            {"min_mb_s", a.minMBs},
            {"max_mb_s", a.maxMBs},
            {"rsd_pct", a.rsdPct},
            {"rank", a.rank},
            {"relative_speed", a.relativeSpeed},
            {"median_ci_mb_s", IntervalJson(a.HasMedianCi(), a.medianCiLo, a.medianCiHi)},
            {"ratio_ci", IntervalJson(a.HasRatioCi(), a.ratioCiLo, a.ratioCiHi)},
            {"outlier_passes", a.outlierPasses},
            {"result_file", a.resultFile},
            {"state", a.state},
            {"verification", v},
            {"every_occurrence", row != nullptr && row->EveryOccurrence()},
            {"reference", row != nullptr && row->reference},
            {"plugin", plugin}};
}

// Writes JSON text as nlohmann's dump(2) does (the same bytes), to a file
// or a string, a piece at a time: a run of a million passes is never one
// value in memory. Flush writes what is buffered; the last piece too.
class Emitter {
public:
    // Each constructor sets one target and leaves the other null; Flush chooses by m_string. The
    // target is not owned and must outlive the emitter.
    explicit Emitter(std::string* out) : m_string(out) {}
    explicit Emitter(CAtomicFile* out) : m_file(out) {}

    // Text gathers in the buffer and goes out once 64 KB are reached, so the buffer can pass that
    // mark by the length of one piece. There is no destructor to write the rest: whoever creates
    // an emitter has to call Flush at the end.
    void Put(std::string_view s) {
        if (m_failed) return;  // a file that failed to grow says so at its Commit
        m_buffer.append(s);
        if (m_buffer.size() >= kFlushBytes) Flush();
    }
    // Appends without checking the size; the Put that follows does that.
    void Indent(int depth) { m_buffer.append(static_cast<size_t>(depth) * 2, ' '); }
    // Paths and names can hold bytes that are not valid UTF-8, on which dump throws by default;
    // the replace handler writes U+FFFD in their place.
    void Scalar(const json& v) { Put(v.dump(-1, ' ', false, json::error_handler_t::replace)); }

    // Any value, nested at depth.
    void Value(const json& v, int depth) {
        if (v.is_object()) {
            Object(v, depth, [](const std::string&, int) { return false; });
        } else if (v.is_array()) {
            Array(v.size(), depth, [&](size_t k) { Value(v[k], depth + 1); });
        } else {
            Scalar(v);
        }
    }
    // An object's members in its order; own(key, depth) writes a member's
    // value itself and returns true, or leaves it to Value.
    template <class Own>
    void Object(const json& v, int depth, const Own& own) {
        // dump(2) writes empty containers on one line, so they need a case of their own here and
        // in Array.
        if (v.empty()) {
            Put("{}");
            return;
        }
        Put("{\n");
        size_t k = 0;
        for (auto it = v.begin(); it != v.end(); ++it, ++k) {
            Indent(depth + 1);
            Scalar(json(it.key()));
            Put(": ");
            // own has to write exactly one value when it returns true and nothing when it returns
            // false, since the comma or line end follows either way.
            if (!own(it.key(), depth + 1)) Value(*it, depth + 1);
            Put(k + 1 < v.size() ? ",\n" : "\n");
        }
        Indent(depth);
        Put("}");
    }
    // An array of count elements, element(k) writing the k-th.
    template <class Element>
    void Array(size_t count, int depth, const Element& element) {
        if (count == 0) {
            Put("[]");
            return;
        }
        Put("[\n");
        // Elements are asked for one at a time and in order, and element may rely on that: the
        // passes callback in EmitResult keeps a running position.
        for (size_t k = 0; k < count; ++k) {
            Indent(depth + 1);
            element(k);
            Put(k + 1 < count ? ",\n" : "\n");
        }
        Indent(depth);
        Put("]");
    }
    bool Flush() {
        if (m_string != nullptr) {
            m_string->append(m_buffer);
        } else if (!m_file->Write(m_buffer)) {
            m_failed = true;
        }
        // Cleared after a failed write too, so the buffer does not keep growing.
        m_buffer.clear();
        return !m_failed;
    }

private:
    static constexpr size_t kFlushBytes = 1 << 16;
    std::string* m_string = nullptr;
    CAtomicFile* m_file = nullptr;
    std::string m_buffer;
    bool m_failed = false;
};

// Writes one algorithm's result by walking the small object from ResultJson and filling the
// per-pass lists from the run as their keys come up. Without perPass, the millisecond times and
// the pass tallies are left out, while scan_ns is still written.
void EmitResult(Emitter& out, const AlgorithmRun& a, int depth, bool perPass) {
    // Every passing tally reads the same: written once.
    std::string zero;
    Emitter z(&zero);
    // The text holds its own indentation, so it must be made for the depth at which it will stand:
    // verification is at depth + 1, passes at depth + 2, its elements at depth + 3. Under EmitRun
    // depth is 2, so the tallies are at 5 and their members are indented by 12 spaces.
    z.Value(TallyJson(verification::Tally()), depth + 3);
    z.Flush();
    json result = ResultJson(a);
    if (!perPass) {
        // Object visits only the keys that are present, so erasing one also keeps its callback
        // below from running.
        result.erase("scan_times_ms");
        result["verification"].erase("passes");
    }
    out.Object(result, depth, [&](const std::string& key, int at) {
        if (key == "scan_times_ms") {
            // Whole milliseconds, as measured.
            out.Array(a.scanTimesMs.size(), at, [&](size_t k) {
                // Adding 0.5 before the cut rounds to the nearest: 12.6 becomes 13 and 12.4
                // becomes 12.
                out.Put(std::to_string(static_cast<long long>(a.scanTimesMs[k] + 0.5)));
            });
            return true;
        }
        if (key == "scan_ns") {
            out.Array(a.scanNs.size(), at, [&](size_t k) { out.Put(std::to_string(a.scanNs[k])); });
            return true;
        }
        if (key != "verification") return false;
        out.Object(result.at("verification"), at, [&](const std::string& inner, int at2) {
            if (inner != "passes") return false;
            // Position in failedChecks, which holds only the passes that failed and must be in
            // ascending order of pass. With 5 checked passes and failures at 1 and 3, the output
            // is zero, tally, zero, tally, zero; an entry out of order would hold up those after
            // it.
            size_t failed = 0;
            // A negative count would turn into a huge size_t; max makes it an empty list.
            out.Array(static_cast<size_t>(std::max(a.checkedPasses, 0)), at2, [&](size_t k) {
                if (failed < a.failedChecks.size() && a.failedChecks[failed].pass == static_cast<int>(k)) {
                    out.Value(TallyJson(a.failedChecks[failed++].tally), at2 + 1);
                } else {
                    out.Put(zero);
                }
            });
            return true;
        });
        return true;
    });
}

// Everything but the results is built as one value, since its size does not grow with the passes.
// The results array is empty in doc and only marks the place where the runs are written one after
// another.
void EmitRun(Emitter& out, const RunRecord& record, bool perPass = true) {
    const json doc = {{"velmark", VelmarkJson(record)},   {"machine", MachineJson()},
                      {"build", BuildJson()},             {"workload", WorkloadJson(record)},
                      {"settings", SettingsJson(record)}, {"results", json::array()}};
    out.Object(doc, 0, [&](const std::string& key, int at) {
        if (key != "results") return false;
        out.Array(record.runs.size(), at, [&](size_t k) { EmitResult(out, record.runs[k], at + 1, perPass); });
        return true;
    });
    out.Put("\n");
}

}  // namespace

std::string RunJson(const RunRecord& record) {
    std::string text;
    Emitter out(&text);
    EmitRun(out, record);
    out.Flush();
    return text;
}

// The same document as RunJson without the lists that perPass governs.
std::string RunJsonForReport(const RunRecord& record) {
    std::string text;
    Emitter out(&text);
    EmitRun(out, record, false);
    out.Flush();
    return text;
}

// Returns 1 once the file is committed, else -1 with the reason in error, which may be null.
int WriteRunJson(const RunRecord& record, const std::string& path, std::string* error) {
    CAtomicFile file;
    std::string why;
    try {
        if (file.Open(path)) {
            Emitter out(&file);
            EmitRun(out, record);
            // Has to come before Commit, or the last piece of up to 64 KB would be missing. Its
            // result needs no check, because a failed write shows at Commit.
            out.Flush();
            if (file.Commit()) return 1;
        }
        // Reached when either Open or Commit failed; the file object holds the reason for both.
        why = file.Error();
    } catch (const std::bad_alloc&) {
        // Paths, names and the workload's figures are built as values: a
        // machine out of memory gets no file and a message, not an abort.
        file.Abandon();
        why = path + ": out of memory";
    }
    if (error != nullptr) *error = why;
    return -1;
}
