/*
 * Opens PDF bytes held in memory and counts the operators in page contents, for one page or a
 * whole file.
 */
#pragma once

#include <memory>
#include <string_view>

#include "pdf/ContentLexer.hpp"
#include "pdf/File.hpp"

namespace quirela::test {

inline std::shared_ptr<RozIDU::File> openPdf(std::string_view bytes) {
  return RozIDU::File::open(Bytes(bytes.begin(), bytes.end()));
}

inline size_t countOperators(const RozIDU::Page& page) {
  size_t count = 0;
  // The callback ignores the operator and its operands; running it makes the lexer go through the
  // whole content.
  RozIDU::ContentLexer(*page.contents, page.streamEnds).runOperators([&](auto, auto&) { ++count; });
  return count;
}

// Builds and tokenizes every page.
inline size_t countOperators(RozIDU::File& file) {
  size_t count = 0;
  for (size_t index = 0; index < file.pageCount(); ++index) {
    // A page that comes back empty adds nothing to the count.
    if (const auto page = file.page(index)) count += countOperators(*page);
  }
  return count;
}

}  // namespace quirela::test
