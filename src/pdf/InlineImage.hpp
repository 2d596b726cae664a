// The samples of an inline image lie raw in the content, between ID and EI, and nothing says how many there are.
#pragma once

#include <cstddef>
#include <map>
#include <optional>

#include "pdf/Objects.hpp"

namespace quirela::RozIDU {

// The stretches of white space behind the samples of inline images. Every image may point its end into the same long
// stretch, so each blank byte is read only once, however many images of one content come to it.
class BlankRuns {
 public:
  // The first position from `position` on that is not white space, or the end of `bytes`. `bytes` are the same, or
  // longer, from one call to the next.
  size_t skip(ByteView bytes, size_t position);

 private:
  std::map<size_t, size_t> runs_;  // From a blank byte to the first byte behind it that is none, or the end.
};

// The position behind the EI that closes the samples beginning at `start`.
std::optional<size_t> inlineImageEnd(ByteView bytes, size_t start, const Dictionary& entries, BlankRuns& blanks);

}  // namespace quirela::RozIDU
