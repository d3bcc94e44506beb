#include <array>
#include <cstdio>

#include "ops/DlmcModes.h"
#include "ops/UpdateHistory.h"
#include "ops/UpdateProcedure.h"
#include "ops/WorldWideName.h"
#include "text/HexDigit.h"

namespace brisquel {
namespace {

using Result = DownloadOutcome::Result;

struct StateName {
  AttemptState state;
  const char* name;
};

constexpr std::array<StateName, 8> kStateNames{{
    {AttemptState::sending, "sending"},
    {AttemptState::interrupted, "interrupted"},
    {AttemptState::refused, "refused"},
    {AttemptState::failed, "failed"},
    {AttemptState::verified, "verified"},
    {AttemptState::waiting, "waiting"},
    {AttemptState::notVerified, "not verified"},
    {AttemptState::dryRun, "dry run"},
}};

std::string ModeText(const UpdateRequest& request) {
  if (request.kind == UpdateRequest::Kind::vendor) return "DPTM";
  if (!request.mode) return {};
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(*request.mode));
  return hex;
}

}  // namespace

const char* AttemptStateName(AttemptState state) {
  for (const StateName& s : kStateNames) {
    if (s.state == state) return s.name;
  }
  return "";
}

std::optional<AttemptState> AttemptStateNamed(const std::string& name) {
  for (const StateName& s : kStateNames) {
    if (name == s.name) return s.state;
  }
  return std::nullopt;
}

UpdateAttempt AttemptOf(const UpdateRequest& request, const UpdateReport& report) {
  UpdateAttempt a;
  const IdentifyOutcome& id = report.before;
  if (id.command) {
    a.model = id.model;
    a.serial = id.serial;
    a.revisionBefore = id.firmware;
  }
  if (id.sector.size() >= kSectorSize) {
    if (auto wwn = WorldWideNameOf(std::span(id.sector).first<kSectorSize>())) {
      a.wwn = WorldWideNameText(*wwn);
    }
  }
  a.protocol = id.nvme || report.slot ? "NVMe" : "ATA";
  a.bus = request.busName.empty() && !request.devicePath ? "PIO" : request.busName;
  a.path = request.devicePath.value_or("");
  a.mode = ModeText(request);
  a.slot = report.slot ? report.slot : request.slot;
  a.file = report.download.file;
  a.fileBytes = report.imageBytes;
  a.sha256 = report.imageSha256;
  return a;
}

AttemptOutcome OutcomeOf(const UpdateReport& report) {
  AttemptOutcome o;
  const DownloadOutcome& d = report.download;
  o.revisionAfter = report.revisionAfter;
  if (report.dryRun) {
    o.state = AttemptState::dryRun;
    return o;
  }
  if (report.stage < UpdateReport::Stage::send) {
    o.state = AttemptState::refused;
    o.detail = !d.what.empty()                ? d.what
               : d.result == Result::cancelled ? "no file was chosen"
                                               : ResultName(d.result);
    return o;
  }
  if (!d.Completed()) {
    o.state = AttemptState::failed;
    o.detail = d.what.empty() ? ResultName(d.result) : d.what;
    return o;
  }
  if (!report.revisionAfter) {
    o.state = AttemptState::notVerified;
    o.detail = report.revisionWaitStopped ? "Break stopped the wait for the revision"
                                          : "the drive did not answer IDENTIFY after the download";
    return o;
  }
  const std::string before = RevisionBefore(report);
  if (report.storedOnly || !report.waitsFor.empty()) {
    o.state = AttemptState::waiting;
    o.detail = report.storedOnly ? "stored in slot " + std::to_string(report.slot.value_or(0)) +
                                       ", not activated (0F activates it)"
                                 : "waits in slot " + std::to_string(report.slot.value_or(0)) +
                                       " for " + report.waitsFor;
    return o;
  }
  if (d.mode == kDlmcDeferred && *report.revisionAfter == before && !report.slot) {
    o.state = AttemptState::waiting;
    o.detail = "the new firmware waits for activation (0F)";
    return o;
  }
  if (report.revisionUnchanged) {
    o.state = AttemptState::notVerified;
    o.detail = "the revision did not change where the download should have changed it";
    return o;
  }
  if (d.mode == kVendorDownloadMode && *report.revisionAfter == before) {
    o.state = AttemptState::waiting;
    o.detail = "the revision is unchanged: the drive may apply vendor firmware at its next "
               "power cycle";
    return o;
  }
  o.state = AttemptState::verified;
  return o;
}

std::string InterruptedAdvice(const std::string& mode, const std::string& protocol) {
  const std::string check = " Read the drive's revision (identify) before anything else.";
  if (protocol == "NVMe") {
    if (mode == "0F") {
      return "The activation may or may not have been made: the controller runs the old or the "
             "new firmware, now or from its next reset." + check;
    }
    return "The slot may hold part of an image, which no commit has made active: the drive runs "
           "its firmware as before. Send the whole image again." + check;
  }
  if (mode == "01" || mode == "07") {
    return "The drive had the whole image in one command and may have taken it or not; with 07 "
           "it may switch to it at its next reset. Send the image again." + check;
  }
  if (mode == "03") {
    return "A segmented download takes effect only once its last segment is in: the drive keeps "
           "its firmware, and the segments it took wait for the rest. Send the whole image "
           "again, from its first segment." + check;
  }
  if (mode == "0E") {
    return "Part of the image was stored and not activated: do not activate it (0F). Send the "
           "whole image again with 0E, then 0F." + check;
  }
  if (mode == "0F") {
    return "The activation may or may not have been made: the drive runs the old or the new "
           "firmware." + check;
  }
  return "The vendor download stopped part way: the drive may stay in its vendor mode until a "
         "power cycle. Power it off and on, then send the image again." + check;
}

std::optional<std::string> ParseSha256(const std::string& text) {
  std::string hex = text;
  if (hex.size() != 64) return std::nullopt;
  for (char& c : hex) {
    if (!HexDigitValue(c)) return std::nullopt;
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  return hex;
}

}  // namespace brisquel
