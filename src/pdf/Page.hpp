#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "pdf/Objects.hpp"
#include "quirela/Geometry.hpp"

namespace quirela::RozIDU {

struct Page {
  // The content streams, decoded, with a line feed between them. Never null.
  SharedBytes contents;
  // Where those line feeds are.
  std::vector<size_t> streamEnds;
  // Streams were left out at the end, since joined they would have run beyond the bound of a page's content.
  bool isCut = false;
  // The page's own or inherited; null when it has none.
  const Dictionary* resources = nullptr;
  // Neither box has a negative size. The crop box defaults to the media box, and that to US Letter.
  CGRect cropBox;
  CGRect mediaBox;
  // Keeps alive the file that the resources are borrowed from.
  std::shared_ptr<const void> owner;
};

}  // namespace quirela::RozIDU
