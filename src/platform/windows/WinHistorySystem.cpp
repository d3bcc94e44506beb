#include "platform/windows/WinHistorySystem.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstdio>
#include <set>

#include "platform/windows/WideText.h"

namespace brisquel::winpt {
namespace {

// Byte-range locks belong to the handle: another handle, in this process or
// another, cannot take a range one holds, and they go when the handle closes
// or its process ends.
class FileRangeLocks : public AttemptLocks {
 public:
  explicit FileRangeLocks(const std::filesystem::path& file) {
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    handle_ = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, kShare, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) {
      handle_ = CreateFileW(file.c_str(), GENERIC_READ, kShare, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    }
  }
  ~FileRangeLocks() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  bool Hold(std::int64_t id) override {
    if (!Lock(id, LOCKFILE_EXCLUSIVE_LOCK)) return false;
    held_.insert(id);
    return true;
  }
  void Release(std::int64_t id) override {
    if (held_.erase(id)) Unlock(id);
  }
  bool Held(std::int64_t id) override {
    if (held_.count(id)) return true;
    if (handle_ == INVALID_HANDLE_VALUE) return false;
    // A shared lock is refused while another handle holds the range.
    if (!Lock(id, 0)) return GetLastError() == ERROR_LOCK_VIOLATION;
    Unlock(id);
    return false;
  }

 private:
  static OVERLAPPED At(std::int64_t id) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(id) & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(id) >> 32);
    return at;
  }
  bool Lock(std::int64_t id, DWORD flags) {
    if (handle_ == INVALID_HANDLE_VALUE) return false;
    OVERLAPPED at = At(id);
    return LockFileEx(handle_, flags | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
  }
  void Unlock(std::int64_t id) {
    OVERLAPPED at = At(id);
    UnlockFileEx(handle_, 0, 1, 0, &at);
  }

  HANDLE handle_ = INVALID_HANDLE_VALUE;
  std::set<std::int64_t> held_;
};

}  // namespace

std::string WinHistorySystem::HostName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(name, &size)) return "(unknown)";
  return Utf8(std::wstring_view(name, size));
}

std::string WinHistorySystem::UserName() {
  // The user's name from the environment the session gives every process.
  if (auto name = EnvironmentValue(L"USERNAME"); name && !name->empty()) return *name;
  return "(unknown)";
}

std::unique_ptr<AttemptLocks> WinHistorySystem::Locks(const std::filesystem::path& file) {
  return std::make_unique<FileRangeLocks>(file);
}

std::string CngDigest::Sha256(std::span<const std::uint8_t> bytes) {
  unsigned char digest[32];
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
    return {};
  }
  // One call of at most 4 GiB; a firmware image is far smaller.
  const NTSTATUS status =
      bytes.size() > 0xFFFFFFFFu
          ? static_cast<NTSTATUS>(-1)
          : BCryptHash(algorithm, nullptr, 0, const_cast<PUCHAR>(bytes.data()),
                       static_cast<ULONG>(bytes.size()), digest, sizeof digest);
  BCryptCloseAlgorithmProvider(algorithm, 0);
  if (!BCRYPT_SUCCESS(status)) return {};
  std::string hex;
  for (unsigned char b : digest) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", b);
    hex += pair;
  }
  return hex;
}

}  // namespace brisquel::winpt
