#include "sim/BenchPower.h"

namespace brisquel::sim {
namespace {

class CountedHold : public PowerHold {
 public:
  explicit CountedHold(int& holding) : holding_(holding) { ++holding_; }
  ~CountedHold() override { --holding_; }

 private:
  int& holding_;
};

}  // namespace

std::unique_ptr<PowerHold> BenchPower::KeepAwake(const std::string&, std::string&) {
  ++taken_;
  return std::make_unique<CountedHold>(holding_);
}

}  // namespace brisquel::sim
