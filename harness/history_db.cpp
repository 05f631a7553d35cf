/*
 * Keeps benchmark runs in SQLite: a row in runs, one row per algorithm in results and one per scan
 * in passes, tied together by the run's id. Open comes first, because it sets the path and
 * connection that the other non-static methods use, and brings the schema up to date. Append
 * parses the JSON text and writes the three tables in one transaction, so a run is stored whole or
 * not at all. RunsOf and Find differ only in their query and both load through ReadRuns, which
 * fills each run from runs and results; individual scan times come back inside the stored JSON.
 * Failures travel as a return value plus an error text that Cause builds from the connection's
 * latest error.
 */
#include "harness/history_db.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// Each step takes the schema from its index to the next version; a new
// version appends a step and never edits an old one.
const char* const kMigrations[] = {
    // 0 -> 1
    "CREATE TABLE runs ("
    "  id INTEGER PRIMARY KEY,"
    "  started TEXT NOT NULL,"
    "  version TEXT NOT NULL,"
    "  commit_id TEXT NOT NULL,"
    "  workload TEXT NOT NULL,"
    "  json TEXT NOT NULL);"
    "CREATE INDEX runs_by_workload ON runs(workload, id);"
    "CREATE TABLE results ("
    "  run_id INTEGER NOT NULL REFERENCES runs(id),"
    "  algorithm TEXT NOT NULL,"
    "  median_mb_s REAL NOT NULL,"
    "  verification TEXT NOT NULL,"
    "  state TEXT NOT NULL);"
    "CREATE INDEX results_by_run ON results(run_id);"
    "CREATE TABLE passes ("
    "  run_id INTEGER NOT NULL REFERENCES runs(id),"
    "  algorithm TEXT NOT NULL,"
    "  pass INTEGER NOT NULL,"
    "  scan_ns INTEGER NOT NULL);"
    "CREATE INDEX passes_by_run ON passes(run_id);",
};
// Open indexes kMigrations with each version below kSchemaVersion, so a raised version without its
// step would read past the array.
static_assert(sizeof kMigrations / sizeof kMigrations[0] == HistoryDb::kSchemaVersion,
              "one migration step per schema version");

// A prepared statement released with its scope.
class Statement {
public:
    // A failed prepare leaves m_stmt null, which sqlite3_finalize accepts, so callers test Ok()
    // before binding or stepping.
    Statement(sqlite3* db, const char* sql) { m_rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool Ok() const { return m_rc == SQLITE_OK; }
    sqlite3_stmt* Get() { return m_stmt; }
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so a temporary such as the result of
    // Str may be passed. Parameter indexes start at 1, while the column indexes of ColumnText
    // start at 0.
    void Text(int i, const std::string& s) { sqlite3_bind_text(m_stmt, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT); }
    void Int(int i, long long v) { sqlite3_bind_int64(m_stmt, i, v); }
    void Real(int i, double v) { sqlite3_bind_double(m_stmt, i, v); }
    int Step() { return sqlite3_step(m_stmt); }
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so loops
    // call this between rows. It also sets the parameters back to NULL, so a value forgotten in
    // the next round fails a NOT NULL column instead of repeating the previous row's.
    void Reset() {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    // The text is fetched before its size, since the byte count refers to the form last converted
    // to. SQL NULL becomes "".
    std::string ColumnText(int i) {
        const unsigned char* t = sqlite3_column_text(m_stmt, i);
        return t == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(t),
                                                          static_cast<size_t>(sqlite3_column_bytes(m_stmt, i)));
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_rc = SQLITE_ERROR;
};

// A missing key, a value of another type and a j that is not an object all give "", so odd input
// does not throw here and NOT NULL text columns still get a value.
std::string Str(const json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// Also releases a connection that Open left in place when it failed after connecting; a null m_db
// is a no-op.
HistoryDb::~HistoryDb() { sqlite3_close(m_db); }

// Reads the connection's most recent error, so it must run before any further call on m_db, a
// ROLLBACK included. With what given the result is "PATH: what: cause", otherwise "PATH: cause".
std::string HistoryDb::Cause(const char* what) const {
    std::string cause = m_db != nullptr ? sqlite3_errmsg(m_db) : "out of memory";
    const int code = m_db != nullptr ? sqlite3_errcode(m_db) : SQLITE_NOMEM;
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED) cause = "the database is locked by another process";
    if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT) cause = "not a Velmark history database (" + cause + ")";
    return m_path + ": " + (what != nullptr ? std::string(what) + ": " : std::string()) + cause;
}

bool HistoryDb::Exec(const char* sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    sqlite3_free(message);
    error = Cause(nullptr);
    return false;
}

bool HistoryDb::Open(const std::string& path, std::string& error) {
    m_path = path;
    struct stat st {};
    // lstat looks at the link itself, not its target. A path that does not exist fails the call
    // and goes on to be created below.
    if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error = path + ": " + (S_ISLNK(st.st_mode) ? "a symbolic link" : "not a regular file");
        return false;
    }
    // Never written through a link (a dangling one would create its target).
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                        nullptr) != SQLITE_OK) {
        // The message is read first because it lives in the handle; SQLite usually returns a
        // handle even when opening fails, and it has to be closed.
        error = Cause("cannot open");
        sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
    // Another run may be appending: wait a little, then refuse.
    sqlite3_busy_timeout(m_db, m_busyWaitMs);
    int version = -1;
    {
        // The inner scope finalizes this read before the migration's transaction starts. A newly
        // created database reports 0 and so runs every step.
        Statement s(m_db, "PRAGMA user_version");
        if (!s.Ok() || s.Step() != SQLITE_ROW) {
            error = Cause(nullptr);
            return false;
        }
        version = sqlite3_column_int(s.Get(), 0);
    }
    if (version > kSchemaVersion) {
        error = path + ": its schema version " + std::to_string(version) + " is newer than this build's " +
                std::to_string(kSchemaVersion);
        return false;
    }
    if (version == kSchemaVersion) {
        // A quick look that the tables are there and readable.
        Statement s(m_db, "SELECT count(*) FROM runs");
        if (!s.Ok() || s.Step() != SQLITE_ROW) {
            error = Cause(nullptr);
            return false;
        }
        return true;
    }
    // IMMEDIATE takes the write lock now, so waiting for another writer happens here and not
    // halfway through the steps.
    if (!Exec("BEGIN IMMEDIATE", error)) return false;
    for (int v = version; v < kSchemaVersion; ++v)
        if (!Exec(kMigrations[v], error)) {
            // The rollback reports into its own string so that error keeps the cause of the failed
            // step.
            std::string ignored;
            Exec("ROLLBACK", ignored);
            return false;
        }
    const std::string setVersion = "PRAGMA user_version = " + std::to_string(kSchemaVersion);
    if (!Exec(setVersion.c_str(), error) || !Exec("COMMIT", error)) {
        std::string ignored;
        Exec("ROLLBACK", ignored);
        return false;
    }
    return true;
}

namespace {

// The workload of a parsed run: "<key sha256>:<data sha256>", or "".
std::string WorkloadOfDoc(const json& doc) {
    if (!doc.is_object()) return "";
    const auto w = doc.find("workload");
    if (w == doc.end() || !w->is_object()) return "";
    const auto sha = [&w](const char* file) {
        const auto f = w->find(file);
        return f != w->end() && f->is_object() ? Str(*f, "sha256") : std::string();
    };
    const std::string keys = sha("key_file"), data = sha("data_file");
    // Both hashes are required: a key hash without a data hash gives "", not "<key>:".
    return keys.empty() || data.empty() ? "" : keys + ":" + data;
}

}  // namespace

std::string HistoryDb::WorkloadOf(const std::string& runJson) {
    // With exceptions turned off, malformed text yields a discarded value instead of a throw.
    const json doc = json::parse(runJson, nullptr, false);
    return doc.is_discarded() ? "" : WorkloadOfDoc(doc);
}

long long HistoryDb::Append(const std::string& runJson, std::string& error) {
    const json doc = json::parse(runJson, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        error = m_path + ": the run to store is not JSON";
        return -1;
    }
    const json velmark = doc.value("velmark", json::object());
    if (!Exec("BEGIN IMMEDIATE", error)) return -1;
    // Takes the cause before rolling back, because ROLLBACK would replace the connection's last
    // error.
    const auto fail = [this, &error](const char* what) {
        error = Cause(what);
        std::string ignored;
        Exec("ROLLBACK", ignored);
        return -1LL;
    };
    Statement run(m_db, "INSERT INTO runs (started, version, commit_id, workload, json) VALUES (?, ?, ?, ?, ?)");
    if (!run.Ok()) return fail("cannot store the run");
    run.Text(1, Str(velmark, "started"));
    run.Text(2, Str(velmark, "version"));
    run.Text(3, Str(velmark, "commit"));
    // From the document in hand: a second one of a long run would double
    // the memory the record takes.
    run.Text(4, WorkloadOfDoc(doc));
    run.Text(5, runJson);
    if (run.Step() != SQLITE_DONE) return fail("cannot store the run");
    // Must be read before the inserts below, which change the last rowid to that of a results or
    // passes row.
    const long long id = sqlite3_last_insert_rowid(m_db);

    Statement result(m_db,
                     "INSERT INTO results (run_id, algorithm, median_mb_s, verification, state) VALUES (?, ?, ?, ?, ?)");
    Statement pass(m_db, "INSERT INTO passes (run_id, algorithm, pass, scan_ns) VALUES (?, ?, ?, ?)");
    if (!result.Ok() || !pass.Ok()) return fail("cannot store the run");
    const auto results = doc.find("results");
    if (results != doc.end() && results->is_array())
        for (const json& r : *results) {
            if (!r.is_object()) continue;
            const std::string name = Str(r, "algorithm");
            const auto median = r.find("median_mb_s");
            const auto verification = r.find("verification");
            result.Text(2, name);
            result.Int(1, id);
            // A missing or non-numeric median is stored as 0.0, since the column is NOT NULL.
            result.Real(3, median != r.end() && median->is_number() ? median->get<double>() : 0.0);
            result.Text(4, verification != r.end() && verification->is_object() ? Str(*verification, "status")
                                                                                 : std::string());
            result.Text(5, Str(r, "state"));
            if (result.Step() != SQLITE_DONE) return fail("cannot store the run");
            result.Reset();
            const auto ns = r.find("scan_ns");
            // An algorithm without scan times keeps its results row and gets no passes rows.
            if (ns == r.end() || !ns->is_array()) continue;
            // Counts stored scans, not array positions: [120, null, 130] gives pass 0 with 120 and
            // pass 1 with 130.
            long long k = 0;
            for (const json& t : *ns) {
                if (!t.is_number_integer()) continue;
                pass.Int(1, id);
                pass.Text(2, name);
                pass.Int(3, k++);
                pass.Int(4, t.get<long long>());
                if (pass.Step() != SQLITE_DONE) return fail("cannot store the run");
                pass.Reset();
            }
        }
    // A COMMIT that fails, for instance on a busy database, can leave the transaction open, so it
    // is rolled back before returning.
    if (!Exec("COMMIT", error)) {
        std::string ignored;
        Exec("ROLLBACK", ignored);
        return -1;
    }
    return id;
}

namespace {

// Expects a statement built on kRunColumns with its parameters bound. It reads all the runs first,
// then reuses one query to fetch each run's results in insertion order. On false, out may be
// partly filled, and callers discard it.
bool ReadRuns(sqlite3* db, Statement& s, std::vector<HistoryDb::Run>& out) {
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
        HistoryDb::Run r;
        r.id = sqlite3_column_int64(s.Get(), 0);
        r.started = s.ColumnText(1);
        r.version = s.ColumnText(2);
        r.commit = s.ColumnText(3);
        r.workload = s.ColumnText(4);
        r.json = s.ColumnText(5);
        out.push_back(std::move(r));
    }
    if (rc != SQLITE_DONE) return false;
    Statement results(db, "SELECT algorithm, median_mb_s, verification, state FROM results WHERE run_id = ? "
                          "ORDER BY rowid");
    if (!results.Ok()) return false;
    for (HistoryDb::Run& r : out) {
        results.Int(1, r.id);
        while ((rc = results.Step()) == SQLITE_ROW)
            r.results.push_back({results.ColumnText(0), sqlite3_column_double(results.Get(), 1),
                                 results.ColumnText(2), results.ColumnText(3)});
        if (rc != SQLITE_DONE) return false;
        results.Reset();
    }
    return true;
}

// The column order is the one ReadRuns reads by index, 0 for id up to 5 for json; change both
// together.
constexpr const char* kRunColumns = "SELECT id, started, version, commit_id, workload, json FROM runs ";

}  // namespace

// An empty vector means either no stored runs or a failure. error is written only on failure, so a
// caller telling them apart must pass it in empty.
std::vector<HistoryDb::Run> HistoryDb::RunsOf(const std::string& workload, std::string& error) const {
    std::vector<Run> out;
    Statement s(m_db, (std::string(kRunColumns) + "WHERE workload = ? ORDER BY id").c_str());
    if (!s.Ok()) {
        error = Cause(nullptr);
        return {};
    }
    s.Text(1, workload);
    if (!ReadRuns(m_db, s, out)) {
        error = Cause(nullptr);
        return {};
    }
    return out;
}

bool HistoryDb::Find(const std::string& workload, const std::string& which, long long excludeId, Run& out,
                     std::string& error) const {
    // Digits alone are taken as a run id, so "1234567" is looked up as an id and not as a commit
    // prefix. The id query does not filter on workload.
    const bool isId = !which.empty() && which.find_first_not_of("0123456789") == std::string::npos;
    std::string sql = kRunColumns;
    if (which == "last")
        sql += "WHERE workload = ?1 AND id != ?2 ORDER BY id DESC LIMIT 1";
    else if (isId)
        sql += "WHERE id = ?3 AND id != ?2";
    else
        sql += "WHERE workload = ?1 AND id != ?2 AND substr(commit_id, 1, length(?4)) = ?4 ORDER BY id DESC LIMIT 1";
    // Applies to commit prefixes only: "abc123" has 6 characters and is refused, while run id "12"
    // passes.
    if (!isId && which != "last" && which.size() < 7) {
        error = "--against " + which + ": give \"last\", a run id, or a commit of at least 7 characters";
        return false;
    }
    Statement s(m_db, sql.c_str());
    if (!s.Ok()) {
        error = Cause(nullptr);
        return false;
    }
    // The numbered parameters keep each value at the same index in all three queries, whichever of
    // them the query uses.
    s.Text(1, workload);
    s.Int(2, excludeId);
    // Eighteen digits always fit a signed 64-bit integer, whose maximum has nineteen, so stoll
    // cannot throw for range.
    if (isId) s.Int(3, std::stoll(which.substr(0, 18)));
    if (!isId && which != "last") s.Text(4, which);
    std::vector<Run> runs;
    if (!ReadRuns(m_db, s, runs)) {
        error = Cause(nullptr);
        return false;
    }
    if (runs.empty()) {
        error = m_path + ": no stored run " +
                (which == "last" ? std::string("of this workload") : isId ? "with id " + which : "of commit " + which +
                                                                                                       " on this workload");
        return false;
    }
    // There is at most one row, through LIMIT 1 or the primary key. out is left untouched on every
    // failure path.
    out = std::move(runs.front());
    return true;
}
