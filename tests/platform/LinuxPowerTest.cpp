// The machine's power on Linux: what a power_supply folder says, and logind's
// inhibitor lock, or why there is none, said once.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/linux/LinuxPower.h"

namespace brisquel::linuxpt {
namespace {

namespace fs = std::filesystem;

struct Supply {
  const char* name;
  const char* type;
  const char* online;    // mains
  const char* status;    // battery
  const char* capacity;  // battery; null: no such file
};

TEST(LinuxPower, ThePowerSupplyFolderSaysWhetherABatteryCarriesTheMachine) {
  struct Case {
    const char* what;
    std::vector<Supply> supplies;
    bool onBattery;
    std::optional<int> percent;
  };
  const Case cases[] = {
      {"a desktop", {}, false, std::nullopt},
      {"a laptop on mains",
       {{"AC", "Mains", "1", nullptr, nullptr}, {"BAT0", "Battery", nullptr, "Charging", "40"}},
       false, std::nullopt},
      {"a laptop on battery",
       {{"AC", "Mains", "0", nullptr, nullptr}, {"BAT0", "Battery", nullptr, "Discharging", "17"}},
       true, 17},
      {"two batteries: the lower charge",
       {{"BAT0", "Battery", nullptr, "Discharging", "60"},
        {"BAT1", "Battery", nullptr, "Discharging", "12"}},
       true, 12},
      {"a battery that tells no charge",
       {{"BAT0", "Battery", nullptr, "Discharging", nullptr}}, true, std::nullopt},
      {"a full battery, not discharging", {{"BAT0", "Battery", nullptr, "Full", "100"}}, false,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder =
        fs::temp_directory_path() /
        ("brisquel-power-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (const Supply& s : c.supplies) {
      fs::create_directories(folder / s.name);
      std::ofstream(folder / s.name / "type") << s.type << "\n";
      if (s.online) std::ofstream(folder / s.name / "online") << s.online << "\n";
      if (s.status) std::ofstream(folder / s.name / "status") << s.status << "\n";
      if (s.capacity) std::ofstream(folder / s.name / "capacity") << s.capacity << "\n";
    }
    const PowerSupply supply = ReadPowerSupply(folder);
    EXPECT_EQ(supply.onBattery, c.onBattery);
    EXPECT_EQ(supply.percent, c.percent);
    fs::remove_all(folder);
  }
}

// Where logind answers, the lock is held; where it cannot be reached (a
// container, a build machine), why is said the first time and not again.
TEST(LinuxPower, TheInhibitorLockOrWhyNotSaidOnce) {
  LinuxPower power;
  std::string first, second;
  auto hold = power.KeepAwake("a test", first);
  if (hold) {
    EXPECT_EQ(first, "");
    return;
  }
  EXPECT_NE(first, "");
  EXPECT_EQ(power.KeepAwake("a test", second), nullptr);
  EXPECT_EQ(second, "");
}

}  // namespace
}  // namespace brisquel::linuxpt
