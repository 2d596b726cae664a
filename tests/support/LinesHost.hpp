// The host's side of the lines exports: it holds handles, reads the buffers, and makes the rows of a line table from a
// document's glyphs. Everything here goes through the C boundary.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf_content/PageGlyphInventory.hpp"
#include "quirela/lines.h"
#include "quirela/pdf.h"
#include "support/Host.hpp"
#include "support/LineTable.hpp"

namespace quirela::test {

template <void (*close)(int64_t)>
class ScopedHandle {
 public:
  explicit ScopedHandle(int64_t handle) : handle_(handle) {}
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ~ScopedHandle() { close(handle_); }

  operator int64_t() const { return handle_; }

 private:
  int64_t handle_;
};

using ScopedPdf = ScopedHandle<quirela_pdf_close>;
using ScopedLines = ScopedHandle<quirela_lines_close>;

using Numbers = std::vector<int32_t>;
using Reals = std::vector<double>;

// A PDF with one page for each content stream. Its fonts are /T (text), /I (italic), /M (math italic), /S (math
// symbols) and /X (math extension), and every glyph of theirs is half a size wide.
std::string paperOf(const std::vector<std::string>& contents);

// Asks for the structure and fonts of a PDF and the lines of its first pages. Returns how many pages could be read.
int32_t readFirstPages(int64_t pdf, int32_t mostPages);

struct AssembledLine {
  Numbers entries;
  int32_t direction = 0;
  int32_t flags = 0;
  double baseline = 0;
  double size = 0;
  std::array<double, 4> box{};  // minX, minY, maxX, maxY
};

// Both are empty for a page that cannot be read. The inventory has only its glyphs and font names.
std::vector<AssembledLine> assembledLines(int64_t pdf, int32_t page);
PageGlyphInventory shownGlyphs(int64_t pdf, int32_t page);

// One row for each assembled line of the document. Character codes stand in for a text extraction; like many real
// ones, it loses the glyphs of the math extension font.
std::vector<TableRow> extractedRows(int64_t pdf);

struct PieceMarks {
  double columnIndent = 0;
  double columnWidth = 0;
  bool isInlineTail = false;
  std::optional<int64_t> equationCluster;
  std::optional<int64_t> stackedRow;
  std::optional<int64_t> ownerRow;
  std::optional<int64_t> verbatimRun;
};

std::vector<PieceMarks> markPieces(int64_t lines, const Numbers& groups, double bodySize);

// Absent when the question fails.
std::optional<Numbers> askRows(int64_t lines, int32_t predicate, const Numbers& args);

}  // namespace quirela::test
