// The update history on the command line: opened before an update sends
// anything, and read by `history`, which sends nothing to any drive.
#include <string>

#include "app/cli/Json.h"
#include "app/cli/Session.h"
#include "discovery/uSetupApiEnum.h"
#include "transport/Utf8Path.h"

namespace brisquel::cli {

namespace {

constexpr const char* kView = "command line";

std::string Utf8(const std::filesystem::path& path) {
  return Utf8Of(path);
}

void WarnSetAside(const ProgramHistory& history, Reporter& reporter) {
  if (!history.SetAside()) return;
  reporter.Warning("the update history was damaged: it was moved to " + Utf8(*history.SetAside()) +
                   " (kept, not deleted), and a new one started");
}

void WriteOptionalText(JsonWriter& json, const std::string& text) {
  text.empty() ? json.Null() : json.String(text);
}

}  // namespace

bool Session::OpenHistory() {
  const bool bench = options_.sim;
  bool administrator = false;
  if (!bench) {
    if (auto system = MakeSystemInfo()) administrator = system->HasAdministratorRights();
  }
  history_ = std::make_unique<ProgramHistory>(BackendChoice{bench, options_.benchFile},
                                              administrator, kView);
  WarnSetAside(*history_, reporter_);
  const std::string& problem = history_->Problem();
  if (problem.empty()) return true;
  if (options_.dryRun) {
    reporter_.Warning("the update history cannot be written (" + problem +
                      "): this dry run leaves no record");
    return true;
  }
  reporter_.Problem("refused: the update history cannot be written (" + problem +
                    "); nothing was sent (--no-history updates without it)");
  return false;
}

int Session::History(Bench& b) {
  history_ = std::make_unique<ProgramHistory>(BackendChoice{options_.sim, options_.benchFile},
                                              administrator_, kView);
  WarnSetAside(*history_, reporter_);
  HistoryStore* store = history_->Store();
  if (!store) {
    reporter_.Problem("the update history cannot be read: " + history_->Problem());
    return kExitRefused;
  }
  HistoryFilter filter;
  if (options_.target.serial) filter.serial = *options_.target.serial;
  if (options_.target.kind == TargetKind::drive) {
    // The list names the drive; nothing is sent to it.
    ReadDrives(b);
    if (options_.target.value >= drives_.size()) {
      reporter_.Problem("--drive " + std::to_string(options_.target.value) + ": `list` has " +
                        std::to_string(drives_.size()) + " drives (its lines start at 0)");
      return kExitRefused;
    }
    filter.path = drives_[options_.target.value].path;
  } else if (options_.target.kind == TargetKind::path) {
    // The disk the path names, as its records name it; a disk that is gone
    // is looked for by the path as given.
    const DiskLookup found = LookUpPhysicalDrive(b.disks, b.state, options_.target.path);
    filter.path = found.disk ? found.disk->devicePath : options_.target.path;
  }
  std::string problem;
  records_ = store->Records(filter, problem);
  for (const HistoryRecord& r : records_) {
    const UpdateAttempt& a = r.attempt;
    std::string line = std::to_string(r.id) + "  " + r.started + "  " +
                       AttemptStateName(r.outcome.state) + "  " +
                       (a.mode == "DPTM" ? "dptm" : "dlmc " + a.mode) + "  " + a.model + " SN:" +
                       a.serial + "  " + (a.revisionBefore.empty() ? "?" : a.revisionBefore);
    if (r.outcome.revisionAfter) line += " -> " + *r.outcome.revisionAfter;
    line += "  " + a.bus + " " + a.path;
    reporter_.Print(line);
    std::string more = "    " + r.user + "@" + r.host + " (" + r.view + ")";
    if (a.slot) more += ", slot " + std::to_string(*a.slot);
    if (!a.file.empty()) {
      more += ", " + a.file;
      if (a.fileBytes) more += " (" + std::to_string(*a.fileBytes) + " bytes)";
      if (!a.sha256.empty()) more += ", SHA-256 " + a.sha256;
    }
    reporter_.Print(more);
    if (!r.outcome.detail.empty()) reporter_.Print("    " + r.outcome.detail);
  }
  if (!problem.empty()) {
    reporter_.Problem("the update history cannot be read whole: " + problem);
    return kExitRefused;
  }
  if (records_.empty()) reporter_.Note("no update recorded" + std::string(filter.serial || filter.path ? " for this drive" : ""));
  return kExitOk;
}

void Session::WriteHistoryJson(JsonWriter& json) const {
  if (options_.command == Command::history) {
    json.Key("historyFile");
    history_ && history_->Store() ? json.String(Utf8(history_->Store()->File())) : json.Null();
    json.Key("records").BeginArray();
    for (const HistoryRecord& r : records_) {
      const UpdateAttempt& a = r.attempt;
      json.BeginObject().Key("id").Int(r.id).Key("started").String(r.started);
      json.Key("ended"), WriteOptionalText(json, r.ended);
      json.Key("host").String(r.host).Key("user").String(r.user).Key("view").String(r.view);
      json.Key("drive").BeginObject().Key("model").String(a.model).Key("serial").String(a.serial);
      json.Key("wwn"), WriteOptionalText(json, a.wwn);
      json.Key("bus").String(a.bus).Key("path").String(a.path).Key("protocol").String(a.protocol);
      json.EndObject();
      json.Key("mode").String(a.mode).Key("slot");
      a.slot ? json.Int(*a.slot) : json.Null();
      json.Key("file");
      if (a.file.empty()) {
        json.Null();
      } else {
        json.BeginObject().Key("name").String(a.file).Key("bytes");
        a.fileBytes ? json.Int(static_cast<std::int64_t>(*a.fileBytes)) : json.Null();
        json.Key("sha256"), WriteOptionalText(json, a.sha256);
        json.EndObject();
      }
      json.Key("revisionBefore"), WriteOptionalText(json, a.revisionBefore);
      json.Key("state").String(AttemptStateName(r.outcome.state));
      json.Key("detail"), WriteOptionalText(json, r.outcome.detail);
      json.Key("revisionAfter");
      r.outcome.revisionAfter ? json.String(*r.outcome.revisionAfter) : json.Null();
      json.EndObject();
    }
    json.EndArray();
    return;
  }
  if (options_.file && image_.outcome == FirmwareFile::Outcome::loaded) {
    json.Key("image").BeginObject().Key("bytes").Int(static_cast<std::int64_t>(image_.size));
    json.Key("sha256"), WriteOptionalText(json, imageSha256_);
    json.EndObject();
  }
  if (update_ && update_->dryRun) {
    json.Key("dryRun").BeginObject().Key("pieces").BeginArray();
    for (const PlannedPiece& p : update_->plannedPieces) {
      json.BeginObject().Key("offset").Int(static_cast<std::int64_t>(p.offset));
      json.Key("bytes").Int(static_cast<std::int64_t>(p.bytes)).EndObject();
    }
    json.EndArray().EndObject();
  }
}

void Session::RenderDryRun(const UpdateReport& report) {
  const std::size_t n = report.plannedPieces.size();
  if (options_.file) {
    reporter_.Print("Dry run: " + FileNameOf(*options_.file) + " would go in " + std::to_string(n) +
                    (n == 1 ? " piece" : " pieces") +
                    (imageSha256_.empty() ? "" : ", SHA-256 " + imageSha256_) + ":");
    for (const PlannedPiece& p : report.plannedPieces) {
      reporter_.Print("  offset " + std::to_string(p.offset) + ", " + std::to_string(p.bytes) +
                      " bytes");
    }
  } else {
    reporter_.Print("Dry run: the activation would go out");
  }
  reporter_.Note("dry run: every check was made; nothing went to the drive but what the checks "
                 "read");
}

}  // namespace brisquel::cli
