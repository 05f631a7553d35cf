/*
 * Checks the JSON text that RunJson makes from a run record, along with two helpers: the file
 * digest and the decoding of a processor signature. Sample writes a small key file and data file
 * and returns a record holding only their paths, so the files have to stay in place until RunJson
 * reads them for sizes, digests and key figures. The tests parse the text back, or write it with
 * WriteRunJson, which returns 1 on success and -1 on failure.
 */
#include "harness/run_json.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "harness/build_info.h"
#include "harness/machine_info.h"
#include "harness/run_record.h"
#include "tests/support/address_limit.h"
#include "tests/support/files.h"

namespace {

using nlohmann::json;

TEST(RunJson, Sha256OfFiles) {
    TempRoot root;
    WriteFileBytes(root / "abc", "abc");
    WriteFileBytes(root / "empty", "");
    // Past the reader's 1 MiB buffer, so the digest runs over two reads.
    WriteFileBytes(root / "big", std::string((1 << 20) + 3, 'a'));
    // The first two digests are the well-known SHA-256 values of "abc" and of empty input, so they
    // check the algorithm itself and not just that it agrees with itself.
    EXPECT_EQ(FileSha256(root / "abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(FileSha256(root / "empty"), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(FileSha256(root / "big"), "f5e25b6b994188fdb721357d459785dc479934edfd40f95658a45ab2ce2d8027");
    EXPECT_EQ(FileSha256(root / "missing"), "");
}

// The signature holds stepping, model and family in its low three hex digits, the extended model
// in bits 16 to 19 and the extended family in bits 20 to 27. For 0x00A20F10 the family is 0xF +
// 0x0A = 0x19, and the model is 0x2 placed above 0x1, giving 0x21.
TEST(RunJson, FamilyAndModelAddTheExtendedFields) {
    const struct {
        unsigned eax;
        int family, model, stepping;
    } cases[] = {
        {0x00050654, 6, 0x55, 4},   // family 6: extended model added
        {0x00A20F10, 0x19, 0x21, 0},  // family 15: extended family and model added
        {0x00010671, 6, 0x17, 1},
        {0x00020F32, 15, 0x23, 2},  // family 15 with extended family 0
        {0x00F10551, 5, 5, 1},      // family 5: the extended fields are not read
    };
    for (const auto& c : cases) {
        // Fresh zeros for each case keep a value left over from the previous one from passing as a
        // result.
        int family = 0, model = 0, stepping = 0;
        CpuidFamilyModel(c.eax, family, model, stepping);
        EXPECT_EQ(family, c.family) << std::hex << c.eax;
        EXPECT_EQ(model, c.model) << std::hex << c.eax;
        EXPECT_EQ(stepping, c.stepping) << std::hex << c.eax;
    }
}

RunRecord Sample(const TempRoot& root) {
    // The three lines take 7, 8 and 9 bytes, which gives the 24 bytes expected for the key file.
    // Their keywords are 2, 3 and 4 bytes long, hence the mean of 3.
    WriteFileBytes(root / "k.txt", "0\t2\the\n1\t3\tshe\n7\t4\thers\n");
    WriteFileBytes(root / "d.txt", "ushers");
    RunRecord r;
    r.keyFile = root / "k.txt";
    r.dataFile = root / "d.txt";
    r.correctness = false;
    r.loops = 2;
    r.warmup = 1;
    r.minTime = 0.5;
    r.params.m_bRandom = false;
    r.params.m_algIds = {ALG_BOM, ALG_BF};
    r.completed = true;
    r.started = "2026-01-02T03:04:05+01:00";
    r.finished = "2026-01-02T03:04:06+01:00";
    AlgorithmRun bom;
    bom.id = ALG_BOM;
    bom.name = "BOM";
    bom.initTime = 0.012;
    bom.speed = 812.5;
    bom.memoryMB = 3.0;
    bom.measuredMB = 3.25;
    bom.matchCount = 3;
    bom.bytesScanned = 6;
    // The second time is a hair below 40 ms and has to come out as 40, while the nanosecond list
    // beside it keeps its exact integers.
    bom.scanTimesMs = {40, 39.99999999};
    bom.scanNs = {40123456, 39876543};
    bom.medianMBs = 800.0;
    bom.rank = 1;
    bom.relativeSpeed = 1.0;
    bom.resultFile = "/r/xn_BOM_256_2.txt";
    // BF starts as a copy of BOM, so it shares the times, the match count and the result file;
    // only the fields set below differ.
    AlgorithmRun bf = bom;
    bf.id = ALG_BF;
    bf.name = "BF";
    bf.measuredMB = -1;  // unknown
    bf.rank = 0;
    r.runs = {bom, bf};
    return r;
}

TEST(RunJson, OneObjectWithTheContextAndTheResults) {
    TempRoot root;
    const json doc = json::parse(RunJson(Sample(root)));
    ASSERT_TRUE(doc.is_object());
    for (const char* key : {"velmark", "machine", "build", "workload", "settings", "results"})
        EXPECT_TRUE(doc.contains(key)) << key;

    const json& v = doc["velmark"];
    EXPECT_EQ(v["version"], VelmarkBuild().version);
    EXPECT_EQ(v["commit"], VelmarkBuild().commit);
    EXPECT_EQ(v["format"], kRunJsonFormat);
    EXPECT_EQ(v["started"], "2026-01-02T03:04:05+01:00");
    EXPECT_EQ(v["completed"], true);

    const json& m = doc["machine"];
    EXPECT_GT(m["logical_processors"].get<int>(), 0);
    EXPECT_GT(m["memory_bytes"].get<long long>(), 0);
    EXPECT_FALSE(m["cpu"]["brand"].get<std::string>().empty());
    EXPECT_TRUE(m["simd"].is_array());
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(m["kernel"].get<std::string>().rfind("Linux ", 0), 0u);
    EXPECT_EQ(doc["build"]["type"], VelmarkBuild().buildType);

    const json& w = doc["workload"];
    EXPECT_EQ(w["generated"], false);
    EXPECT_EQ(w["key_file"]["path"], root / "k.txt");
    EXPECT_EQ(w["key_file"]["bytes"], 24);
    EXPECT_EQ(w["data_file"]["bytes"], 6);
    EXPECT_EQ(w["data_file"]["sha256"], FileSha256(root / "d.txt"));
    // Parsed objects compare by content, so neither the order of the keys nor the spacing of this
    // literal matters.
    EXPECT_EQ(w["keys"], json::parse(R"({"count": 3, "length_min": 2, "length_mean": 3.0, "length_max": 4,
                                         "distinct_bytes": 4})"));  // h e s r

    const json& s = doc["settings"];
    EXPECT_EQ(s["test"], "performance");
    EXPECT_EQ(s["algorithms"], json::parse(R"(["BOM", "BF"])"));
    EXPECT_EQ(s["warmup"], 1);
    EXPECT_EQ(s["min_time_s"], 0.5);
    EXPECT_EQ(s["data"], "real");

    const json& res = doc["results"];
    ASSERT_EQ(res.size(), 2u);
    EXPECT_EQ(res[0]["algorithm"], "BOM");
    EXPECT_EQ(res[0]["id"], ALG_BOM);
    EXPECT_EQ(res[0]["init_time_s"], 0.012);
    EXPECT_EQ(res[0]["measured_mb"], 3.25);
    EXPECT_EQ(res[0]["scan_times_ms"], json::parse("[40, 40]"));
    EXPECT_EQ(res[0]["scan_ns"], json::parse("[40123456, 39876543]"));
    EXPECT_EQ(res[0]["rank"], 1);
    EXPECT_EQ(res[0]["result_file"], "/r/xn_BOM_256_2.txt");
    // The -1 that marks an unknown measurement in the record becomes null, so a reader of the file
    // cannot take it for a size.
    EXPECT_TRUE(res[1]["measured_mb"].is_null());
}

// The text is written a piece at a time, so that a million passes never sit
// in memory as JSON values; it is byte for byte what the library's own
// indented dump of the same document gives, and the file holds the same.
TEST(RunJson, WrittenPieceByPieceAsTheLibraryDumpsIt) {
    TempRoot root;
    RunRecord r = Sample(root);
    r.runs[0].checked = true;
    r.runs[0].checkedPasses = 3;
    // The record stores failed passes only, each as a zero-based pass index with its missing,
    // extra and misordered counts. The index 1 here is the second of the three checked passes.
    r.runs[0].failedChecks = {{1, {2, 0, 5}}};
    r.runs[0].worst = {2, 0, 5};
    r.runs[1].name = "B\xff";  // replaced, as the library replaces it
    // Emptied lists, and below a record with no runs at all, cover the empty arrays, where a
    // writer working in pieces could easily differ from the library in brackets or line breaks.
    r.runs[1].scanTimesMs.clear();
    r.runs[1].scanNs.clear();
    RunRecord none = r;
    none.runs.clear();
    for (const RunRecord& record : {r, none}) {
        const std::string text = RunJson(record);
        // The library keeps object keys sorted by name, so the comparison holds only while the
        // writer emits its keys in that same order. A new field has to go in at its sorted place.
        EXPECT_EQ(text, json::parse(text).dump(2, ' ', false, json::error_handler_t::replace) + "\n");
        ASSERT_EQ(WriteRunJson(record, root / "out.json"), 1);
        EXPECT_EQ(ReadFileBytes(root / "out.json"), text);
    }
    const json v = json::parse(RunJson(r))["results"][0]["verification"];
    EXPECT_EQ(v["status"], "failed");
    EXPECT_EQ(v["failed_passes"], 1);
    // All three checked passes are listed, and those without a stored failure are filled in with
    // zeros.
    EXPECT_EQ(v["passes"], json::parse(R"([{"missing": 0, "extra": 0, "misordered": 0},
                                           {"missing": 2, "extra": 0, "misordered": 5},
                                           {"missing": 0, "extra": 0, "misordered": 0}])"));
}

// Memory that runs out while the file is written: no file, a message, no
// abort.
TEST(RunJson, OutOfMemoryIsAMessage) {
    if (!AddressLimitWorks()) GTEST_SKIP() << "no address-space cap under a sanitizer";
    TempRoot root;
    RunRecord r = Sample(root);
    // The name of 64 MiB is built before the limit applies, so that memory runs out inside
    // WriteRunJson and not in the test's own setup.
    r.runs[0].name.assign(64 << 20, 'n');
    const std::string path = root / "out.json";
    const int done = RunUnderAddressLimit(48, [&] {
        std::string error;
        return WriteRunJson(r, path, &error) == -1 && error == path + ": out of memory";
    });
    EXPECT_EQ(done, 1);
    // A partly written file must not stay behind, since it could be taken for a result.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(RunJson, UnreadableFilesAndBytesThatAreNotText) {
    TempRoot root;
    RunRecord r = Sample(root);
    r.keyFile = root / "gone.txt";
    r.dataFile = root / "d\xff\xfe.txt";
    // In a string literal a hex escape takes in every hex digit after it. The M ends this one; a
    // letter such as A in its place would become part of the escape.
    r.runs[0].name = "B\xffM";
    // The parser throws on invalid UTF-8, so getting past this line already shows that the bad
    // bytes were replaced.
    const json doc = json::parse(RunJson(r));  // still valid UTF-8
    EXPECT_TRUE(doc["workload"]["key_file"]["sha256"].is_null());
    EXPECT_TRUE(doc["workload"]["key_file"]["bytes"].is_null());
    EXPECT_TRUE(doc["workload"]["keys"].is_null());
    EXPECT_EQ(doc["results"][0]["algorithm"], "B\xEF\xBF\xBDM");
    // Each bad byte gets its own replacement character, EF BF BD, so the two in the path become
    // two characters.
    EXPECT_EQ(doc["workload"]["data_file"]["path"], root / "d\xEF\xBF\xBD\xEF\xBF\xBD.txt");

    EXPECT_EQ(WriteRunJson(r, root / "out.json"), 1);
    EXPECT_EQ(json::parse(ReadFileBytes(root / "out.json"))["results"].size(), 2u);
    EXPECT_EQ(WriteRunJson(r, root / "no/such/dir/out.json"), -1);
}

}  // namespace
