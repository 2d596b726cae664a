// An optional value held out of line: a record keeps one pointer where std::optional would keep the whole value. For a
// field that is seldom present in a record that a document holds by the ten thousand, such as the lists of a printed
// line, whose room in place would be most of the record's. It reads, compares, copies and codes as an optional.
#pragma once

#include <memory>
#include <optional>
#include <utility>

namespace quirela {

template <class T>
class Boxed {
 public:
  using value_type = T;

  Boxed() = default;
  Boxed(std::nullopt_t /*absent*/) {}                                // NOLINT: as an optional converts
  Boxed(T value) : value_(std::make_unique<T>(std::move(value))) {}  // NOLINT: likewise
  Boxed(const Boxed& other) : value_(other ? std::make_unique<T>(*other) : nullptr) {}
  Boxed(Boxed&&) noexcept = default;
  Boxed& operator=(const Boxed& other) {
    if (this != &other) value_ = other ? std::make_unique<T>(*other) : nullptr;
    return *this;
  }
  Boxed& operator=(Boxed&&) noexcept = default;
  ~Boxed() = default;

  explicit operator bool() const { return value_ != nullptr; }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return value_.get(); }
  const T* operator->() const { return value_.get(); }

  // A value made anew, as std::optional::emplace makes it.
  T& emplace() {
    value_ = std::make_unique<T>();
    return *value_;
  }
  void reset() { value_.reset(); }

  friend bool operator==(const Boxed& a, const Boxed& b) { return a ? b && *a == *b : !b; }

 private:
  std::unique_ptr<T> value_;
};

}  // namespace quirela
