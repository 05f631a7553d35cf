// The history of every command-line run, in an SQLite database (by default
// ROOT/velmark.db), so that a later run can be set against an earlier one of
// the same workload.
//
//   HistoryDb db;
//   if (!db.Open(path, error)) ...          // "PATH: cause"
//   long long id = db.Append(runJsonText, error);
//   std::vector<HistoryDb::Run> runs = db.RunsOf(workload, error);
//
// A run is kept whole (its JSON result text: context, settings, every pass
// of every algorithm and its verification) beside the columns a query needs:
// when it started, the build's version and commit, the workload (the key
// file's and the data file's sha256) and per algorithm its median speed, its
// verification and its state. The schema carries its version in
// PRAGMA user_version and is migrated forward on open; a database of a newer
// schema, a file that is not a database, or one that stays locked is refused
// with its path and the cause, and nothing in it is changed.
#pragma once

#include <string>
#include <vector>

struct sqlite3;

class HistoryDb {
public:
    // The schema this build writes.
    static constexpr int kSchemaVersion = 1;

    struct Result {
        std::string algorithm;
        double medianMBs = 0;
        std::string verification;  // "ok", "failed", "off"
        std::string state;         // "" for a run that finished
    };
    struct Run {
        long long id = 0;
        std::string started, version, commit, workload;
        std::string json;  // the run's whole JSON result text
        std::vector<Result> results;
    };

    // busyWaitMs: how long Open and Append wait for another process that
    // holds the database before they refuse.
    explicit HistoryDb(int busyWaitMs = 3000) : m_busyWaitMs(busyWaitMs) {}
    ~HistoryDb();
    HistoryDb(const HistoryDb&) = delete;
    HistoryDb& operator=(const HistoryDb&) = delete;

    // Opens path, creating it (and its schema) when missing. false with
    // error "PATH: cause" when it is not a regular file, not a database, of
    // a newer schema, or locked past the wait.
    bool Open(const std::string& path, std::string& error);

    // The workload of a run's JSON text: "<key sha256>:<data sha256>", or ""
    // when either is unknown.
    static std::string WorkloadOf(const std::string& runJson);

    // Appends one run from its JSON text; its id, or -1 with error.
    long long Append(const std::string& runJson, std::string& error);

    // Every stored run of a workload, oldest first.
    std::vector<Run> RunsOf(const std::string& workload, std::string& error) const;

    // One stored run of the workload: "last" (the newest), a commit (or a
    // prefix of at least 7 characters: its newest run) or a run id. false
    // with error when there is none.
    bool Find(const std::string& workload, const std::string& which, long long excludeId, Run& out,
              std::string& error) const;

    const std::string& Path() const { return m_path; }

private:
    bool Exec(const char* sql, std::string& error);
    std::string Cause(const char* what) const;

    sqlite3* m_db = nullptr;
    std::string m_path;
    int m_busyWaitMs;
};
