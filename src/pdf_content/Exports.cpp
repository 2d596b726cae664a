/*
 * Offers the PDF reader through plain functions that take pointers, lengths and integer handles.
 * Opening a document gives a handle, and the other calls look the document up by it each time,
 * until it is closed. The work of each function runs inside a lambda given to an export helper,
 * and structured results pass through PDFWire to become bytes.
 */
#include "pdf_content/PDFGlyphDocument.hpp"
#include "pdf_content/PDFGlyphFile.hpp"
#include "pdf_content/PDFWire.hpp"
#include "platform/ExportFrame.hpp"
#include "quirela/pdf.h"

using namespace quirela;

namespace {

// The caller gets a share in the ownership, so a document in use outlives the removal of its
// handle.
std::shared_ptr<PDFGlyphDocument> documentOf(int64_t handle) {
  auto document = PDFGlyphHandles::document(handle);
  require(document != nullptr, "no such PDF handle");
  return document;
}

std::shared_ptr<const PageGlyphInventory> pageOf(int64_t handle, int32_t pageIndex) {
  auto inventory = documentOf(handle)->scan(pageIndex);
  require(inventory != nullptr, "no such page");
  return inventory;
}

}  // namespace

int64_t quirela_pdf_open(const uint8_t* bytes, int32_t length) {
  return exportHandle([&] {
    const ByteView file = asBytes(requiredNonEmpty(bytes, length));
    // The document gets a copy, so the caller's buffer need not outlive the call.
    return PDFGlyphHandles::open(Bytes(file.begin(), file.end()));
  });
}

int64_t quirela_pdf_open_path(const uint8_t* path, int32_t length) {
  return exportHandle(
      [&] { return PDFGlyphHandles::open(PDFGlyphFile::read(Text::repairing(requiredNonEmpty(path, length)))); });
}

int64_t quirela_pdf_open_fd(int32_t descriptor) {
  return exportHandle([&] { return PDFGlyphHandles::open(PDFGlyphFile::read(descriptor)); });
}

void quirela_pdf_close(int64_t handle) {
  exportVoid([&] { PDFGlyphHandles::close(handle); });
}

int32_t quirela_pdf_page_count(int64_t handle) {
  return exportInteger([&] { return static_cast<int32_t>(documentOf(handle)->pageCount()); });
}

uint8_t* quirela_pdf_page_glyphs(int64_t handle, int32_t pageIndex, int32_t* outLen) {
  return exportBytes(outLen, [&] { return documentOf(handle)->glyphs(pageIndex); });
}

uint8_t* quirela_pdf_glyph_runs(int64_t handle, int32_t pageIndex, const uint8_t* boxes, int32_t boxesLen,
                                int32_t* outLen) {
  return exportBytes(outLen, [&] {
    const auto marked = PDFWire::readBoxes(required(boxes, boxesLen));
    // The temporary pointer from pageOf() lives until the whole expression ends, and keeps the
    // inventory alive for address(). Binding a reference to the page in a statement of its own
    // would leave it without that owner.
    return PDFWire::write(orFail(PageGlyphAddress::address(*pageOf(handle, pageIndex), marked), "truncated page"));
  });
}

uint8_t* quirela_pdf_font_names(int64_t handle, int32_t maxPages, int32_t maxNames, int32_t* outLen) {
  return exportBytes(outLen, [&] { return PDFWire::write(documentOf(handle)->fontNames(maxPages, maxNames)); });
}

uint8_t* quirela_pdf_embedded_structure(int64_t handle, int32_t pageCount, int32_t* outLen) {
  return exportBytes(outLen, [&] {
    const auto document = documentOf(handle);
    // A negative count asks for all pages: with 12 pages, -1 becomes 12, while 0 and 5 stay as
    // they are.
    const int64_t maxPages = pageCount < 0 ? document->pageCount() : pageCount;
    return PDFWire::write(orFail(document->embeddedStructure(maxPages), "no catalog"));
  });
}

uint8_t* quirela_pdf_page_artifacts(int64_t handle, int32_t pageIndex, int32_t* outLen) {
  return exportBytes(outLen, [&] { return PDFWire::write(pageOf(handle, pageIndex)->artifacts); });
}
