/*
 * Checks first that the handle holds as many rows as it was opened from, then learns the bands and
 * marks the pieces. Each row next gets a role, and the roles give the spacing. The spacing goes
 * into the questions about single rows, the roles into those about all rows at once.
 */
#include "LinesExercise.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "support/LinesHost.hpp"

namespace quirela::fuzz {

namespace {

using namespace test;

constexpr int32_t lastCode = 30;
constexpr int32_t roleCount = 5;

// Gives each code the shape of argument that it takes. Those that ask about no single row fail here.
void askAbout(int64_t lines, int32_t row, const Reals& spacing) {
  // Clamping keeps both neighbours inside the handle: row 5 gives 4 and 3, while rows 0 and 1 give
  // 0 for both.
  const int32_t previous = std::max(row - 1, 0);
  const int32_t earlier = std::max(row - 2, 0);
  const Reals bodySize{10};
  for (int32_t code = 1; code <= lastCode; ++code) {
    // Code 4 is in both lists and the pair wins. For row 5 it gets {5, 4}, while code 3 gets {5,
    // 3, 4}.
    const bool takesTwo = code == 4 || code == 14 || code == 15 || code == 19;
    const bool takesParagraph = (code >= 3 && code <= 7) || code == 11;
    const Numbers args = takesTwo         ? Numbers{row, previous}
                         : takesParagraph ? Numbers{row, earlier, previous}
                                          : Numbers{row};
    callPlain(quirela_lines_call_f64, lines, code, args, code == 18 ? bodySize : spacing);
  }
  require(quirela_lines_call(lines, 1, &row, 1) >= 0, "a row of the handle is refused");
  for (const auto readOut : {quirela_lines_units, quirela_lines_box, quirela_lines_dropped}) call(readOut, lines, row);
}

Reals spacingOf(int64_t lines, const Numbers& roles) {
  // The values start after the first 8 bytes; the rest is read as doubles up to the end.
  const std::string pairs = call(quirela_lines_spacing, lines, roles).substr(8);
  Reals spacing;
  for (ByteReader in(asBytes(pairs)); !in.atEnd();) spacing.push_back(in.float64());
  return spacing;
}

void askAboutAll(int64_t lines, std::span<const TableRow> rows, Numbers roles) {
  Numbers all(rows.size());
  std::iota(all.begin(), all.end(), 0);
  for (const int32_t code : {25, 26}) {
    // Sorted, the order must be 0 to n-1 again, which catches a row given twice as well as a lost
    // one.
    Numbers order = askRows(lines, code, all).value();
    std::ranges::sort(order);
    require(order == all, "a reading order loses a row");
  }

  Reals edges(rows.size());
  std::ranges::transform(rows, edges.begin(), [](const TableRow& row) { return row.line.right(); });
  callPlain(quirela_lines_call_f64, lines, 20, Numbers(), edges);

  require(askRows(lines, 22, roles).has_value(), "valid roles are refused");
  // Codes 21 and 23 take a page group ahead of the roles, so code 22 is asked before this
  // insertion.
  roles.insert(roles.begin(), pageGroups(rows).front());
  require(askRows(lines, 21, roles) && askRows(lines, 23, roles), "valid roles are refused");
}

}  // namespace

void exerciseLines(int64_t lines, std::span<const TableRow> rows) {
  const int32_t count = quirela_lines_count(lines);
  require(count == std::ssize(rows), "a row is lost");
  call(quirela_lines_units_range, lines, 0, count);
  call(quirela_lines_learn_bands, lines, pageGroups(rows));
  // The clamp keeps the size finite: infinity becomes 1e300, and NaN becomes -1e300 because fmax
  // prefers the number.
  markPieces(lines, pageGroups(rows), rows.empty() ? 10 : std::fmin(std::fmax(rows[0].line.fontSize, -1e300), 1e300));

  // The input chooses the roles through a field that no heuristic needs; 0 gives a paragraph.
  Numbers roles(rows.size());
  std::ranges::transform(rows, roles.begin(), [](const TableRow& row) {
    // The unsigned cast keeps a negative index from giving a negative remainder. Index 0 gives
    // role 4, index 7 gives 2.
    return roleCount - 1 - static_cast<int32_t>(static_cast<uint64_t>(row.line.startCharacterIndex) % roleCount);
  });
  const Reals spacing = spacingOf(lines, roles);
  for (int32_t row = 0; row < count; ++row) askAbout(lines, row, spacing);
  askAboutAll(lines, rows, roles);
}

}  // namespace quirela::fuzz
