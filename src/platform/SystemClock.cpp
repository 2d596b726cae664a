// The clock of the system. It is alone in its file, as the random source is in its own, so that a test program can
// link its own clock in its place, or its own random source beside this one.

#include <chrono>

#include "platform/Time.hpp"

namespace quirela {
namespace {

class SystemClock final : public Clock {
 public:
  Timestamp now() const override {
    namespace chrono = std::chrono;
    return {chrono::floor<chrono::milliseconds>(chrono::system_clock::now()).time_since_epoch().count()};
  }
};

}  // namespace

const Clock& systemClock() {
  static constinit const SystemClock clock;
  return clock;
}

}  // namespace quirela
