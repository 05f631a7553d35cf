// A run record of any names, paths, states and figures becomes JSON that
// parses back (valid UTF-8 whatever bytes the paths hold), with one result
// per algorithm whose texts and figures are the record's own.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "harness/run_record.h"

namespace {

// Fields drawn from the input in turn; zeros once it runs out.
class Draw {
public:
    Draw(const uint8_t* data, size_t size) : p_(data), n_(size) {}
    uint32_t Word() {
        uint32_t v = 0;
        const size_t k = n_ < 4 ? n_ : 4;
        std::memcpy(&v, p_, k);
        p_ += k;
        n_ -= k;
        return v;
    }
    std::string Text() {
        size_t len = n_ > 0 ? *p_ % 24 : 0;
        if (n_ > 0) ++p_, --n_;
        if (len > n_) len = n_;
        std::string s(reinterpret_cast<const char*>(p_), len);
        p_ += len;
        n_ -= len;
        return s;
    }
    // A figure as the bench could measure it: finite, from 0 up to about 4e12.
    double Figure() { return static_cast<double>(Word()) * (1.0 + Word() % 1000); }
    bool Left() const { return n_ > 0; }

private:
    const uint8_t* p_;
    size_t n_;
};

// What the JSON makes of a text: itself when it is UTF-8.
bool IsUtf8(const std::string& s) {
    try {
        (void)nlohmann::json(s).dump();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Draw d(data, size);
    RunRecord r;
    // Files that do not exist: the writer reads the key and data files it names.
    r.keyFile = "/nonexistent-velmark-fuzz/" + d.Text();
    r.dataFile = "/nonexistent-velmark-fuzz/" + d.Text();
    r.correctness = d.Word() & 1;
    r.loops = static_cast<int>(d.Word() % 1000001);
    r.error = d.Text();
    r.started = d.Text();
    r.completed = d.Word() & 1;
    for (int k = 0; k < 4 && d.Left(); ++k) {
        AlgorithmRun a;
        // Any id of the stable span, those that name no algorithm included:
        // a new algorithm changes no stored input's meaning.
        a.id = static_cast<AlgorithmId>(d.Word() % 64);
        a.name = d.Text();
        a.initTime = d.Figure();
        a.speed = d.Figure();
        a.memoryMB = d.Figure();
        a.measuredMB = (d.Word() & 1) ? -1.0 : d.Figure();
        a.matchCount = static_cast<int>(d.Word() & 0x7fffffff);
        a.bytesScanned = d.Figure();
        for (uint32_t n = d.Word() % 4; n > 0; --n) {
            a.scanTimesMs.push_back(d.Figure());
            a.scanNs.push_back(static_cast<long long>(d.Word()) * 1000);
        }
        a.resultFile = d.Text();
        a.state = d.Text();
        r.runs.push_back(a);
    }
    RankRuns(r.runs);

    const std::string text = RunJson(r);
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception&) {
        std::abort();  // not JSON, or not UTF-8
    }
    const nlohmann::json& results = doc.at("results");
    if (!results.is_array() || results.size() != r.runs.size()) std::abort();
    for (size_t k = 0; k < r.runs.size(); ++k) {
        const AlgorithmRun& a = r.runs[k];
        const nlohmann::json& j = results[k];
        if (IsUtf8(a.name) && j.at("algorithm") != a.name) std::abort();
        if (IsUtf8(a.state) && j.at("state") != a.state) std::abort();
        if (j.at("matches") != a.matchCount || j.at("speed_mb_s") != a.speed) std::abort();
        if (j.at("scan_ns") != a.scanNs) std::abort();
        if ((a.measuredMB < 0) != j.at("measured_mb").is_null()) std::abort();
    }
    if (IsUtf8(r.keyFile) && doc.at("workload").at("key_file").at("path") != r.keyFile) std::abort();
    return 0;
}
