/*
 * Finds where the raw samples of an inline image stop, so that reading can go on behind the
 * closing EI. The size worked out from the dictionary is tried first and counts only if EI follows
 * it. Otherwise the bytes are searched for an EI that stands as a word of its own.
 */
#include "pdf/InlineImage.hpp"

#include <algorithm>

#include "pdf/Syntax.hpp"

namespace quirela::RozIDU {
namespace {

constexpr std::string_view endKeyword = "EI";

// The full name is looked up only where the abbreviation, which content mostly writes, is missing.
Value entry(const Dictionary& entries, TextView abbreviation, TextView name) {
  if (const auto value = entries[abbreviation]) return *value;
  return entries.valueOrNull(name);
}

std::optional<uint64_t> pixelCount(Value extent) {
  // The bound also keeps the size far inside 64 bits: two extents below 100,000 at no more than
  // 128 bits a pixel stay under 1.3e12 bits.
  constexpr double implausible = 100'000;
  const double pixels = extent.number().value_or(0);
  return pixels > 0 && pixels < implausible ? std::optional(static_cast<uint64_t>(pixels)) : std::nullopt;
}

uint64_t componentCount(TextView colorSpace) {
  const std::string_view name = colorSpace.bytes();
  if (name == "RGB" || name == "DeviceRGB" || name == "CalRGB") return 3;
  return name == "CMYK" || name == "DeviceCMYK" ? 4 : 1;
}

uint64_t bitsPerPixel(const Dictionary& entries) {
  if (entry(entries, "IM", "ImageMask").boolean().value_or(false)) return 1;
  const double bits = std::clamp(entry(entries, "BPC", "BitsPerComponent").number().value_or(8), 1.0, 32.0);
  return static_cast<uint64_t>(bits) * componentCount(entry(entries, "CS", "ColorSpace").name().value_or(""));
}

// Known only for an image without a filter.
std::optional<uint64_t> sampleByteCount(const Dictionary& entries) {
  const auto width = pixelCount(entry(entries, "W", "Width"));
  const auto height = pixelCount(entry(entries, "H", "Height"));
  if (entries["F"] || entries["Filter"] || !width || !height) return std::nullopt;
  // A row fills whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes, so 3 such rows take
  // 6.
  return *height * ((*width * bitsPerPixel(entries) + 7) / 8);
}

bool closesImage(ByteView bytes, size_t position) {
  const size_t end = position + endKeyword.size();
  return matches(bytes, position, endKeyword) && (end == bytes.size() || !isRegular(bytes[end]));
}

}  // namespace

std::optional<size_t> inlineImageEnd(ByteView bytes, size_t start, const Dictionary& entries, BlankRuns& blanks) {
  // The subtraction needs `start` to lie within the bytes or at their end.
  if (const auto length = sampleByteCount(entries); length && *length <= bytes.size() - start) {
    const size_t end = start + static_cast<size_t>(*length);
    const size_t at = blanks.skip(bytes, end);
    if (closesImage(bytes, at)) return at + endKeyword.size();
  }
  const std::string_view content = asChars(bytes);
  for (size_t at = content.find(endKeyword, start); at != content.npos; at = content.find(endKeyword, at + 1)) {
    // Samples can hold these two letters by chance, so whitespace must come before them unless
    // they stand right at `start`.
    if ((at == start || isWhitespace(bytes[at - 1])) && closesImage(bytes, at)) return at + endKeyword.size();
  }
  return std::nullopt;
}

}  // namespace quirela::RozIDU
