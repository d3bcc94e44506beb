// Where each program keeps its update history, and opening it: as root
// /var/lib/brisquel, else the user's state directory; on Windows
// %ProgramData%\Brisquel; the bench its own, beside its state file, so that
// nothing run on the bench touches the system's.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/Backend.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryStore.h"

namespace brisquel {

// None when the environment names no place for it.
std::optional<std::filesystem::path> HistoryFile(const BackendChoice& choice, bool administrator);

// A program's history: the store, or why there is none or it cannot be
// written, and the recorder the update procedure writes through.
class ProgramHistory {
 public:
  ProgramHistory(const BackendChoice& choice, bool administrator, std::string view);

  HistoryStore* Store() { return store_.get(); }
  // SHA-256 from the system's crypto library; null in a build without it.
  ImageDigest* Digest() { return digest_.get(); }
  HistoryRecorder& Recorder() { return *recorder_; }
  // Why updates cannot be recorded, in one line; empty when they can.
  const std::string& Problem() const { return problem_; }
  // Where a damaged history was moved before a new one was started.
  const std::optional<std::filesystem::path>& SetAside() const { return setAside_; }

 private:
  std::unique_ptr<HistorySystem> system_;
  std::unique_ptr<ImageDigest> digest_;
  std::unique_ptr<HistoryStore> store_;
  std::unique_ptr<HistoryRecorder> recorder_;
  std::string problem_;
  std::optional<std::filesystem::path> setAside_;
};

class TfmMain;

// The window keeps its updates in the history; a damaged one set aside is
// said in its log at start.
void KeepUpdateHistory(TfmMain& window, ProgramHistory& history);

}  // namespace brisquel
