#pragma once

#include <cstddef>
#include <new>
#include <utility>

namespace quirela {

// A function-local static that is never destroyed, since host threads may still be inside the library while the
// process exits. Prefer a constexpr table wherever one will do.
template <class T>
class Immortal {
 public:
  template <class... Arguments>
  explicit Immortal(Arguments&&... arguments) : object_(new(storage_) T(std::forward<Arguments>(arguments)...)) {}

  Immortal(const Immortal&) = delete;
  Immortal& operator=(const Immortal&) = delete;

  T& operator*() { return *object_; }
  const T& operator*() const { return *object_; }
  T* operator->() { return object_; }
  const T* operator->() const { return object_; }

 private:
  alignas(T) std::byte storage_[sizeof(T)];
  T* object_;
};

}  // namespace quirela
