// The stretches of white space that many readers may point into: the samples of inline images, and the /Length of
// streams. Each may end in the same long stretch, so each blank byte is read only once, however many come to it.
#pragma once

#include <cstddef>
#include <map>

#include "platform/Bytes.hpp"

namespace quirela::RozIDU {

class BlankRuns {
 public:
  // The first position from `position` on that is not white space, or the end of `bytes`. `bytes` are the same, or
  // longer, from one call to the next.
  size_t skip(ByteView bytes, size_t position);

  // Forgets the stretches that end at or before `position`, for a reader that asks about no position before it again:
  // a reader that moves on through long content then keeps only the stretches ahead of it.
  void forgetBefore(size_t position);

 private:
  std::map<size_t, size_t> runs_;  // From a blank byte to the first byte behind it that is none, or the end.
};

}  // namespace quirela::RozIDU
