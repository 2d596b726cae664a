// DEFLATE (RFC 1951), with or without a zlib header (RFC 1950), for data that may be damaged: whatever goes wrong ends
// the decoding, and what was decoded until then is the result. The checksum is not read.

#include <algorithm>
#include <array>
#include <cstring>

#include "pdf/Filters.hpp"
#include "pdf/Huffman.hpp"
#include "pdf/Limits.hpp"

namespace quirela::RozIDU::Filters {
namespace {

using LiteralCode = Huffman<288, 11>;
using DistanceCode = Huffman<30, 9>;
using LengthCode = Huffman<19, 7>;

constexpr size_t longestMatch = 258;
constexpr size_t mostLiteralCodes = 286;
constexpr size_t mostDistanceCodes = 30;

constexpr auto literalAlphabet = [] {
  LiteralCode::Alphabet alphabet;
  for (uint32_t byte = 0; byte < 256; ++byte) alphabet[byte] = {Symbol::literal, byte};
  alphabet[256] = {Symbol::endOfBlock, 0};
  for (uint32_t index = 0, base = 3; index < 28; ++index) {
    const uint32_t extraBits = index < 4 ? 0 : index / 4 - 1;
    alphabet[257 + index] = {Symbol::number, base, extraBits};
    base += 1 << extraBits;
  }
  alphabet[285] = {Symbol::number, longestMatch};
  return alphabet;
}();

constexpr auto distanceAlphabet = [] {
  DistanceCode::Alphabet alphabet;
  for (uint32_t index = 0, base = 1; index < alphabet.size(); ++index) {
    const uint32_t extraBits = index < 2 ? 0 : index / 2 - 1;
    alphabet[index] = {Symbol::number, base, extraBits};
    base += 1 << extraBits;
  }
  return alphabet;
}();

// Up to 15 a symbol is a code length; the three above repeat one.
constexpr auto lengthAlphabet = [] {
  LengthCode::Alphabet alphabet;
  for (uint32_t length = 0; length < 19; ++length) alphabet[length] = {Symbol::literal, length};
  return alphabet;
}();
constexpr uint32_t repeatPrevious = 16;
constexpr uint32_t repeatFewZeros = 17;
constexpr std::array<uint8_t, 19> codeLengthOrder{16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

struct BlockCodes {
  LiteralCode literals;
  DistanceCode distances;
};

constexpr auto fixedCodes = [] {
  std::array<uint8_t, 288> lengths{};
  lengths.fill(8);
  std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
  std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
  BlockCodes codes;
  codes.literals.assign(lengths, literalAlphabet);
  lengths.fill(5);
  codes.distances.assign(std::span(lengths).first(mostDistanceCodes), distanceAlphabet);
  return codes;
}();

// Matches are copied in whole chunks, which can write this far beyond their end.
constexpr size_t chunkSize = 16;

void copyChunk(uint8_t* to, const uint8_t* from) { std::memmove(to, from, chunkSize); }

[[gnu::always_inline]] inline uint8_t* copyMatch(uint8_t* to, size_t distance, size_t length) {
  uint8_t* const end = to + length;
  copyChunk(to, to - distance);
  if (length <= std::min(distance, chunkSize)) return end;
  // A match that overlaps itself repeats a pattern, so twice the distance serves as well once it is written.
  for (; distance < chunkSize && to + distance < end; distance *= 2) {
    to += distance;
    copyChunk(to, to - 2 * distance);
  }
  if (distance < chunkSize) return end;
  // A chunk is read faster where it was written whole, so a long match reaches back a whole number of chunks, once the
  // pattern is written that far.
  constexpr size_t longestPatternToGrow = 8 * chunkSize;
  uint8_t* written = to + chunkSize;
  for (; distance % chunkSize != 0 && distance < longestPatternToGrow && written + distance < end; distance *= 2) {
    uint8_t* const grown = written + distance;
    for (uint8_t* at = written; at < grown; at += chunkSize) copyChunk(at, at - distance);
    written = grown;
  }
  for (; written < end; written += chunkSize) copyChunk(written, written - distance);
  return end;
}

class Inflater {
 public:
  // `storedBytes` is the length of the stream as the file stores it, which bounds what its codes may cost.
  // With a `sink`, the output is handed over in pieces, and only a window of it is kept.
  Inflater(ByteView compressed, size_t storedBytes, size_t most, const PieceSink* sink = nullptr)
      : input_(compressed),
        most_(std::min(most, limits::filterOutput)),
        codedBlocksAllowed_(limits::codedBlocks + storedBytes / limits::storedBytesPerCodedBlock),
        sink_(sink) {
    constexpr size_t usualRatio = 4;
    const size_t usualSize = std::min(compressed.size(), most_ / usualRatio) * usualRatio + 2 * margin;
    output_.reserve(sink_ ? std::min(usualSize, window) : usualSize);
  }

  Bytes run(bool& isCut) && {
    inflateAll();
    isCut |= hasTooManyCodedBlocks_ || isFull_;
    output_.resize(size_);
    return std::move(output_);
  }

  // The length of the whole output, or nothing when the sink stopped it.
  std::optional<size_t> runInPieces(bool& isCut) && {
    inflateAll();
    isCut |= hasTooManyCodedBlocks_ || isFull_;
    if (!isStopped_ && !(*sink_)(ByteView(output_).first(size_))) isStopped_ = true;
    return isStopped_ ? std::nullopt : std::optional(dropped_ + size_);
  }

 private:
  // The most that one turn of the bulk loop writes: two literals and a match.
  static constexpr size_t margin = 2 + longestMatch + chunkSize;
  // What is kept of the output handed over in pieces, at most: the farthest that a match reaches back, and room for a
  // whole stored block beyond it. The buffer grows to it as it does for the whole output.
  static constexpr size_t farthestMatch = 32'768;
  static constexpr size_t window = size_t{1} << 20;
  static_assert(window >= farthestMatch + 65'535 + margin);

  // Of the whole output, the part before the window too.
  size_t total() const { return dropped_ + size_; }

  void inflateAll() {
    for (bool more = true; more && !input_.overrun();) {
      input_.refill();
      const bool isFinal = input_.bits(1) == 1;
      more = readBlock(input_.bits(2)) && !isFinal;
    }
  }

  // Each reader returns whether decoding can go on.
  bool readBlock(uint32_t kind) {
    switch (kind) {
      case 0: return readStoredBlock();
      case 1: return inflateBlock(fixedCodes);
      case 2: return readCodes() && inflateBlock(codes_);
      default: return false;
    }
  }

  bool readStoredBlock() {
    input_.alignToByte();
    const uint32_t length = input_.bits(16);
    const uint32_t complement = input_.bits(16);
    if (input_.overrun() || (length ^ complement) != 0xFFFF) return false;
    // One byte more than fits tells whether the block runs on beyond the output's end.
    const size_t room = most_ - total();
    ByteView stored = input_.bytes(std::min<size_t>(length, room + 1));
    if (stored.size() > room) {
      isFull_ = true;
      stored = stored.first(room);
    }
    if (!makeRoom(stored.size())) return false;
    std::ranges::copy(stored, output_.data() + size_);
    size_ += stored.size();
    return stored.size() == length;
  }

  bool readCodes() {
    if (++codedBlocks_ > codedBlocksAllowed_ + total() / limits::bytesPerCodedBlock) {
      hasTooManyCodedBlocks_ = true;
      return false;
    }
    const size_t literalCount = input_.bits(5) + 257;
    const size_t distanceCount = input_.bits(5) + 1;
    const size_t codeCount = input_.bits(4) + 4;
    if (literalCount > mostLiteralCodes || distanceCount > mostDistanceCodes) return false;

    std::array<uint8_t, codeLengthOrder.size()> codeLengths{};
    for (const uint8_t index : std::span(codeLengthOrder).first(codeCount)) {
      input_.refill();
      codeLengths[index] = static_cast<uint8_t>(input_.bits(3));
    }
    LengthCode lengthCode;
    lengthCode.assign(codeLengths, lengthAlphabet);

    std::array<uint8_t, mostLiteralCodes + mostDistanceCodes> room{};
    const std::span lengths = std::span(room).first(literalCount + distanceCount);
    if (!readLengths(lengthCode, lengths)) return false;
    codes_.literals.assign(lengths.first(literalCount), literalAlphabet);
    codes_.distances.assign(lengths.subspan(literalCount), distanceAlphabet);
    return true;
  }

  // `lengths` are all zero at first.
  bool readLengths(const LengthCode& code, std::span<uint8_t> lengths) {
    for (size_t filled = 0; filled < lengths.size();) {
      input_.refill();
      const Symbol symbol = code.decode(input_.peek());
      if (input_.overrun() || !symbol.hasCode()) return false;
      const uint32_t value = input_.number(symbol);
      if (value < repeatPrevious) {
        lengths[filled++] = static_cast<uint8_t>(value);
      } else if (value == repeatPrevious) {
        const size_t count = 3 + input_.bits(2);
        if (filled == 0 || count > lengths.size() - filled) return false;
        std::ranges::fill(lengths.subspan(filled, count), lengths[filled - 1]);
        filled += count;
      } else {
        filled += value == repeatFewZeros ? 3 + input_.bits(3) : 11 + input_.bits(7);
        if (filled > lengths.size()) return false;
      }
    }
    return true;
  }

  bool inflateBlock(const BlockCodes& codes) {
    for (;;) {
      if (!makeRoom(margin) || !inflateInBulk(codes) || input_.overrun() || !makeRoom(margin)) return false;
      input_.refill();
      const Symbol symbol = codes.literals.decode(input_.peek());
      if (symbol.is(Symbol::endOfBlock)) {
        input_.drop(symbol.bitCount());
        return true;
      }
      if (!inflateSymbol(symbol, codes.distances)) return false;
    }
  }

  // A symbol that is read partly from beyond the input is still acted upon.
  bool inflateSymbol(Symbol symbol, const DistanceCode& distances) {
    if (symbol.is(Symbol::literal)) {
      if (total() == most_) return stopAtTheEnd();
      output_[size_++] = static_cast<uint8_t>(input_.number(symbol));
      return true;
    }
    if (!symbol.is(Symbol::number)) return false;
    const size_t length = input_.number(symbol);
    const Symbol distanceSymbol = distances.decode(input_.peek());
    const size_t distance = input_.number(distanceSymbol);
    // The window holds the farthest that a match can reach back, so it holds all of the output that a match can reach.
    if (!distanceSymbol.hasCode() || distance > size_) return false;
    if (length > most_ - total()) return stopAtTheEnd();
    copyMatch(output_.data() + size_, distance, length);
    size_ += length;
    return true;
  }

  // Does what `inflateSymbol` does while the ends of the input and the output are too far away to matter, and stops
  // before the end of the block or a long code. Its state is in locals, which the bytes written cannot alias.
  [[gnu::noinline]] bool inflateInBulk(const BlockCodes& codes) {
    const size_t writable = std::min(output_.size(), most_ - dropped_);
    if (!input_.hasWords(3) || writable < margin) return true;
    BitReader input = input_;
    uint8_t* const begin = output_.data();
    uint8_t* const safeEnd = begin + writable - margin;
    uint8_t* out = begin + size_;
    const auto takeLiteral = [&](Symbol literal) {
      *out++ = static_cast<uint8_t>(literal.base());
      input.drop(literal.bitCount());
      return codes.literals.lookUp(input.peek());
    };

    bool sound = true;
    input.refillFromWord();
    Symbol symbol = codes.literals.lookUp(input.peek());
    while (out < safeEnd && input.hasWords(2)) {
      if (symbol.is(Symbol::literal)) {
        symbol = takeLiteral(symbol);
        if (symbol.is(Symbol::literal)) symbol = takeLiteral(symbol);
        input.refillFromWord();
        if (symbol.is(Symbol::literal)) continue;
      }
      if (!symbol.is(Symbol::number)) break;
      const size_t length = input.number(symbol);
      const Symbol distanceSymbol = codes.distances.decode(input.peek());
      const size_t distance = input.number(distanceSymbol);
      // A missing code gives a distance of 0, which wraps around.
      sound = distance - 1 < static_cast<size_t>(out - begin);
      if (!sound) break;
      input.refillFromWord();
      symbol = codes.literals.lookUp(input.peek());
      out = copyMatch(out, distance, length);
    }
    input_ = input;
    size_ = static_cast<size_t>(out - begin);
    return sound;
  }

  // The buffer is extended in small steps, so that little more memory is touched than the result needs. Returns false
  // when the sink stopped the decoding.
  bool makeRoom(size_t count) {
    constexpr size_t step = 8 * 1024;
    constexpr size_t largest = limits::filterOutput + margin;
    // Beyond this the buffer moves only once more, so that a bomb is neither held twice nor moved again and again while
    // it grows.
    constexpr size_t mostToDouble = limits::mostToDouble;
    const size_t needed = size_ + count;
    if (needed <= output_.size()) return true;
    if (sink_ && needed > window) return slideWindow();
    if (needed > output_.capacity()) {
      const size_t wanted = needed <= mostToDouble ? 2 * needed : largest;
      output_.reserve(sink_ ? std::min(wanted, window) : wanted);
    }
    output_.resize(std::min(needed + step, output_.capacity()));
    return true;
  }

  // Decoding stops where the next byte would pass the most that the output may hold.
  bool stopAtTheEnd() {
    isFull_ = true;
    return false;
  }

  // Hands over all but the end of the window, which later matches may reach, and moves that end to its start.
  bool slideWindow() {
    const size_t handedOver = size_ - farthestMatch;
    if (!(*sink_)(ByteView(output_).first(handedOver))) {
      isStopped_ = true;
      return false;
    }
    std::memmove(output_.data(), output_.data() + handedOver, farthestMatch);
    dropped_ += handedOver;
    size_ = farthestMatch;
    return true;
  }

  BitReader input_;
  size_t most_;  // The output never grows beyond it.
  Bytes output_;
  size_t size_ = 0;     // Of the part of `output_` that is decoded.
  size_t dropped_ = 0;  // Handed over to the sink, and no longer in `output_`.
  size_t codedBlocks_ = 0;
  size_t codedBlocksAllowed_;
  bool hasTooManyCodedBlocks_ = false;
  bool isFull_ = false;  // the data held more than the output may
  BlockCodes codes_;
  const PieceSink* sink_;
  bool isStopped_ = false;
};

bool hasZlibHeader(ByteView data) {
  constexpr int deflateMethod = 8;
  return data.size() >= 2 && (data[0] & 0x0F) == deflateMethod && (data[0] << 8 | data[1]) % 31 == 0;
}

}  // namespace

Bytes inflate(ByteView data, size_t storedBytes, size_t most, bool& isCut) {
  return Inflater(data.subspan(hasZlibHeader(data) ? 2 : 0), storedBytes, most).run(isCut);
}

std::optional<size_t> inflateInPieces(ByteView data, size_t storedBytes, size_t most, bool& isCut,
                                      const PieceSink& sink) {
  return Inflater(data.subspan(hasZlibHeader(data) ? 2 : 0), storedBytes, most, &sink).runInPieces(isCut);
}

}  // namespace quirela::RozIDU::Filters
