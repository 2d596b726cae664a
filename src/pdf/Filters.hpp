// The encodings of stream data (ISO 32000-1, 7.4), except for the image codecs. No decoder fails: damaged data gives
// what was decoded up to the damage, and output ends at about `limits::filterOutput`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pdf/Limits.hpp"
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

// The data is already decrypted. What its filters yield beyond the stream's own share, the output of the last one too,
// is taken from `allowance`; absent when that does not suffice. `isCut` is set when a filter stopped at a limit of its
// own before the end of its data, and so yielded less than the data holds.
std::optional<Bytes> decode(ByteView data, std::span<const Filter> chain, uint64_t& allowance, bool& isCut);

// Whether `decodeInPieces` can decode with the chain keeping only a window of what its last filter yields.
bool yieldsInPieces(std::span<const Filter> chain);

// Where decoding with the chain never draws on the allowance, as it does not when no filter can yield more than the
// stream's own share: the most that the chain yields from data of `storedBytes`. A lone filter other than LZW yields at
// most `limits::decodedPerStoredByte` times what it decodes (deflate since even a match of the longest length costs two
// bits), and no more than the cap of a filter or what it decodes. Nothing for any other chain.
std::optional<size_t> mostYieldedWithinShare(std::span<const Filter> chain, size_t storedBytes);

// What `decode` yields, handed to `sink` in pieces: its length, or nothing when the allowance does not suffice, as with
// `decode`, or when `sink` stopped it, which `isStopped` then tells and which leaves `allowance` as it was. Only for a
// chain that `yieldsInPieces`; what the sink was given before a refusal is no data of the stream.
std::optional<size_t> decodeInPieces(ByteView data, std::span<const Filter> chain, uint64_t& allowance, bool& isCut,
                                     const PieceSink& sink, bool& isStopped);

// A decoder yields at most about `most` bytes, and never more than `limits::filterOutput`: `isCut` is set where its
// data held more. `storedBytes` is the length of the stream in the file, when `data` is what other filters made of it.
// Inflating also sets `isCut` when the blocks that bring their own codes reached their limit (see
// `limits::codedBlocks`).
Bytes inflate(ByteView data, size_t storedBytes, size_t most, bool& isCut);
inline Bytes inflate(ByteView data, size_t storedBytes, size_t most = limits::filterOutput) {
  bool isCut = false;
  return inflate(data, storedBytes, most, isCut);
}
inline Bytes inflate(ByteView data) { return inflate(data, data.size()); }
// What `inflate` yields, handed to `sink` in pieces of which only a window is kept: its length, or nothing when `sink`
// stopped it.
std::optional<size_t> inflateInPieces(ByteView data, size_t storedBytes, size_t most, bool& isCut,
                                      const PieceSink& sink);
Bytes lzw(ByteView data, bool earlyChange, size_t most, bool& isCut);
inline Bytes lzw(ByteView data, bool earlyChange, size_t most = limits::filterOutput) {
  bool isCut = false;
  return lzw(data, earlyChange, most, isCut);
}
Bytes asciiHex(ByteView data);
Bytes ascii85(ByteView data, size_t most, bool& isCut);
inline Bytes ascii85(ByteView data, size_t most = limits::filterOutput) {
  bool isCut = false;
  return ascii85(data, most, isCut);
}
Bytes runLength(ByteView data, size_t most, bool& isCut);
inline Bytes runLength(ByteView data, size_t most = limits::filterOutput) {
  bool isCut = false;
  return runLength(data, most, isCut);
}
Bytes predicted(Bytes data, const Predictor& predictor);

}  // namespace quirela::RozIDU::Filters
