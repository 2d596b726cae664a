// What the names of a document's fonts say. A name can be megabytes long, so each is read once, however many pages and
// glyphs use its font.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "estimator/FaceClass.hpp"
#include "estimator/TexMathCodes.hpp"
#include "platform/text/Text.hpp"

namespace quirela::DocumentStructureEstimator {

class DocumentFonts {
 public:
  // `names` are those of a page's inventory. Font numbers are document-wide, so only the later ones can be new.
  void meet(std::span<const Text> names);

  size_t count() const { return fonts_.size(); }

  // The classes of the fonts on a page, given for each how many of the page's characters it sets: the most used font
  // that is not a mathematics font is the page's text face, whatever its name says.
  std::vector<FaceClass> faceClasses(std::span<const int64_t> characterCounts) const;

  // Takes any font number.
  std::optional<TexMathCodes::Encoding> encoding(size_t font) const;

 private:
  struct Font {
    Text composedName;  // equal names have equal bytes
    FaceClass face = FaceClass::unknown;
    std::optional<TexMathCodes::Encoding> encoding;
  };

  const Font* bodyFont(std::span<const int64_t> characterCounts) const;

  std::vector<Font> fonts_;
};

}  // namespace quirela::DocumentStructureEstimator
