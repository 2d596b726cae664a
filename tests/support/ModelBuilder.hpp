// Builds document models the way a host would report a paper: blocks in reading order, wrapped into printed lines that
// run down a column.
//
//   ModelBuilder paper;
//   paper.heading("1 Introduction");
//   paper.paragraph(prose(60)).marginNote = true;
//   paper.newPage().figure("Figure 1: A plot.");
//   const DocumentAST ast = paper.build();
#pragma once

#include <cstddef>
#include <cstdint>

#include "document/DocumentAST.hpp"

namespace quirela::test {

AnnotationPosition quadAt(int64_t page, double left, double top, double width, double height = 10);

// One sentence of so many words. Different seeds give different sentences.
Text prose(size_t wordCount, uint64_t seed = 0);

class ModelBuilder {
 public:
  // Every UTF-16 unit is 5 wide, so the default column holds 80. All lines of a block but its last are justified.
  static constexpr double unitWidth = 5;
  static constexpr double fontSize = 10;
  static constexpr double linePitch = 12;
  static constexpr double columnTop = 720;

  // Goes on at the top of the next page, in the same column.
  ModelBuilder& newPage();
  // Goes on at the top of a column on this page.
  ModelBuilder& column(double left, double width);
  // Goes on at this height in the same column.
  ModelBuilder& at(double top);

  // Blocks get the ids "h0", "h1" and so on. A returned reference is valid until the next block is added.
  DocumentBlock& add(DocumentBlockKind kind, TextView text);
  DocumentBlock& heading(TextView text) { return add(DocumentBlockKind::heading, text); }
  DocumentBlock& paragraph(TextView text) { return add(DocumentBlockKind::paragraph, text); }
  DocumentBlock& caption(TextView text) { return add(DocumentBlockKind::caption, text); }
  DocumentBlock& equation(TextView text) { return add(DocumentBlockKind::equation, text); }
  DocumentBlock& reference(TextView text) { return add(DocumentBlockKind::reference, text); }
  DocumentBlock& headerFooter(TextView text) { return add(DocumentBlockKind::headerFooter, text); }
  // A paragraph in small print.
  DocumentBlock& note(TextView text);
  // A float as wide as the column, and its caption under it. Returns the caption.
  DocumentBlock& figure(TextView captionText, double height = 100);
  DocumentBlock& table(TextView captionText, double height = 100);

  // Records that the first line of one block mentions another.
  void cite(TextView citingId, TextView targetId);

  DocumentAST build() const { return ast_; }

 private:
  DocumentBlock& append(DocumentBlockKind kind);
  DocumentBlock& addFloat(DocumentBlockKind kind, TextView captionText, double height);

  DocumentAST ast_{.fileId = "file", .schemaVersion = 1};
  int64_t page_ = 1;
  double left_ = 100;
  double width_ = 400;
  double top_ = columnTop;
};

// A paper with nothing wrong in it: on each page a heading, seven paragraphs of about 560 bytes, and a figure with its
// caption, which makes ten blocks. The first paragraph cites the figure.
DocumentAST samplePaper(size_t pageCount);

}  // namespace quirela::test
