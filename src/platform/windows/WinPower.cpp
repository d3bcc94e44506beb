#include "platform/windows/WinPower.h"

#include <windows.h>

#include "platform/windows/WideText.h"

namespace brisquel::winpt {
namespace {

class ExecutionHold : public PowerHold {
 public:
  ExecutionHold(HWND window, const std::string& reason) : window_(window) {
    if (window_) blocking_ = ShutdownBlockReasonCreate(window_, Wide(reason).c_str()) != 0;
  }
  ~ExecutionHold() override {
    SetThreadExecutionState(ES_CONTINUOUS);
    if (blocking_) ShutdownBlockReasonDestroy(window_);
  }

 private:
  HWND window_;
  bool blocking_ = false;
};

}  // namespace

PowerSupply WinPower::Supply() {
  PowerSupply supply;
  SYSTEM_POWER_STATUS status{};
  if (!GetSystemPowerStatus(&status)) return supply;
  supply.onBattery = status.ACLineStatus == 0;
  if (supply.onBattery && status.BatteryLifePercent <= 100) {
    supply.percent = status.BatteryLifePercent;
  }
  return supply;
}

std::unique_ptr<PowerHold> WinPower::KeepAwake(const std::string& reason, std::string& why) {
  if (SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) == 0) {
    if (!said_) why = "the system refused to stay awake (SetThreadExecutionState)";
    said_ = true;
    return nullptr;
  }
  return std::make_unique<ExecutionHold>(static_cast<HWND>(window_), reason);
}

}  // namespace brisquel::winpt
