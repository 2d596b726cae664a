// The yardstick for a call that reads whole documents and writes one: a pass of simdjson's On-Demand parser that
// touches every value of each input, and a pass of the library's writer over every value of the output. A call can
// hardly do less, so each benchmark of such a call reports its time as a multiple of this floor.
#pragma once

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/Writer.hpp"
#include "support/Host.hpp"

namespace quirela::bench {

namespace ondemand = simdjson::ondemand;

// One value of a parsed text, as the writer takes it.
struct Token {
  enum class Kind : uint8_t {
    beginObject,
    endObject,
    beginArray,
    endArray,
    key,
    string,
    integer,
    unsignedInteger,
    real,
    boolean,
    null
  };
  Kind kind;
  std::string text;
  int64_t integer = 0;
  uint64_t unsignedInteger = 0;
  double real = 0;
};

// Reads every value of `value`, and keeps it if there is somewhere to keep it. Where there is not, no token is made,
// so that the floor's pass copies no text.
inline void touch(ondemand::value value, std::vector<Token>* tokens) {
  const auto keep = [&](const auto& token) {
    if (tokens) tokens->push_back(token());
  };
  switch (value.type().value()) {
    case ondemand::json_type::object:
      keep([] { return Token{Token::Kind::beginObject}; });
      for (auto field : value.get_object()) {
        const std::string_view key = field.unescaped_key().value();
        keep([&] { return Token{Token::Kind::key, std::string(key)}; });
        touch(field.value().value(), tokens);
      }
      keep([] { return Token{Token::Kind::endObject}; });
      break;
    case ondemand::json_type::array:
      keep([] { return Token{Token::Kind::beginArray}; });
      for (auto element : value.get_array()) touch(element.value(), tokens);
      keep([] { return Token{Token::Kind::endArray}; });
      break;
    case ondemand::json_type::number: {
      const ondemand::number number = value.get_number().value();
      switch (number.get_number_type()) {
        case ondemand::number_type::signed_integer:
          keep([&] { return Token{Token::Kind::integer, {}, number.get_int64()}; });
          break;
        case ondemand::number_type::unsigned_integer:
          keep([&] { return Token{Token::Kind::unsignedInteger, {}, 0, number.get_uint64()}; });
          break;
        default: keep([&] { return Token{Token::Kind::real, {}, 0, 0, number.get_double()}; }); break;
      }
      break;
    }
    case ondemand::json_type::string: {
      const std::string_view text = value.get_string().value();
      keep([&] { return Token{Token::Kind::string, std::string(text)}; });
      break;
    }
    case ondemand::json_type::boolean: {
      const bool isTrue = value.get_bool().value();
      keep([&] { return Token{Token::Kind::boolean, {}, isTrue}; });
      break;
    }
    case ondemand::json_type::null:
      static_cast<void>(value.is_null());
      keep([] { return Token{Token::Kind::null}; });
      break;
  }
}

inline void parseWhole(std::string_view text, std::vector<Token>* tokens) {
  ondemand::parser parser;
  const simdjson::padded_string padded(text);
  ondemand::document document = parser.iterate(padded);
  touch(document.get_value().value(), tokens);
}

// Keys as a record's table writes them, and in room reserved at once, as the library's calls do.
inline size_t writeAll(const std::vector<Token>& tokens, size_t expectedBytes) {
  json::Writer writer;
  writer.reserve(expectedBytes);
  for (const Token& token : tokens) {
    switch (token.kind) {
      case Token::Kind::beginObject: writer.beginObject(); break;
      case Token::Kind::endObject: writer.endObject(); break;
      case Token::Kind::beginArray: writer.beginArray(); break;
      case Token::Kind::endArray: writer.endArray(); break;
      case Token::Kind::key: writer.plainKey(token.text); break;
      case Token::Kind::string: writer.string(TextView(token.text)); break;
      case Token::Kind::integer: writer.integer(token.integer); break;
      case Token::Kind::unsignedInteger: writer.unsignedInteger(token.unsignedInteger); break;
      case Token::Kind::real: writer.real(token.real); break;
      case Token::Kind::boolean: writer.boolean(token.integer != 0); break;
      case Token::Kind::null: writer.null(); break;
    }
  }
  return std::string_view(writer).size();
}

template <class Work>
double bestSeconds(const Work& work) {
  constexpr int runs = 5;
  double best = 1e9;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// The floor for a call that reads `inputs` and writes `output`.
inline double floorSeconds(std::initializer_list<std::string_view> inputs, std::string_view output) {
  std::vector<Token> tokens;
  parseWhole(output, &tokens);
  return bestSeconds([&] {
    for (const std::string_view input : inputs) parseWhole(input, nullptr);
    benchmark::DoNotOptimize(writeAll(tokens, output.size()));
  });
}

// The best time of a call, made as a host makes it.
template <class Export, class... Arguments>
double callSeconds(Export function, const Arguments&... arguments) {
  return bestSeconds([&] {
    int32_t length = 0;
    quirela_free(test::callPlain(function, arguments..., &length));
  });
}

// The times of calls on documents of a size, kept so that a benchmark of ten times the size can report how it grew.
// Benchmarks run in the order in which they are declared.
inline double& secondsOf(const std::string& call, int64_t size) {
  static std::map<std::pair<std::string, int64_t>, double> seconds;
  return seconds[{call, size}];
}

// Reports the call's best time as a multiple of the floor and, where the benchmark of a tenth of the size has run,
// as a multiple of that one's, beside the floor's own growth over the same tenfold, which shows how much of the
// call's growth the machine's caches make: where the larger documents no longer fit in them and the smaller ones do,
// even the floor grows more than tenfold.
template <class Export, class... Arguments>
void reportRatios(benchmark::State& state, const std::string& call, int64_t size,
                  std::initializer_list<std::string_view> inputs, Export function, const Arguments&... arguments) {
  const double seconds = callSeconds(function, arguments...);
  const double floorTime = floorSeconds(inputs, test::call(function, arguments...));
  state.counters["per_floor"] = seconds / floorTime;
  const std::string floorOfCall = call + " floor";
  secondsOf(call, size) = seconds;
  secondsOf(floorOfCall, size) = floorTime;
  if (const double tenth = secondsOf(call, size / 10); tenth > 0) {
    state.counters["per_tenth_size"] = seconds / tenth;
    state.counters["floor_per_tenth_size"] = floorTime / secondsOf(floorOfCall, size / 10);
  }
}

}  // namespace quirela::bench
