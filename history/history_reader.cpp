// One query over the history: each event's last run, its last success, its recent failures.

#include "history/history_reader.h"

#include <sqlite3.h>

namespace {

// Reads the run history from the SQLite table runs, either as one summary row per event or as a
// list of the newest runs. Each call opens its own read-only connection, prepares one of the two
// statements, binds its parameters, copies the rows out and closes everything again, so no state
// is shared between calls. Failures are not thrown but put in the result's Error, beside any rows
// already read.
constexpr const char* kSummary =
    "SELECT r.event, r.started, r.failed, "
    "CAST(round((julianday(r.ended) - julianday(r.started)) * 86400000) AS INTEGER), "
    "(SELECT max(s.started) FROM runs s WHERE s.event = r.event AND s.failed = 0), "
    "(SELECT count(*) FROM runs f WHERE f.event = r.event AND f.failed != 0 AND f.started >= ?1) "
    "FROM runs r WHERE r.id = (SELECT max(l.id) FROM runs l WHERE l.event = r.event) ORDER BY r.event";

// julianday counts in days, so the difference times 86400000 is milliseconds. It is a
// floating-point value: without round, a run of 1500 ms that comes out as 1499.99 would be cut to
// 1499 by the CAST. A time that is NULL makes the duration NULL, which sqlite3_column_int64 reads
// as 0.
constexpr const char* kRecent =
    "SELECT event, grp, trigger, started, ended, failed, "
    "CAST(round((julianday(ended) - julianday(started)) * 86400000) AS INTEGER) "
    "FROM runs WHERE ?1 = '' OR event = ?1 ORDER BY id DESC LIMIT ?2";

// Copies the text, because SQLite's pointer is good only until the next step or finalize. NULL
// needs its own branch: max() yields it for an event that never succeeded.
std::string Text(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

}  // namespace

THistorySummary ReadHistorySummary(const std::string& path, THistoryTime now) {
  THistorySummary summary;
  sqlite3* db = nullptr;
  sqlite3_stmt* statement = nullptr;
  // The statement is prepared only if the open succeeded. A failed open normally still leaves a
  // handle that holds the message; db is null only when there was no memory for one.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db, kSummary, -1, &statement, nullptr) != SQLITE_OK) {
    summary.Error = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
  } else {
    sqlite3_busy_timeout(db, 2000);
    // Compared with started as text, so HistoryTimeText must give the form the table stores. A
    // failure exactly 24 hours old still counts.
    const std::string dayAgo = HistoryTimeText(now - std::chrono::hours(24));
    sqlite3_bind_text(statement, 1, dayAgo.data(), static_cast<int>(dayAgo.size()), SQLITE_TRANSIENT);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      summary.Events.push_back({.Event = Text(statement, 0),
                                .LastStarted = Text(statement, 1),
                                .LastFailed = sqlite3_column_int(statement, 2) != 0,
                                .LastDurationMs = sqlite3_column_int64(statement, 3),
                                .LastSuccess = Text(statement, 4),
                                .FailuresLastDay = sqlite3_column_int64(statement, 5)});
    }
    // Any end but SQLITE_DONE is an error, such as a lock held beyond the two seconds. The message
    // is fetched before the close, as it belongs to the connection.
    if (rc != SQLITE_DONE) summary.Error = sqlite3_errmsg(db);
  }
  // The statement goes first, since sqlite3_close refuses a connection with an open one. Both
  // calls accept null, so the failure paths end here too.
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return summary;
}

TRecentRuns ReadRecentRuns(const std::string& path, std::size_t limit, const std::string& event) {
  TRecentRuns recent;
  sqlite3* db = nullptr;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db, kRecent, -1, &statement, nullptr) != SQLITE_OK) {
    recent.Error = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
  } else {
    sqlite3_busy_timeout(db, 2000);
    sqlite3_bind_text(statement, 1, event.data(), static_cast<int>(event.size()), SQLITE_TRANSIENT);
    // The highest ids come first, so a limit of 50 gives the 50 runs recorded last, and 0 gives
    // none.
    sqlite3_bind_int64(statement, 2, static_cast<sqlite3_int64>(limit));
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      recent.Runs.push_back({.Event = Text(statement, 0),
                             .Group = sqlite3_column_int64(statement, 1),
                             .Trigger = Text(statement, 2),
                             .Started = Text(statement, 3),
                             .Ended = Text(statement, 4),
                             .Failed = sqlite3_column_int(statement, 5) != 0,
                             .DurationMs = sqlite3_column_int64(statement, 6)});
    }
    if (rc != SQLITE_DONE) recent.Error = sqlite3_errmsg(db);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return recent;
}
