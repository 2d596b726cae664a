// Host bytes that tell whether a call read them, as a stale pointer beside a missing input must never be.
#pragma once

#include <cstddef>
#include <string_view>

namespace quirela::test {

// The bytes sit at the start of pages that nothing may read. The first read faults; the fault is noted, the pages
// are opened, and the read goes on as if they had always been readable, so a call that reads them still works.
// Faults at other addresses keep their usual course. Meant for one thread at a time.
class WatchedBytes {
 public:
  explicit WatchedBytes(std::string_view bytes);
  ~WatchedBytes();
  WatchedBytes(const WatchedBytes&) = delete;
  WatchedBytes& operator=(const WatchedBytes&) = delete;

  const void* data() const { return pages_; }
  bool wasRead() const;

 private:
  void* pages_;
  size_t size_;
  size_t slot_;
};

}  // namespace quirela::test
