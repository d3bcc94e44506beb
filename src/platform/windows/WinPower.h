// The machine's power on Windows: GetSystemPowerStatus, and while a download
// runs SetThreadExecutionState (no sleep) and, for the window, a reason that
// holds off shutdown.
#pragma once

#include "ops/SystemPower.h"

namespace brisquel::winpt {

class WinPower : public SystemPower {
 public:
  PowerSupply Supply() override;
  std::unique_ptr<PowerHold> KeepAwake(const std::string& reason, std::string& why) override;
  // The window whose shutdown-block reason is shown while a download runs
  // (an HWND); none for the command line.
  void SetWindow(void* window) { window_ = window; }

 private:
  void* window_ = nullptr;
  bool said_ = false;
};

}  // namespace brisquel::winpt
