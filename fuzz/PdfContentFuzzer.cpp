// An input is up to four parts, separated by "|": a page's content, the entries of its font /F (object 3), the data of
// object 4 (the form /X, or a CMap), and entries for the catalog and the page.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>

#include "quirela/pdf.h"
#include "support/Host.hpp"
#include "support/PdfBuilder.hpp"

using namespace quirela::test;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::array<std::string, 4> parts;
  size_t part = 0;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '|' && part + 1 < parts.size()) {
      ++part;
    } else {
      parts[part] += static_cast<char>(data[i]);
    }
  }
  const auto& [content, font, stream, entries] = parts;
  PdfBuilder builder;
  builder.add("<<" + font + ">>");
  // A form that draws itself twice spends the page's whole budget, which would look like a hang.
  const bool drawsAtMostOnce = stream.find("Do") == stream.rfind("Do");
  const std::string withForm = "/Resources<</Font<</F 3 0 R>>/XObject<</X 4 0 R>>>>";
  builder.addStream("/Subtype/Form/BBox[0 0 99 99]" + (drawsAtMostOnce ? withForm : "/Resources<</Font<</F 3 0 R>>>>"),
                    stream);
  builder.addPage(content, withForm + entries);

  const int64_t pdf = callPlain(quirela_pdf_open, builder.build(entries));
  tryCall(quirela_pdf_page_glyphs, pdf, quirela_pdf_page_count(pdf) - 1);
  tryCall(quirela_pdf_glyph_runs, pdf, 0, "[[3,0,40,40]]");
  tryCall(quirela_pdf_glyph_runs, pdf, 0, stream);
  tryCall(quirela_pdf_page_artifacts, pdf, 0);
  tryCall(quirela_pdf_font_names, pdf, 9, 9);
  tryCall(quirela_pdf_embedded_structure, pdf, -1);
  quirela_pdf_close(pdf);

  // Nothing lies below /dev/null, so no input names a real file.
  quirela_pdf_close(callPlain(quirela_pdf_open_path, "/dev/null/" + content));
  if (std::array<int, 2> ends{}; pipe(ends.data()) == 0) {
    [[maybe_unused]] const auto written = write(ends[1], data, std::min<size_t>(size, 512));
    close(ends[1]);
    quirela_pdf_close(quirela_pdf_open_fd(ends[0]));
  }
  return 0;
}
