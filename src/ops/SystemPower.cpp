#include "ops/SystemPower.h"

namespace brisquel {

std::optional<std::string> LowBatteryRefusal(const PowerSupply& supply) {
  if (!supply.onBattery) return std::nullopt;
  if (supply.percent && *supply.percent >= kLowBatteryPercent) return std::nullopt;
  const std::string charge =
      supply.percent ? "at " + std::to_string(*supply.percent) + "%" : "at a charge it does not tell";
  return "the system runs on battery " + charge + ", below " + std::to_string(kLowBatteryPercent) +
         "%: a download cut off when it runs out can leave the drive without working firmware";
}

}  // namespace brisquel
