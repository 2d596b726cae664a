#include "pdf/Filters.hpp"

#include <algorithm>
#include <array>

#include "pdf/Limits.hpp"
#include "pdf/Syntax.hpp"

namespace quirela::RozIDU::Filters {
namespace {

struct KnownFilter {
  std::string_view name;
  std::string_view abbreviation;
  Filter::Kind kind;
};

constexpr std::array<KnownFilter, 6> knownFilters{{
    {"FlateDecode", "Fl", Filter::Kind::flate},
    {"LZWDecode", "LZW", Filter::Kind::lzw},
    {"ASCIIHexDecode", "AHx", Filter::Kind::asciiHex},
    {"ASCII85Decode", "A85", Filter::Kind::ascii85},
    {"RunLengthDecode", "RL", Filter::Kind::runLength},
    {"Crypt", "Crypt", Filter::Kind::crypt},
}};

std::optional<Filter> filterNamed(TextView name, const Dictionary* parameters) {
  const auto known = std::ranges::find_if(knownFilters, [&](const KnownFilter& filter) {
    return filter.name == name.bytes() || filter.abbreviation == name.bytes();
  });
  if (known == knownFilters.end()) return std::nullopt;
  Filter filter{known->kind};
  if (!parameters) return filter;
  if (filter.kind == Filter::Kind::flate || filter.kind == Filter::Kind::lzw)
    filter.predictor = Predictor::from(*parameters);
  if (filter.kind == Filter::Kind::lzw) filter.earlyChange = parameters->integer("EarlyChange") != 0;
  if (filter.kind == Filter::Kind::crypt) filter.cryptFilter = parameters->name("Name").value_or(filter.cryptFilter);
  return filter;
}

Bytes undo(const Filter& filter, ByteView data) {
  switch (filter.kind) {
    case Filter::Kind::flate: return predicted(inflate(data), filter.predictor);
    case Filter::Kind::lzw: return predicted(lzw(data, filter.earlyChange), filter.predictor);
    case Filter::Kind::asciiHex: return asciiHex(data);
    case Filter::Kind::ascii85: return ascii85(data);
    case Filter::Kind::runLength: return runLength(data);
    case Filter::Kind::crypt: break;
  }
  return {data.begin(), data.end()};
}

// Up to five digits of base 85, which stand for one byte fewer.
class Ascii85Group {
 public:
  bool empty() const { return digits_ == 0; }

  void add(uint8_t digit, Bytes& out) {
    value_ = value_ * base + digit;
    if (++digits_ == fullLength) flush(out);
  }

  void flush(Bytes& out) {
    for (int padded = digits_; padded < fullLength; ++padded) value_ = value_ * base + (base - 1);
    for (int index = 1; index < digits_; ++index) out.push_back(static_cast<uint8_t>(value_ >> (32 - 8 * index)));
    *this = {};
  }

 private:
  static constexpr uint32_t base = 85;
  static constexpr int fullLength = 5;

  uint32_t value_ = 0;
  int digits_ = 0;
};

}  // namespace

std::optional<Chain> chainOf(const Dictionary& stream) {
  const Value named = stream.valueOrNull("Filter");
  if (const auto name = named.name()) {
    const auto filter = filterNamed(*name, stream.dictionary("DecodeParms"));
    return filter ? std::optional(Chain{*filter}) : std::nullopt;
  }
  Chain chain;
  const Array* names = named.array();
  if (!names) return chain;
  if (names->count() > limits::filtersPerStream) return std::nullopt;
  const Array* parameters = stream.array("DecodeParms");
  for (size_t index = 0; index < names->count(); ++index) {
    const auto name = names->name(index);
    const auto filter = name ? filterNamed(*name, parameters ? parameters->dictionary(index) : nullptr) : std::nullopt;
    if (!filter) return std::nullopt;
    chain.push_back(*filter);
  }
  return chain;
}

std::optional<Bytes> decode(ByteView data, std::span<const Filter> chain, uint64_t& allowance) {
  if (chain.empty()) return Bytes(data.begin(), data.end());
  uint64_t left = allowance + uint64_t{limits::handedOnPerByte} * data.size();
  Bytes decoded = undo(chain.front(), data);
  for (const Filter& filter : chain.subspan(1)) {
    if (decoded.size() > left) {
      allowance = 0;
      return std::nullopt;
    }
    left -= decoded.size();
    decoded = undo(filter, decoded);
  }
  allowance = std::min(allowance, left);
  return decoded;
}

Bytes asciiHex(ByteView data) {
  const ByteView digits(data.begin(), std::ranges::find(data, '>'));
  Bytes out((digits.size() + 1) / 2);
  out.resize(decodeHex(digits, out.data()));
  return out;
}

Bytes ascii85(ByteView data) {
  Bytes out;
  Ascii85Group group;
  for (const uint8_t byte : data.subspan(matches(data, 0, "<~") ? 2 : 0)) {
    if (byte == '~' || out.size() >= limits::filterOutput) break;
    if (byte >= '!' && byte <= 'u') group.add(byte - '!', out);
    if (byte == 'z' && group.empty()) out.insert(out.end(), 4, 0);
  }
  group.flush(out);
  return out;
}

Bytes runLength(ByteView data) {
  constexpr uint8_t endOfData = 128;
  Bytes out;
  while (data.size() > 1 && data[0] != endOfData && out.size() < limits::filterOutput) {
    const size_t length = data[0];
    const ByteView run = data.subspan(1, length < endOfData ? std::min(length + 1, data.size() - 1) : 1);
    if (length < endOfData) {
      out.insert(out.end(), run.begin(), run.end());
    } else {
      out.insert(out.end(), 257 - length, run[0]);
    }
    data = data.subspan(1 + run.size());
  }
  return out;
}

}  // namespace quirela::RozIDU::Filters
