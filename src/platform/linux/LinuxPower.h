// The machine's power on Linux: batteries and mains adapters under
// /sys/class/power_supply, and logind's inhibitor lock on shutdown and sleep,
// taken over D-Bus with sd-bus.
#pragma once

#include <filesystem>

#include "ops/SystemPower.h"

namespace brisquel::linuxpt {

// What the power_supply folder says: on battery when no mains adapter is
// online and a battery discharges; the lowest charge of those that do.
PowerSupply ReadPowerSupply(const std::filesystem::path& folder);

class LinuxPower : public SystemPower {
 public:
  explicit LinuxPower(std::filesystem::path folder = "/sys/class/power_supply")
      : folder_(std::move(folder)) {}
  PowerSupply Supply() override { return ReadPowerSupply(folder_); }
  std::unique_ptr<PowerHold> KeepAwake(const std::string& reason, std::string& why) override;

 private:
  std::filesystem::path folder_;
  bool said_ = false;
};

}  // namespace brisquel::linuxpt
