// The update history's needs on Linux: the host's and the user's names, open
// file description locks for the attempts, and SHA-256 from OpenSSL's
// libcrypto.
#pragma once

#include "history/HistorySystem.h"
#include "ops/UpdateHistory.h"

namespace brisquel::linuxpt {

class LinuxHistorySystem : public HistorySystem {
 public:
  std::string HostName() override;
  std::string UserName() override;
  std::unique_ptr<AttemptLocks> Locks(const std::filesystem::path& file) override;
};

class LibcryptoDigest : public ImageDigest {
 public:
  std::string Sha256(std::span<const std::uint8_t> bytes) override;
};

}  // namespace brisquel::linuxpt
