// What the machine's power says before a download, and the hold that keeps
// it from sleeping or shutting down while one runs: a download cut off
// half-way can leave a drive without working firmware.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace brisquel {

// Below this charge on battery, a download is refused unless the user says
// otherwise.
inline constexpr int kLowBatteryPercent = 25;

struct PowerSupply {
  bool onBattery = false;
  std::optional<int> percent;  // the battery's charge, where the system tells it
};

// Lives as long as the hold does.
class PowerHold {
 public:
  virtual ~PowerHold() = default;
};

class SystemPower {
 public:
  virtual ~SystemPower() = default;
  // Mains where the system tells nothing (a desktop without a battery).
  virtual PowerSupply Supply() = 0;
  // Sleep and shutdown held off while the hold lives; null where none can be
  // taken, with why the first time only (it is said once).
  virtual std::unique_ptr<PowerHold> KeepAwake(const std::string& reason, std::string& why) = 0;
};

// Why a download on this supply should not start; none when it may.
std::optional<std::string> LowBatteryRefusal(const PowerSupply& supply);

}  // namespace brisquel
