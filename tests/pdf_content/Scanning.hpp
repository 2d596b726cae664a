// One-page documents for the tests of this folder.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "pdf_content/PDFGlyphDocument.hpp"
#include "support/LinesHost.hpp"
#include "support/PdfBuilder.hpp"

namespace quirela::test {

// The font /F is object 3, and is set at size 10. /X is object 4: a form, or the stream that the font refers to.
inline std::string onePage(const std::string& content, const std::string& font = "", const std::string& stream = "",
                           const std::string& streamEntries = "") {
  PdfBuilder pdf;
  pdf.add("<<" + font + ">>");
  pdf.addStream("/Subtype/Form/BBox[0 0 50 50]" + streamEntries, stream);
  pdf.addPage("/F 10 Tf " + content,
              "/Resources<</Font<</F 3 0 R>>/XObject<</X 4 0 R>>"
              "/Properties<</P<</Type/Layout/ActualText<FEFF00AD>>>>>>>");
  return pdf.build();
}

// Takes what `onePage` takes.
template <class... Parts>
PageGlyphInventory scanned(const Parts&... parts) {
  const ScopedPdf handle(callPlain(quirela_pdf_open, onePage(parts...)));
  return *PDFGlyphHandles::document(handle)->scan(0);
}

template <class Measure>
Reals each(const PageGlyphInventory& page, Measure measure) {
  Reals values;
  for (const PageGlyph& glyph : page.glyphs) values.push_back(std::invoke(measure, glyph));
  return values;
}

inline Reals traitsOf(const PageGlyphInventory& page) {
  return each(page, [](const PageGlyph& glyph) { return glyph.traits.rawValue; });
}

}  // namespace quirela::test
