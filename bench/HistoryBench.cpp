// What the update history costs: a whole update on the bench with its record
// (written before the first segment, completed after) and the image's SHA-256
// against the same update without either; opening a history of many records,
// as every program does at start; the hash alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>

#include "Fixtures.h"
#include "app/Backend.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryStore.h"
#include "ops/FirmwareFile.h"
#include "ops/OperationContext.h"
#include "ops/StandardDownload.h"
#include "sim/Bench.h"

namespace brisquel::benchmarks {
namespace {

namespace fs = std::filesystem;

fs::path ScratchFolder(const char* what) {
  const fs::path dir =
      fs::temp_directory_path() /
      (std::string("brisquel-bench-") + what + "-" +
       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  fs::create_directories(dir);
  return dir;
}

struct Yes : UpdateQuestions {
  bool SendAnyway(const std::vector<std::string>&) override { return true; }
  bool SendToSystemDisk(const std::string&) override { return true; }
};

struct Free : DiskUsers {
  DiskUse OfDisk(const std::string&) override { return DiskUse::Free(); }
  DiskUse OfChannel(std::uint16_t) override { return DiskUse::Free(); }
};

// The 16 MiB image in segments over ATA pass-through, as a view runs it:
// with the history and the hash, or with neither.
void UpdateWithHistory(benchmark::State& bench) {
  const fs::path dir = ScratchFolder("history");
  auto system = MakeHistorySystem();
  auto digest = MakeImageDigest();
  HistoryStore::Opened opened = HistoryStore::Open(dir / "history.sqlite", *system);
  if (!opened.store || !opened.store->Writable() || !digest) {
    bench.SkipWithError(("no history: " + opened.problem).c_str());
    return;
  }
  HistoryRecorder recorder(opened.store.get(), {}, "host", "user", "benchmark");
  auto sim = sim::Bench::Default();
  TransportState state;
  state.DriveTarget.kind = TransportKind::ataPassThrough;
  state.DriveTarget.ataPassHandle =
      sim->Io().CreateFileA(sim::DefaultDiskPath(0), GENERIC_ALL_,
                            FILE_SHARE_READ_ | FILE_SHARE_WRITE_, OPEN_EXISTING_,
                            FILE_ATTRIBUTE_NORMAL_);
  QuietHost host;
  host.file = SixteenMiBFirmwareFile();
  OperationContext ctx{state, sim->Ports(), sim->Io(), host};
  Yes yes;
  Free free;
  sim::BenchClock clock;
  bool ok = true;
  const auto click = [&](UpdateHistory* history, ImageDigest* hash) {
    UpdateContext update{ctx, yes, free, clock, history, hash};
    UpdateRequest request;
    request.mode = kDlmcSegmented;
    ok = RunUpdate(update, request).download.Completed() && ok;
  };
  Timing timing;
  for (auto _ : bench) {
    timing = Interleaved(
        3, [&] { click(&recorder, digest.get()); }, [&] { click(nullptr, nullptr); });
  }
  if (!ok) bench.SkipWithError(("download failed: " + host.last).c_str());
  Report(bench, timing.figure * 1e3, timing.floor * 1e3, "ms (16 MiB, record and hash)",
         "figure only");
  opened.store.reset();
  fs::remove_all(dir);
}
BENCHMARK(UpdateWithHistory)->Iterations(1);

// One record alone: begun and completed, each a transaction the disk keeps.
void RecordOneUpdate(benchmark::State& bench) {
  const fs::path dir = ScratchFolder("record");
  auto system = MakeHistorySystem();
  HistoryStore::Opened opened = HistoryStore::Open(dir / "history.sqlite", *system);
  HistoryRecorder recorder(opened.store.get(), opened.problem, "host", "user", "benchmark");
  UpdateAttempt attempt;
  // Strings moved in: GCC 12 at -O3 takes a short literal assigned to a member
  // for a read of uninitialised bytes (-Wmaybe-uninitialized).
  attempt.model = std::string("MODEL");
  attempt.mode = std::string("03");
  attempt.sha256 = std::string(64, 'a');
  constexpr int kRecords = 20;
  double best = 1e9, total = 0;
  for (auto _ : bench) {
    for (int i = 0; i < kRecords; ++i) {
      const double took = Seconds([&] {
        recorder.Sending(attempt);
        recorder.Ended(attempt, {AttemptState::verified, "", "B2"});
      });
      best = std::min(best, took);
      total += took;
    }
  }
  Report(bench, best * 1e3, 0, "ms a record, the fastest (written and completed)", "figure only");
  // The disk's syncs vary with what else writes: the mean says what they cost.
  bench.counters["mean_ms"] = total / kRecords * 1e3;
  opened.store.reset();
  fs::remove_all(dir);
}
BENCHMARK(RecordOneUpdate)->Iterations(1);

// What start-up pays: opening a history of 1000 records, which checks its
// schema and every record still sending, against a bare SQLite open and read
// of the same file.
void OpenHistory(benchmark::State& bench) {
  const fs::path dir = ScratchFolder("open");
  const fs::path file = dir / "history.sqlite";
  auto system = MakeHistorySystem();
  {
    HistoryStore::Opened opened = HistoryStore::Open(file, *system);
    HistoryRecord r;
    r.started = r.ended = HistoryTimeNow();
    r.attempt.mode = "07";
    r.outcome.state = AttemptState::verified;
    for (int i = 0; i < 1000; ++i) opened.store->Add(r);
  }
  Timing timing;
  for (auto _ : bench) {
    timing = Interleaved(
        5,
        [&] {
          HistoryStore::Opened opened = HistoryStore::Open(file, *system);
          benchmark::DoNotOptimize(opened.store.get());
        },
        [&] { benchmark::DoNotOptimize(LoadFirmwareFile(file.string(), 1u << 30).size); });
  }
  Report(bench, timing.figure * 1e3, timing.floor * 1e3, "ms (1000 records; floor: read the file)",
         "figure only");
  fs::remove_all(dir);
}
BENCHMARK(OpenHistory)->Iterations(1);

// The hash of 16 MiB against copying them.
void Sha256Of16MiB(benchmark::State& bench) {
  auto digest = MakeImageDigest();
  std::vector<std::uint8_t> from(std::size_t{kImageBlocks} * kSectorSize, 0x5A), to(from.size());
  Timing timing;
  for (auto _ : bench) {
    timing = Interleaved(
        3, [&] { benchmark::DoNotOptimize(digest->Sha256(from)); },
        [&] {
          std::memcpy(to.data(), from.data(), from.size());
          benchmark::ClobberMemory();
        });
  }
  Report(bench, timing.figure * 1e3, timing.floor * 1e3, "ms (floor: copy them)", "figure only");
}
BENCHMARK(Sha256Of16MiB)->Iterations(1);

}  // namespace
}  // namespace brisquel::benchmarks
