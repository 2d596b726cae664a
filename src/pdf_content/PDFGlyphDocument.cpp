/*
 * Answers a host's questions about one open file, with the lock held throughout each scan or read.
 * Scanning goes through inventory, which first has the fonts of all earlier pages numbered, then
 * scans the page and keeps the latest result. fontCounts_ grows by one entry per page in page
 * order, and its size marks the next page to visit.
 */
#include "pdf_content/PDFGlyphDocument.hpp"

#include <algorithm>
#include <utility>

#include "pdf/File.hpp"
#include "pdf/PageTree.hpp"
#include "pdf_content/PDFFontNames.hpp"
#include "pdf_content/PDFGlyphBuffer.hpp"
#include "pdf_content/PageGlyphScanner.hpp"
#include "platform/HandleTable.hpp"
#include "platform/Immortal.hpp"

namespace quirela {

// The scanner's callback holds a plain pointer to the file. That works because file_ is declared
// before scanner_, and so is set up earlier and destroyed later.
PDFGlyphDocument::PDFGlyphDocument(std::shared_ptr<RozIDU::File> file)
    : file_(std::move(file)),
      scanner_(std::make_unique<PageGlyphScanner>([file = file_.get()] { return file->refusals(); })),
      pageCount_(static_cast<int64_t>(file_->pageCount())) {
  // Counting the fonts of a page must not be able to fail once the page has been scanned.
  fontCounts_.reserve(file_->pageCount());
}

// Defined here because destroying the unique_ptr needs the complete PageGlyphScanner, which the
// header only declares.
PDFGlyphDocument::~PDFGlyphDocument() = default;

std::shared_ptr<const PageGlyphInventory> PDFGlyphDocument::scan(int64_t pageIndex) {
  const std::lock_guard guard(lock_);
  return inventory(pageIndex);
}

std::optional<Bytes> PDFGlyphDocument::glyphs(int64_t pageIndex) {
  const std::lock_guard guard(lock_);
  const auto page = inventory(pageIndex);
  if (!page) return std::nullopt;
  // Uses the count recorded on the first visit, so a page scanned again after later ones does not
  // list their fonts.
  return PDFGlyphBuffer::encode(pageIndex, *page, fontCounts_[static_cast<size_t>(pageIndex)]);
}

std::vector<Text> PDFGlyphDocument::fontNames(int64_t maxPages, int64_t maxNames) {
  const std::lock_guard guard(lock_);
  // A negative limit becomes 0, as the cast would turn it into a huge number.
  return PDFFontNames::collect(*file_, pagesUpTo(maxPages), static_cast<size_t>(std::max<int64_t>(maxNames, 0)));
}

std::optional<PDFEmbeddedStructure::Document> PDFGlyphDocument::embeddedStructure(int64_t maxPages) {
  const std::lock_guard guard(lock_);
  return PDFEmbeddedStructure::read(*file_, pagesUpTo(maxPages));
}

std::shared_ptr<const PageGlyphInventory> PDFGlyphDocument::inventory(int64_t pageIndex) {
  if (pageIndex < 0 || pageIndex >= pageCount_) return nullptr;
  if (last_ && lastIndex_ == pageIndex) return last_;
  // Released before the scan, so that the document does not hold two inventories at once.
  last_.reset();
  const auto index = static_cast<size_t>(pageIndex);
  meetFontsBefore(index);
  // Read after the earlier pages are done, so that refusals met there do not mark this page as
  // truncated.
  const uint64_t refusedBefore = file_->refusals();
  const auto page = file_->page(index);
  std::optional<PageGlyphInventory> scanned;
  if (page) scanned = scanner_->inventory(*page);
  // Recorded even if the page could not be read, to keep entries aligned with page indices. On a
  // repeat visit the old count stays.
  if (fontCounts_.size() == index) fontCounts_.push_back(scanner_->fontCount());
  if (!scanned) return nullptr;
  // What the file's allowances refused while the page was read may have been part of it.
  scanned->truncated |= file_->refusals() != refusedBefore;
  // With 5 fonts counted by the end of this page, a first cut name at 4 marks it as truncated, but
  // one at 5 belongs to a later page.
  const auto cut = scanner_->firstCutFontName();
  scanned->truncated |= cut && *cut < fontCounts_[index];
  last_ = std::make_shared<const PageGlyphInventory>(*std::move(scanned));
  lastIndex_ = pageIndex;
  return last_;
}

void PDFGlyphDocument::meetFontsBefore(size_t pageIndex) {
  while (fontCounts_.size() < pageIndex) {
    const RozIDU::Dictionary* page = file_->pageDictionary(fontCounts_.size());
    if (page && !metPages_.includeOneLike(*page)) {
      scanner_->meetFonts(
          RozIDU::buildPageIfContentMatters(*page, MetPages::mayLeadAnywhere, PageGlyphScanner::mayMeetFonts()));
      // Added only after its fonts are met: if that throws, the page has neither been added nor
      // counted, and the next request visits it again.
      metPages_.add(*page);
    }
    // Pages that are missing or skipped get an entry too, or the loop would not advance.
    fontCounts_.push_back(scanner_->fontCount());
  }
}

// With 10 pages, -1 gives 0 and 50 gives 10.
size_t PDFGlyphDocument::pagesUpTo(int64_t maxPages) const {
  return static_cast<size_t>(std::clamp<int64_t>(maxPages, 0, pageCount_));
}

namespace PDFGlyphHandles {
namespace {

HandleTable<PDFGlyphDocument>& table() {
  static Immortal<HandleTable<PDFGlyphDocument>> documents;
  return *documents;
}

}  // namespace

int64_t open(std::optional<Bytes> bytes) {
  auto file = bytes ? RozIDU::File::open(*std::move(bytes)) : nullptr;
  return file ? table().add(std::make_shared<PDFGlyphDocument>(std::move(file))) : 0;
}

// The shared pointer keeps the document alive for its caller even if the handle is closed
// meanwhile.
std::shared_ptr<PDFGlyphDocument> document(int64_t handle) { return table().value(handle); }

void close(int64_t handle) { table().remove(handle); }

}  // namespace PDFGlyphHandles

}  // namespace quirela
