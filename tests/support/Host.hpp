// Calls the exports as a host does.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "quirela/base.h"

namespace quirela::test {

namespace detail {

// Converts to whichever byte pointer the export takes.
struct BytePointer {
  const void* address;

  template <class Byte>
  operator const Byte*() const {
    return static_cast<const Byte*>(address);
  }
};

template <class Argument>
auto spread(const Argument& argument) {
  if constexpr (std::is_null_pointer_v<Argument>) {
    return std::tuple(nullptr);
  } else if constexpr (std::is_convertible_v<Argument, std::string_view>) {
    const std::string_view bytes = argument;
    return std::tuple(BytePointer{bytes.empty() ? "" : bytes.data()}, static_cast<int32_t>(bytes.size()));
  } else if constexpr (requires { argument.data(); }) {
    return std::tuple(argument.data(), static_cast<int32_t>(argument.size()));
  } else if constexpr (std::is_class_v<Argument> && std::is_convertible_v<Argument, int64_t>) {
    return std::tuple<int64_t>(argument);  // the owner of a handle
  } else {
    return std::tuple(argument);
  }
}

}  // namespace detail

// Calls an export that returns a number or a handle. Each string or vector is passed as a pointer and a length.
template <class Export, class... Arguments>
auto callPlain(Export function, const Arguments&... arguments) {
  return std::apply(function, std::tuple_cat(detail::spread(arguments)...));
}

// Calls an export that returns bytes; absent when it fails: `tryCall(quirela_ink_load, document)`.
template <class Export, class... Arguments>
std::optional<std::string> tryCall(Export function, const Arguments&... arguments) {
  constexpr int32_t unwritten = -7;
  int32_t length = unwritten;
  const std::unique_ptr<void, decltype(&quirela_free)> block(callPlain(function, arguments..., &length), quirela_free);
  if (block) return std::string(static_cast<const char*>(block.get()), static_cast<size_t>(length));
  if (length != unwritten) throw std::logic_error("a failed call wrote its out-length");
  return std::nullopt;
}

// The same for a call that must succeed.
template <class Export, class... Arguments>
std::string call(Export function, const Arguments&... arguments) {
  auto result = tryCall(function, arguments...);
  if (!result) throw std::runtime_error("the export failed");
  return *std::move(result);
}

}  // namespace quirela::test
