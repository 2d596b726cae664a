/*
 * Classes each font by its name once, when a page first brings it, then corrects the stored
 * classes for a single page by how many characters each font sets there.
 */
#include "estimator/DocumentFonts.hpp"

#include <algorithm>

#include "platform/text/Operations.hpp"

namespace quirela::DocumentStructureEstimator {

void DocumentFonts::meet(std::span<const Text> names) {
  // With 5 fonts known and 7 names given, only the last two are read; a list no longer than what
  // is known adds nothing.
  for (const Text& name : names.subspan(std::min(count(), names.size()))) {
    fonts_.push_back({text::nfc(name), faceClass(name), TexMathCodes::encoding(name)});
  }
}

// A page set in the roman of a mathematics family has that roman, in all its sizes, as its text face.
std::vector<FaceClass> DocumentFonts::faceClasses(std::span<const int64_t> characterCounts) const {
  const Font* body = bodyFont(characterCounts);
  const auto isTextFace = [&](const Font& font) {
    return font.composedName.bytes() == body->composedName.bytes() ||
           (font.face == FaceClass::mathRoman && body->face == FaceClass::mathRoman);
  };
  std::vector<FaceClass> classes(count());
  // Without a body font each font keeps the class of its name. `body` must be tested first,
  // because `isTextFace` dereferences it.
  std::ranges::transform(fonts_, classes.begin(),
                         [&](const Font& font) { return body && isTextFace(font) ? FaceClass::text : font.face; });
  return classes;
}

std::optional<TexMathCodes::Encoding> DocumentFonts::encoding(size_t font) const {
  return font < count() ? fonts_[font].encoding : std::nullopt;
}

const DocumentFonts::Font* DocumentFonts::bodyFont(std::span<const int64_t> characterCounts) const {
  if (characterCounts.size() != count()) return nullptr;
  std::optional<size_t> body;
  for (size_t font = 0; font < count(); ++font) {
    if (fonts_[font].face == FaceClass::math) continue;
    // Only a strictly larger count takes over, so the lowest font number wins a tie, even at zero.
    if (!body || characterCounts[font] > characterCounts[*body]) body = font;
  }
  return body ? &fonts_[*body] : nullptr;
}

}  // namespace quirela::DocumentStructureEstimator
