/*
 * Keeps arrays of lines in one process-wide table and shares them with readers by shared_ptr.
 */
#include "estimator/lines/ReadingLineHandles.hpp"

#include <utility>

#include "platform/Failure.hpp"
#include "platform/Immortal.hpp"

namespace quirela::ReadingLineHandles {

HandleTable<const Lines>& table() {
  static Immortal<HandleTable<const Lines>> handles;
  return *handles;
}

int64_t add(Lines lines) { return table().add(std::make_shared<const Lines>(std::move(lines))); }

// The returned pointer keeps the array alive even if its handle is closed while a reader still
// works on it.
std::shared_ptr<const Lines> snapshot(int64_t handle) {
  auto lines = table().value(handle);
  require(lines != nullptr, "unknown lines handle");
  return lines;
}

}  // namespace quirela::ReadingLineHandles
