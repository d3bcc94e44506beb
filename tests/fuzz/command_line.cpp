// Command lines into brisquel-cli's parser and its session, on the bench:
// whatever words arrive, no crash and no hang. The input is the words, one a
// line; its first byte, when below 0x20, picks the bench (the default one or
// a shipped bench file) and is not a word.
//
// The run is kept in a sandbox: it always runs on the bench (any --sim of the
// input is dropped and ours put first), a word that names a path outside the
// working folder (a '/' or '\') is dropped, the working folder, HOME and
// XDG_STATE_HOME are a fresh temporary folder (where --record=, --trace= and
// `bench image` write and the bench keeps its state), and standard input is
// empty, so --ask is answered by its end.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/cli/Cli.h"
#include "sim/BenchFirmware.h"

namespace {

const char* const kBenches[] = {"aborting-drive.ini", "refusing-bridge.ini", "segment-limits.ini",
                                "usb-bridges.ini"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  namespace fs = std::filesystem;
  const fs::path sandbox = fs::temp_directory_path() / ("brisquel-fuzz-cli-" + std::to_string(getpid()));
  fs::create_directories(sandbox / "state");
  for (const char* bench : kBenches) {
    fs::copy_file(fs::path(BRISQUEL_BENCH_FILES) / bench, sandbox / bench,
                  fs::copy_options::overwrite_existing);
  }
  fs::current_path(sandbox);
  setenv("HOME", sandbox.c_str(), 1);
  setenv("XDG_STATE_HOME", (sandbox / "state").c_str(), 1);
  const std::vector<std::uint8_t> image = brisquel::sim::MakeBenchFirmware("FUZZFW", 16);
  std::ofstream("fw.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  const int empty = open("/dev/null", O_RDONLY);
  dup2(empty, STDIN_FILENO);
  close(empty);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args = {"--sim"};
  if (!text.empty() && static_cast<unsigned char>(text[0]) < 0x20 && text[0] != '\n') {
    const std::size_t pick = static_cast<unsigned char>(text[0]) % (std::size(kBenches) + 1);
    if (pick > 0) args[0] = std::string("--sim=") + kBenches[pick - 1];
    text.erase(0, 1);
  }
  std::size_t start = 0;
  while (start <= text.size() && args.size() < 24) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    start = end + 1;
    if (word.rfind("--sim", 0) == 0 || word.find_first_of("/\\") != std::string::npos) continue;
    args.push_back(word);
  }
  try {
    brisquel::cli::Run(args, std::filesystem::current_path());
  } catch (...) {
    // main() turns what escapes into a line and exit 2; only a crash counts here.
  }
  // What the run wrote goes (a bench image may be 32 MiB); the bench's state
  // and the folder's own files stay.
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name == "state" || name == "fw.bin" || name.ends_with(".ini")) continue;
    std::error_code ignored;
    std::filesystem::remove_all(entry.path(), ignored);
  }
  return 0;
}
