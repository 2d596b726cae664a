/*
 * Sorts a font name into a face class by looking for known pieces of names in it, and failing
 * those by the weight that a variable font writes into its name. The name is lowercased once, and
 * both the marker search and the weight reader rely on that. The first list with a match decides,
 * so the order of the tests is part of the rule.
 */
#include "estimator/FaceClass.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/Graphemes.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::DocumentStructureEstimator {

namespace {

constexpr std::string_view mathFontMarkers[] = {
    "cmmi",  "cmsy", "cmex", "cmbsy", "cmmib", "msam",   "msbm", "math", "symbol", "esint", "rsfs",
    "eufm",  "eufb", "eusm", "eusb",  "wasy",  "stmary", "txsy", "txex", "txmi",   "rtxmi", "rtxbmi",
    "txbsy", "pxsy", "pxex", "pxmi",  "rpxmi", "mtmi",   "mtsy", "mtex", "mtmib",  "mtbsy"};

constexpr std::string_view variableFaceMarkers[] = {"ital",  "oblique", "slant", "bold", "cmbx", "medi", "demi",
                                                    "black", "heavy",   "cmti",  "cmsl", "sfti", "sfbx", "sfbi",
                                                    "sfsl",  "rtxb",    "rtxi",  "rpxb", "rpxi", "-it"};

constexpr std::string_view mathRomanStems[] = {"cmr", "rtxr", "txr", "rpxr", "pxr", "lmroman"};

// An instance of a variable font names its weight behind this tag, as a hexadecimal 16.16 number.
constexpr TextView weightTag = "_wght";
// 600 is 0x258, so `_wght2580000` is just heavy enough, while `_wght1900000`, which is 400, is
// not.
constexpr uint64_t semiboldWeight = uint64_t{600} << 16;

// A full-width digit belongs to the number, and makes it unreadable.
std::optional<uint64_t> taggedWeight(TextView name) {
  const auto tag = text::find(name, weightTag);
  if (!tag) return std::nullopt;
  const char* start = tag->bytes().data() + tag->byteCount();
  const char* end = start;
  for (const Grapheme grapheme : text::graphemes(std::string_view(start, name.bytes().data() + name.byteCount()))) {
    if (!grapheme.isOneOf(U"0123456789abcdef０１２３４５６７８９ａｂｃｄｅｆ")) break;
    end += grapheme.byteCount();
  }
  uint64_t weight = 0;
  // No digits at all, a number too large for 64 bits, or a stop at a full-width digit: each gives
  // no weight.
  const auto [stop, error] = std::from_chars(start, end, weight, 16);
  return error == std::errc{} && stop == end ? std::optional(weight) : std::nullopt;
}

// The name with a question mark for every character but a plain ASCII one, so that its bytes can be searched.
std::string asciiOutline(TextView name) {
  std::string outline;
  for (const Grapheme character : text::graphemes(name)) {
    // A letter with a combining mark is one character of several bytes, so an accent on the r
    // turns `cmr` into `cm?`.
    outline += character.byteCount() == 1 ? character.bytes().front() : '?';
  }
  return outline;
}

}  // namespace

FaceClass faceClass(TextView fontName) {
  const Text name = text::lowercased(fontName);
  const std::string outline = asciiOutline(name);
  const auto isInName = [&](std::string_view marker) { return outline.find(marker) != std::string::npos; };
  if (std::ranges::any_of(mathFontMarkers, isInName)) return FaceClass::math;
  // Tested before the roman stems, so that `lmroman10-bold` is a varied face although it also
  // contains `lmroman`.
  if (std::ranges::any_of(variableFaceMarkers, isInName)) return FaceClass::italic;
  if (std::ranges::any_of(mathRomanStems, isInName)) return FaceClass::mathRoman;
  // An absent weight compares below any number, so a name without a readable weight is text.
  return taggedWeight(name) >= semiboldWeight ? FaceClass::italic : FaceClass::text;
}

}  // namespace quirela::DocumentStructureEstimator
