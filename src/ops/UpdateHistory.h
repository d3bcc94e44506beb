// What an update leaves behind: one record per attempt, written before the
// first download command goes to the drive and completed as the update ends,
// so that an update cut off by a kill, a crash or a power loss still shows.
// The procedure fills in what it learnt; the view's store adds where and by
// whom, and keeps it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace brisquel {

struct UpdateRequest;
struct UpdateReport;

// One attempt as the procedure knows it.
struct UpdateAttempt {
  std::string model, serial, wwn;  // as the drive reported them before anything was sent
  std::string protocol;            // "ATA" or "NVMe"
  std::string bus, path;           // as the view's list names the disk; empty for a channel
  std::string mode;                // "01", "03", "07", "0E", "0F" or "DPTM"
  std::optional<int> slot;         // NVMe
  std::string file;                // the file's name, without its directory
  std::optional<std::uint64_t> fileBytes;
  std::string sha256;  // of the bytes sent, lower-case hexadecimal
  std::string revisionBefore;
};

// How an attempt ended, in the words the history keeps.
enum class AttemptState {
  sending,      // begun: a record left so with its writer gone reads interrupted
  interrupted,  // its writer ended before the update did
  refused,      // nothing sent: a check, a question or the file said no
  failed,       // sent, and the drive or the system did not take it
  verified,     // completed, and the drive reports the new revision
  waiting,      // stored: waits for activation (0F) or a reset
  notVerified,  // completed, and the revision could not be read or did not change
  dryRun,       // every check made, nothing sent
};

const char* AttemptStateName(AttemptState state);
std::optional<AttemptState> AttemptStateNamed(const std::string& name);

struct AttemptOutcome {
  AttemptState state = AttemptState::sending;
  std::string detail;  // why refused, the failure, what it waits for
  std::optional<std::string> revisionAfter;
};

// The record the procedure makes of a request and what it found.
UpdateAttempt AttemptOf(const UpdateRequest& request, const UpdateReport& report);
AttemptOutcome OutcomeOf(const UpdateReport& report);

// What a download cut off in this mode leaves on the drive, and what to do.
std::string InterruptedAdvice(const std::string& mode, const std::string& protocol);

// SHA-256 from the system's crypto library.
class ImageDigest {
 public:
  virtual ~ImageDigest() = default;
  // Lower-case hexadecimal; empty when the library failed.
  virtual std::string Sha256(std::span<const std::uint8_t> bytes) = 0;
};

// The view's history, as the procedure writes to it.
class UpdateHistory {
 public:
  virtual ~UpdateHistory() = default;
  // Before the first download command: the record reads "sending" until
  // Ended. Empty when written, else why it could not be.
  virtual std::string Sending(const UpdateAttempt& attempt) = 0;
  // The attempt ended (one that was never Sending is written whole); empty
  // when written, else why not.
  virtual std::string Ended(const UpdateAttempt& attempt, const AttemptOutcome& outcome) = 0;
};

// Whether a hash given by the user is 64 hexadecimal digits; it compares in
// lower case.
std::optional<std::string> ParseSha256(const std::string& text);

}  // namespace brisquel
