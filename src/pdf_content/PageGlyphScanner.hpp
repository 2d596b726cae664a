// Interprets page content as a renderer would, but paints nothing: it records glyphs, rules, pictures and artifact
// spans. Malformed content is never an error; what can be read is returned.
#pragma once

#include <cstddef>
#include <utility>

#include "pdf/Objects.hpp"
#include "pdf/Page.hpp"
#include "pdf_content/PageGlyphInventory.hpp"
#include "pdf_content/fonts/FontTable.hpp"

namespace quirela {

// Serves the pages of one file, which must outlive it, on one thread at a time.
class PageGlyphScanner {
 public:
  PageGlyphScanner() = default;
  // `refusals` counts what the file's allowances have refused so far (see FontTable).
  explicit PageGlyphScanner(FontTable::Refusals refusals) : fonts_(std::move(refusals)) {}

  PageGlyphInventory inventory(const RozIDU::Page& page);

  // Numbers the page's fonts just as `inventory` does, without the cost of placing its glyphs.
  void meetFonts(const RozIDU::Page& page);
  // Tells, of content handed to it piece by piece, whether `meetFonts` would read any of it: content without an
  // operator that can meet a font or load an object changes nothing there.
  static RozIDU::PieceSink mayMeetFonts();

  size_t fontCount() const { return fonts_.count(); }
  std::optional<size_t> firstCutFontName() const { return fonts_.firstCutName(); }

 private:
  FontTable fonts_;
  size_t lastGlyphCount_ = 0;
};

}  // namespace quirela
