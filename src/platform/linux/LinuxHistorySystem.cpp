#include "platform/linux/LinuxHistorySystem.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <set>

namespace brisquel::linuxpt {
namespace {

// Open file description locks: they belong to the descriptor, not the
// process, so a second handle in the same process sees them too, and they go
// when the descriptor closes, however the process ends.
class OfdLocks : public AttemptLocks {
 public:
  explicit OfdLocks(const std::filesystem::path& file) {
    fd_ = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) fd_ = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  }
  ~OfdLocks() override {
    if (fd_ >= 0) close(fd_);
  }

  bool Hold(std::int64_t id) override {
    if (fd_ < 0 || !Lock(F_OFD_SETLK, F_WRLCK, id)) return false;
    held_.insert(id);
    return true;
  }
  void Release(std::int64_t id) override {
    if (held_.erase(id)) Lock(F_OFD_SETLK, F_UNLCK, id);
  }
  bool Held(std::int64_t id) override {
    if (held_.count(id)) return true;
    if (fd_ < 0) return false;  // no lock file: nobody ever held one
    struct flock probe = Range(F_WRLCK, id);
    return fcntl(fd_, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  }

 private:
  static struct flock Range(short type, std::int64_t id) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(id);
    range.l_len = 1;
    return range;
  }
  bool Lock(int command, short type, std::int64_t id) {
    struct flock range = Range(type, id);
    return fcntl(fd_, command, &range) == 0;
  }

  int fd_ = -1;
  std::set<std::int64_t> held_;
};

}  // namespace

std::string LinuxHistorySystem::HostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "(unknown)";
  return name;
}

std::string LinuxHistorySystem::UserName() {
  const uid_t uid = geteuid();
  if (const struct passwd* pw = getpwuid(uid); pw && pw->pw_name) return pw->pw_name;
  return "uid " + std::to_string(uid);
}

std::unique_ptr<AttemptLocks> LinuxHistorySystem::Locks(const std::filesystem::path& file) {
  return std::make_unique<OfdLocks>(file);
}

std::string LibcryptoDigest::Sha256(std::span<const std::uint8_t> bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

}  // namespace brisquel::linuxpt
