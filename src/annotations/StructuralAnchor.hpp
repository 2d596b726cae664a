// What ties an annotation to the text of its PDF rather than to page coordinates alone. The host computes anchors;
// the library stores, compares and carries them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "pdf_content/StructuralAnchorGlyphs.hpp"
#include "platform/json/Fields.hpp"
#include "platform/text/Text.hpp"

namespace quirela {

struct StructuralAnchor {
  // Offsets into the block's text, as the host counted them.
  struct TextRange {
    int64_t location = 0;
    int64_t length = 0;

    bool operator==(const TextRange&) const = default;
  };

  struct TextQuote {
    Text exact;
    Text prefix;
    Text suffix;

    bool operator==(const TextQuote&) const = default;
  };

  using Glyphs = StructuralAnchorGlyphs;

  static constexpr int64_t currentNormalizerVersion = 1;

  Text blockID;
  std::optional<uint64_t> blockFingerprint;
  std::vector<Text> sectionPath;  // headings, outermost first
  std::optional<TextRange> range;
  std::optional<TextQuote> quote;
  int64_t normalizerVersion = currentNormalizerVersion;
  Text sourceContentSha1;  // names the PDF content that the anchor was computed on
  std::optional<Glyphs> glyphs;

  bool isCurrent() const { return normalizerVersion == currentNormalizerVersion; }

  bool operator==(const StructuralAnchor&) const = default;
};

template <>
inline constexpr auto json::fields<StructuralAnchor::TextRange> = json::record(  //
    json::field("location", &StructuralAnchor::TextRange::location),             //
    json::field("length", &StructuralAnchor::TextRange::length));

template <>
inline constexpr auto json::fields<StructuralAnchor::TextQuote> = json::record(  //
    json::field("exact", &StructuralAnchor::TextQuote::exact),                   //
    json::field("prefix", &StructuralAnchor::TextQuote::prefix),                 //
    json::field("suffix", &StructuralAnchor::TextQuote::suffix));

template <>
inline constexpr auto json::fields<StructuralAnchor> = json::record(         //
    json::field("blockID", &StructuralAnchor::blockID),                      //
    json::field("blockFingerprint", &StructuralAnchor::blockFingerprint),    //
    json::field("sectionPath", &StructuralAnchor::sectionPath),              //
    json::field("range", &StructuralAnchor::range),                          //
    json::field("quote", &StructuralAnchor::quote),                          //
    json::field("normalizerVersion", &StructuralAnchor::normalizerVersion),  //
    json::field("sourceContentSha1", &StructuralAnchor::sourceContentSha1),  //
    json::field("glyphs", &StructuralAnchor::glyphs));

}  // namespace quirela
