// One valid call of every export, in a form that a test can take apart, spoil and repeat.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "support/LinesHost.hpp"

namespace quirela::test {

// The sample paper, open, with no page read yet, and its lines.
struct SampleHandles {
  SampleHandles();

  ScopedPdf pdf;
  ScopedLines lines;
};

const std::string& samplePaperPath();
const std::vector<TableRow>& samplePaperRows();

// What is passed as a pointer and a count.
struct Input {
  enum class Takes : uint8_t { onlyValid, anyText, anyBytes, anythingOrNothing };

  Input(std::string content, Takes accepted = Takes::onlyValid);
  Input(const char* content) : Input(std::string(content)) {}
  Input(const Numbers& numbers);
  Input(const Reals& reals);

  std::string bytes;
  int32_t count;
  Takes takes = Takes::onlyValid;
  // A list of numbers, which a call may take as empty when it is missing.
  bool isNumberList = false;
};

// What is made anew for each call.
enum class Resource : uint8_t { pdf, lines, descriptor };

using Argument = std::variant<Input, Resource, int32_t, double>;

// One C parameter; its type picks the member.
struct Word {
  const void* pointer = nullptr;
  int64_t integer = 0;
  double real = 0;
};

// What a call returned, untouched.
struct RawResult {
  static constexpr int32_t unwritten = -7;

  std::variant<uint8_t*, int64_t, int32_t, double> value;
  int32_t length = unwritten;
};

// The result as text; absent for the failure value.
using Outcome = std::optional<std::string>;

class SampleCall {
 public:
  template <class Result, class... Parameters>
  SampleCall(std::string exportName, Result (*function)(Parameters...), std::vector<Argument> validArguments)
      : name(std::move(exportName)),
        arguments(std::move(validArguments)),
        returnsBytes(std::is_pointer_v<Result>),
        invoke_([function](const Word* words, int32_t* outLen) {
          return [&]<size_t... positions>(std::index_sequence<positions...>) {
            return function(parameter<Parameters>(words + positions, outLen)...);
          }(std::index_sequence_for<Parameters...>());
        }) {}

  // The C parameters, without the out-length.
  std::vector<Word> words(const SampleHandles& handles) const;
  // Where an argument's words begin.
  size_t position(size_t argument) const;

  // Allocates nothing of its own.
  RawResult invoke(std::span<const Word> words, bool withOutLength = true) const;
  // Releases what the call returned. Throws if it failed and yet wrote its out-length.
  Outcome settle(const RawResult& result) const;
  Outcome run(std::span<const Word> words) const { return settle(invoke(words)); }

  // Results of document calls hold the time and new ids; those of handle calls are always the same.
  bool takesHandle() const;

  std::string name;
  std::vector<Argument> arguments;
  bool returnsBytes;

 private:
  template <class Parameter>
  static Parameter parameter(const Word* word, int32_t* outLen) {
    if constexpr (std::is_same_v<Parameter, int32_t*>) {
      return outLen;
    } else if constexpr (std::is_pointer_v<Parameter>) {
      return static_cast<Parameter>(word->pointer);
    } else if constexpr (std::is_integral_v<Parameter>) {
      return static_cast<Parameter>(word->integer);
    } else {
      return word->real;
    }
  }

  std::function<decltype(RawResult::value)(const Word*, int32_t*)> invoke_;
};

// All exports but the three that return nothing: quirela_free and the two that close handles.
const std::vector<SampleCall>& sampleCalls();

}  // namespace quirela::test
