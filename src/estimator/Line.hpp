// The estimator's line: one text line of one page as the host describes it, joined to the page's glyphs, with the
// verdicts that the passes write back into it.
//
// Geometry is in PDF user space, y growing upwards, and comes from the host: any real may be NaN or infinite.
// Positions in a text count UTF-16 units.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "estimator/FaceClass.hpp"
#include "estimator/TexMathCodes.hpp"
#include "pdf_content/PageGlyphInventory.hpp"
#include "platform/AnnotationPosition.hpp"
#include "platform/Sorting.hpp"
#include "platform/text/Text.hpp"

namespace quirela::DocumentStructureEstimator {

// Where one UTF-16 unit of a line's text is drawn.
struct UnitGeometry {
  double x0 = 0;
  double x1 = 0;
  double y = 0;     // the baseline
  double size = 0;  // 0 for a unit without a glyph
  FaceClass face = FaceClass::unknown;
  bool hangs = false;  // the font reaches more than twice as far below the baseline as above it
  bool mono = false;

  bool isKnown() const { return size > 0; }

  // `face`, `hangs` and `mono` as the one number, 0 to 31, that stands for them in the buffers.
  int faceCode() const;
  void setFaceCode(int64_t code);

  bool operator==(const UnitGeometry&) const = default;
};

// A raised or lowered stretch of a line's text.
struct ScriptRun {
  enum class Kind : uint8_t { superscript, subscript, fragment };

  int64_t textOffset = 0;
  int64_t utf16Length = 0;
  Kind kind = Kind::superscript;
  bool isAttached = false;
  bool exceedsScriptSize = false;

  bool operator==(const ScriptRun&) const = default;
};

// A glyph inside a line's box that the line's text does not show.
struct DroppedGlyph {
  CGPoint middle;  // of its advance, on its baseline
  double advance = 0;
  double size = 0;
  double above = 0;  // the font's extents, in units of the size
  double below = 0;
  bool isSetAccent = false;
  uint16_t mark = 0;
  std::optional<Text> symbol;
  std::optional<TexMathCodes::Mark> composes;

  bool operator==(const DroppedGlyph&) const = default;
};

struct InlineMathRun {
  int64_t textOffset = 0;
  int64_t utf16Length = 0;
  AnnotationPosition quad;
  bool boxFromGlyphs = false;

  bool operator==(const InlineMathRun&) const = default;
};

// The values are the host's role codes.
enum class LineRole : uint8_t { heading, headerFooter, caption, equation, paragraph };

enum class StyleRole : uint8_t { body, title, heading, caption, footnote, runningMatter, reference, other };

enum class Furniture : uint8_t { marginStamp, marginNote };

// How far, in points, the head band reaches down from the top of the page and the foot band up from its bottom.
struct BandReach {
  double head = 0;
  double foot = 0;

  bool operator==(const BandReach&) const = default;
};

// The name of a font, stored once for all the lines that are set in it.
class FontName {
 public:
  FontName() = default;
  explicit FontName(Text name) : name_(std::make_shared<const Text>(std::move(name))) {}

  TextView text() const { return name_ ? TextView(*name_) : TextView(); }

  bool operator==(const FontName& other) const { return name_ == other.name_ || text() == other.text(); }

 private:
  std::shared_ptr<const Text> name_;
};

struct Line {
  int64_t pageIndex = 0;
  double pageHeight = 0;
  Text text;
  AnnotationPosition quad;
  double fontSize = 0;  // 0 when unknown
  bool isBold = false;
  FontName fontName;
  Text faceName;
  std::optional<BandReach> bandReach;  // absent for the default reach
  std::optional<StyleRole> styleRole;
  int64_t startCharacterIndex = 0;  // in the host's text of the page
  double mathFontRatio = 0;
  std::set<double, KeyOrder> significantSizes;  // further sizes that count as the line's own; never NaN
  std::optional<int64_t> equationCluster;
  double columnIndent = 0;
  bool isInlineTail = false;  // a piece that belongs to another row
  double columnWidth = 0;     // 0 when unknown
  std::optional<int64_t> stackedRow;
  std::optional<int64_t> ownerRow;  // a position in the line's page group
  std::vector<InlineMathRun> mathRuns;
  std::vector<int64_t> insertedSpaces;
  std::optional<Text> legacyText;
  std::vector<DroppedGlyph> droppedGlyphs;
  std::optional<double> baseline;
  std::optional<std::vector<ScriptRun>> scriptRuns;  // absent when unknown, which is not the same as none
  std::vector<UnitGeometry> units;                   // a host may send more or fewer than the text has
  bool opensAtBreakMark = false;
  std::optional<int64_t> verbatimRun;  // negative for a listing that the estimator found
  bool sideways = false;
  std::optional<Furniture> furniture;
  std::optional<Text> marginNumbers;  // line numbers from the margin that ended up at the end of the text
  std::optional<int64_t> tocRow;
  std::optional<PageGlyphInventory::Artifact::Kind> artifact;
  std::optional<int64_t> anchorDepth;
  bool anchorPromoted = false;
  bool startsEntry = false;

  double left() const { return quad.topLeft.x; }
  double right() const { return quad.bottomRight.x; }
  double top() const { return quad.topLeft.y; }
  double bottom() const { return quad.bottomRight.y; }
  double width() const { return right() - left(); }
  double centerY() const { return (top() + bottom()) * 0.5; }
  double columnLeft() const { return left() - columnIndent; }

  // Where the first known unit starts; `left` when there is none.
  double glyphStart() const;

  // Whether `units` can be indexed by a position in `text`.
  bool hasUnitForEveryPosition() const;

  TextView textBeforeMarginNumbers() const;

  bool operator==(const Line&) const = default;
};

}  // namespace quirela::DocumentStructureEstimator
