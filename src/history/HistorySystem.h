// What the update history needs of the operating system: who and where, and
// a lock per attempt that says its writer still runs. Each system's backend
// gives its own; the tests give theirs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace brisquel {

// Byte-range locks in one file beside the database, one byte per attempt.
// They go with the handle that took them, so they end with the process
// that held them, however it ended.
class AttemptLocks {
 public:
  virtual ~AttemptLocks() = default;
  // Takes attempt `id`'s lock for as long as this object lives or until
  // Release; false when it cannot be taken.
  virtual bool Hold(std::int64_t id) = 0;
  virtual void Release(std::int64_t id) = 0;
  // Whether a live writer holds it: this object, or any other handle in
  // this process or another.
  virtual bool Held(std::int64_t id) = 0;
};

class HistorySystem {
 public:
  virtual ~HistorySystem() = default;
  virtual std::string HostName() = 0;
  virtual std::string UserName() = 0;
  // The locks kept in `file` (made when missing, where it can be).
  virtual std::unique_ptr<AttemptLocks> Locks(const std::filesystem::path& file) = 0;
};

}  // namespace brisquel
