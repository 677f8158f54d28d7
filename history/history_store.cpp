// The history database through SQLite's prepared statements.

#include "history/history_store.h"

#include <sqlite3.h>

namespace {

// Keeps runs and their commands in two SQLite tables, through one connection and four statements
// that are prepared once in Open and reused for each write or delete. Open has to succeed first:
// until then the handle is null, and writing or deleting just returns false. Every write and
// delete runs inside its own transaction, which is rolled back when a step fails, so a run is
// never left with half its commands. The error text is taken from SQLite before any rollback or
// close, as those calls would replace or end it.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS runs(id INTEGER PRIMARY KEY, event TEXT, grp INTEGER, trigger TEXT, "
    "started TEXT, ended TEXT, failed INTEGER);"
    "CREATE TABLE IF NOT EXISTS commands(run INTEGER REFERENCES runs(id), position INTEGER, command TEXT, "
    "status INTEGER);"
    "CREATE INDEX IF NOT EXISTS runs_started ON runs(started);"
    "CREATE INDEX IF NOT EXISTS runs_event ON runs(event, started);"
    "CREATE INDEX IF NOT EXISTS commands_run ON commands(run);";

// SQLITE_TRANSIENT makes SQLite copy the text at once. Insert passes temporaries from
// HistoryTimeText, which are gone before the statement is stepped.
void Bind(sqlite3_stmt* statement, int index, const std::string& text) {
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Runs a statement that gives no rows, and makes it ready for its next values.
bool Step(sqlite3_stmt* statement) {
  const int rc = sqlite3_step(statement);
  // The result is kept first, since the statement must be reset after a failure too before it can
  // be bound again. A reset alone keeps the old values, so they are cleared separately.
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  return rc == SQLITE_DONE;
}

}  // namespace

THistoryStore::~THistoryStore() { Close(); }

// Statements are finalized before the connection, because sqlite3_close refuses while any is
// outstanding. Null pointers are harmless to both calls, so this also serves a store that was
// never opened, was half set up, or is closed twice.
void THistoryStore::Close() {
  for (sqlite3_stmt* statement : {InsertRun, InsertCommand, DeleteCommands, DeleteRuns}) sqlite3_finalize(statement);
  InsertRun = InsertCommand = DeleteCommands = DeleteRuns = nullptr;
  sqlite3_close(Db);
  Db = nullptr;
}

// Call this before anything else touches Db, since sqlite3_errmsg tells of the latest call. It
// always returns false, so a caller can return its result directly.
bool THistoryStore::Fail(const char* what) {
  LastError = std::string(what) + ": " + (Db != nullptr ? sqlite3_errmsg(Db) : "out of memory");
  return false;
}

bool THistoryStore::Execute(const char* sql) { return sqlite3_exec(Db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

bool THistoryStore::Open(const std::string& path) {
  Close();
  if (sqlite3_open_v2(path.c_str(), &Db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    Fail("cannot open the history database");
    // SQLite usually hands back a connection even when opening fails, and it must still be closed.
    Close();
    return false;
  }
  // A reader holding the database for a moment makes a write wait that long, not fail.
  sqlite3_busy_timeout(Db, 2000);
  const std::string version = "PRAGMA user_version = " + std::to_string(kHistorySchemaVersion) + ";";
  // In WAL mode, NORMAL syncs the disk at checkpoints only, not at every run: a run that is
  // committed survives the daemon's crash, and after a power failure the database is whole
  // but may lack the last runs. A sync for each run would cost more than the run itself.
  const bool made = Execute("PRAGMA journal_mode = WAL;") && Execute("PRAGMA synchronous = NORMAL;") &&
                    Execute(kSchema) && Execute(version.c_str()) &&
                    sqlite3_prepare_v2(Db,
                                       "INSERT INTO runs(event, grp, trigger, started, ended, failed) "
                                       "VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
                                       -1, &InsertRun, nullptr) == SQLITE_OK &&
                    sqlite3_prepare_v2(Db, "INSERT INTO commands(run, position, command, status) VALUES(?1, ?2, ?3, ?4)",
                                       -1, &InsertCommand, nullptr) == SQLITE_OK &&
                    sqlite3_prepare_v2(Db, "DELETE FROM commands WHERE run IN (SELECT id FROM runs WHERE started < ?1)",
                                       -1, &DeleteCommands, nullptr) == SQLITE_OK &&
                    sqlite3_prepare_v2(Db, "DELETE FROM runs WHERE started < ?1", -1, &DeleteRuns, nullptr) == SQLITE_OK;
  // The chain stops at its first failure, so the message below belongs to the step that failed.
  if (made) return true;
  Fail("cannot set up the history database");
  Close();
  return false;
}

// Expects an open transaction: on false, the rows already inserted stay until Write rolls them
// back.
bool THistoryStore::Insert(const THistoryRun& run) {
  Bind(InsertRun, 1, run.Event);
  sqlite3_bind_int(InsertRun, 2, static_cast<int>(run.Group));
  Bind(InsertRun, 3, run.Trigger);
  Bind(InsertRun, 4, HistoryTimeText(run.Started));
  Bind(InsertRun, 5, HistoryTimeText(run.Ended));
  sqlite3_bind_int(InsertRun, 6, run.Failed ? 1 : 0);
  bool written = Step(InsertRun);
  // Read before the commands are inserted, since each of those inserts changes the last rowid.
  // After a failed run insert the value is stale, but the loop then does not start.
  const sqlite3_int64 id = sqlite3_last_insert_rowid(Db);
  for (std::size_t i = 0; written && i < run.Commands.size(); ++i) {
    sqlite3_bind_int64(InsertCommand, 1, id);
    // Positions count from 1: the first command, at index 0, is stored as 1.
    sqlite3_bind_int(InsertCommand, 2, static_cast<int>(i + 1));
    Bind(InsertCommand, 3, run.Commands[i].Command);
    sqlite3_bind_int(InsertCommand, 4, run.Commands[i].Status);
    written = Step(InsertCommand);
  }
  return written;
}

bool THistoryStore::Write(std::span<const THistoryRun> runs) {
  if (Db == nullptr) return false;
  if (!Execute("BEGIN")) return Fail("cannot write the history database");
  bool written = true;
  for (std::size_t i = 0; written && i < runs.size(); ++i) written = Insert(runs[i]);
  // A COMMIT that fails, for instance on a busy database, falls through to the rollback as well,
  // so the next BEGIN does not meet an open transaction.
  if (written && Execute("COMMIT")) return true;
  Fail("cannot write the history database");
  Execute("ROLLBACK");
  return false;
}

bool THistoryStore::DeleteBefore(THistoryTime cutoff) {
  if (Db == nullptr) return false;
  const std::string text = HistoryTimeText(cutoff);
  if (!Execute("BEGIN")) return Fail("cannot delete old history");
  Bind(DeleteCommands, 1, text);
  Bind(DeleteRuns, 1, text);
  // Commands go first because their DELETE finds them through the runs table; with the runs gone
  // it would match nothing and leave them orphaned. Times compare as text, and a run that started
  // exactly at the cutoff stays.
  if (Step(DeleteCommands) && Step(DeleteRuns) && Execute("COMMIT")) return true;
  Fail("cannot delete old history");
  Execute("ROLLBACK");
  return false;
}
