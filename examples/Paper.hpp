// The lines of a PDF, as the library groups its glyphs.
//
// The library yields glyphs without text, and no page height: a real host takes both from the PDF engine that draws
// its pages. This example reads character codes as ASCII, which is about right for English papers, and guesses the
// height.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

struct Box {
  double minX, minY, maxX, maxY;
};

struct Row {
  int32_t page = 0;
  Box box{};
  double fontSize = 0;
  std::string fontName;
  std::string text;             // ASCII, so that its bytes are its UTF-16 units
  std::vector<int32_t> glyphs;  // for each unit the glyph that draws it, or -1

  bool isBold() const;
};

struct Page {
  size_t glyphCount = 0;
  std::vector<int32_t> rows;  // positions in Paper::rows
};

struct Paper {
  std::vector<Page> pages;
  std::vector<Row> rows;
  double pageHeight = 0;
  double bodySize = 0;  // the font size of most of the text
};

Paper readPaper(int64_t pdf);

// The rows as a "QLT1" table.
std::string lineTable(const Paper& paper);

}  // namespace demo
