// Every button of the window on every line of every bench the project ships,
// through the window logic both windows share: each click ends with a log
// line of its own, the list and the buttons given back, and no crash or
// sanitizer report. A new drive kind, bench file or button is a new row here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/Bench.h"
#include "sim/BenchFirmware.h"
#include "support/ShippedBenches.h"
#include "ui/FakeMainView.h"
#include "ui/uMain.h"

namespace brisquel {
namespace {

using testing::kBenchFiles;

class AnySystem : public SystemInfo {
 public:
  std::string SystemName() override { return "Windows 10 x64"; }
  bool HasAdministratorRights() override { return true; }
};

std::string WriteImage(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const auto path = std::filesystem::temp_directory_path() / ("brisquel-every-button-" + name);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

struct Button {
  const char* name;
  int modeIndex;  // the DLMC box's line: 0 01, 1 03, 2 07, 3 0E, 4 0F
  bool badImage;
  void (TfmMain::*click)();
  bool logs = true;  // Activate Deferred on an ATA drive writes no line, whatever the answer
};

const Button kButtons[] = {
    {"Identify", 0, false, &TfmMain::btIdentifyClick},
    {"DLMC 01", 0, false, &TfmMain::btUnlockClick},
    {"DLMC 03", 1, false, &TfmMain::btUnlockClick},
    {"DLMC 07", 2, false, &TfmMain::btUnlockClick},
    {"DLMC 0E", 3, false, &TfmMain::btUnlockClick},
    {"DLMC 0F", 4, false, &TfmMain::btUnlockClick, false},
    {"DLMC 07, a bad image", 2, true, &TfmMain::btUnlockClick},
    {"WD DPTM", 0, false, &TfmMain::btReplaceClick},
};

std::unique_ptr<sim::Bench> Load(const std::string& bench) {
  if (bench == "default") return sim::Bench::Default();
  sim::BenchLoad load = sim::Bench::FromFile((kBenchFiles / bench).string());
  EXPECT_TRUE(load.bench) << load.error;
  return std::move(load.bench);
}

// The window on a bench of its own, shown in one mode.
struct Window {
  Window(const std::string& benchName, bool api)
      : bench(Load(benchName)),
        main(view, MainPlatform{state, bench->Ports(), bench->Io(), bench->Disks(), system, {},
                                bench->Users(), bench->Clock()}) {
    main.FormCreate();
    main.FormShow();
    if (!api) main.rbPIOClick();
  }
  std::unique_ptr<sim::Bench> bench;
  ProgramState state;
  AnySystem system;
  testing::FakeMainView view;
  TfmMain main;
};

class EveryButton : public ::testing::TestWithParam<std::string> {};

TEST_P(EveryButton, EachClickOnEachLineEndsWithItsLinesAndTheWindowGivenBack) {
  const std::string good = WriteImage("good.bin", sim::MakeBenchFirmware("NEWFW1", 64));
  const std::string bad = WriteImage("bad.bin", std::vector<std::uint8_t>(32768, 0x5A));
  int clicks = 0;
  for (const bool api : {true, false}) {
    const std::size_t lines = Window(GetParam(), api).view.list.size();
    for (std::size_t line = 0; line < lines; ++line) {
      for (const Button& button : kButtons) {
        // A fresh bench and window for each click, so no click leans on another.
        Window w(GetParam(), api);
        TfmMain& main = w.main;
        testing::FakeMainView& view = w.view;
        const std::string where = GetParam() + (api ? " API line " : " PIO line ") +
                                  std::to_string(line) + ": " + view.list.at(line) + ": " +
                                  button.name;
        main.lbControllersClick(static_cast<int>(line));
        if (!view.buttonsEnabled) continue;  // the line arms nothing: no button to press
        const std::size_t before = view.log.size();
        view.dlmcIndex = button.modeIndex;
        view.dialogAnswers = {button.badImage ? bad : good};
        view.yesNoAnswers = {true, true, true, true};
        (main.*button.click)();
        ++clicks;
        const bool nvme = w.state.DriveTarget.kind == TransportKind::nvme;
        if (button.logs || nvme) {
          EXPECT_GT(view.log.size(), before) << where << ": the click logged nothing";
        }
        EXPECT_TRUE(view.buttonsEnabled) << where;
        EXPECT_TRUE(view.listEnabled) << where;
      }
    }
  }
  EXPECT_GT(clicks, 0) << GetParam() << ": no line armed a button";
}

INSTANTIATE_TEST_SUITE_P(Benches, EveryButton, ::testing::ValuesIn(testing::ShippedBenches()),
                         testing::BenchTestName());

}  // namespace
}  // namespace brisquel
