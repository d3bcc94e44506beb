// Every command on every drive of every bench the project ships, in text and
// in JSON: no run may crash or trip a sanitizer, and each ends with one of the
// documented exit codes. Every JSON document is kept for the schema test.
// A new drive kind, bench file or command is a new row here, not a new test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliRunner.h"
#include "support/ShippedBenches.h"

namespace brisquel::cli::test {
namespace {

using brisquel::testing::kBenchFiles;

// What a row needs of a drive: its line of `list` and what it reports.
struct DriveNames {
  std::string index, path, serial, wwn;
};

// One row: a command line in which {N} names the drive (by its line of
// `list`, and again by its path: the table's second column), {S} is its serial
// number and {W} its world wide name. A row that names what a drive does not
// report is skipped for that drive.
struct Row {
  const char* name;
  std::vector<std::string> args;
};

const Row kDriveRows[] = {
    {"identify", {"identify", "--drive", "{N}"}},
    {"info", {"info", "--drive", "{N}"}},
    {"dlmc 01", {"dlmc", "--drive", "{N}", "--mode", "01", "good.bin", "--yes"}},
    {"dlmc 03", {"dlmc", "--drive", "{N}", "--mode", "03", "good.bin", "--yes"}},
    {"dlmc 03 auto", {"dlmc", "--drive", "{N}", "--mode", "03", "--segment-blocks", "auto", "good.bin", "--yes"}},
    {"dlmc 07", {"dlmc", "--drive", "{N}", "--mode", "07", "good.bin", "--yes"}},
    {"dlmc 0E", {"dlmc", "--drive", "{N}", "--mode", "0E", "good.bin", "--yes"}},
    {"dlmc 0F", {"dlmc", "--drive", "{N}", "--mode", "0F", "--yes"}},
    {"dlmc 07 slot 1", {"dlmc", "--drive", "{N}", "--mode", "07", "--slot", "1", "good.bin", "--yes"}},
    {"dlmc 07 now", {"dlmc", "--drive", "{N}", "--mode", "07", "--activate", "now", "good.bin", "--yes"}},
    {"dlmc 0E via system", {"dlmc", "--drive", "{N}", "--mode", "0E", "--via", "system", "good.bin", "--yes"}},
    {"dlmc 07 forced, traced", {"dlmc", "--drive", "{N}", "--mode", "07", "--force", "--trace", "good.bin", "--yes"}},
    {"dlmc 07 bad image", {"dlmc", "--drive", "{N}", "--mode", "07", "bad.bin", "--yes"}},
    {"dlmc 03 bad image", {"dlmc", "--drive", "{N}", "--mode", "03", "bad.bin", "--yes"}},
    {"dptm", {"dptm", "--drive", "{N}", "good.bin", "--yes"}},
    {"dlmc 07 dry run", {"dlmc", "--drive", "{N}", "--mode", "07", "--dry-run", "good.bin", "--yes"}},
    {"dlmc 07 another hash",
     {"dlmc", "--drive", "{N}", "--mode", "07", "--yes", "good.bin", "--sha256",
      "0000000000000000000000000000000000000000000000000000000000000000"}},
    {"history of the drive", {"history", "--drive", "{N}"}},
    {"history by serial", {"history", "--serial", "{S}"}},
    {"identify by serial", {"identify", "--serial", "{S}"}},
    {"info by serial", {"info", "--serial", "{S}"}},
    {"dlmc by serial", {"dlmc", "--serial", "{S}", "--mode", "07", "good.bin", "--yes"}},
    {"info by wwn", {"info", "--wwn", "{W}"}},
    {"identify by serial and wwn", {"identify", "--serial", "{S}", "--wwn", "{W}"}},
};

const Row kBenchRows[] = {
    {"list", {"list"}},
    {"inventory", {"inventory"}},
    {"scan", {"scan"}},
    {"identify --channel 0", {"identify", "--channel", "0"}},
    {"info --port 0x1F0", {"info", "--port", "0x1F0"}},
    {"info by serial not found", {"info", "--serial", "NO-SUCH-SERIAL"}},
    {"identify by wwn not found", {"identify", "--wwn", "5000000000000001"}},
    {"info --drive past the list", {"info", "--drive", "99"}},
    {"history", {"history"}},
};

// The exit codes the manual documents.
bool Documented(int code) { return code >= 0 && code <= 5; }

std::vector<std::string> Split(const std::string& line, char by) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, by);) fields.push_back(field);
  return fields;
}

// Each drive's names, as `inventory` reports them ("-" where none).
std::vector<DriveNames> DrivesOf(const CliRunner& cli, const std::string& sim) {
  const CliResult inventory = cli.Run({sim, "inventory"});
  std::vector<DriveNames> drives;
  std::stringstream lines(inventory.out);
  for (std::string line; std::getline(lines, line);) {
    const std::vector<std::string> f = Split(line, '\t');
    DriveNames d{f.at(0), f.at(2), "", ""};
    if (f.size() > 6) {
      d.serial = f[4];
      d.wwn = f[6] == "-" ? "" : f[6];
    }
    drives.push_back(d);
  }
  return drives;
}

class EveryCommand : public ::testing::TestWithParam<std::string> {
 protected:
  // Runs the command line in text and in JSON; a crash, a sanitizer's report
  // or an undocumented exit code is a failure named by its row.
  void RunBoth(const CliRunner& cli, const std::string& sim, const std::string& row,
               std::vector<std::string> args) {
    for (const bool json : {false, true}) {
      std::vector<std::string> line = {sim};
      if (json) line.push_back("--json");
      line.insert(line.end(), args.begin(), args.end());
      const CliResult r = cli.Run(line);
      std::string shown;
      for (const auto& a : line) shown += " " + a;
      const std::string where = row + (json ? " (json):" : ":") + shown;
      EXPECT_TRUE(Documented(r.exitCode)) << where << "\nexit " << r.exitCode << "\n" << r.err;
      for (const char* report : {"Sanitizer", "runtime error:"}) {
        EXPECT_EQ(r.err.find(report), std::string::npos) << where << "\n" << r.err;
      }
      if (json) {
        EXPECT_EQ(r.out.rfind("{", 0), 0u) << where << ": no JSON document\n" << r.err;
      }
      ++runs_;
    }
  }
  int runs_ = 0;
};

TEST_P(EveryCommand, NoCrashAndADocumentedExitCode) {
  CliRunner cli;
  const std::string sim =
      GetParam() == "default" ? "--sim" : "--sim=" + (kBenchFiles / GetParam()).string();
  ASSERT_EQ(cli.Run({sim, "bench", "image", "SIMFW2", "64", "good.bin"}).exitCode, 0);
  cli.WriteFile("bad.bin", std::string(32768, '\x5A'));

  const std::vector<DriveNames> drives = DrivesOf(cli, sim);
  ASSERT_FALSE(drives.empty()) << GetParam() << " lists no drive";
  for (const Row& row : kBenchRows) RunBoth(cli, sim, row.name, row.args);
  for (const DriveNames& drive : drives) {
    for (const Row& row : kDriveRows) {
      for (const bool byPath : {false, true}) {
        std::vector<std::string> args;
        bool skip = false, named = false;
        for (const std::string& a : row.args) {
          named = named || a == "{N}";
          const std::string value = a == "{N}" ? (byPath ? drive.path : drive.index)
                                    : a == "{S}" ? drive.serial
                                    : a == "{W}" ? drive.wwn
                                                 : a;
          skip = skip || value.empty();
          args.push_back(value);
        }
        if (skip || (byPath && !named)) continue;
        RunBoth(cli, sim, std::string(row.name) + " on --drive " + (byPath ? drive.path : drive.index), args);
      }
    }
    // Start each drive from the firmware its bench gives it.
    EXPECT_EQ(cli.Run({sim, "bench", "reset"}).exitCode, 0);
  }
  std::cout << GetParam() << ": " << drives.size() << " drives, " << runs_ << " runs\n";
}

// A drive's path (the last column of `list`) names the drive its line names:
// identify, info and the history of an update made through the path print the
// same, and end the same way.
TEST_P(EveryCommand, ADrivesPathGivesWhatItsLineGives) {
  CliRunner cli;
  const std::string sim =
      GetParam() == "default" ? "--sim" : "--sim=" + (kBenchFiles / GetParam()).string();
  ASSERT_EQ(cli.Run({sim, "bench", "image", "SIMFW2", "64", "good.bin"}).exitCode, 0);
  for (const DriveNames& drive : DrivesOf(cli, sim)) {
    if (drive.path.empty()) continue;
    cli.Run({sim, "dlmc", "--drive", drive.path, "--mode", "07", "good.bin", "--yes"});
    for (const char* command : {"identify", "info", "history"}) {
      const CliResult line = cli.Run({sim, command, "--drive", drive.index});
      const CliResult path = cli.Run({sim, command, "--drive", drive.path});
      EXPECT_EQ(path.out, line.out) << command << " --drive " << drive.path;
      EXPECT_EQ(path.exitCode, line.exitCode) << command << " --drive " << drive.path;
    }
  }
  // What is no disk of the list: refused, and nothing sent.
  const CliResult none = cli.Run({sim, "info", "--drive", "/dev/sdz"});
  EXPECT_EQ(none.exitCode, 2);
  EXPECT_EQ(none.out, "");
  EXPECT_NE(none.err.find("/dev/sdz is no disk of `list`; nothing was sent"), std::string::npos)
      << none.err;
}

INSTANTIATE_TEST_SUITE_P(Benches, EveryCommand, ::testing::ValuesIn(brisquel::testing::ShippedBenches()),
                         brisquel::testing::BenchTestName());

}  // namespace
}  // namespace brisquel::cli::test
