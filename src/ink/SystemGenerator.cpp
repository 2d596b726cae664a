// The stroke id generator of the process. It is alone in this file so that a test program can link its own in its
// place, and give each device that it simulates a generator of its own.

#include "ink/ULID.hpp"
#include "platform/Immortal.hpp"

namespace quirela::ULID {

Generator& systemGenerator() {
  static Immortal<Generator> generator(systemClock(), systemRandom());
  return *generator;
}

}  // namespace quirela::ULID
