// The most memory that calls hold at once, as the system counts the process's resident pages: a whole-document call
// should hold at most a few times the document at its peak.
#pragma once

#include <malloc.h>

#include <cstddef>
#include <fstream>
#include <string>
#include <string_view>

namespace quirela::bench {

// A figure of /proc/self/status, such as "VmRSS:", in bytes; 0 where the system does not give it.
inline double statusBytes(std::string_view name) {
  std::ifstream status("/proc/self/status");
  double kibibytes = 0;
  for (std::string word; status >> word;) {
    if (word == name) status >> kibibytes;
  }
  return kibibytes * 1024;
}

// From its making, how far the peak rises above what is resident then, with what the allocator held free given back.
class PeakMemory {
 public:
  PeakMemory() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    before_ = statusBytes("VmRSS:");
  }

  // As a multiple of `bytes`.
  double per(size_t bytes) const { return (statusBytes("VmHWM:") - before_) / static_cast<double>(bytes); }

 private:
  double before_ = 0;
};

}  // namespace quirela::bench
