// The benches the project ships: the default one and each file of
// bench-files/, for the tables that run every command on every drive.
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

namespace brisquel::testing {

inline const std::filesystem::path kBenchFiles = BRISQUEL_TEST_DATA "/../../bench-files";

// "default", then the files' names in order.
inline std::vector<std::string> ShippedBenches() {
  std::vector<std::string> benches = {"default"};
  for (const auto& entry : std::filesystem::directory_iterator(kBenchFiles)) {
    if (entry.path().extension() == ".ini") benches.push_back(entry.path().filename().string());
  }
  std::sort(benches.begin() + 1, benches.end());
  return benches;
}

// A bench's name as a test's name takes it.
struct BenchTestName {
  template <class Info>
  std::string operator()(const Info& info) const {
    std::string name = info.param;
    for (char& c : name) {
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
  }
};

}  // namespace brisquel::testing
