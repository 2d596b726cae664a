// The fonts of one document, numbered in the order of their first use. Each font dictionary is read once, and so is
// each table that several of them share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "pdf/Objects.hpp"
#include "pdf_content/Entries.hpp"
#include "pdf_content/NameBudget.hpp"
#include "pdf_content/PageGlyphInventory.hpp"
#include "pdf_content/fonts/Font.hpp"

namespace quirela {

class FontTable {
 public:
  // The font stays at its address for as long as the table lives.
  const Font& font(const RozIDU::Dictionary& dictionary);

  size_t count() const { return fontsByDictionary_.size(); }

  // Fills the inventory's three font tables.
  void describeFonts(PageGlyphInventory& inventory) const;

 private:
  struct Entry {
    Font font;
    Text name;
    PageGlyphInventory::FontExtent extent;
    bool isFixedPitch = false;
  };

  Entry read(const RozIDU::Dictionary& dictionary);
  void readComposite(const RozIDU::Dictionary& dictionary, Entry& entry);
  void readCompositeEncoding(const RozIDU::Dictionary& dictionary, Font& font);
  void readSimple(const RozIDU::Dictionary& dictionary, Entry& entry);
  bool code32IsSpace(const RozIDU::Dictionary& dictionary, TextView name);

  std::unordered_map<const RozIDU::Dictionary*, Entry> fontsByDictionary_;
  OncePerObject<RozIDU::Stream, std::optional<EmbeddedCMap>> cmaps_;
  OncePerObject<RozIDU::Stream, std::optional<std::vector<uint32_t>>> unicodeBlanks_;
  OncePerObject<RozIDU::Array, std::optional<bool>> spaceInDifferences_;
  CIDWidthsReader cidWidths_;
  NameBudget names_;
};

}  // namespace quirela
