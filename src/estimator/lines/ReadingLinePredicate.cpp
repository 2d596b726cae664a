/*
 * Answers a host's questions about lines by passing them to the heuristics. Each of the three
 * entry points wraps the question in Arguments and switches on the predicate; the accessors called
 * in a case both check the shape of the arguments and turn row numbers into lines. yesOrNo and
 * rowList fail for a code that they have no case for, while number passes such a code on to
 * yesOrNo. Nothing is kept between calls.
 */
#include "estimator/lines/ReadingLinePredicate.hpp"

#include "estimator/heuristics/ColumnEdges.hpp"
#include "estimator/heuristics/DisplayEquation.hpp"
#include "estimator/heuristics/MarginBands.hpp"
#include "estimator/heuristics/Paragraphs.hpp"
#include "estimator/heuristics/ReadingOrders.hpp"
#include "estimator/heuristics/RowGeometry.hpp"
#include "estimator/heuristics/RunningMatter.hpp"
#include "estimator/heuristics/TextInMarginBand.hpp"
#include "estimator/scholarly_text/MathSigns.hpp"
#include "estimator/scholarly_text/TextPredicates.hpp"
#include "platform/Failure.hpp"
#include "quirela/lines.h"

namespace quirela {

namespace {

using namespace DocumentStructureEstimator;
using Asked = ReadingLinePredicate;

// The predicates are the host's codes.
static_assert(static_cast<int32_t>(Asked::hasUnits) == QUIRELA_PREDICATE_HAS_UNITS);
// The build stops here if a code and its enumerator drift apart. The switches below have no such
// check: an enumerator without a case there compiles, and fails when it is asked.
static_assert(static_cast<int32_t>(Asked::hasBaseline) == QUIRELA_PREDICATE_HAS_BASELINE);
static_assert(static_cast<int32_t>(Asked::breaksParagraph) == QUIRELA_PREDICATE_BREAKS_PARAGRAPH);
static_assert(static_cast<int32_t>(Asked::canMerge) == QUIRELA_PREDICATE_CAN_MERGE);
static_assert(static_cast<int32_t>(Asked::isSetApartBySpace) == QUIRELA_PREDICATE_IS_SET_APART_BY_SPACE);
static_assert(static_cast<int32_t>(Asked::opensBackMatterSection) == QUIRELA_PREDICATE_OPENS_BACK_MATTER_SECTION);
static_assert(static_cast<int32_t>(Asked::startsWithRunInHead) == QUIRELA_PREDICATE_STARTS_WITH_RUN_IN_HEAD);
static_assert(static_cast<int32_t>(Asked::isAbstractLabel) == QUIRELA_PREDICATE_IS_ABSTRACT_LABEL);
static_assert(static_cast<int32_t>(Asked::endsSentence) == QUIRELA_PREDICATE_ENDS_SENTENCE);
static_assert(static_cast<int32_t>(Asked::closesSentence) == QUIRELA_PREDICATE_CLOSES_SENTENCE);
static_assert(static_cast<int32_t>(Asked::lastRowEndsSentence) == QUIRELA_PREDICATE_LAST_ROW_ENDS_SENTENCE);
static_assert(static_cast<int32_t>(Asked::isTOCLeaderRow) == QUIRELA_PREDICATE_IS_TOC_LEADER_ROW);
static_assert(static_cast<int32_t>(Asked::isInflated) == QUIRELA_PREDICATE_IS_INFLATED);
static_assert(static_cast<int32_t>(Asked::rowGap) == QUIRELA_PREDICATE_ROW_GAP);
static_assert(static_cast<int32_t>(Asked::labelFace) == QUIRELA_PREDICATE_LABEL_FACE);
static_assert(static_cast<int32_t>(Asked::isPageNumberLine) == QUIRELA_PREDICATE_IS_PAGE_NUMBER_LINE);
static_assert(static_cast<int32_t>(Asked::isInMarginBand) == QUIRELA_PREDICATE_IS_IN_MARGIN_BAND);
static_assert(static_cast<int32_t>(Asked::isTakenByMarginBand) == QUIRELA_PREDICATE_IS_TAKEN_BY_MARGIN_BAND);
static_assert(static_cast<int32_t>(Asked::standsLevel) == QUIRELA_PREDICATE_STANDS_LEVEL);
static_assert(static_cast<int32_t>(Asked::votedRightEdge) == QUIRELA_PREDICATE_VOTED_RIGHT_EDGE);
static_assert(static_cast<int32_t>(Asked::runningMatter) == QUIRELA_PREDICATE_RUNNING_MATTER);
static_assert(static_cast<int32_t>(Asked::textInMarginBand) == QUIRELA_PREDICATE_TEXT_IN_MARGIN_BAND);
static_assert(static_cast<int32_t>(Asked::demotedRunningTitles) == QUIRELA_PREDICATE_DEMOTED_RUNNING_TITLES);
static_assert(static_cast<int32_t>(Asked::isDisplayEquation) == QUIRELA_PREDICATE_IS_DISPLAY_EQUATION);
static_assert(static_cast<int32_t>(Asked::inlineTailOrder) == QUIRELA_PREDICATE_INLINE_TAIL_ORDER);
static_assert(static_cast<int32_t>(Asked::equationClusterOrder) == QUIRELA_PREDICATE_EQUATION_CLUSTER_ORDER);
static_assert(static_cast<int32_t>(Asked::hasMathWitness) == QUIRELA_PREDICATE_HAS_MATH_WITNESS);
static_assert(static_cast<int32_t>(Asked::equationLabel) == QUIRELA_PREDICATE_EQUATION_LABEL);
static_assert(static_cast<int32_t>(Asked::proseWordCount) == QUIRELA_PREDICATE_PROSE_WORD_COUNT);
static_assert(static_cast<int32_t>(Asked::leadingProseWords) == QUIRELA_PREDICATE_LEADING_PROSE_WORDS);
using ReadingLineArgs::lineAt;
using ReadingLineArgs::linesAt;

// Given as the second argument of canMerge, it says that there is no second line. Leaving the
// argument out is an error instead.
constexpr int32_t noRow = -1;
// Cannot be mistaken for a label at the very start, which is 0.
constexpr double noLabel = -1;

// The shapes that the arguments of a question can have. Each accessor fails when they have another.
class Arguments {
 public:
  // Checks nothing yet: a shape is tested only when an accessor asks for it, so each case in the
  // switches sets its shape by the accessors it calls. C++ leaves the order of evaluation within
  // one call's arguments unspecified, so if two accessors would fail, either message may come out.
  explicit Arguments(const ReadingLineQuestion& question)
      : lines_(question.lines), args_(question.args), reals_(question.reals) {}

  // Allows further arguments, which several questions use for more rows.
  const Line& firstLine() const { return lineAt(first(), lines_); }

  const Line& onlyLine() const {
    require(args_.size() == 1, "not one argument");
    return firstLine();
  }

  // The bare number, since labelFace takes it as it is and not as a row.
  int32_t second() const {
    require(args_.size() == 2, "not two arguments");
    return args_[1];
  }
  const Line& secondLine() const { return lineAt(second(), lines_); }
  // For the arguments {4, -1} this is null, while {4} alone fails in second.
  const Line* secondLineOrNone() const { return second() == noRow ? nullptr : &secondLine(); }

  std::vector<const Line*> allLines() const { return linesAt(args_, lines_); }
  std::vector<const Line*> laterLines() const { return linesAt(later(), lines_); }

  // Here the first argument is a count of pages and not a row; the roles start at the second.
  int64_t pageCount() const {
    require(first() >= 0, "negative page count");
    return first();
  }
  std::vector<LineRole> allRoles() const { return ReadingLineArgs::roles(args_, lines_); }
  std::vector<LineRole> laterRoles() const { return ReadingLineArgs::roles(later(), lines_); }

  double onlyReal() const {
    require(reals_.size() == 1, "not one real");
    return reals_.front();
  }

  std::span<const double> realsAlone() const {
    require(args_.empty(), "arguments besides the reals");
    return reals_;
  }

  // Reads the reals as size and gap in turn, the same pairs that ReadingLineBuffer::spacing
  // writes: {10, 12, 8, 9.5} sets a gap of 12 for size 10 and of 9.5 for size 8. With no reals, no
  // gap is set.
  RowSpacing spacing() const {
    require(reals_.size() % 2 == 0, "half a pair of size and gap");
    RowSpacing read;
    for (size_t pair = 0; pair < reals_.size(); pair += 2) read.setUsualGap(reals_[pair], reals_[pair + 1]);
    return read;
  }

  // The rows named, in the order that `order` gives their lines as one page.
  std::vector<size_t> rowsInOrder(std::vector<size_t> (*order)(std::span<const Line* const>)) const {
    ReadingLineArgs::requireDistinct(args_);
    std::vector<size_t> rows = order(allLines());
    // `order` counts within the lines it was given, so its positions are turned back into rows:
    // for the arguments {7, 3, 5}, the positions {2, 0, 1} become {5, 7, 3}.
    for (size_t& position : rows) position = static_cast<size_t>(args_[position]);
    return rows;
  }

 private:
  void requireSome() const { require(!args_.empty(), "no arguments"); }

  int32_t first() const {
    // Must come first, as front() of an empty span is undefined.
    requireSome();
    return args_.front();
  }

  ReadingLineArgs::Numbers later() const {
    // subspan(1) needs at least one element; with exactly one, the result is empty.
    requireSome();
    return args_.subspan(1);
  }

  ReadingLineArgs::Lines lines_;
  ReadingLineArgs::Numbers args_;
  std::span<const double> reals_;
};

double labelLocation(const Line& line) {
  const auto label = equationLabel(line);
  return label ? static_cast<double>(label->start) : noLabel;
}

}  // namespace

bool yesOrNo(const ReadingLineQuestion& question) {
  const Arguments args(question);
  switch (question.predicate) {
    case Asked::hasUnits: return !args.firstLine().units.empty();
    case Asked::hasBaseline: return args.firstLine().baseline.has_value();
    // The first argument is the line in question, the later ones are further rows for the
    // heuristic, and the reals are pairs of size and usual gap.
    case Asked::breaksParagraph: return breaksParagraph(args.firstLine(), args.laterLines(), args.spacing());
    case Asked::canMerge: return canMerge(args.firstLine(), args.secondLineOrNone());
    case Asked::isSetApartBySpace: return isSetApartBySpace(args.firstLine(), args.laterLines(), args.spacing());
    case Asked::opensBackMatterSection: return opensBackMatterSection(args.firstLine(), args.laterLines());
    case Asked::startsWithRunInHead: return startsWithRunInHead(args.firstLine(), args.laterLines());
    case Asked::isAbstractLabel: return isAbstractLabel(args.onlyLine().text);
    case Asked::endsSentence: return endsSentence(args.onlyLine().text);
    case Asked::closesSentence: return closesSentence(args.onlyLine().text);
    case Asked::lastRowEndsSentence: return lastRowEndsSentence(args.allLines(), endsSentence);
    case Asked::isTOCLeaderRow: return isTOCLeaderRow(args.onlyLine());
    case Asked::isInflated: return isInflated(args.onlyLine());
    case Asked::isPageNumberLine: return isPageNumberLine(args.onlyLine());
    case Asked::isInMarginBand: return isInMarginBand(args.onlyLine());
    case Asked::isTakenByMarginBand: return isTakenByMarginBand(args.onlyLine(), args.onlyReal());
    case Asked::standsLevel: return standsLevel(args.firstLine(), args.secondLine());
    case Asked::isDisplayEquation: return isDisplayEquation(args.onlyLine());
    case Asked::hasMathWitness: return hasMathWitness(args.onlyLine());
    // Reached for the codes that only number or rowList has a case for, and for unknown ones,
    // which an enum with a fixed underlying type can hold.
    default: fail("not a yes-or-no question");
  }
}

double number(const ReadingLineQuestion& question) {
  const Arguments args(question);
  switch (question.predicate) {
    case Asked::rowGap: return rowGap(args.firstLine(), args.secondLine());
    case Asked::labelFace: return static_cast<double>(labelFace(args.firstLine(), args.second()));
    // Unlike a missing label, which is answered with -1, a missing edge fails the question.
    case Asked::votedRightEdge: return orFail(votedRightEdge(args.realsAlone()), "no edge has enough votes");
    case Asked::equationLabel: return labelLocation(args.onlyLine());
    case Asked::proseWordCount: return static_cast<double>(proseWordCount(args.onlyLine()));
    case Asked::leadingProseWords: return static_cast<double>(leadingProseWords(args.onlyLine().text));
    // A code for rows also ends up here, so 21 fails with the message of yesOrNo.
    default: return yesOrNo(question) ? 1 : 0;
  }
}

std::vector<size_t> rowList(const ReadingLineQuestion& question) {
  const Arguments args(question);
  switch (question.predicate) {
    // The heuristic gets all lines of the question, while the arguments carry the page count and
    // then the roles.
    case Asked::runningMatter: return runningMatter(question.lines, args.laterRoles(), args.pageCount());
    // No page count comes first here, so every argument is used for a role.
    case Asked::textInMarginBand: return textInMarginBand(question.lines, args.allRoles());
    case Asked::demotedRunningTitles: return demotedRunningTitles(question.lines, args.laterRoles(), args.pageCount());
    // The arguments are rows again in this case and the next, and only those rows are put in
    // order.
    case Asked::inlineTailOrder: return args.rowsInOrder(inlineTailOrder);
    case Asked::equationClusterOrder: return args.rowsInOrder(equationClusterOrder);
    default: fail("not a question for rows");
  }
}

}  // namespace quirela
