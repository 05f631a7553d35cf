// The run history: stored runs read back whole and found by "last", commit
// and id; a database that is locked, corrupt, of a newer schema or not a
// regular file refused with its path and the cause, and left as it was.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <string>

#include "harness/history_db.h"
#include "tests/support/files.h"

namespace {

// A run's JSON as the run writer makes it, reduced to what the history reads.
std::string RunText(const std::string& commit, const std::string& dataSha, double bomMedian) {
    // The key file's hash is fixed, so two texts share a workload exactly when dataSha is equal.
    // std::to_string writes six decimals: a median of 500 goes in as 500.000000.
    return R"({"velmark": {"version": "1.0", "commit": ")" + commit +
           R"(", "started": "2026-12-17T10:00:00+00:00"},
 "workload": {"key_file": {"sha256": "kkkk"}, "data_file": {"sha256": ")" + dataSha + R"("}},
 "results": [
  {"algorithm": "BOM", "median_mb_s": )" + std::to_string(bomMedian) +
           R"(, "scan_ns": [10, 11, 12], "state": "", "verification": {"status": "ok"}},
  {"algorithm": "SOG2", "median_mb_s": 900.5, "scan_ns": [5], "state": "refused: keys under 4 bytes",
   "verification": {"status": "off"}}]})";
}

// This helper returns void, so a failed ASSERT leaves only the helper and the calling test goes
// on.
void RawSql(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

TEST(HistoryDb, RunsGoInAndComeBackWhole) {
    TempRoot root;
    const std::string path = root / "velmark.db";
    std::string error;
    long long first = 0, second = 0, other = 0;
    {
        // The end of the block destroys this handle, so the checks below go through a second one
        // and see what reached the file.
        HistoryDb db;
        ASSERT_TRUE(db.Open(path, error)) << error;
        first = db.Append(RunText("aaaaaaa1111", "dddd", 500), error);
        second = db.Append(RunText("bbbbbbb2222", "dddd", 450), error);
        // Shares its commit with the run before but not its data hash, so it must stay out of the
        // list for kkkk:dddd although it is the newest run of all.
        other = db.Append(RunText("bbbbbbb2222", "eeee", 10), error);
        ASSERT_GT(first, 0) << error;
        ASSERT_GT(second, first);
        ASSERT_GT(other, second);
    }
    // A second open finds the schema in place and the runs kept.
    HistoryDb db;
    ASSERT_TRUE(db.Open(path, error)) << error;
    // Commit x and median 1 match no stored run: the workload comes from the two file hashes
    // alone, joined by a colon.
    const std::string workload = HistoryDb::WorkloadOf(RunText("x", "dddd", 1));
    EXPECT_EQ(workload, "kkkk:dddd");
    const std::vector<HistoryDb::Run> runs = db.RunsOf(workload, error);
    ASSERT_EQ(runs.size(), 2u) << error;
    EXPECT_EQ(runs[0].id, first);
    EXPECT_EQ(runs[0].commit, "aaaaaaa1111");
    EXPECT_EQ(runs[0].json, RunText("aaaaaaa1111", "dddd", 500));
    ASSERT_EQ(runs[0].results.size(), 2u);
    EXPECT_EQ(runs[0].results[0].algorithm, "BOM");
    EXPECT_DOUBLE_EQ(runs[0].results[0].medianMBs, 500);
    EXPECT_EQ(runs[0].results[1].state, "refused: keys under 4 bytes");
    EXPECT_EQ(runs[0].results[1].verification, "off");

    // "last" is the newest other than the run itself; commits by prefix; ids.
    HistoryDb::Run found;
    // Find leaves out the run whose id is the third argument: without second, "last" falls back to
    // first. The ids here are above 0, so -1 leaves out none.
    ASSERT_TRUE(db.Find(workload, "last", second, found, error)) << error;
    EXPECT_EQ(found.id, first);
    ASSERT_TRUE(db.Find(workload, "last", -1, found, error));
    EXPECT_EQ(found.id, second);
    ASSERT_TRUE(db.Find(workload, "aaaaaaa", -1, found, error));
    EXPECT_EQ(found.id, first);
    // An id is looked up across workloads: the call names kkkk:dddd and still gets the run of
    // kkkk:eeee.
    ASSERT_TRUE(db.Find(workload, std::to_string(other), -1, found, error));
    EXPECT_EQ(found.workload, "kkkk:eeee");
    // Seven characters are enough for a commit prefix, so this one is searched for and not found;
    // "abc" below is refused for its length instead.
    EXPECT_FALSE(db.Find(workload, "ccccccc", -1, found, error));
    EXPECT_NE(error.find("no stored run of commit ccccccc"), std::string::npos) << error;
    EXPECT_FALSE(db.Find(workload, "abc", -1, found, error));
    EXPECT_NE(error.find("at least 7 characters"), std::string::npos) << error;
    EXPECT_FALSE(db.Find("none:none", "last", -1, found, error));
}

TEST(HistoryDb, UnusableDatabasesAreRefusedWithPathAndCause) {
    TempRoot root;
    struct Case {
        const char* name;
        std::string path;
        const char* cause;
    };
    const std::string corrupt = root / "corrupt.db";
    WriteFileBytes(corrupt, std::string(4096, 'x'));
    const std::string newer = root / "newer.db";
    // Setting user_version makes SQLite write a well-formed file, so the schema number is what is
    // left to refuse.
    RawSql(newer, "PRAGMA user_version = 99");
    const std::string fifo = root / "fifo.db";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = root / "link.db";
    // The link's target does not exist. An Open that followed the link could create it, which the
    // last check of this test would show.
    ASSERT_EQ(symlink((root / "elsewhere.db").c_str(), link.c_str()), 0);
    const Case cases[] = {
        {"corrupt", corrupt, "not a Velmark history database"},
        {"newer", newer, "schema version 99 is newer than this build's 1"},
        {"fifo", fifo, "not a regular file"},
        {"link", link, "a symbolic link"},
    };
    for (const Case& c : cases) {
        // Reading a FIFO that has no writer would block, so its case reads the corrupt file in its
        // place and skips the comparison below.
        const std::string before = ReadFileBytes(c.path == fifo ? corrupt : c.path);
        HistoryDb db;
        std::string error;
        EXPECT_FALSE(db.Open(c.path, error)) << c.name;
        EXPECT_EQ(error.rfind(c.path + ": ", 0), 0u) << c.name << ": " << error;
        EXPECT_NE(error.find(c.cause), std::string::npos) << c.name << ": " << error;
        if (c.path != fifo) {
            EXPECT_EQ(ReadFileBytes(c.path), before) << c.name;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(root / "elsewhere.db"));
}

TEST(HistoryDb, ALockedDatabaseIsRefusedAfterTheWait) {
    TempRoot root;
    const std::string path = root / "velmark.db";
    std::string error;
    {
        HistoryDb db;
        ASSERT_TRUE(db.Open(path, error)) << error;
    }
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    HistoryDb db(50);
    const bool opened = db.Open(path, error);
    // Either call may be the one that meets the lock. If Open succeeds, Append must return a
    // negative id; both ways, error has to name the path and the lock.
    if (opened) {
        EXPECT_LT(db.Append(RunText("aaaaaaa", "dddd", 1), error), 0);
    }
    EXPECT_NE(error.find(path + ": "), std::string::npos) << error;
    EXPECT_NE(error.find("locked"), std::string::npos) << error;
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    // Once the other process lets go, the same database takes the run.
    HistoryDb again(50);
    ASSERT_TRUE(again.Open(path, error)) << error;
    EXPECT_GT(again.Append(RunText("aaaaaaa", "dddd", 1), error), 0) << error;
}

}  // namespace
