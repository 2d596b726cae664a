// What the scanner finds on one page. It carries no text: a glyph is a font number and a character code at a place.
//
// All geometry is in the page's default user space: points, y growing upwards, neither cropped nor rotated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/text/Text.hpp"
#include "quirela/Geometry.hpp"

namespace quirela {

struct PageGlyph {
  struct Traits {
    enum Member : uint8_t {
      invisible = 0x01,           // neither filled nor stroked
      inForm = 0x02,              // shown by a form XObject
      clipped = 0x04,             // the middle of its advance lies outside the clip
      blank = 0x08,               // a space
      guessedWidth = 0x10,        // its font states no usable widths
      hiddenByActualText = 0x20,  // replaced by an ActualText without a visible character
      clipOnly = 0x40,            // only adds to the clip; always invisible too
      inArtifact = 0x80,          // inside an /Artifact sequence
    };

    uint8_t rawValue = 0;

    // `members` is one member, or several joined by `|`.
    constexpr bool contains(unsigned members) const { return (rawValue & members) == members; }
    constexpr bool containsAny(unsigned members) const { return (rawValue & members) != 0; }
    constexpr void insert(unsigned members) { rawValue = static_cast<uint8_t>(rawValue | members); }

    bool operator==(const Traits&) const = default;
  };

  CGPoint origin;           // on the baseline, text rise included; finite
  CGVector baseline{1, 0};  // the writing direction, a unit vector
  double advance = 0;       // along the baseline, without character and word spacing; finite, not negative
  double size = 0;          // finite, not negative
  uint32_t font = 0;        // document-wide: an index into the inventory's font tables
  uint32_t code = 0;        // the one to four bytes of the shown string, big-endian
  Traits traits;

  bool operator==(const PageGlyph&) const = default;
};

// The glyph indices from `lower` up to, but without, `upper`.
struct GlyphRange {
  int64_t lower = 0;
  int64_t upper = 0;

  bool operator==(const GlyphRange&) const = default;
};

struct PageGlyphInventory {
  // How far a font reaches from the baseline, in units of its size. The defaults stand in for a missing bounding box.
  struct FontExtent {
    double above = 0.9;
    double below = 0.3;

    bool operator==(const FontExtent&) const = default;
  };

  // One /Artifact marked-content sequence.
  struct Artifact {
    enum class Kind : uint8_t { pagination, watermark, layout, page, background, other };

    Kind kind = Kind::other;
    std::shared_ptr<const Text> subtype;  // null when absent; spans of one property list share it
    GlyphRange glyphs;

    bool operator==(const Artifact& other) const {
      const bool sameSubtype = subtype && other.subtype ? *subtype == *other.subtype : subtype == other.subtype;
      return kind == other.kind && sameSubtype && glyphs == other.glyphs;
    }
  };

  // The three font tables are parallel, and hold every font met in the document so far, not only this page's.
  std::vector<Text> fonts;
  std::vector<FontExtent> fontExtents;
  std::vector<PageGlyph> glyphs;  // in the order shown
  bool truncated = false;         // the page shows more than is listed
  std::vector<bool> fixedPitchFonts;
  std::vector<CGRect> rules;        // short thin horizontal bars, in painting order
  std::vector<CGRect> pictures;     // clipped boxes of the painted images
  std::vector<Artifact> artifacts;  // in the order opened
  int64_t actualTextSpans = 0;

  // These three take any font number.
  TextView fontName(size_t font) const { return font < fonts.size() ? TextView(fonts[font]) : TextView(); }
  FontExtent fontExtent(size_t font) const { return font < fontExtents.size() ? fontExtents[font] : FontExtent{}; }
  bool isFixedPitch(size_t font) const { return font < fixedPitchFonts.size() && fixedPitchFonts[font]; }

  bool operator==(const PageGlyphInventory&) const = default;
};

}  // namespace quirela
