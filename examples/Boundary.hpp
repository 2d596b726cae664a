// What a C++ host puts around the C boundary: results become strings, failures exceptions, and handles close
// themselves.
#pragma once

#include <quirela/quirela.h>

#include <bit>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace demo {

inline const uint8_t* bytesOf(std::string_view text) { return reinterpret_cast<const uint8_t*>(text.data()); }

// The boundary counts in `int32_t`, so a sequence must have fewer than 2^31 elements.
template <class Sequence>
int32_t countOf(const Sequence& sequence) {
  return static_cast<int32_t>(sequence.size());
}

// Calls a function that returns bytes. `purpose` completes "could not ..." when it fails.
template <class Function, class... Arguments>
std::string call(const std::string& purpose, Function function, Arguments... arguments) {
  int32_t length = 0;
  // The function takes the address of the length as its last argument. The block goes back through
  // `quirela_free` even if making the string throws.
  const std::unique_ptr<uint8_t, decltype(&quirela_free)> block(function(arguments..., &length), quirela_free);
  if (!block) throw std::runtime_error("could not " + purpose);
  // Made from two pointers, so zero bytes inside a binary result are kept.
  return {block.get(), block.get() + length};
}

// Closes its id exactly once: it can be neither copied nor moved, and an id of 0 makes the
// constructor throw, after which no destructor runs.
template <void (*close)(int64_t)>
class Handle {
 public:
  Handle(int64_t id, const std::string& purpose) : id_(id) {
    if (id == 0) throw std::runtime_error("could not " + purpose);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { close(id_); }

  int64_t id() const { return id_; }

 private:
  int64_t id_;
};

using PdfHandle = Handle<quirela_pdf_close>;
using LinesHandle = Handle<quirela_lines_close>;

static_assert(std::endian::native == std::endian::little, "the buffers are read and written in place");

// Copies the bytes because `offset` need not be aligned for `Value`. The caller makes sure that
// the value lies within the buffer.
template <class Value>
Value valueAt(std::string_view buffer, size_t offset) {
  Value value;
  std::memcpy(&value, buffer.data() + offset, sizeof value);
  return value;
}

// Each argument's type decides how many bytes are written, with nothing between them, so callers
// must pass the exact types of the format.
template <class... Values>
void append(std::string& buffer, Values... values) {
  (buffer.append(reinterpret_cast<const char*>(&values), sizeof values), ...);
}

}  // namespace demo
