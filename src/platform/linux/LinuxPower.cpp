#include "platform/linux/LinuxPower.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <fstream>
#include <system_error>

namespace brisquel::linuxpt {
namespace {

std::string FirstLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// logind keeps the lock while this descriptor is open, and drops it when the
// descriptor closes, however the process ends.
class InhibitorLock : public PowerHold {
 public:
  explicit InhibitorLock(int fd) : fd_(fd) {}
  ~InhibitorLock() override { close(fd_); }

 private:
  int fd_;
};

}  // namespace

PowerSupply ReadPowerSupply(const std::filesystem::path& folder) {
  PowerSupply supply;
  bool mainsOnline = false, discharging = false;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string type = FirstLine(entry.path() / "type");
    if (type == "Mains" || type == "USB") {
      mainsOnline = mainsOnline || FirstLine(entry.path() / "online") == "1";
    } else if (type == "Battery") {
      if (FirstLine(entry.path() / "status") != "Discharging") continue;
      discharging = true;
      try {
        const int percent = std::stoi(FirstLine(entry.path() / "capacity"));
        if (!supply.percent || percent < *supply.percent) supply.percent = percent;
      } catch (const std::exception&) {
        // A battery that tells no charge: the percent stays unknown.
      }
    }
  }
  supply.onBattery = discharging && !mainsOnline;
  if (!supply.onBattery) supply.percent.reset();
  return supply;
}

std::unique_ptr<PowerHold> LinuxPower::KeepAwake(const std::string& reason, std::string& why) {
  sd_bus* bus = nullptr;
  sd_bus_message* reply = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  std::string problem;
  int fd = -1;
  int r = sd_bus_open_system(&bus);
  if (r < 0) {
    problem = "no system bus to reach logind (" + std::generic_category().message(-r) + ")";
  } else {
    r = sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                           "org.freedesktop.login1.Manager", "Inhibit", &error, &reply, "ssss",
                           "shutdown:sleep", "Brisquel", reason.c_str(), "block");
    if (r < 0) {
      problem = std::string("logind refused its inhibitor lock: ") +
                (error.message ? error.message : std::generic_category().message(-r));
    } else {
      int received = -1;
      r = sd_bus_message_read(reply, "h", &received);
      // The message owns its descriptor: keep a copy of our own.
      if (r >= 0) fd = fcntl(received, F_DUPFD_CLOEXEC, 3);
      if (fd < 0) problem = "logind's answer held no lock";
    }
  }
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  sd_bus_unref(bus);
  if (fd >= 0) return std::make_unique<InhibitorLock>(fd);
  if (!said_) why = problem;
  said_ = true;
  return nullptr;
}

}  // namespace brisquel::linuxpt
