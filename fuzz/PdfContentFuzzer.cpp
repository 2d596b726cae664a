// An input is up to four parts, separated by "|": a page's content, the entries of its font /F (object 3), the data of
// object 4 (the form /X, or a CMap), and entries for the catalog and the page.

#include "Fuzzing.hpp"
#include "support/LinesHost.hpp"
#include "support/PdfBuilder.hpp"

using namespace quirela;
using namespace quirela::test;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto [content, font, stream, entries] = fuzz::arguments<4>({data, size}, '|');
  PdfBuilder builder;
  builder.add("<<" + std::string(font) + ">>");
  // A form that draws itself twice spends the page's whole budget, which would look like a hang.
  const bool drawsAtMostOnce = stream.find("Do") == stream.rfind("Do");
  const std::string withForm = "/Resources<</Font<</F 3 0 R>>/XObject<</X 4 0 R>>>>";
  builder.addStream("/Subtype/Form/BBox[0 0 99 99]" + (drawsAtMostOnce ? withForm : "/Resources<</Font<</F 3 0 R>>>>"),
                    stream);
  builder.addPage(content, withForm + std::string(entries));

  const ScopedPdf pdf(callPlain(quirela_pdf_open, builder.build(entries)));
  tryCall(quirela_pdf_page_glyphs, pdf, quirela_pdf_page_count(pdf) - 1);
  tryCall(quirela_pdf_glyph_runs, pdf, 0, "[[3,0,40,40]]");
  tryCall(quirela_pdf_glyph_runs, pdf, 0, stream);
  tryCall(quirela_pdf_page_artifacts, pdf, 0);
  tryCall(quirela_pdf_font_names, pdf, 9, 9);
  tryCall(quirela_pdf_embedded_structure, pdf, -1);

  // Nothing lies below /dev/null, so no input names a real file.
  quirela_pdf_close(callPlain(quirela_pdf_open_path, "/dev/null/" + std::string(content)));
  return 0;
}
