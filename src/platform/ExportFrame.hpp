// The frame around every exported function: it checks the inputs, hands the result to the host, and turns whatever is
// thrown, running out of memory included, into the export's failure value.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

#include "platform/Bytes.hpp"
#include "platform/Failure.hpp"
#include "platform/json/Writer.hpp"

namespace quirela {

// A byte input, absent for a null pointer or a negative length. It views the host's memory: whatever outlives the
// call must be copied.
inline std::optional<std::string_view> dataIn(const void* bytes, int32_t length) {
  if (bytes == nullptr || length < 0) return std::nullopt;
  return std::string_view(static_cast<const char*>(bytes), static_cast<size_t>(length));
}

inline std::string_view required(const void* bytes, int32_t length) {
  return orFail(dataIn(bytes, length), "missing input");
}

// The calls that open a handle take an empty input for a missing one.
inline std::string_view requiredNonEmpty(const void* bytes, int32_t length) {
  require(length > 0, "empty input");
  return required(bytes, length);
}

// A list of numbers, empty when it is missing.
template <class Number>
std::span<const Number> numbersIn(const Number* numbers, int32_t count) {
  if (numbers == nullptr || count <= 0) return {};
  return {numbers, static_cast<size_t>(count)};
}

namespace detail {

uint8_t* copyOut(ByteView result, int32_t& outLen);
inline uint8_t* copyOut(std::string_view result, int32_t& outLen) { return copyOut(asBytes(result), outLen); }
// Written text is handed over in the writer's own buffer.
uint8_t* copyOut(json::Writer&& result, int32_t& outLen);

template <class Result>
uint8_t* copyOut(const std::optional<Result>& result, int32_t& outLen) {
  return result ? copyOut(*result, outLen) : nullptr;
}

template <class Result, class Work>
Result guarded(Result failureValue, const Work& work) noexcept {
  try {
    return std::optional<Result>(work()).value_or(failureValue);
  } catch (...) {
    return failureValue;
  }
}

}  // namespace detail

// In each frame `work` returns the result or an optional of it; an absent result is a failure.

template <class Work>
uint8_t* exportBytes(int32_t* outLen, const Work& work) noexcept {
  if (outLen == nullptr) return nullptr;
  return detail::guarded<uint8_t*>(nullptr, [&] { return detail::copyOut(work(), *outLen); });
}

template <class Work>
int64_t exportHandle(const Work& work) noexcept {
  return detail::guarded<int64_t>(0, work);
}

template <class Work>
int32_t exportInteger(const Work& work) noexcept {
  return detail::guarded<int32_t>(-1, work);
}

template <class Work>
double exportReal(const Work& work) noexcept {
  return detail::guarded(std::numeric_limits<double>::quiet_NaN(), work);
}

template <class Work>
void exportVoid(const Work& work) noexcept {
  detail::guarded(false, [&] {
    work();
    return true;
  });
}

}  // namespace quirela
