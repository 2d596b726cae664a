// An open PDF, and the table of handles under which hosts hold them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "pdf_content/PageGlyphInventory.hpp"
#include "platform/Bytes.hpp"

namespace quirela {

// Safe from any thread: calls on one document run one after another. Page indices start at 0.
class PDFGlyphDocument {
 public:
  int64_t pageCount() const;

  // Null for a page that is out of range or unreadable. The inventory never changes, and outlives the document.
  std::shared_ptr<const PageGlyphInventory> scan(int64_t pageIndex);
};

namespace PDFGlyphHandles {

// 0 when the bytes are no PDF that can be read.
int64_t open(Bytes bytes);
// Null for a handle that is not open.
std::shared_ptr<PDFGlyphDocument> document(int64_t handle);
void close(int64_t handle);

}  // namespace PDFGlyphHandles

}  // namespace quirela
