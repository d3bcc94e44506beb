// The update history's needs on Windows: the computer's and the user's
// names, LockFileEx locks for the attempts, and SHA-256 from CNG.
#pragma once

#include "history/HistorySystem.h"
#include "ops/UpdateHistory.h"

namespace brisquel::winpt {

class WinHistorySystem : public HistorySystem {
 public:
  std::string HostName() override;
  std::string UserName() override;
  std::unique_ptr<AttemptLocks> Locks(const std::filesystem::path& file) override;
};

class CngDigest : public ImageDigest {
 public:
  std::string Sha256(std::span<const std::uint8_t> bytes) override;
};

}  // namespace brisquel::winpt
