// The update history as brisquel-cli keeps it: a record for every update,
// one cut off by a kill read back as interrupted, a history that cannot be
// written refused before anything is sent, the hash checked before anything
// is sent, and a dry run that sends nothing.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/CliRunner.h"
#include "sim/BenchFirmware.h"

namespace brisquel::cli::test {
namespace {

using Args = std::vector<std::string>;

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class History : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = cli.WriteFile("fw.bin", sim::MakeBenchFirmware("B2", 300)).string();
    deferred_ = cli.WriteFile("c3.bin", sim::MakeBenchFirmware("C3", 300)).string();
    sha256_ = cli.Shell("sha256sum fw.bin | cut -c1-64").out.substr(0, 64);
    ASSERT_EQ(sha256_.size(), 64u);
  }

  std::filesystem::path Db() const { return cli.StateDir() / "bench-default.history.sqlite"; }

  // The history as `history --json` gives it.
  std::string Records(const Args& filter = {}) const {
    Args args{"--sim", "history", "--json"};
    args.insert(args.end(), filter.begin(), filter.end());
    const CliResult r = cli.Run(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  }

  // The commands that went to the drive, one trace line each.
  int CommandsSent(const std::string& trace) const {
    // Appended, not `"\n" + ...`: GCC 12 at -O3 warns falsely (-Wrestrict) of that.
    std::string text = "\n";
    text += cli.ReadFile(trace);
    return Count(text, "\n-> ");
  }
  // DOWNLOAD MICROCODE (92h) and NVMe's Firmware Image Download and Commit.
  int Downloads(const std::string& trace) const {
    const std::string t = cli.ReadFile(trace);
    return Count(t, " 92 feat ") + Count(t, "-> NVMe        11 ") + Count(t, "-> NVMe        10 ");
  }

  CliRunner cli;
  std::string image_, deferred_, sha256_;
};

TEST_F(History, EveryUpdateLeavesOneRecordWithItsOutcome) {
  struct Case {
    Args args;
    const char* state;
    const char* mode;
    const std::string* file;
  };
  const Case cases[] = {
      {{"dlmc", "--drive", "0", "--mode", "03"}, "verified", "03", &image_},
      {{"dlmc", "--drive", "3", "--mode", "07"}, "waiting", "07", &image_},  // NVMe: at the next reset
      {{"dlmc", "--drive", "0", "--mode", "0E"}, "waiting", "0E", &deferred_},
      {{"dlmc", "--drive", "0", "--mode", "0F"}, "verified", "0F", nullptr},
      // The same revision again: the drive cannot show that it took it.
      {{"dlmc", "--drive", "0", "--mode", "03"}, "not verified", "03", &deferred_},
      {{"dptm", "--drive", "2"}, "verified", "DPTM", &image_},
      // The image goes in one command, more than this disk takes: refused.
      {{"dlmc", "--drive", "1", "--mode", "07"}, "refused", "07", &image_},
  };
  int n = 0;
  for (const Case& c : cases) {
    Args args{"--sim", "--yes"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    if (c.file) args.push_back(*c.file);
    const CliResult r = cli.Run(args);
    SCOPED_TRACE(r.err);
    const std::string hash =
        c.file ? cli.Shell("sha256sum " + ShellQuote(*c.file) + " | cut -c1-64").out.substr(0, 64)
               : "";
    ++n;
    const std::string records = Records();
    EXPECT_EQ(Count(records, "\"id\": "), n);
    const std::string last = records.substr(records.rfind("\"id\": "));
    EXPECT_NE(last.find("\"state\": \"" + std::string(c.state) + "\""), std::string::npos) << last;
    EXPECT_NE(last.find("\"mode\": \"" + std::string(c.mode) + "\""), std::string::npos) << last;
    EXPECT_EQ(last.find("\"sha256\": \"" + hash + "\"") != std::string::npos, c.file != nullptr)
        << last;
    EXPECT_NE(last.find("\"view\": \"command line\""), std::string::npos);
    EXPECT_NE(last.find("\"ended\": \"20"), std::string::npos);
  }
  // Filtered by a drive of `list` and by serial number.
  EXPECT_EQ(Count(Records({"--drive", "0"}), "\"id\": "), 4);
  EXPECT_EQ(Count(Records({"--drive", "\\\\?\\sim#disk#0"}), "\"id\": "), 4);  // by its path
  EXPECT_EQ(Count(Records({"--serial", "WD-SIMNVME00000004"}), "\"id\": "), 1);
  const CliResult text = cli.Run({"--sim", "history", "--drive", "3"});
  EXPECT_NE(text.out.find("waiting  dlmc 07"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("waits in slot 2 for the next reset"), std::string::npos) << text.out;
}

TEST_F(History, ADriveThatIsGoneKeepsItsHistory) {
  cli.WriteFile("bench.ini", "[drive d]\nserial = GONE1\nfirmware = A1\n\n[disk]\ndrive = d\n");
  ASSERT_EQ(cli.Run({"--sim=bench.ini", "--yes", "dlmc", "--drive", "0", "--mode", "03", image_})
                .exitCode,
            0);
  cli.WriteFile("bench.ini", "[drive e]\nserial = OTHER\n\n[disk]\ndrive = e\n");
  const CliResult r = cli.Run({"--sim=bench.ini", "history", "--serial", "GONE1"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("verified  dlmc 03"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("A1 -> B2"), std::string::npos) << r.out;
}

TEST_F(History, AnUpdateKilledBetweenSegmentsReadsInterruptedNextTime) {
  // The trace's reader goes after 30 lines; the program's next line kills it
  // (SIGPIPE) in the middle of 2000 one-block segments, whose trace is more
  // than the pipe holds, so that it cannot have finished first.
  cli.WriteFile("big.bin", sim::MakeBenchFirmware("B3", 2000));
  cli.Shell("\"$CLI\" --sim --yes dlmc --drive 0 --mode 0E --segment-blocks 1 big.bin --trace "
                "2>&1 >/dev/null | head -n 30 >trace.txt");
  const std::string trace = cli.ReadFile("trace.txt");
  ASSERT_GE(Count(trace, " 92 feat 0E "), 2) << trace;
  ASSERT_LT(Count(trace, " 92 feat 0E "), 2000) << trace;
  // The bench's power cycled after the cut: the drive runs what it ran.
  EXPECT_EQ(cli.Run({"--sim", "bench", "power-cycle"}).exitCode, 0);
  EXPECT_NE(cli.Run({"--sim", "identify", "--drive", "0"}).out.find("FW:15.01H15"),
            std::string::npos);

  const std::string records = Records();
  EXPECT_NE(records.find("\"state\": \"interrupted\""), std::string::npos) << records;
  EXPECT_NE(records.find("do not activate it (0F)"), std::string::npos) << records;
  // Settled for good: the database says so too, not only this reading.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(Db().string().c_str(), &db), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "SELECT state FROM updates", -1, &s, nullptr);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "interrupted");
  sqlite3_finalize(s);
  sqlite3_close(db);
}

TEST_F(History, AHashThatDiffersOrIsMalformedSendsNothing) {
  std::string other = sha256_;
  other[0] = other[0] == '0' ? '1' : '0';
  std::string upper = sha256_;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string hash;
    int exitCode;
    std::string says;
  };
  const Case cases[] = {
      {other, 2, "not the " + other},
      {sha256_.substr(1), 2, "--sha256 needs the 64 hexadecimal digits"},
      {sha256_.substr(1) + "g", 2, "--sha256 needs the 64 hexadecimal digits"},
      {upper, 0, ""},  // the same hash in capitals
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hash);
    std::filesystem::remove(cli.Dir() / "trace.txt");
    const CliResult r = cli.Run({"--sim", "--yes", "--trace=trace.txt", "dlmc", "--drive", "0",
                                 "--mode", "03", "--sha256", c.hash, image_});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    if (c.exitCode != 0) {
      EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
      EXPECT_EQ(CommandsSent("trace.txt"), 0);
    } else {
      EXPECT_GT(Downloads("trace.txt"), 0);
    }
  }
  // Only the one that went has a record.
  EXPECT_EQ(Count(Records(), "\"id\": "), 1);
}

TEST_F(History, ADryRunMakesEveryCheckAndSendsNothing) {
  const Args drives[] = {{"--drive", "0", "--mode", "03", "--segment-blocks", "128"},
                         {"--drive", "3", "--mode", "07"}};
  for (const Args& drive : drives) {
    std::filesystem::remove(cli.Dir() / "trace.txt");
    Args args{"--sim", "--trace=trace.txt", "--json", "dlmc", "--dry-run", image_};
    args.insert(args.end(), drive.begin(), drive.end());
    const CliResult r = cli.Run(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"dryRun\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"sha256\": \"" + sha256_ + "\""), std::string::npos);
    EXPECT_EQ(Downloads("trace.txt"), 0) << cli.ReadFile("trace.txt");
    EXPECT_GT(CommandsSent("trace.txt"), 0);  // IDENTIFY, and what the checks read
  }
  const CliResult text =
      cli.Run({"--sim", "dlmc", "--dry-run", "--drive", "0", "--mode", "03", image_});
  EXPECT_NE(text.out.find("would go in 5 pieces"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("offset 131072, 22528 bytes"), std::string::npos) << text.out;
  // A check that refuses still refuses.
  EXPECT_EQ(cli.Run({"--sim", "dlmc", "--dry-run", "--drive", "1", "--mode", "07", image_}).exitCode,
            2);
  const std::string records = Records();
  EXPECT_EQ(Count(records, "\"state\": \"dry run\""), 3);
  EXPECT_EQ(Count(records, "\"state\": \"refused\""), 1);
  const CliResult identify = cli.Run({"--sim", "identify", "--drive", "0"});
  EXPECT_NE(identify.out.find("FW:15.01H15"), std::string::npos) << identify.out;
}

// What an update does when its history cannot be written: refused before
// anything is sent, unless --no-history.
class UnwritableHistory : public History {
 protected:
  void Expect(const std::string& says) {
    const Args update{"--sim", "--yes", "--trace=trace.txt", "dlmc", "--drive", "0", "--mode",
                      "03", image_};
    CliResult r = cli.Run(update);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("the update history cannot be written"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
    EXPECT_EQ(CommandsSent("trace.txt"), 0);
    Args without = update;
    without.insert(without.begin() + 1, "--no-history");
    r = cli.Run(without);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_GT(Downloads("trace.txt"), 0);
  }
};

TEST_F(UnwritableHistory, OnAReadOnlyFileSystem) {
  ASSERT_EQ(cli.Run({"--sim", "--yes", "dlmc", "--drive", "0", "--mode", "0E", image_}).exitCode, 0);
  const std::string state = cli.StateDir().string();
  if (geteuid() == 0) {
    // Root writes through file modes: a read-only bind mount, in a mount
    // namespace of this run's own.
    const CliResult r = cli.Shell(
        "unshare -m sh -c 'mount --bind " + ShellQuote(state) + " " + ShellQuote(state) +
        " && mount -o remount,ro,bind " + ShellQuote(state) + " " + ShellQuote(state) +
        " && \"$CLI\" --sim --yes --trace=trace.txt dlmc --drive 0 --mode 03 fw.bin'");
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("read-only"), std::string::npos) << r.err;
    EXPECT_EQ(CommandsSent("trace.txt"), 0);
    // Read-only, the history still reads.
    const CliResult read = cli.Shell(
        "unshare -m sh -c 'mount --bind " + ShellQuote(state) + " " + ShellQuote(state) +
        " && mount -o remount,ro,bind " + ShellQuote(state) + " " + ShellQuote(state) +
        " && \"$CLI\" --sim history'");
    EXPECT_NE(read.out.find("waiting  dlmc 0E"), std::string::npos) << read.out << read.err;
  } else {
    std::filesystem::permissions(cli.StateDir(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    std::filesystem::permissions(Db(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    Expect("read-only");
  }
}

TEST_F(UnwritableHistory, LockedByAnotherProcess) {
  ASSERT_EQ(cli.Run({"--sim", "history"}).exitCode, 0);  // made, empty
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(Db().string().c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  Expect("locked");
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
}

TEST_F(History, ADamagedHistoryIsKeptAsideAndTheUpdateGoesOn) {
  std::filesystem::create_directories(cli.StateDir());
  const std::string junk(5000, '\x5A');
  cli.WriteFile("state/brisquel/bench-default.history.sqlite", junk);
  const CliResult r = cli.Run({"--sim", "--yes", "dlmc", "--drive", "0", "--mode", "03", image_});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("was damaged: it was moved to"), std::string::npos) << r.err;
  int aside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(cli.StateDir())) {
    if (entry.path().filename().string().find(".damaged-") == std::string::npos) continue;
    ++aside;
    EXPECT_EQ(cli.ReadFile("state/brisquel/" + entry.path().filename().string()), junk);
  }
  EXPECT_EQ(aside, 1);
  EXPECT_EQ(Count(Records(), "\"state\": \"verified\""), 1);
}

TEST_F(History, TwoUpdatesAtOnceBothGetTheirRecords) {
  const CliResult r = cli.Shell(
      "\"$CLI\" --sim --yes dlmc --drive 0 --mode 03 fw.bin >a.txt 2>&1 & "
      "\"$CLI\" --sim --yes dlmc --drive 3 --mode 03 fw.bin >b.txt 2>&1 & "
      "wait %1; a=$?; wait %2; echo \"$a $?\"");
  EXPECT_EQ(r.out, "0 0\n") << cli.ReadFile("a.txt") << cli.ReadFile("b.txt");
  const std::string records = Records();
  EXPECT_EQ(Count(records, "\"id\": "), 2) << records;
  EXPECT_EQ(Count(records, "\"state\": \"sending\""), 0);
  EXPECT_EQ(Count(records, "\"state\": \"interrupted\""), 0);
}

TEST_F(History, ALowBatteryRefusesBeforeAnythingIsSentUnlessForced) {
  const std::string drive = "[drive d]\nserial = BAT1\n\n[disk]\ndrive = d\n\n";
  cli.WriteFile("low.ini", drive + "[power]\nbattery = 12\n");
  cli.WriteFile("fine.ini", drive + "[power]\nbattery = 70\n");
  const Args update{"--yes", "--trace=trace.txt", "dlmc", "--drive", "0", "--mode", "03", image_};
  const auto run = [&](const std::string& bench, bool force) {
    std::filesystem::remove(cli.Dir() / "trace.txt");
    Args args{"--sim=" + bench};
    if (force) args.push_back("--force");
    args.insert(args.end(), update.begin(), update.end());
    return cli.Run(args);
  };
  CliResult r = run("low.ini", false);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("on battery at 12%, below 25%"), std::string::npos) << r.err;
  EXPECT_EQ(Downloads("trace.txt"), 0);
  r = run("low.ini", true);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_GT(Downloads("trace.txt"), 0);
  EXPECT_EQ(run("fine.ini", false).exitCode, 0);
  const CliResult records = cli.Run({"--sim=low.ini", "history"});
  EXPECT_NE(records.out.find("refused  dlmc 03"), std::string::npos) << records.out;
}

}  // namespace
}  // namespace brisquel::cli::test
