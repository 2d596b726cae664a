// The open marked-content sequences of a page. Two kinds matter: /Artifact sequences, which become spans of the
// inventory, and those with an ActualText, which can hide their glyphs.
//
// A form starts inside its caller's sequences and may even end them, but only until it returns. So that entering a form
// copies nothing, each sequence links to the one around it, and those of a caller stay in place while the form runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf/Objects.hpp"
#include "pdf_content/Entries.hpp"
#include "pdf_content/PageGlyphInventory.hpp"
#include "pdf_content/SharedNames.hpp"

namespace quirela {

class MarkedContent {
 public:
  // What one content stream sees of the sequences.
  struct Scope {
    size_t floor = 0;  // the sequences below it were opened by callers
    std::optional<size_t> innermost;
    size_t unlisted = 0;  // opened beyond the capacity, and counted so that each EMC still pairs
  };

  // Records artifact spans and the number of ActualTexts in `inventory`.
  explicit MarkedContent(PageGlyphInventory& inventory) : inventory_(inventory) {}

  void open(std::string_view tag, const RozIDU::Dictionary* properties);
  void close();

  Scope enterForm();
  void leaveForm(Scope caller);
  // Ends the spans that the current content stream has left open.
  void closeArtifacts();

  // Those of a glyph that is shown now.
  PageGlyph::Traits traits() const;

  // All that the spans and ActualTexts of the sequences opened from now on depend on, but for the glyphs shown
  // meanwhile and the spans left: how many sequences are open, and how many of those beyond the capacity.
  std::pair<size_t, size_t> depth() const { return {sequences_.size(), scope_.unlisted}; }
  // How many more artifact spans the page keeps.
  size_t spansLeft() const;

 private:
  enum class ActualText : uint8_t { nothing, text };

  struct Sequence {
    std::optional<size_t> outer;
    std::optional<ActualText> actualText;  // the outermost one holds
    bool inArtifact = false;
    std::optional<size_t> ownSpan;
  };

  static std::optional<ActualText> readActualText(const RozIDU::Dictionary& properties);
  std::optional<ActualText> actualText(const RozIDU::Dictionary& properties);
  std::optional<size_t> openSpan(const RozIDU::Dictionary* properties);
  SharedNames::Shared subtypeOf(const RozIDU::Dictionary& properties, TextView subtype);
  void closeSpan(const Sequence& sequence);

  PageGlyphInventory& inventory_;
  std::vector<Sequence> sequences_;
  Scope scope_;
  OncePerObject<RozIDU::Dictionary, std::optional<ActualText>> namedActualTexts_;
  SharedNames names_;  // of the property lists that resources name
};

}  // namespace quirela
