// The fonts of one document, numbered in the order of their first use. Each font dictionary is read once, and so is
// each table that several of them share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pdf/Objects.hpp"
#include "pdf_content/Entries.hpp"
#include "pdf_content/PageGlyphInventory.hpp"
#include "pdf_content/SharedNames.hpp"
#include "pdf_content/fonts/Font.hpp"

namespace quirela {

class FontTable {
 public:
  // How often the file's allowances have refused to load or decode something so far. A font read while the count grew
  // is incomplete, and so is every font read from a table that was derived meanwhile, whichever page reads it.
  using Refusals = std::function<uint64_t()>;

  FontTable() = default;
  explicit FontTable(Refusals refusals) : refusals_(std::move(refusals)) {}

  // The font stays at its address for as long as the table lives.
  const Font& font(const RozIDU::Dictionary& dictionary);

  size_t count() const { return fontsByDictionary_.size(); }
  // The number of the first font listed under a cut name, if any.
  std::optional<size_t> firstCutName() const { return firstCutName_; }

  // Fills the inventory's three font tables.
  void describeFonts(PageGlyphInventory& inventory) const;

 private:
  struct Entry {
    Font font;
    SharedNames::Shared name;
    PageGlyphInventory::FontExtent extent;
    bool isFixedPitch = false;
  };

  Entry read(const RozIDU::Dictionary& dictionary);
  void readComposite(const RozIDU::Dictionary& dictionary, Entry& entry);
  void readCompositeEncoding(const RozIDU::Dictionary& dictionary, Font& font);
  void readSimple(const RozIDU::Dictionary& dictionary, Entry& entry);
  bool code32IsSpace(const RozIDU::Dictionary& dictionary, Font& font, TextView name);
  std::span<const uint32_t> blankCodesOf(const RozIDU::Dictionary& collection);
  uint64_t refusals() const { return refusals_ ? refusals_() : 0; }
  // Reads a table that fonts share, and marks the font incomplete when its derivation was refused anything.
  template <class Read>
  decltype(auto) shared(const void* object, Font& font, Read read) {
    const uint64_t before = refusals();
    decltype(auto) table = read();
    if (refusals() != before) incompleteTables_.insert(object);
    font.isIncomplete |= incompleteTables_.contains(object);
    return table;
  }

  // What the names of a document's fonts may come to, since every page lists them all and the pages of a host's
  // requests copy them again: the document of the test corpus whose fonts have the longest names comes to 686 bytes. A
  // font named beyond is listed under the first bytes of its name, and every page that lists it is truncated.
  static constexpr size_t nameBytes = size_t{64} << 20;
  static constexpr size_t cutNameLength = 127;

  SharedNames::Shared nameOf(const RozIDU::Dictionary& dictionary);

  size_t nameBytesLeft_ = nameBytes;
  std::optional<size_t> firstCutName_;
  Refusals refusals_;
  std::unordered_set<const void*> incompleteTables_;

  std::unordered_map<const RozIDU::Dictionary*, Entry> fontsByDictionary_;
  CodespaceMemory codespaceMemory_;  // outlives the CMaps
  OncePerObject<RozIDU::Stream, std::optional<EmbeddedCMap>> cmaps_;
  OncePerObject<RozIDU::Stream, std::optional<std::vector<uint32_t>>> unicodeBlanks_;
  OncePerObject<RozIDU::Array, std::optional<bool>> spaceInDifferences_;
  CIDWidthsReader cidWidths_;
  SharedNames names_;
  // A predefined CMap by its name, since any number of fonts can share one long name.
  struct NamedEncoding {
    CodeSpace codeSpace;
    bool isIdentity = false;
    std::span<const uint32_t> blankCodes;  // unless it is an identity
  };
  OncePerObject<Text, NamedEncoding> namedEncodings_;
  using Place = std::pair<const uint8_t*, size_t>;
  std::map<std::pair<Place, Place>, std::span<const uint32_t>> collections_;  // by their registry and ordering
};

}  // namespace quirela
