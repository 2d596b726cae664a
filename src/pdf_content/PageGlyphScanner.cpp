#include "pdf_content/PageGlyphScanner.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "pdf/ContentLexer.hpp"
#include "pdf/Syntax.hpp"
#include "pdf_content/Entries.hpp"
#include "pdf_content/GlyphPlacer.hpp"
#include "pdf_content/GraphicsState.hpp"
#include "pdf_content/MarkedContent.hpp"
#include "pdf_content/Path.hpp"

namespace quirela {
namespace {

using RozIDU::ContentLexer;
using RozIDU::Dictionary;
using RozIDU::OperandStack;
using RozIDU::Value;

// A page keeps so many rules and pictures and drops the rest without marking the page: they leave its text whole, and a
// page marked truncated has no glyph runs. The most that a page of the test corpus draws is 1,262 rules and 78
// pictures.
constexpr size_t maxRules = 4000;
constexpr size_t maxPictures = 2000;
// The page's own content counts as one. The page of the test corpus that runs forms deepest runs them 3 deep; only a
// form that draws itself goes deeper than a few, and a page that would run one deeper is truncated.
constexpr size_t maxStreamDepth = 50;
// Depth alone bounds nothing: forms that each draw two others make 2^49 runs. So each run is paid for by the length of
// its content and a fee, from a budget per page. The most that a real page is known to run is 0.85 MiB, of figures; the
// budget is over a hundred times that, and still reads in under a second.
constexpr size_t formBudget = size_t{96} << 20;
constexpr size_t formRunFee = 64;

constexpr ContentLexer::Code op(std::string_view keyword) { return ContentLexer::code(keyword); }

// Operands come off the stack last first. A number that is missing, or is none, reads as 0.

[[gnu::always_inline]] inline CGPoint takePoint(OperandStack& operands) {
  const auto [x, y] = operands.takeTwoNumbers();
  return {x, y};
}

QuartzMatrix takeMatrix(OperandStack& operands) {
  const auto [tx, ty] = takePoint(operands);
  const auto [c, d] = takePoint(operands);
  const auto [a, b] = takePoint(operands);
  return {a, b, c, d, tx, ty};
}

// Whether x times a and x times b are exact, as they are when a and b are 0, 1 or -1: then the fused sums of
// `QuartzMatrix::apply` are the plain ones, which spares paths two library calls a point where the processor has no
// fused multiply-add.
bool productsAreExact(const QuartzMatrix& ctm) {
  const auto isUnitOrZero = [](double factor) { return factor == 0 || std::abs(factor) == 1; };
  return isUnitOrZero(ctm.a) && isUnitOrZero(ctm.b);
}

// The same point as `QuartzMatrix::apply` where `productsAreExact`, but only while the compiler fuses nothing of its
// own: were it to fuse y times c into the sum, that product would no longer be rounded first, as it is in `apply`. The
// build keeps every contraction off for the whole library (CompilerOptions.cmake), and this relies on it.
CGPoint applyExactly(const QuartzMatrix& ctm, double x, double y) {
  return {x * ctm.a + y * ctm.c + ctm.tx, x * ctm.b + y * ctm.d + ctm.ty};
}

QuartzRect initialClip(const CGRect& cropBox) {
  const QuartzRect box{cropBox.origin.x, cropBox.origin.y, cropBox.size.width, cropBox.size.height};
  return box.isFinite() && box.width > 0 && box.height > 0 ? box : QuartzRect::infinite();
}

// Where the clip is empty, or the map takes every box to a point or to nowhere, no rule or picture can show, however
// the state changes, in the forms drawn from here too: a clip only narrows, and no map that follows or precedes one of
// those makes it otherwise.
bool drawsNothing(const GraphicsState& state) {
  const QuartzMatrix& ctm = state.ctm;
  const bool isOnePoint = ctm.a == 0 && ctm.b == 0 && ctm.c == 0 && ctm.d == 0;
  return state.clip.isNull() || isOnePoint || !ctm.isLinearPartFinite();
}

// What running a form can change beyond it. Its caller's frame is restored after it, so only rules, glyphs and the
// fonts that they meet, pictures and marked content can.
struct FormReach {
  bool paintsRules = false;  // paints a path shaped as a rule is, which it may show wherever it is drawn
  bool showsText = false;    // or sets a font
  bool showsGlyphs = false;
  bool reachesMore = false;  // pictures, marked content or other forms
};

// A form starts with no path, and what shape each of its paths has is told by its operators alone.
FormReach reachOf(ByteView content) {
  FormReach reach;
  Path path;
  const auto paint = [&](Path::Painting painting) {
    reach.paintsRules |= !path.clipPending && path.isShapedAsARule(painting);
    path = {};
  };
  ContentLexer(content, {}).runOperators([&](ContentLexer::Code code, OperandStack&) {
    // clang-format off
    switch (code) {
      case op("m"): ++path.shape.moves; break;
      case op("l"): ++path.shape.lines; break;
      case op("c"): case op("v"): case op("y"): ++path.shape.others; break;
      case op("re"): ++path.shape.rectangles; break;
      case op("W"): case op("W*"): path.clipPending = true; break;
      case op("n"): paint({}); break;
      case op("S"): case op("s"): paint({.stroked = true}); break;
      case op("f"): case op("F"): case op("f*"): paint({.filled = true}); break;
      case op("B"): case op("B*"): case op("b"): case op("b*"): paint({.stroked = true, .filled = true}); break;
      case op("Tf"): reach.showsText = true; break;
      case op("Tj"): case op("'"): case op("\""): case op("TJ"):
        reach.showsText = reach.showsGlyphs = true;
        break;
      case op("BMC"): case op("BDC"): case op("EMC"): case op("Do"): case op("EI"):
        reach.reachesMore = true;
        break;
      default: break;
    }
    // clang-format on
  });
  return reach;
}

bool buildsOrPaintsAPath(ContentLexer::Code code) {
  // clang-format off
  switch (code) {
    case op("m"): case op("l"): case op("c"): case op("v"): case op("y"): case op("re"): case op("W"): case op("W*"):
    case op("n"): case op("S"): case op("s"): case op("f"): case op("F"): case op("f*"):
    case op("B"): case op("B*"): case op("b"): case op("b*"):
      return true;
    default:
      return false;
  }
  // clang-format on
}

// The position just past the last word of the content in which the word occurs, or 0.
size_t endOfLastWordWith(ByteView content, std::string_view word) {
  const auto* const begin = content.data();
  size_t searched = content.size();
  while (searched >= word.size()) {
    const void* found = memrchr(begin, word.front(), searched - word.size() + 1);
    if (!found) return 0;
    const auto at = static_cast<size_t>(static_cast<const uint8_t*>(found) - begin);
    if (std::memcmp(begin + at, word.data(), word.size()) == 0) {
      size_t end = at + word.size();
      while (end < content.size() && RozIDU::isRegular(content[end])) ++end;
      return end;
    }
    searched = at + word.size() - 1;
  }
  return 0;
}

// How much of a page's content can meet a font. Fonts are met only where the content names one or draws a form, and
// objects are loaded only there and where marked content names its properties, so nothing after the last of those
// operators changes the fonts or what the file's allowances have left for later pages. What comes before it reads as
// it does in the whole content, strings and comments that run past it included, except the samples of an inline
// image: only the whole content tells where they end.
constexpr std::array<std::string_view, 3> wordsThatMeetFonts{"Tf", "Do", "BDC"};

size_t reachOfFonts(ByteView content) {
  size_t reach = 0;
  for (const std::string_view word : wordsThatMeetFonts) reach = std::max(reach, endOfLastWordWith(content, word));
  return asChars(content.first(reach)).find("ID") == std::string_view::npos ? reach : content.size();
}

// One run through the content of a page and of the forms that it draws.
class PageScan {
 public:
  enum class Glyphs : uint8_t { placed, skipped };

  PageScan(FontTable& fonts, PageGlyphInventory& inventory, Glyphs glyphs)
      : fonts_(fonts), inventory_(inventory), markedContent_(inventory), glyphs_(glyphs) {}

  void run(const RozIDU::Page& page) {
    frame_.state.clip = initialClip(page.cropBox);
    frame_.resources = page.resources;
    ByteView content = *page.contents;
    // The pages before the one asked for are read only for the fonts that they meet.
    if (glyphs_ == Glyphs::skipped) content = content.first(reachOfFonts(content));
    ContentLexer lexer(content, page.streamEnds);
    runOperators(lexer);
    markedContent_.closeArtifacts();
  }

 private:
  // What a form inherits from its caller, and cannot change for it.
  struct Frame {
    GraphicsState state;
    // Whether `productsAreExact` holds for the map of the state, which is told once for each change of the map rather
    // than for each point of a path.
    bool hasExactProducts = true;
    QuartzMatrix textMatrix;
    QuartzMatrix lineMatrix;
    Path path;
    const Dictionary* resources = nullptr;
    const ContentLexer* lexer = nullptr;
    size_t streamDepth = 1;
  };

  // All that a run of a form of text and paths depends on, apart from how full the page is: two runs from equal starts
  // show the same.
  struct Start {
    Frame frame;
    size_t valuesLeft = 0;
    size_t savedStates = 0;

    bool operator==(const Start& other) const {
      const Frame& one = frame;
      const Frame& two = other.frame;
      return one.state == two.state && one.textMatrix == two.textMatrix && one.lineMatrix == two.lineMatrix &&
             one.path == two.path && one.resources == two.resources && one.streamDepth == two.streamDepth &&
             valuesLeft == other.valuesLeft && savedStates == other.savedStates;
    }
  };

  Start startOfForm() const { return {frame_, frame_.lexer ? frame_.lexer->valuesLeft() : 0, saved_.height()}; }

  // A run of a form of paths alone that added nothing, and by how much its paths shaped as rules missed being ones. A
  // run from a start that differs only in where the map takes the origin maps every point by the same linear part, and
  // so moves each path, the form's box and the paths that clip by the same step, but for rounding: a path that missed
  // by its size misses again, and one that missed by where it lay misses while the step is less than half the miss (the
  // clip it is held against moves too). Rounding is bounded by the size of the coordinates, of the origins of the maps
  // and of the clip, and by how many maps were composed.
  struct FarFromRules {
    Start start;
    double sizeMiss = std::numeric_limits<double>::infinity();   // the least of those paths that missed by size
    double placeMiss = std::numeric_limits<double>::infinity();  // and of the others, which missed by place
    double magnitude = 0;
    size_t compositions = 0;

    bool covers(const Start& other) const {
      const QuartzMatrix& from = start.frame.state.ctm;
      const QuartzMatrix& to = other.frame.state.ctm;
      Start moved = other;
      moved.frame.state.ctm.tx = from.tx;
      moved.frame.state.ctm.ty = from.ty;
      if (!(moved == start)) return false;
      const double step = std::max(std::abs(to.tx - from.tx), std::abs(to.ty - from.ty));
      // Far beyond the error of each rounding, a half unit in the last place, in both runs.
      constexpr double roundingAllowance = 0x1p-40;
      const double allowance = roundingAllowance * static_cast<double>(compositions + 4) * (2 * magnitude + step);
      return std::isfinite(allowance) && sizeMiss > allowance && placeMiss - 2 * step > allowance;
    }

    // A path that reaches no finite place here might reach one from another start.
    void notePath(const Path& path, Path::Painting painting, const GraphicsState& state) {
      const QuartzRect& bounds = path.bounds;
      const QuartzRect& clip = state.clip;
      const QuartzMatrix& ctm = state.ctm;
      const double widest =
          std::abs(state.lineWidth) * (std::abs(ctm.a) + std::abs(ctm.b) + std::abs(ctm.c) + std::abs(ctm.d));
      magnitude = std::max({magnitude, std::abs(bounds.minX()), std::abs(bounds.minY()), std::abs(bounds.maxX()),
                            std::abs(bounds.maxY()), widest});
      if (clip.isFinite()) {
        magnitude = std::max(
            {magnitude, std::abs(clip.minX()), std::abs(clip.minY()), std::abs(clip.maxX()), std::abs(clip.maxY())});
      }
      const Path::Miss miss = path.missOfRule(painting, state);
      if (bounds.isNull() || !bounds.isFinite() || !std::isfinite(miss.size) || !std::isfinite(magnitude)) {
        sizeMiss = -std::numeric_limits<double>::infinity();
      } else if (miss.size >= miss.place) {
        sizeMiss = std::min(sizeMiss, miss.size);
      } else {
        placeMiss = std::min(placeMiss, miss.place);
      }
    }

    void noteMap(const QuartzMatrix& ctm) {
      ++compositions;
      magnitude = std::max({magnitude, std::abs(ctm.tx), std::abs(ctm.ty)});
    }
  };

  // What a run, with all the forms that it draws, can add to the page, or could: glyphs, rules and pictures.
  struct Shown {
    bool glyphs = false;
    bool rules = false;
    bool pictures = false;

    bool meets(const Shown& other) const {
      return (glyphs && other.glyphs) || (rules && other.rules) || (pictures && other.pictures);
    }
    Shown& operator|=(const Shown& other) {
      glyphs |= other.glyphs;
      rules |= other.rules;
      pictures |= other.pictures;
      return *this;
    }
  };

  // On a truncated page, a run of a form that can add no glyph, rule or picture, there or in the forms that it draws,
  // adds only the marks of its marked content: artifact spans that cover no glyph, and ActualTexts. Those, and what the
  // run and the forms that it draws cost of the budget, depend only on which form is drawn with which resources at
  // which depth, and on where the operands and the marked content stand: two such runs from equal starts add the same.
  // So a form that draws itself twice is read once for each start.
  struct SettledRunStart {
    const RozIDU::Stream* form;
    const Dictionary* resources;
    size_t streamDepth;
    size_t valuesLeft;
    std::pair<size_t, size_t> markedContentDepth;
    bool hasSpansLeft;

    auto operator<=>(const SettledRunStart&) const = default;
  };

  struct SettledRun {
    Shown reach;  // what its forms could show from another start
    size_t cost = 0;
    size_t firstSpan = 0;  // of those that it added to the inventory
    size_t spanCount = 0;
    int64_t actualTextSpans = 0;
  };

  // All that a form can add to the page.
  auto outcome() const {
    return std::tuple(inventory_.glyphs.size(), inventory_.rules.size(), inventory_.pictures.size(),
                      inventory_.artifacts.size(), inventory_.actualTextSpans, inventory_.truncated, fonts_.count());
  }

  void runOperators(ContentLexer& lexer) {
    frame_.lexer = &lexer;
    lexer.runOperators([&](ContentLexer::Code code, OperandStack& operands) {
      perform(code, operands);
      // The pages read only for their fonts pass over paths.
      if ((code == op("m") || code == op("l")) && glyphs_ == Glyphs::placed) addSegmentsAfter(lexer);
    });
    if (lexer.hasMissedOperands()) inventory_.truncated = true;
  }

  void perform(ContentLexer::Code code, OperandStack& operands);
  void performOther(ContentLexer::Code code, OperandStack& operands);

  // The entry that a name operand has in one category of the resources in force. `MetPages` lists the categories.
  Value resource(TextView category, Value operand) const {
    const auto name = operand.name();
    const Dictionary* entries = name ? dictionaryAt(frame_.resources, category) : nullptr;
    return entries ? entries->valueOrNull(*name) : Value();
  }

  void noteMap() { frame_.hasExactProducts = productsAreExact(frame_.state.ctm); }
  template <size_t Path::Shape::*kind, int points>
  void addSegment(OperandStack& operands);
  inline void addSegmentsAfter(ContentLexer& lexer);
  void addRectangle(OperandStack& operands);
  void endPath(Path::Painting painting);

  void setFont(OperandStack& operands);
  void setTextMatrix(const QuartzMatrix& matrix) { frame_.textMatrix = frame_.lineMatrix = matrix; }
  void moveLine(CGPoint offset);
  void moveLineSettingLeading(CGPoint offset);
  void nextLine() { moveLine({0, -frame_.state.leading}); }
  GlyphPlacer glyphPlacer();
  void show(Value operand);
  void showOnNextLine(Value operand);
  void showWithSpacing(OperandStack& operands);
  void showKerned(Value operand);

  void openMarkedContent(Value properties, OperandStack& operands);
  void drawXObject(Value operand);
  void drawPicture();
  void drawForm(const RozIDU::Stream& form);
  void runForm(const RozIDU::Stream& form);
  Shown stillShowable() const;
  bool replaySettledRun(const SettledRunStart& start, const Shown& showable);
  RozIDU::SharedBytes paidContent(const RozIDU::Stream& form);
  bool canChangeThePage(const RozIDU::Stream& form, ByteView content);
  void enterForm(const Dictionary& form);

  FontTable& fonts_;
  PageGlyphInventory& inventory_;
  MarkedContent markedContent_;
  Glyphs glyphs_;
  Frame frame_;
  SavedStates saved_;
  size_t formBudgetLeft_ = formBudget;
  std::unordered_map<const RozIDU::Stream*, FormReach> formReaches_;
  // The forms that have run, with the resources that they ran with, and so have met the fonts that they name.
  std::set<std::pair<const RozIDU::Stream*, const Dictionary*>> formsRun_;
  // Forms of text and paths by the start of their last run, when it added nothing.
  std::unordered_map<const RozIDU::Stream*, Start> barrenStarts_;
  // Forms of paths alone by the last run that added nothing, with how near its paths came to rules, while it runs too.
  std::unordered_map<const RozIDU::Stream*, FarFromRules> farFromRules_;
  std::optional<FarFromRules> running_;
  std::map<SettledRunStart, SettledRun> settledRuns_;
  Shown reach_;  // of the forms drawn since the run of the innermost form began, and of its pictures
  size_t formsUnpaid_ = 0;
};

// The segments of paths, the most common operators, are told apart before the rest.
[[gnu::always_inline]] inline void PageScan::perform(ContentLexer::Code code, OperandStack& operands) {
  // The pages before the one asked for are read only for the fonts that they meet, and paths have no say in those.
  if (glyphs_ == Glyphs::skipped && buildsOrPaintsAPath(code)) return;
  // clang-format off
  switch (code) {
    case op("m"):   addSegment<&Path::Shape::moves, 1>(operands); break;
    case op("l"):   addSegment<&Path::Shape::lines, 1>(operands); break;
    case op("c"):   addSegment<&Path::Shape::others, 3>(operands); break;
    default:        performOther(code, operands); break;
  }
  // clang-format on
}

// Colour, gs, ET and the rest move nothing, and are passed over.
void PageScan::performOther(ContentLexer::Code code, OperandStack& operands) {
  GraphicsState& state = frame_.state;
  // clang-format off
  switch (code) {
    case op("q"):   saved_.save(state); break;
    case op("Q"):
      if (!saved_.restore(state)) inventory_.truncated = true;
      noteMap();
      break;
    case op("cm"):
      state.ctm = takeMatrix(operands) * state.ctm;
      noteMap();
      if (running_) running_->noteMap(state.ctm);
      break;
    case op("w"):   state.lineWidth = operands.takeNumber(); break;

    case op("v"):
    case op("y"):   addSegment<&Path::Shape::others, 2>(operands); break;
    case op("re"):  addRectangle(operands); break;
    case op("W"):
    case op("W*"):  frame_.path.clipPending = true; break;
    case op("n"):   endPath({}); break;
    case op("S"):
    case op("s"):   endPath({.stroked = true}); break;
    case op("f"):
    case op("F"):
    case op("f*"):  endPath({.filled = true}); break;
    case op("B"):
    case op("B*"):
    case op("b"):
    case op("b*"):  endPath({.stroked = true, .filled = true}); break;

    case op("BT"):  setTextMatrix({}); break;
    case op("Tf"):  setFont(operands); break;
    case op("Tc"):  state.characterSpacing = operands.takeNumber(); break;
    case op("Tw"):  state.wordSpacing = operands.takeNumber(); break;
    case op("Tz"):  state.horizontalScale = operands.takeNumber() / 100; break;
    case op("TL"):  state.leading = operands.takeNumber(); break;
    case op("Ts"):  state.rise = operands.takeNumber(); break;
    case op("Tr"):  state.renderMode = operands.take().integer().value_or(state.renderMode); break;
    case op("Td"):  moveLine(takePoint(operands)); break;
    case op("TD"):  moveLineSettingLeading(takePoint(operands)); break;
    case op("Tm"):  setTextMatrix(takeMatrix(operands)); break;
    case op("T*"):  nextLine(); break;
    case op("Tj"):  show(operands.take()); break;
    case op("'"):   showOnNextLine(operands.take()); break;
    case op("\""):  showWithSpacing(operands); break;
    case op("TJ"):  showKerned(operands.take()); break;

    case op("BMC"): openMarkedContent({}, operands); break;
    case op("BDC"): openMarkedContent(operands.take(), operands); break;
    case op("EMC"): markedContent_.close(); break;
    case op("Do"):  drawXObject(operands.take()); break;
    case op("EI"):  if (operands.take().stream()) drawPicture(); break;
    default: break;
  }
  // clang-format on
}

// Paths.

template <size_t Path::Shape::*kind, int points>
void PageScan::addSegment(OperandStack& operands) {
  ++(frame_.path.shape.*kind);
  const QuartzMatrix& ctm = frame_.state.ctm;
  const bool isExact = frame_.hasExactProducts;
  for (int point = 0; point < points; ++point) {
    const auto [x, y] = takePoint(operands);
    const CGPoint mapped = isExact ? applyExactly(ctm, x, y) : ctm.apply(x, y);
    frame_.path.include(mapped.x, mapped.y);
  }
}

// The plain segments that follow one, as `addSegment` adds them, in one loop that keeps the map and the path in locals.
[[gnu::always_inline]] inline void PageScan::addSegmentsAfter(ContentLexer& lexer) {
  Path path = frame_.path;
  const QuartzMatrix ctm = frame_.state.ctm;
  const bool isExact = frame_.hasExactProducts;
  lexer.readSegments([&](ContentLexer::Code code, double x, double y) {
    ++(code == op("m") ? path.shape.moves : path.shape.lines);
    const CGPoint mapped = isExact ? applyExactly(ctm, x, y) : ctm.apply(x, y);
    path.include(mapped.x, mapped.y);
  });
  frame_.path = path;
}

void PageScan::addRectangle(OperandStack& operands) {
  const auto [width, height] = takePoint(operands);
  const auto [x, y] = takePoint(operands);
  Path& path = frame_.path;
  path.bounds = path.bounds.unionWith(QuartzRect{x, y, width, height}.applying(frame_.state.ctm));
  ++path.shape.rectangles;
}

// A path that clips is no rule, even when it is painted too.
void PageScan::endPath(Path::Painting painting) {
  const Path path = std::exchange(frame_.path, {});
  if (running_ && !path.clipPending && path.isShapedAsARule(painting)) running_->notePath(path, painting, frame_.state);
  if (path.bounds.isNull()) return;
  if (path.clipPending) {
    frame_.state.clip = path.bounds.intersection(frame_.state.clip);
  } else if (inventory_.rules.size() < maxRules) {
    if (const auto rule = path.rule(painting, frame_.state)) inventory_.rules.push_back(rule->asCGRect());
  }
}

// Text.

// After a name that leads to no font, strings show nothing.
void PageScan::setFont(OperandStack& operands) {
  const double size = operands.takeNumber();
  const Value name = operands.take();
  if (!name.name()) return;
  const Dictionary* font = resource("Font", name).dictionary();
  frame_.state.font = font ? &fonts_.font(*font) : nullptr;
  frame_.state.fontSize = size;
}

void PageScan::moveLine(CGPoint offset) {
  QuartzMatrix& line = frame_.lineMatrix;
  const CGPoint start = line.apply(offset.x, offset.y);
  setTextMatrix({line.a, line.b, line.c, line.d, start.x, start.y});
}

void PageScan::moveLineSettingLeading(CGPoint offset) {
  frame_.state.leading = -offset.y;
  moveLine(offset);
}

GlyphPlacer PageScan::glyphPlacer() {
  PageGlyph::Traits context = markedContent_.traits();
  if (frame_.streamDepth > 1) context.insert(PageGlyph::Traits::inForm);
  return {frame_.state, frame_.textMatrix, context, inventory_};
}

void PageScan::show(Value operand) {
  const auto string = operand.string();
  if (string && glyphs_ == Glyphs::placed) glyphPlacer().show(*string);
}

void PageScan::showOnNextLine(Value operand) {
  if (!operand.string()) return;
  nextLine();
  show(operand);
}

void PageScan::showWithSpacing(OperandStack& operands) {
  const Value string = operands.take();
  if (!string.string()) return;
  frame_.state.characterSpacing = operands.takeNumber();
  frame_.state.wordSpacing = operands.takeNumber();
  showOnNextLine(string);
}

void PageScan::showKerned(Value operand) {
  const RozIDU::Array* elements = operand.array();
  if (!elements || glyphs_ == Glyphs::skipped) return;
  GlyphPlacer placer = glyphPlacer();
  for (const Value& element : elements->unresolved()) {
    if (const auto string = element.string()) {
      placer.show(*string);
    } else if (const auto amount = element.number()) {
      placer.kern(*amount);
    }
  }
}

// Marked content, pictures and forms.

void PageScan::openMarkedContent(Value properties, OperandStack& operands) {
  if (properties.name()) properties = resource("Properties", properties);
  markedContent_.open(operands.take().name().value_or(TextView()).bytes(), properties.dictionary());
}

void PageScan::drawXObject(Value operand) {
  const RozIDU::Stream* object = resource("XObject", operand).stream();
  if (!object) return;
  const std::string_view subtype = keywordAt(object->dictionary(), "Subtype");
  if (subtype == "Image") drawPicture();
  if (subtype != "Form") return;
  if (frame_.streamDepth < maxStreamDepth) {
    drawForm(*object);
  } else {
    inventory_.truncated = true;
  }
}

void PageScan::drawPicture() {
  reach_.pictures = true;
  if (inventory_.pictures.size() == maxPictures) return;
  const QuartzRect box = QuartzRect{0, 0, 1, 1}.applying(frame_.state.ctm).intersection(frame_.state.clip);
  if (box.isFinite() && box.width > 0 && box.height > 0) inventory_.pictures.push_back(box.asCGRect());
}

void PageScan::drawForm(const RozIDU::Stream& form) {
  const SettledRunStart start{&form,
                              frame_.resources,
                              frame_.streamDepth,
                              frame_.lexer ? frame_.lexer->valuesLeft() : 0,
                              markedContent_.depth(),
                              glyphs_ == Glyphs::skipped || markedContent_.spansLeft() > 0};
  const Shown showable = stillShowable();
  if (replaySettledRun(start, showable)) return;
  const Shown callerReach = std::exchange(reach_, {});
  const size_t budgetBefore = formBudgetLeft_;
  const size_t unpaidBefore = formsUnpaid_;
  const size_t spansBefore = inventory_.artifacts.size();
  const int64_t actualTextsBefore = inventory_.actualTextSpans;
  const bool wasTruncated = inventory_.truncated || glyphs_ == Glyphs::skipped;
  runForm(form);
  const Shown reach = std::exchange(reach_, callerReach);
  reach_ |= reach;
  // A run that the budget or the spans kept fell short of gives no measure of one that they cover.
  const size_t spans = inventory_.artifacts.size() - spansBefore;
  const bool isSpanCut = glyphs_ == Glyphs::placed && spans > 0 && markedContent_.spansLeft() == 0;
  const bool isCutShort = formsUnpaid_ != unpaidBefore || isSpanCut;
  if (!wasTruncated || showable.meets(reach) || isCutShort) return;
  settledRuns_.try_emplace(start, SettledRun{.reach = reach,
                                             .cost = budgetBefore - formBudgetLeft_,
                                             .firstSpan = spansBefore,
                                             .spanCount = spans,
                                             .actualTextSpans = inventory_.actualTextSpans - actualTextsBefore});
}

// Of what forms can show, what the page would still keep from here on. A page read only for its fonts keeps nothing of
// what it finds.
PageScan::Shown PageScan::stillShowable() const {
  if (glyphs_ == Glyphs::skipped) return {};
  const bool isFull = inventory_.truncated && inventory_.glyphs.size() >= GlyphPlacer::mostGlyphs;
  const bool drawsSomething = !drawsNothing(frame_.state);
  return {.glyphs = !isFull,
          .rules = drawsSomething && inventory_.rules.size() < maxRules,
          .pictures = drawsSomething && inventory_.pictures.size() < maxPictures};
}

// Adds what the first run from the same start added, where the page, the budget and the spans left cover it as they
// covered that. Every span that the run opened covers no glyph, and so begins and ends at the page's glyph count.
//
// A page read only for its fonts meets no font in such a run that the first did not meet, nor in any part of one, and
// keeps none of its marks: there a run that the budget does not cover only uses the budget up.
bool PageScan::replaySettledRun(const SettledRunStart& start, const Shown& showable) {
  const bool meetsFontsOnly = glyphs_ == Glyphs::skipped;
  if (!inventory_.truncated && !meetsFontsOnly) return false;
  const auto found = settledRuns_.find(start);
  if (found == settledRuns_.end()) return false;
  const SettledRun& run = found->second;
  if (meetsFontsOnly) {
    if (run.cost > formBudgetLeft_) {
      formBudgetLeft_ = 0;
      ++formsUnpaid_;
      inventory_.truncated = true;
    } else {
      formBudgetLeft_ -= run.cost;
    }
    return true;
  }
  if (showable.meets(run.reach) || run.cost > formBudgetLeft_ || run.spanCount > markedContent_.spansLeft())
    return false;
  formBudgetLeft_ -= run.cost;
  reach_ |= run.reach;
  // The spans grow as those of a run do: a reserve of just the run's would move all of them at every replay.
  std::vector<PageGlyphInventory::Artifact>& spans = inventory_.artifacts;
  const int64_t glyphCount = std::ssize(inventory_.glyphs);
  for (size_t index = run.firstSpan; index < run.firstSpan + run.spanCount; ++index) {
    PageGlyphInventory::Artifact span = spans[index];
    span.glyphs = {glyphCount, glyphCount};
    spans.push_back(std::move(span));
  }
  inventory_.actualTextSpans += run.actualTextSpans;
  return true;
}

void PageScan::runForm(const RozIDU::Stream& form) {
  const RozIDU::SharedBytes content = paidContent(form);
  if (!content || !canChangeThePage(form, *content)) return;
  const Start start = startOfForm();
  const auto before = outcome();
  const Frame caller = frame_;
  const SavedStates::Scope callerStates = saved_.enterForm();
  const MarkedContent::Scope callerSequences = markedContent_.enterForm();
  enterForm(form.dictionary());
  const FormReach reach = formReaches_.at(&form);
  const bool isOfPathsAlone = !reach.showsText && !reach.reachesMore;
  if (isOfPathsAlone) running_.emplace(FarFromRules{.start = start}).noteMap(frame_.state.ctm);
  ContentLexer lexer(*content, {}, caller.lexer);
  runOperators(lexer);
  markedContent_.leaveForm(callerSequences);
  saved_.leaveForm(callerStates);
  frame_ = caller;
  if (reach.reachesMore) return;
  const bool isBarren = outcome() == before;
  if (isBarren) {
    barrenStarts_.insert_or_assign(&form, start);
  } else {
    barrenStarts_.erase(&form);
  }
  if (isOfPathsAlone && isBarren) {
    farFromRules_.insert_or_assign(&form, *running_);
  } else {
    farFromRules_.erase(&form);
  }
  running_.reset();
}

// Null for a form that cannot be decoded, and for every form from the first that the budget does not cover.
RozIDU::SharedBytes PageScan::paidContent(const RozIDU::Stream& form) {
  RozIDU::SharedBytes content = formBudgetLeft_ > 0 ? form.data() : nullptr;
  const size_t cost = formRunFee + (content ? content->size() : 0);
  if (cost > formBudgetLeft_) {
    formBudgetLeft_ = 0;
    ++formsUnpaid_;
    inventory_.truncated = true;
    return nullptr;
  }
  formBudgetLeft_ -= cost;
  return content;
}

// A form drawn many times need not be run again once it can add nothing: a form that only paints rules, for instance,
// once the page holds all the rules that it keeps, or one that shows text once the page is full of glyphs, if it has
// met its fonts before. Under a map that is not finite, no glyph has a finite size and no path a finite box, so a form
// of text and paths can only meet fonts, and truncate a page that holds all the glyphs it keeps. Nor does such a form
// add anything when it starts as it did on a run that added nothing, while the page has room for glyphs. On a page read
// only for its fonts, a form of text and paths meets the same ones wherever it is drawn, so it runs once for each set
// of resources.
bool PageScan::canChangeThePage(const RozIDU::Stream& form, ByteView content) {
  const auto [entry, isNew] = formReaches_.try_emplace(&form);
  if (isNew) entry->second = reachOf(content);
  const FormReach reach = entry->second;
  reach_ |= Shown{.glyphs = reach.showsGlyphs, .rules = reach.paintsRules};
  if (!reach.reachesMore && inventory_.glyphs.size() < GlyphPlacer::mostGlyphs) {
    const auto barren = barrenStarts_.find(&form);
    if (barren != barrenStarts_.end() && barren->second == startOfForm()) return false;
  }
  if (!reach.reachesMore && !reach.showsText) {
    const auto far = farFromRules_.find(&form);
    if (far != farFromRules_.end() && far->second.covers(startOfForm())) return false;
  }
  const bool placesNothing = !frame_.state.ctm.isLinearPartFinite();
  const bool isFull = inventory_.truncated && inventory_.glyphs.size() >= GlyphPlacer::mostGlyphs;
  const bool mayTruncate = !inventory_.truncated && inventory_.glyphs.size() >= GlyphPlacer::mostGlyphs;
  const bool meetsFontsOnly = glyphs_ == Glyphs::skipped;
  const bool mayPaintRules = !placesNothing && !meetsFontsOnly && inventory_.rules.size() < maxRules;
  if (reach.reachesMore || (reach.paintsRules && mayPaintRules)) return true;
  if (!reach.showsText) return false;
  const bool showsNoGlyph = meetsFontsOnly || isFull || (placesNothing && !mayTruncate);
  const Dictionary* own = form.dictionary().dictionary("Resources");
  return !showsNoGlyph || formsRun_.insert({&form, own ? own : frame_.resources}).second;
}

void PageScan::enterForm(const Dictionary& form) {
  GraphicsState& state = frame_.state;
  if (const auto matrix = numbersAt<6>(&form, "Matrix")) {
    const auto [a, b, c, d, tx, ty] = *matrix;
    state.ctm = QuartzMatrix{a, b, c, d, tx, ty} * state.ctm;
    noteMap();
  }
  if (const auto box = numbersAt<4>(&form, "BBox")) {
    state.clip = QuartzRect::spanning(*box).applying(state.ctm).intersection(state.clip);
  }
  if (const Dictionary* own = form.dictionary("Resources")) frame_.resources = own;
  frame_.path = {};
  ++frame_.streamDepth;
}

}  // namespace

PageGlyphInventory PageGlyphScanner::inventory(const RozIDU::Page& page) {
  PageGlyphInventory found;
  found.glyphs.reserve(lastGlyphCount_);
  PageScan(fonts_, found, PageScan::Glyphs::placed).run(page);
  found.truncated |= page.isCut;
  fonts_.describeFonts(found);
  lastGlyphCount_ = found.glyphs.size();
  return found;
}

// Content reaches for its fonts exactly when it holds one of the words. A word may straddle two pieces, so the end of
// each piece is kept for the start of the next.
RozIDU::PieceSink PageGlyphScanner::mayMeetFonts() {
  static constexpr size_t kept = 2;  // one byte less than the longest word
  const auto holdsAWord = [](std::string_view bytes) {
    return std::ranges::any_of(wordsThatMeetFonts,
                               [&](std::string_view word) { return bytes.find(word) != bytes.npos; });
  };
  return [holdsAWord, end = std::string()](ByteView piece) mutable {
    const std::string_view text = asChars(piece);
    const bool found = holdsAWord(end + std::string(text.substr(0, kept))) || holdsAWord(text);
    end += text.substr(text.size() - std::min(text.size(), kept));
    end.erase(0, end.size() - std::min(end.size(), kept));
    return found;
  };
}

void PageGlyphScanner::meetFonts(const RozIDU::Page& page) {
  PageGlyphInventory discarded;
  PageScan(fonts_, discarded, PageScan::Glyphs::skipped).run(page);
}

}  // namespace quirela
