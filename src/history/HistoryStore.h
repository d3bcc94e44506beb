// The update history: one SQLite database of update attempts, with a schema
// version and the migrations from every older one.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "history/HistorySystem.h"
#include "ops/UpdateHistory.h"

struct sqlite3;

namespace brisquel {

inline constexpr int kHistorySchemaVersion = 2;
// How long a write waits for another process's before it gives up.
inline constexpr std::chrono::milliseconds kHistoryWait{2000};

// One row of the history.
struct HistoryRecord {
  std::int64_t id = 0;
  std::string started, ended;  // UTC, ISO 8601; ended empty while sending
  std::string host, user, view;
  UpdateAttempt attempt;
  AttemptOutcome outcome;
};

struct HistoryFilter {
  std::optional<std::string> serial = std::nullopt;
  std::optional<std::string> path = std::nullopt;
};

class HistoryStore {
 public:
  struct Opened {
    std::unique_ptr<HistoryStore> store;  // null when it cannot be read at all
    // Why records cannot be written (read-only, locked, a newer schema);
    // empty when they can.
    std::string problem;
    // A damaged database was moved here and a new one started.
    std::optional<std::filesystem::path> setAside;
  };

  // Opens (or makes) the database, migrates it, and settles the records
  // whose writers have ended as interrupted. A damaged file is renamed
  // aside, never deleted.
  static Opened Open(const std::filesystem::path& file, HistorySystem& system);

  ~HistoryStore();
  HistoryStore(const HistoryStore&) = delete;
  HistoryStore& operator=(const HistoryStore&) = delete;

  bool Writable() const { return writable_; }
  const std::filesystem::path& File() const { return file_; }

  // A new record reading "sending", its lock held until Complete. The id, or
  // none with `problem` set.
  std::optional<std::int64_t> Begin(const HistoryRecord& record, std::string& problem);
  // The record as the attempt ended (its end time is now); empty when
  // written, else why not.
  std::string Complete(std::int64_t id, const HistoryRecord& record);
  // A record made whole at once (an attempt refused before anything was sent).
  std::string Add(const HistoryRecord& record);

  // Oldest first; a "sending" record whose writer has ended reads interrupted.
  std::vector<HistoryRecord> Records(const HistoryFilter& filter, std::string& problem);

 private:
  HistoryStore(std::filesystem::path file, sqlite3* db, std::unique_ptr<AttemptLocks> locks)
      : file_(std::move(file)), db_(db), locks_(std::move(locks)) {}

  std::filesystem::path file_;
  sqlite3* db_;
  std::unique_ptr<AttemptLocks> locks_;
  bool writable_ = false;
  std::chrono::steady_clock::time_point waitingSince_;  // the current wait for a lock
};

// UTC now, as the records keep it.
std::string HistoryTimeNow();

}  // namespace brisquel
