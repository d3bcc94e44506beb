// The bench's power: mains, or a battery at the charge its bench file names
// ([power] battery = N), and a hold on sleep that holds nothing but counts,
// so that a test can see it held while the download ran.
#pragma once

#include <optional>

#include "ops/SystemPower.h"

namespace brisquel::sim {

class BenchPower : public SystemPower {
 public:
  explicit BenchPower(std::optional<int> batteryPercent = std::nullopt)
      : batteryPercent_(batteryPercent) {}

  PowerSupply Supply() override { return {batteryPercent_.has_value(), batteryPercent_}; }
  std::unique_ptr<PowerHold> KeepAwake(const std::string& reason, std::string& why) override;

  int Holding() const { return holding_; }
  int HoldsTaken() const { return taken_; }

 private:
  std::optional<int> batteryPercent_;
  int holding_ = 0;
  int taken_ = 0;
};

}  // namespace brisquel::sim
