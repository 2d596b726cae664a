#include "estimator/FaceClass.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

#include "platform/text/Graphemes.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::DocumentStructureEstimator {

namespace {

constexpr TextView mathFontMarkers[] = {"cmmi",   "cmsy",  "cmex",  "cmbsy", "cmmib", "msam",   "msbm",  "math",
                                        "symbol", "esint", "rsfs",  "eufm",  "eufb",  "eusm",   "eusb",  "wasy",
                                        "stmary", "txsy",  "txex",  "txmi",  "rtxmi", "rtxbmi", "txbsy", "pxsy",
                                        "pxex",   "pxmi",  "rpxmi", "mtmi",  "mtsy",  "mtex",   "mtmib", "mtbsy"};

constexpr TextView variableFaceMarkers[] = {"ital",  "oblique", "slant", "bold", "cmbx", "medi", "demi",
                                            "black", "heavy",   "cmti",  "cmsl", "sfti", "sfbx", "sfbi",
                                            "sfsl",  "rtxb",    "rtxi",  "rpxb", "rpxi", "-it"};

constexpr TextView mathRomanStems[] = {"cmr", "rtxr", "txr", "rpxr", "pxr", "lmroman"};

// An instance of a variable font names its weight behind this tag, as a hexadecimal 16.16 number.
constexpr TextView weightTag = "_wght";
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
  const auto [stop, error] = std::from_chars(start, end, weight, 16);
  return error == std::errc{} && stop == end ? std::optional(weight) : std::nullopt;
}

std::optional<size_t> bodyFont(std::span<const FaceClass> classes, std::span<const int64_t> characterCounts) {
  std::optional<size_t> body;
  for (size_t font = 0; font < classes.size(); ++font) {
    if (classes[font] != FaceClass::math && (!body || characterCounts[font] > characterCounts[*body])) body = font;
  }
  return body;
}

}  // namespace

FaceClass faceClass(TextView fontName) {
  const Text name = text::lowercased(fontName);
  if (text::containsAny(name, mathFontMarkers)) return FaceClass::math;
  if (text::containsAny(name, variableFaceMarkers)) return FaceClass::italic;
  if (text::containsAny(name, mathRomanStems)) return FaceClass::mathRoman;
  return taggedWeight(name) >= semiboldWeight ? FaceClass::italic : FaceClass::text;
}

std::vector<FaceClass> faceClasses(std::span<const Text> fontNames, std::span<const int64_t> characterCounts) {
  std::vector<FaceClass> classes(fontNames.size());
  std::ranges::transform(fontNames, classes.begin(), faceClass);
  if (characterCounts.size() != fontNames.size()) return classes;

  const auto body = bodyFont(classes, characterCounts);
  if (!body) return classes;
  if (classes[*body] == FaceClass::mathRoman) std::ranges::replace(classes, FaceClass::mathRoman, FaceClass::text);
  for (size_t font = 0; font < classes.size(); ++font) {
    if (fontNames[font] == fontNames[*body]) classes[font] = FaceClass::text;
  }
  return classes;
}

}  // namespace quirela::DocumentStructureEstimator
