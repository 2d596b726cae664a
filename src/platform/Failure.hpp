// Where a caller can go on, a function returns an optional. Where the whole call is lost, it throws a Failure, which
// the export frame turns into the export's failure value.
#pragma once

#include <exception>
#include <utility>

namespace quirela {

class Failure : public std::exception {
 public:
  // The reason is a literal, for tests and debuggers: it never reaches the host.
  explicit Failure(const char* reason) : reason_(reason) {}

  const char* what() const noexcept override { return reason_; }

 private:
  const char* reason_;
};

[[noreturn]] inline void fail(const char* reason) { throw Failure(reason); }

inline void require(bool condition, const char* reason) {
  if (!condition) fail(reason);
}

template <class Optional>
auto orFail(Optional optional, const char* reason) {
  require(optional.has_value(), reason);
  return *std::move(optional);
}

}  // namespace quirela
