#include "history/HistoryStore.h"

#include <sqlite3.h>

#include <ctime>
#include <set>
#include <system_error>

namespace brisquel {
namespace {

// Schema 1 knew ATA drives only; 2 adds the protocol and the NVMe slot.
constexpr const char* kSchema1 =
    "CREATE TABLE updates ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " started TEXT NOT NULL, ended TEXT,"
    " host TEXT NOT NULL, user TEXT NOT NULL, view TEXT NOT NULL,"
    " model TEXT, serial TEXT, wwn TEXT, bus TEXT, path TEXT,"
    " mode TEXT NOT NULL, file TEXT, file_bytes INTEGER, sha256 TEXT,"
    " revision_before TEXT, state TEXT NOT NULL, detail TEXT, revision_after TEXT);"
    "CREATE INDEX updates_serial ON updates(serial);"
    "CREATE INDEX updates_state ON updates(state);";

// Each step takes the schema from its index + 1 to the next.
constexpr const char* kMigrations[] = {
    "ALTER TABLE updates ADD COLUMN protocol TEXT NOT NULL DEFAULT 'ATA';"
    "ALTER TABLE updates ADD COLUMN slot INTEGER;",
};
static_assert(std::size(kMigrations) == kHistorySchemaVersion - 1);

constexpr const char* kColumns =
    "id, started, ended, host, user, view, model, serial, wwn, bus, path, protocol, mode, slot,"
    " file, file_bytes, sha256, revision_before, state, detail, revision_after";

std::string Utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

bool Damaged(int rc) {
  rc &= 0xFF;
  return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB;
}

// One prepared statement, finalised however the scope ends.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  int Rc() const { return rc_; }
  void Bind(int i, const std::string& text) {
    sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  void Bind(int i, std::int64_t value) { sqlite3_bind_int64(stmt_, i, value); }
  void BindNull(int i) { sqlite3_bind_null(stmt_, i); }
  template <typename T>
  void Bind(int i, const std::optional<T>& value) {
    if (value) {
      Bind(i, static_cast<std::conditional_t<std::is_integral_v<T>, std::int64_t, T>>(*value));
    } else {
      BindNull(i);
    }
  }
  // SQLITE_ROW, SQLITE_DONE or an error.
  int Step() {
    if (rc_ != SQLITE_OK && rc_ != SQLITE_ROW && rc_ != SQLITE_DONE) return rc_;
    return rc_ = sqlite3_step(stmt_);
  }
  std::string Text(int i) const {
    const unsigned char* text = sqlite3_column_text(stmt_, i);
    return text ? reinterpret_cast<const char*>(text) : "";
  }
  std::optional<std::string> OptionalText(int i) const {
    if (sqlite3_column_type(stmt_, i) == SQLITE_NULL) return std::nullopt;
    return Text(i);
  }
  std::optional<std::int64_t> Int(int i) const {
    if (sqlite3_column_type(stmt_, i) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_int64(stmt_, i);
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_OK;
};

// SQLite's own wait backs off to 100 ms between tries, and a writer that waits
// so can miss every gap between another's short transactions: a try each
// millisecond takes its turn. The wait is timed by the clock, since a
// millisecond's sleep lasts longer on some systems.
int WaitForTheLock(void* since, int tries) {
  auto& start = *static_cast<std::chrono::steady_clock::time_point*>(since);
  const auto now = std::chrono::steady_clock::now();
  if (tries == 0) start = now;
  if (now - start >= kHistoryWait) return 0;
  sqlite3_sleep(1);
  return 1;
}

int Exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

std::string Why(sqlite3* db, int rc) {
  if ((rc & 0xFF) == SQLITE_BUSY) {
    return "another process has held it locked for more than " +
           std::to_string(kHistoryWait.count() / 1000) + " s";
  }
  if ((rc & 0xFF) == SQLITE_READONLY) return "it is read-only here";
  const char* message = db ? sqlite3_errmsg(db) : nullptr;
  return message && *message ? message : sqlite3_errstr(rc);
}

HistoryRecord RecordAt(const Statement& s) {
  HistoryRecord r;
  r.id = s.Int(0).value_or(0);
  r.started = s.Text(1);
  r.ended = s.Text(2);
  r.host = s.Text(3);
  r.user = s.Text(4);
  r.view = s.Text(5);
  r.attempt.model = s.Text(6);
  r.attempt.serial = s.Text(7);
  r.attempt.wwn = s.Text(8);
  r.attempt.bus = s.Text(9);
  r.attempt.path = s.Text(10);
  r.attempt.protocol = s.Text(11);
  r.attempt.mode = s.Text(12);
  if (auto slot = s.Int(13)) r.attempt.slot = static_cast<int>(*slot);
  r.attempt.file = s.Text(14);
  if (auto bytes = s.Int(15)) r.attempt.fileBytes = static_cast<std::uint64_t>(*bytes);
  r.attempt.sha256 = s.Text(16);
  r.attempt.revisionBefore = s.Text(17);
  r.outcome.state = AttemptStateNamed(s.Text(18)).value_or(AttemptState::sending);
  r.outcome.detail = s.Text(19);
  r.outcome.revisionAfter = s.OptionalText(20);
  return r;
}

void BindRecord(Statement& s, const HistoryRecord& r) {
  const UpdateAttempt& a = r.attempt;
  int n = 1;
  for (const std::string* text :
       {&r.started, &r.host, &r.user, &r.view, &a.model, &a.serial, &a.wwn, &a.bus, &a.path,
        &a.protocol, &a.mode, &a.file, &a.sha256, &a.revisionBefore, &r.outcome.detail}) {
    s.Bind(n++, *text);
  }
  // Empty while the update runs.
  r.ended.empty() ? s.BindNull(n++) : s.Bind(n++, r.ended);
  s.Bind(n++, a.slot);
  s.Bind(n++, a.fileBytes);
  s.Bind(n++, std::string(AttemptStateName(r.outcome.state)));
  s.Bind(n++, r.outcome.revisionAfter);
}

// Every column but the id, in BindRecord's order, and their values.
constexpr const char* kFields =
    "(started, host, user, view, model, serial, wwn, bus, path, protocol, mode, file, sha256,"
    " revision_before, detail, ended, slot, file_bytes, state, revision_after)";
constexpr const char* kValues =
    "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20)";

const std::string& InsertSql() {
  static const std::string sql = std::string("INSERT INTO updates ") + kFields + " VALUES " + kValues;
  return sql;
}

const std::string& UpdateSql() {
  static const std::string sql =
      std::string("UPDATE updates SET ") + kFields + " = " + kValues + " WHERE id = ?21";
  return sql;
}

// Brings the schema to the current version and settles the attempts whose
// writers have ended, in one write transaction. SQLITE_OK, or the error.
int Prepare(sqlite3* db, AttemptLocks& locks, std::string& problem) {
  if (sqlite3_db_readonly(db, "main") == 1) {
    problem = "it is read-only here";
    return SQLITE_READONLY;
  }
  int rc = Exec(db, "BEGIN IMMEDIATE");
  if (rc != SQLITE_OK) {
    problem = Why(db, rc);
    return rc;
  }
  const auto fail = [&](int code) {
    problem = Why(db, code);
    Exec(db, "ROLLBACK");
    return code;
  };
  int version = 0;
  {
    Statement s(db, "PRAGMA user_version");
    if ((rc = s.Step()) != SQLITE_ROW) return fail(rc);
    version = static_cast<int>(s.Int(0).value_or(0));
  }
  if (version > kHistorySchemaVersion) {
    Exec(db, "ROLLBACK");
    problem = "it was made by a newer version of the program (schema " + std::to_string(version) +
              "); records are read, not written";
    return SQLITE_READONLY;
  }
  if (version == 0) {
    {
      // A file that is not a database, or is damaged, says so here.
      Statement s(db, "SELECT count(*) FROM sqlite_master");
      if ((rc = s.Step()) != SQLITE_ROW) return fail(rc);
      if (s.Int(0).value_or(0) != 0) return fail(SQLITE_CORRUPT);
    }
    if ((rc = Exec(db, kSchema1)) != SQLITE_OK) return fail(rc);
    version = 1;
  }
  const int found = version;
  for (; version < kHistorySchemaVersion; ++version) {
    if ((rc = Exec(db, kMigrations[version - 1])) != SQLITE_OK) return fail(rc);
  }
  // Written only when it changed: a transaction that writes nothing costs no
  // sync of the disk, and every program opens the history at start.
  if (version != found &&
      (rc = Exec(db, ("PRAGMA user_version = " + std::to_string(version)).c_str())) != SQLITE_OK) {
    return fail(rc);
  }
  struct Cut {
    std::int64_t id;
    std::string mode, protocol;
  };
  std::vector<Cut> cut;
  {
    // Every row is read, so that a damaged page shows now and not mid-update.
    Statement s(db, "SELECT id, state, mode, protocol FROM updates ORDER BY id");
    while ((rc = s.Step()) == SQLITE_ROW) {
      if (s.Text(1) == "sending") cut.push_back({*s.Int(0), s.Text(2), s.Text(3)});
    }
    if (rc != SQLITE_DONE) return fail(rc);
  }
  const std::string now = HistoryTimeNow();
  for (const Cut& c : cut) {
    if (locks.Held(c.id)) continue;
    Statement s(db, "UPDATE updates SET state = 'interrupted', ended = ?1, detail = ?2 WHERE id = ?3");
    s.Bind(1, now);
    s.Bind(2, InterruptedAdvice(c.mode, c.protocol));
    s.Bind(3, c.id);
    if ((rc = s.Step()) != SQLITE_DONE) return fail(rc);
  }
  if ((rc = Exec(db, "COMMIT")) != SQLITE_OK) return fail(rc);
  return SQLITE_OK;
}

std::filesystem::path AsideName(const std::filesystem::path& file) {
  std::string stamp = HistoryTimeNow();
  for (char& c : stamp) {
    if (c == ':') c = '-';
  }
  std::filesystem::path aside = file;
  aside += ".damaged-" + stamp;
  for (int n = 2; std::filesystem::exists(aside); ++n) {
    aside = file;
    aside += ".damaged-" + stamp + "-" + std::to_string(n);
  }
  return aside;
}

}  // namespace

std::string HistoryTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &now);
#else
  gmtime_r(&now, &utc);
#endif
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

HistoryStore::Opened HistoryStore::Open(const std::filesystem::path& file, HistorySystem& system) {
  Opened out;
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  std::filesystem::path locksFile = file;
  locksFile += ".locks";
  for (int round = 0; round < 2; ++round) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(Utf8(file).c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             nullptr);
    if (rc != SQLITE_OK) {
      const std::string why = Why(db, rc);
      sqlite3_close(db);
      db = nullptr;
      // A read-only place: what is there can still be read.
      if (!std::filesystem::exists(file, ec) ||
          sqlite3_open_v2(Utf8(file).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        out.problem = "cannot open " + Utf8(file) + ": " + why;
        return out;
      }
    }
    std::unique_ptr<HistoryStore> store(new HistoryStore(file, db, system.Locks(locksFile)));
    sqlite3_busy_handler(db, WaitForTheLock, &store->waitingSince_);
    std::string problem;
    rc = Prepare(db, *store->locks_, problem);
    if (Damaged(rc) && round == 0) {
      store.reset();
      const std::filesystem::path aside = AsideName(file);
      std::filesystem::rename(file, aside, ec);
      if (ec) {
        out.problem = Utf8(file) + " is damaged, and it cannot be moved aside: " + ec.message();
        return out;
      }
      for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        std::filesystem::path side = file, sideAside = aside;
        side += suffix;
        sideAside += suffix;
        if (std::filesystem::exists(side, ec)) std::filesystem::rename(side, sideAside, ec);
      }
      out.setAside = aside;
      continue;
    }
    store->writable_ = rc == SQLITE_OK;
    if (rc != SQLITE_OK) out.problem = Utf8(file) + ": " + problem;
    out.store = std::move(store);
    return out;
  }
  return out;
}

HistoryStore::~HistoryStore() {
  sqlite3_close(db_);
}

std::optional<std::int64_t> HistoryStore::Begin(const HistoryRecord& record, std::string& problem) {
  int rc = Exec(db_, "BEGIN IMMEDIATE");
  if (rc != SQLITE_OK) {
    problem = Why(db_, rc);
    return std::nullopt;
  }
  const auto fail = [&](const std::string& why) -> std::optional<std::int64_t> {
    problem = why;
    Exec(db_, "ROLLBACK");
    return std::nullopt;
  };
  HistoryRecord sending = record;
  sending.outcome = {};
  sending.ended.clear();
  {
    Statement s(db_, InsertSql().c_str());
    BindRecord(s, sending);
    if ((rc = s.Step()) != SQLITE_DONE) return fail(Why(db_, rc));
  }
  const std::int64_t id = sqlite3_last_insert_rowid(db_);
  // The lock is held before the record can be seen, so that nobody takes it
  // for one whose writer has gone.
  if (!locks_ || !locks_->Hold(id)) return fail("the attempt's lock cannot be taken");
  if ((rc = Exec(db_, "COMMIT")) != SQLITE_OK) {
    locks_->Release(id);
    return fail(Why(db_, rc));
  }
  return id;
}

std::string HistoryStore::Complete(std::int64_t id, const HistoryRecord& record) {
  Statement s(db_, UpdateSql().c_str());
  HistoryRecord ended = record;
  ended.ended = HistoryTimeNow();
  BindRecord(s, ended);
  s.Bind(21, id);
  const int rc = s.Step();
  // Released only once the end is written: a writer that dies between the two
  // leaves a record that is complete.
  if (rc == SQLITE_DONE && locks_) locks_->Release(id);
  return rc == SQLITE_DONE ? std::string() : Why(db_, rc);
}

std::string HistoryStore::Add(const HistoryRecord& record) {
  Statement s(db_, InsertSql().c_str());
  BindRecord(s, record);
  const int rc = s.Step();
  return rc == SQLITE_DONE ? std::string() : Why(db_, rc);
}

std::vector<HistoryRecord> HistoryStore::Records(const HistoryFilter& filter, std::string& problem) {
  std::string sql = std::string("SELECT ") + kColumns + " FROM updates";
  if (filter.serial) sql += " WHERE serial = ?1";
  if (filter.path) sql += filter.serial ? " AND path = ?2" : " WHERE path = ?2";
  sql += " ORDER BY id";
  Statement s(db_, sql.c_str());
  if (filter.serial) s.Bind(1, *filter.serial);
  if (filter.path) s.Bind(2, *filter.path);
  std::vector<HistoryRecord> records;
  int rc;
  while ((rc = s.Step()) == SQLITE_ROW) {
    HistoryRecord r = RecordAt(s);
    // Read-only, the store cannot settle what it reads: it says it all the same.
    if (r.outcome.state == AttemptState::sending && (!locks_ || !locks_->Held(r.id))) {
      r.outcome.state = AttemptState::interrupted;
      r.outcome.detail = InterruptedAdvice(r.attempt.mode, r.attempt.protocol);
    }
    records.push_back(std::move(r));
  }
  if (rc != SQLITE_DONE) problem = Why(db_, rc);
  return records;
}

}  // namespace brisquel
