#include "support/OffTheSecondClock.hpp"

#include <atomic>
#include <chrono>

#include "platform/Time.hpp"

namespace quirela {
namespace {

// How far the tests have stepped the clock past the system's time.
constinit std::atomic<int64_t> stepped{0};

// The system's time, stepped on as the tests ask, save that an instant on a whole second reads as the millisecond
// after it. A remote stamp that shows no millisecond may have been written in whole seconds, and stands for any instant
// of its second; tests that stamp remote records with the time they run at mean the instant itself, which one run in a
// few hundred would otherwise meet as a whole second.
class OffTheSecondClock final : public Clock {
 public:
  Timestamp now() const override {
    namespace chrono = std::chrono;
    constexpr int64_t second = 1000;
    const int64_t milliseconds =
        chrono::floor<chrono::milliseconds>(chrono::system_clock::now()).time_since_epoch().count() + stepped.load();
    return {milliseconds % second == 0 ? milliseconds + 1 : milliseconds};
  }
};

}  // namespace

// In place of the system's, which the linker then leaves out.
const Clock& systemClock() {
  static constinit const OffTheSecondClock clock;
  return clock;
}

void test::stepTheClockForward(int64_t milliseconds) { stepped += milliseconds; }

}  // namespace quirela
