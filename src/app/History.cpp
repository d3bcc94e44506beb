#include "app/History.h"

#include "app/BenchState.h"
#include "app/ProcessText.h"
#include "transport/Utf8Path.h"
#include "ui/uMain.h"

namespace brisquel {

std::optional<std::filesystem::path> HistoryFile(const BackendChoice& choice, bool administrator) {
  constexpr const char* kName = "history.sqlite";
  if (choice.bench) {
    const std::optional<std::filesystem::path> dir = StateDirectory();
    if (!dir) return std::nullopt;
    std::string name = BenchStateFileName(choice.benchFile);
    name.replace(name.size() - std::string(".state").size(), std::string::npos, ".history.sqlite");
    return *dir / name;
  }
#ifdef _WIN32
  (void)administrator;
  if (const std::optional<std::string> data = EnvironmentValue("ProgramData");
      data && !data->empty()) {
    return PathFromUtf8(*data) / "Brisquel" / kName;
  }
  return std::nullopt;
#else
  if (administrator) return std::filesystem::path("/var/lib/brisquel") / kName;
  const std::optional<std::filesystem::path> dir = StateDirectory();
  if (!dir) return std::nullopt;
  return *dir / kName;
#endif
}

ProgramHistory::ProgramHistory(const BackendChoice& choice, bool administrator, std::string view)
    : system_(MakeHistorySystem()), digest_(MakeImageDigest()) {
  const std::optional<std::filesystem::path> file = HistoryFile(choice, administrator);
  std::string host, user;
  if (!system_) {
    problem_ = "this build keeps no update history";
  } else if (!file) {
    problem_ = "no place for the update history: the environment names no home";
  } else {
    HistoryStore::Opened opened = HistoryStore::Open(*file, *system_);
    store_ = std::move(opened.store);
    problem_ = std::move(opened.problem);
    setAside_ = std::move(opened.setAside);
    host = system_->HostName();
    user = system_->UserName();
  }
  recorder_ = std::make_unique<HistoryRecorder>(store_.get(), problem_, std::move(host),
                                                std::move(user), std::move(view));
}

void KeepUpdateHistory(TfmMain& window, ProgramHistory& history) {
  if (history.SetAside()) {
    window.LogLine("Update history: it was damaged; moved to " + Utf8Of(*history.SetAside()) +
                   ", and a new one started");
  }
  window.SetUpdateHistory(&history.Recorder(), history.Digest());
}

}  // namespace brisquel
