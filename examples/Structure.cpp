/*
 * Groups the rows of a paper into blocks by putting questions to the library. `findBlocks` makes
 * an `Estimator`, which hands over the line table and runs the passes over it, then gives every
 * row a role. Those roles yield the usual spacing, which the paragraph question needs, so all rows
 * must have a role before any are joined. A last walk through the rows lets `continues` decide
 * whether each extends the latest block or opens a new one.
 */
#include "Structure.hpp"

#include <regex>

#include "Boundary.hpp"

namespace demo {
namespace {

// The questions that this host asks.
enum Question : int32_t {
  breaksParagraph = QUIRELA_PREDICATE_BREAKS_PARAGRAPH,
  isPageNumberLine = QUIRELA_PREDICATE_IS_PAGE_NUMBER_LINE,
  isInMarginBand = QUIRELA_PREDICATE_IS_IN_MARGIN_BAND,
  isTakenByMarginBand = QUIRELA_PREDICATE_IS_TAKEN_BY_MARGIN_BAND,
  isDisplayEquation = QUIRELA_PREDICATE_IS_DISPLAY_EQUATION,
};

// One record of a "QLP1" buffer.
struct PieceMarks {
  // Takes 40 bytes without padding and is copied straight from the buffer, so the fields must keep
  // their order and widths.
  double columnIndent, columnWidth;
  uint32_t flags;
  int32_t equationCluster, stackedRow, ownerRow;
  int64_t verbatimRun;
};

// A lines handle on which both passes have run.
class Estimator {
 public:
  Estimator(int64_t pdf, const Paper& paper) : lines_(open(pdf, lineTable(paper)), "open the line table") {
    // Holds the number of pages, then for each page its number of rows and the rows themselves.
    // Two pages with rows 0 and 1 and row 2 give 2, 2, 0, 1, 1, 2.
    std::vector<int32_t> groups{countOf(paper.pages)};
    for (const Page& page : paper.pages) {
      groups.push_back(countOf(page.rows));
      groups.insert(groups.end(), page.rows.begin(), page.rows.end());
    }
    // The result is of no use here, but `call` throws if the pass fails, so no estimator exists
    // without its bands.
    call("learn the margin bands", quirela_lines_learn_bands, lines_.id(), groups.data(), countOf(groups));
    pieces_ =
        call("mark pieces", quirela_lines_mark_pieces, lines_.id(), groups.data(), countOf(groups), paper.bodySize);
  }

  bool ask(Question question, const std::vector<int32_t>& rows, const std::vector<double>& reals = {}) const {
    // Every answer other than 1 counts as no.
    return quirela_lines_call_f64(lines_.id(), question, rows.data(), countOf(rows), reals.data(), countOf(reals)) == 1;
  }

  // The equation of several pieces that the row belongs to, or 0.
  int32_t cluster(int32_t row) const {
    // There is one record for each row, in the order of the table: row 3 is at 8 + 40 * 3 = 128.
    return valueAt<PieceMarks>(pieces_, headerBytes + sizeof(PieceMarks) * row).equationCluster;
  }

  // Pairs of a type size and the usual gap between its rows, as the paragraph questions take them.
  std::vector<double> spacing(const std::vector<Role>& roles) const {
    std::vector<int32_t> codes;
    // Roles cross the boundary as their numbers, one for each row, so reordering `Role` would
    // change what the library is told.
    for (const Role role : roles) codes.push_back(static_cast<int32_t>(role));
    const std::string buffer =
        call("measure spacing", quirela_lines_spacing, lines_.id(), codes.data(), countOf(codes));
    std::vector<double> pairs;
    for (size_t at = headerBytes; at < buffer.size(); at += sizeof(double))
      pairs.push_back(valueAt<double>(buffer, at));
    return pairs;
  }

 private:
  // Both the marks and the spacing begin with this many bytes, which are skipped unread.
  static constexpr size_t headerBytes = 8;

  static int64_t open(int64_t pdf, const std::string& table) {
    constexpr int32_t allPages = -1;
    return quirela_lines_open(pdf, allPages, bytesOf(table), countOf(table));
  }

  LinesHandle lines_;
  std::string pieces_;
};

// Where a caption or a heading begins is for the host to say.
bool opensCaption(const Row& row) {
  // The match has to begin the row and needs a mark after the number: "Figure 3: Results" opens a
  // caption, while "Figure 3 shows" and "see Figure 3: " do not.
  static const std::regex label(R"((Figure|Fig\.|Table) [0-9]{1,3}[.:] )");
  return std::regex_search(row.text, label, std::regex_constants::match_continuous);
}

Role roleOf(int32_t row, const Paper& paper, const Estimator& estimator) {
  // The first test that holds decides, so the order matters: a bold running head must not become a
  // heading, nor a bold "Table 2. " anything but a caption.
  if (estimator.ask(isTakenByMarginBand, {row}, {paper.bodySize})) return Role::headerFooter;
  // A number alone on its line may also stand in the body, so it counts only within the margin
  // band.
  if (estimator.ask(isInMarginBand, {row}) && estimator.ask(isPageNumberLine, {row})) return Role::headerFooter;
  if (opensCaption(paper.rows[row])) return Role::caption;
  if (estimator.cluster(row) != 0 || estimator.ask(isDisplayEquation, {row})) return Role::equation;
  return paper.rows[row].isBold() ? Role::heading : Role::paragraph;
}

bool continues(const Block& block, int32_t row, Role role, const Estimator& estimator,
               const std::vector<double>& spacing) {
  // An equation grows only by rows of its own cluster. One with cluster 0 stays a single row.
  if (block.role == Role::equation) {
    return estimator.cluster(row) != 0 && estimator.cluster(row) == estimator.cluster(block.rows.back());
  }
  // The later rows of a caption look like paragraphs, so they may join it. Headings and running
  // heads or feet always stay one row long.
  if (role != Role::paragraph || (block.role != Role::paragraph && block.role != Role::caption)) return false;
  // The question takes the row to be judged first and then the whole block so far.
  std::vector<int32_t> rowThenBlock{row};
  rowThenBlock.insert(rowThenBlock.end(), block.rows.begin(), block.rows.end());
  return !estimator.ask(breaksParagraph, rowThenBlock, spacing);
}

}  // namespace

std::vector<Block> findBlocks(int64_t pdf, const Paper& paper) {
  const Estimator estimator(pdf, paper);
  std::vector<Role> roles;
  for (int32_t row = 0; row < countOf(paper.rows); ++row) roles.push_back(roleOf(row, paper, estimator));
  const std::vector<double> spacing = estimator.spacing(roles);

  std::vector<Block> blocks;
  for (int32_t row = 0; row < countOf(paper.rows); ++row) {
    const Row& line = paper.rows[row];
    const bool samePage = !blocks.empty() && blocks.back().page == line.page;
    // Only the latest block can grow, and never across a page, so a paragraph interrupted by
    // another block continues as a new one.
    if (samePage && continues(blocks.back(), row, roles[row], estimator, spacing)) {
      blocks.back().rows.push_back(row);
      blocks.back().text += ' ' + line.text;
    } else {
      // The first row settles the block's role, whatever rows join it later.
      blocks.push_back({roles[row], line.page, {row}, line.text});
    }
  }
  return blocks;
}

}  // namespace demo
