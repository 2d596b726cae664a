// An open PDF, and the table of handles under which hosts hold them.
//
// Fonts are numbered in the order of their first use. For that order not to depend on the host's requests, a page is
// never scanned before all pages ahead of it have been.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "pdf_content/MetPages.hpp"
#include "pdf_content/PDFEmbeddedStructure.hpp"
#include "pdf_content/PageGlyphInventory.hpp"
#include "platform/Bytes.hpp"

namespace quirela {

class PageGlyphScanner;

// Safe from any thread: calls on one document run one after another. Page indices start at 0.
class PDFGlyphDocument {
 public:
  explicit PDFGlyphDocument(std::shared_ptr<RozIDU::File> file);
  ~PDFGlyphDocument();

  int64_t pageCount() const { return pageCount_; }

  // Null for a page that is out of range or unreadable. The inventory never changes, and outlives the document.
  std::shared_ptr<const PageGlyphInventory> scan(int64_t pageIndex);
  // The same page as a "QPG1" buffer.
  std::optional<Bytes> glyphs(int64_t pageIndex);

  std::vector<Text> fontNames(int64_t maxPages, int64_t maxNames);
  std::optional<PDFEmbeddedStructure::Document> embeddedStructure(int64_t maxPages);

 private:
  // These two need the lock held.
  std::shared_ptr<const PageGlyphInventory> inventory(int64_t pageIndex);
  void meetFontsBefore(size_t pageIndex);

  size_t pagesUpTo(int64_t maxPages) const;

  std::mutex lock_;
  const std::shared_ptr<RozIDU::File> file_;
  const std::unique_ptr<PageGlyphScanner> scanner_;
  const int64_t pageCount_;
  std::vector<size_t> fontCounts_;  // for each page visited so far, how many fonts were known at its end
  MetPages metPages_;
  int64_t lastIndex_ = 0;
  std::shared_ptr<const PageGlyphInventory> last_;  // hosts ask several things about one page in a row
};

namespace PDFGlyphHandles {

// 0 when the bytes are absent, or are no PDF that can be read.
int64_t open(std::optional<Bytes> bytes);
// Null for a handle that is not open.
std::shared_ptr<PDFGlyphDocument> document(int64_t handle);
void close(int64_t handle);

}  // namespace PDFGlyphHandles

}  // namespace quirela
