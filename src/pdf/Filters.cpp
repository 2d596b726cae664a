/*
 * Turns the stored bytes of a stream into its data by running the filters that its dictionary
 * names. `chainOf` reads names and parameters into a chain, which `decode` or `decodeInPieces`
 * then runs, each filter reading what the one before it yielded. Both draw on one budget, made of
 * a share in proportion to the stored length and the caller's allowance, and a refusal sets that
 * allowance to zero. The decoders for hexadecimal, base 85 and run lengths are here as well.
 */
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

// Matches the full name or the abbreviation exactly. Without parameters the filter keeps its
// defaults, and an unknown name gives nothing, for which `chainOf` refuses the whole chain.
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

// What a filter yields before its predictor, which only ever shortens it.
Bytes undoUpTo(size_t most, const Filter& filter, ByteView data, size_t storedBytes, bool& isCut) {
  switch (filter.kind) {
    case Filter::Kind::flate: return inflate(data, storedBytes, most, isCut);
    case Filter::Kind::lzw: return lzw(data, filter.earlyChange, most, isCut);
    // Hexadecimal needs no limit, since it yields at most one byte for two of its input, rounded
    // up.
    case Filter::Kind::asciiHex: return asciiHex(data);
    case Filter::Kind::ascii85: return ascii85(data, most, isCut);
    case Filter::Kind::runLength: return runLength(data, most, isCut);
    case Filter::Kind::crypt: break;
  }
  // Only the crypt filter gets here. The data was decrypted before the chain runs, so it passes
  // unchanged.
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
    // Missing digits count as 84, the highest, because the encoder cut the value off and zeros
    // could round the last byte down. The digits 20 and 75 pad to 1090685999, whose top byte is
    // 65; with zeros it would be 64.
    for (int padded = digits_; padded < fullLength; ++padded) value_ = value_ * base + (base - 1);
    // Writes one byte fewer than there were digits, so an empty group or a single digit writes
    // nothing.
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
  // A filter entry that is neither a name nor an array gives an empty chain, with which `decode`
  // copies the data as it is.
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

namespace {

// A decoder that is asked for a little more than is left, at least a longest deflate match more, yields more than is
// left when its whole output would. So no filter runs on far beyond the allowance before its stream is refused.
constexpr size_t beyondWhatIsLeft = 258;

size_t mostToYield(uint64_t left) {
  // A decoder that stops before a match of 258 that no longer fits has still written at least
  // `left` + 1 bytes, so the stop shows as a refusal and not as complete data.
  return static_cast<size_t>(std::min<uint64_t>(left + beyondWhatIsLeft, limits::filterOutput));
}

// Runs the filters on the data in turn, each drawing on `left`. Absent when that does not suffice.
std::optional<Bytes> decodeWith(ByteView data, std::span<const Filter> chain, uint64_t& left, size_t storedBytes,
                                bool& isCut) {
  std::optional<Bytes> decoded;
  for (const Filter& filter : chain) {
    const ByteView input = decoded ? ByteView(*decoded) : data;
    // `storedBytes` stays the length in the file for every filter, so the output of an earlier one
    // does not raise the number of coded blocks that inflating accepts.
    Bytes yielded = undoUpTo(mostToYield(left), filter, input, storedBytes, isCut);
    if (yielded.size() > left) return std::nullopt;
    // Charged before the predictor shortens the output, since that is what was decoded.
    left -= yielded.size();
    decoded = predicted(std::move(yielded), filter.predictor);
  }
  return decoded;
}

}  // namespace

std::optional<Bytes> decode(ByteView data, std::span<const Filter> chain, uint64_t& allowance, bool& isCut) {
  if (chain.empty()) return Bytes(data.begin(), data.end());
  uint64_t left = allowance + uint64_t{limits::decodedPerStoredByte} * data.size();
  auto decoded = decodeWith(data, chain, left, data.size(), isCut);
  // The share is used up first. With a share of 1000 and an allowance of 500, yielding 800 leaves
  // the allowance at 500, yielding 1200 leaves 300, and 1501 is refused.
  allowance = decoded ? std::min(allowance, left) : 0;
  return decoded;
}

bool yieldsInPieces(std::span<const Filter> chain) {
  // A predictor would have to run on the inflated data, but the pieces go to the sink straight
  // from the inflater.
  return !chain.empty() && chain.back().kind == Filter::Kind::flate &&
         chain.back().predictor.kind == Predictor::Kind::none;
}

std::optional<size_t> mostYieldedWithinShare(std::span<const Filter> chain, size_t storedBytes) {
  if (chain.empty()) return storedBytes;
  // In a longer chain the output of each filter is charged to the same share, which can then run
  // out.
  if (chain.size() > 1 || chain.front().kind == Filter::Kind::lzw) return std::nullopt;
  return std::max(storedBytes, limits::filterOutput);
}

std::optional<size_t> decodeInPieces(ByteView data, std::span<const Filter> chain, uint64_t& allowance, bool& isCut,
                                     const PieceSink& sink, bool& isStopped) {
  uint64_t left = allowance + uint64_t{limits::decodedPerStoredByte} * data.size();
  std::optional<Bytes> earlier;
  // All filters but the last run whole and pay from the same budget, so the last one gets only
  // what they left.
  if (chain.size() > 1) earlier = decodeWith(data, chain.first(chain.size() - 1), left, data.size(), isCut);
  const bool isRefusedEarlier = chain.size() > 1 && !earlier;
  const auto yielded = isRefusedEarlier ? std::nullopt
                                        : inflateInPieces(earlier ? ByteView(*earlier) : data, data.size(),
                                                          mostToYield(left), isCut, sink);
  // Once the earlier filters succeeded, only the sink can leave `yielded` empty. Returning before
  // the allowance is touched keeps a stop free of charge.
  isStopped = !isRefusedEarlier && !yielded;
  if (isStopped) return std::nullopt;
  if (!yielded || *yielded > left) {
    allowance = 0;
    return std::nullopt;
  }
  allowance = std::min(allowance, left - *yielded);
  return yielded;
}

Bytes asciiHex(ByteView data) {
  const ByteView digits(data.begin(), std::ranges::find(data, '>'));
  // Room for a last digit without a partner; the buffer then shrinks to the length that
  // `decodeHex` returns.
  Bytes out((digits.size() + 1) / 2);
  out.resize(decodeHex(digits, out.data()));
  return out;
}

Bytes ascii85(ByteView data, size_t most, bool& isCut) {
  Bytes out;
  Ascii85Group group;
  for (const uint8_t byte : data.subspan(matches(data, 0, "<~") ? 2 : 0)) {
    if (byte == '~') break;
    const bool isDigit = byte >= '!' && byte <= 'u';
    // Bytes that are no digits, such as white space, are skipped, and so is a `z` inside a group.
    // This comes before the limit is checked, so trailing white space does not count as cut data.
    if (!isDigit && !(byte == 'z' && group.empty())) continue;
    // Output grows by four bytes at a time, so it can pass `most` by up to three.
    if (out.size() >= std::min(most, limits::filterOutput)) {
      isCut = true;
      break;
    }
    if (isDigit) {
      group.add(byte - '!', out);
    } else {
      out.insert(out.end(), 4, 0);
    }
  }
  group.flush(out);
  return out;
}

Bytes runLength(ByteView data, size_t most, bool& isCut) {
  constexpr uint8_t endOfData = 128;
  Bytes out;
  // A length byte at the very end has nothing to copy or repeat, so at least two bytes are needed.
  while (data.size() > 1 && data[0] != endOfData) {
    if (out.size() >= std::min(most, limits::filterOutput)) {
      isCut = true;
      break;
    }
    const size_t length = data[0];
    // Below 128 the length byte announces that many bytes plus one, clipped to what is left: 2
    // copies three bytes, or two if only two follow. Above 128 a single byte is repeated, three
    // times for 254.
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
