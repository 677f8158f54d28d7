#pragma once
// THistoryStore: the SQLite database of the run history. Its schema is stable (readers
// outside the daemon rely on it):
//   runs(id INTEGER PRIMARY KEY, event TEXT, grp INTEGER, trigger TEXT, started TEXT,
//        ended TEXT, failed INTEGER)
//   commands(run INTEGER REFERENCES runs(id), position INTEGER, command TEXT, status INTEGER)
//   PRAGMA user_version = kHistorySchemaVersion
// Times are ISO 8601 UTC with milliseconds. The journal is in WAL mode, so readers never
// block the writer. One thread uses a store at a time; every statement binds its values.

#include <span>
#include <string>

#include "history/history_run.h"

struct sqlite3;
struct sqlite3_stmt;

inline constexpr int kHistorySchemaVersion = 1;

class THistoryStore {
 public:
  THistoryStore() = default;
  THistoryStore(const THistoryStore&) = delete;
  THistoryStore& operator=(const THistoryStore&) = delete;
  ~THistoryStore();

  // Opens (creating when missing) the database at path and its tables; false with Error()
  // saying why when it cannot.
  bool Open(const std::string& path);
  // Runs and their commands, in the order given, in one transaction (one write of the
  // journal for a whole batch); false with Error() when it failed, and then none is written.
  bool Write(std::span<const THistoryRun> runs);
  bool Write(const THistoryRun& run) { return Write(std::span(&run, 1)); }
  // Deletes the runs that started before cutoff, and their commands.
  bool DeleteBefore(THistoryTime cutoff);

  const std::string& Error() const { return LastError; }

 private:
  bool Execute(const char* sql);
  bool Insert(const THistoryRun& run);
  bool Fail(const char* what);
  void Close();

  sqlite3* Db = nullptr;
  sqlite3_stmt* InsertRun = nullptr;
  sqlite3_stmt* InsertCommand = nullptr;
  sqlite3_stmt* DeleteCommands = nullptr;
  sqlite3_stmt* DeleteRuns = nullptr;
  std::string LastError;
};
