// The update history's store on its own: migrations, writers side by side,
// attempts whose writers ended, and damaged, newer or locked databases.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "app/Backend.h"
#include "history/HistoryStore.h"

namespace brisquel::test {
namespace {

namespace fs = std::filesystem;

class HistoryStoreTest : public ::testing::Test {
 public:
  void SetUp() override {
    static std::atomic<int> counter{0};
    dir_ = fs::temp_directory_path() /
           ("brisquel-history-test-" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
            std::to_string(counter++));
    fs::create_directories(dir_);
    system_ = MakeHistorySystem();
    ASSERT_NE(system_, nullptr);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  fs::path File() const { return dir_ / "history.sqlite"; }

  std::unique_ptr<HistoryStore> Open() {
    HistoryStore::Opened opened = HistoryStore::Open(File(), *system_);
    EXPECT_EQ(opened.problem, "");
    EXPECT_FALSE(opened.setAside);
    return std::move(opened.store);
  }

  static HistoryRecord Record(const std::string& serial, const std::string& mode = "03") {
    HistoryRecord r;
    r.started = HistoryTimeNow();
    r.host = "host";
    r.user = "user";
    r.view = "command line";
    r.attempt.bus = "SATA";
    r.attempt.path = "/dev/sdz";
    r.attempt.model = "MODEL";
    r.attempt.serial = serial;
    r.attempt.protocol = "ATA";
    r.attempt.mode = mode;
    r.attempt.file = "fw.bin";
    r.attempt.fileBytes = 512;
    r.attempt.sha256 = std::string(64, 'a');
    r.attempt.revisionBefore = "A1";
    return r;
  }

  static std::vector<HistoryRecord> All(HistoryStore& store) {
    std::string problem;
    std::vector<HistoryRecord> records = store.Records({}, problem);
    EXPECT_EQ(problem, "");
    return records;
  }

  // SQL straight on the file, as another program (or an older version) would.
  void Sql(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(File().string().c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
  }

  fs::path dir_;
  std::unique_ptr<HistorySystem> system_;
};

TEST_F(HistoryStoreTest, ASchemaOneDatabaseIsMigratedWithItsRecords) {
  // The first layout, as the first version wrote it: no protocol, no slot.
  Sql("CREATE TABLE updates (id INTEGER PRIMARY KEY AUTOINCREMENT, started TEXT NOT NULL,"
      " ended TEXT, host TEXT NOT NULL, user TEXT NOT NULL, view TEXT NOT NULL, model TEXT,"
      " serial TEXT, wwn TEXT, bus TEXT, path TEXT, mode TEXT NOT NULL, file TEXT,"
      " file_bytes INTEGER, sha256 TEXT, revision_before TEXT, state TEXT NOT NULL, detail TEXT,"
      " revision_after TEXT);"
      "CREATE INDEX updates_serial ON updates(serial);"
      "CREATE INDEX updates_state ON updates(state);"
      "INSERT INTO updates (started, ended, host, user, view, model, serial, mode, file, state,"
      " revision_before, revision_after) VALUES ('2025-01-02T03:04:05Z', '2025-01-02T03:04:09Z',"
      " 'old', 'me', 'window', 'OLD', 'S1', '07', 'old.bin', 'verified', 'A1', 'B2');"
      "PRAGMA user_version = 1;");
  auto store = Open();
  ASSERT_TRUE(store && store->Writable());
  HistoryRecord nvme = Record("S2", "07");
  nvme.attempt.protocol = "NVMe";
  nvme.attempt.slot = 2;
  nvme.outcome.state = AttemptState::waiting;
  EXPECT_EQ(store->Add(nvme), "");

  const auto records = All(*store);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].attempt.serial, "S1");
  EXPECT_EQ(records[0].attempt.protocol, "ATA");  // what schema 1 could only have been
  EXPECT_FALSE(records[0].attempt.slot);
  EXPECT_EQ(records[0].outcome.state, AttemptState::verified);
  EXPECT_EQ(records[0].outcome.revisionAfter, "B2");
  EXPECT_EQ(records[1].attempt.protocol, "NVMe");
  EXPECT_EQ(records[1].attempt.slot, 2);
  store.reset();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(File().string().c_str(), &db), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(s, 0), kHistorySchemaVersion);
  sqlite3_finalize(s);
  sqlite3_close(db);
}

TEST_F(HistoryStoreTest, ADatabaseOfANewerSchemaIsReadButNotWritten) {
  Open().reset();
  Sql("PRAGMA user_version = 99");
  HistoryStore::Opened opened = HistoryStore::Open(File(), *system_);
  ASSERT_TRUE(opened.store);
  EXPECT_FALSE(opened.store->Writable());
  EXPECT_NE(opened.problem.find("newer version"), std::string::npos) << opened.problem;
}

TEST_F(HistoryStoreTest, AnAttemptWhoseWriterEndedReadsInterruptedAndOneUnderWayDoesNot) {
  auto writer = Open();
  std::string problem;
  const auto live = writer->Begin(Record("LIVE", "0E"), problem);
  ASSERT_TRUE(live) << problem;
  {
    auto dying = Open();
    ASSERT_TRUE(dying->Begin(Record("CUT", "0E"), problem)) << problem;
    // Its handle closes as a killed process's would: the lock goes with it.
  }
  // A second process opening the history meanwhile settles the dead one only.
  auto reader = Open();
  auto records = All(*reader);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].attempt.serial, "LIVE");
  EXPECT_EQ(records[0].outcome.state, AttemptState::sending);
  EXPECT_EQ(records[1].attempt.serial, "CUT");
  EXPECT_EQ(records[1].outcome.state, AttemptState::interrupted);
  EXPECT_NE(records[1].outcome.detail.find("do not activate it (0F)"), std::string::npos)
      << records[1].outcome.detail;
  EXPECT_FALSE(records[1].ended.empty());

  // The live one completes as it would have.
  HistoryRecord ended = Record("LIVE", "0E");
  ended.outcome = {AttemptState::waiting, "the new firmware waits for activation (0F)", "A1"};
  EXPECT_EQ(writer->Complete(*live, ended), "");
  records = All(*reader);
  EXPECT_EQ(records[0].outcome.state, AttemptState::waiting);
  EXPECT_EQ(records[0].outcome.revisionAfter, "A1");
}

TEST_F(HistoryStoreTest, WritersSideBySideEachKeepEveryRecord) {
  Open().reset();
  constexpr int kWriters = 4, kEach = 25;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      HistoryStore::Opened opened = HistoryStore::Open(File(), *system_);
      if (!opened.store || !opened.store->Writable()) {
        ADD_FAILURE() << opened.problem;
        ++failures;
        return;
      }
      for (int i = 0; i < kEach; ++i) {
        std::string problem;
        // Appended piece by piece: mingw's g++ 12 warns falsely on "W" + ... at -O3.
        std::string serial = "W";
        serial += std::to_string(w);
        serial += '-';
        serial += std::to_string(i);
        const auto id = opened.store->Begin(Record(serial), problem);
        HistoryRecord ended = Record(serial);
        ended.outcome = {AttemptState::verified, "", "B2"};
        if (!id || opened.store->Complete(*id, ended) != "") {
          ADD_FAILURE() << problem;
          ++failures;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  auto records = All(*Open());
  ASSERT_EQ(records.size(), static_cast<std::size_t>(kWriters * kEach));
  for (const HistoryRecord& r : records) EXPECT_EQ(r.outcome.state, AttemptState::verified);
  std::string problem;
  EXPECT_EQ(Open()->Records({.serial = "W2-7"}, problem).size(), 1u);
}

std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(HistoryStoreTest, ADamagedDatabaseIsMovedAsideWholeAndANewOneStarted) {
  struct Case {
    const char* what;
    std::function<void(HistoryStoreTest&)> damage;
  };
  const Case cases[] = {
      {"not a database", [](HistoryStoreTest& t) {
         std::ofstream(t.File(), std::ios::binary) << std::string(9000, 'x');
       }},
      {"truncated", [](HistoryStoreTest& t) {
         {
           auto store = t.Open();
           for (int i = 0; i < 60; ++i) store->Add(Record(std::to_string(i)));
         }
         fs::resize_file(t.File(), fs::file_size(t.File()) / 2);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    c.damage(*this);
    const std::string damaged = Contents(File());
    HistoryStore::Opened opened = HistoryStore::Open(File(), *system_);
    ASSERT_TRUE(opened.setAside);
    EXPECT_EQ(Contents(*opened.setAside), damaged);
    ASSERT_TRUE(opened.store);
    EXPECT_TRUE(opened.store->Writable()) << opened.problem;
    EXPECT_EQ(opened.store->Add(Record("NEW")), "");
    EXPECT_EQ(All(*opened.store).size(), 1u);
  }
}

TEST_F(HistoryStoreTest, ADatabaseLockedByAnotherProcessIsSaidAfterAShortWait) {
  Open().reset();
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(File().string().c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const auto start = std::chrono::steady_clock::now();
  HistoryStore::Opened opened = HistoryStore::Open(File(), *system_);
  const auto waited = std::chrono::steady_clock::now() - start;
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  EXPECT_FALSE(opened.store && opened.store->Writable());
  EXPECT_FALSE(opened.setAside);  // locked is not damaged
  EXPECT_NE(opened.problem.find("locked"), std::string::npos) << opened.problem;
  EXPECT_GE(waited, kHistoryWait - std::chrono::milliseconds(100));
  EXPECT_TRUE(Open()->Writable());
}

}  // namespace
}  // namespace brisquel::test
