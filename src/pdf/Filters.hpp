// The encodings of stream data (ISO 32000-1, 7.4), except for the image codecs. No decoder fails: damaged data gives
// what was decoded up to the damage, and output ends at about `limits::filterOutput`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pdf/Objects.hpp"

namespace quirela::RozIDU::Filters {

struct Predictor {
  enum class Kind : uint8_t { none, tiff, png };

  Kind kind = Kind::none;
  size_t pixelBytes = 1;
  size_t rowBytes = 1;

  static Predictor from(const Dictionary& parameters);
};

// A filter with its parameters read, so that applying it loads nothing and always gives the same.
struct Filter {
  enum class Kind : uint8_t { flate, lzw, asciiHex, ascii85, runLength, crypt };

  Kind kind = Kind::flate;
  Predictor predictor;
  bool earlyChange = true;
  TextView cryptFilter = "Identity";
};

using Chain = std::vector<Filter>;

// The filters of a stream, in the order in which they apply; absent when one is not supported, or there are too many.
std::optional<Chain> chainOf(const Dictionary& stream);

// The data is already decrypted. What its filters hand on to each other beyond the stream's own share is taken from
// `allowance`; absent when that does not suffice.
std::optional<Bytes> decode(ByteView data, std::span<const Filter> chain, uint64_t& allowance);

Bytes inflate(ByteView data);
Bytes lzw(ByteView data, bool earlyChange);
Bytes asciiHex(ByteView data);
Bytes ascii85(ByteView data);
Bytes runLength(ByteView data);
Bytes predicted(Bytes data, const Predictor& predictor);

}  // namespace quirela::RozIDU::Filters
