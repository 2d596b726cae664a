// The glyph runs that an annotation's structural anchor stores, as the host sent them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "pdf_content/PageGlyphAddress.hpp"
#include "platform/json/Fields.hpp"
#include "platform/text/Text.hpp"

namespace quirela {

struct StructuralAnchorGlyphs {
  struct Page {
    int64_t page = 0;  // 0 is the first page
    int64_t count = 0;
    Text digest;
    std::vector<std::vector<int64_t>> runs;  // each [start, end]

    // Absent unless the runs are ascending, disjoint, not empty and within `count`. Runs that touch are merged.
    std::optional<PageGlyphAddress::Address> address() const;

    bool operator==(const Page&) const = default;
  };

  int64_t v = 0;  // the format version of the runs
  std::vector<Page> pages;

  bool operator==(const StructuralAnchorGlyphs&) const = default;
};

template <>
inline constexpr auto json::fields<StructuralAnchorGlyphs::Page> = json::record(  //
    json::field("page", &StructuralAnchorGlyphs::Page::page),                     //
    json::field("count", &StructuralAnchorGlyphs::Page::count),                   //
    json::field("digest", &StructuralAnchorGlyphs::Page::digest),                 //
    json::field("runs", &StructuralAnchorGlyphs::Page::runs));

template <>
inline constexpr auto json::fields<StructuralAnchorGlyphs> = json::record(  //
    json::field("v", &StructuralAnchorGlyphs::v),                           //
    json::field("pages", &StructuralAnchorGlyphs::pages));

}  // namespace quirela
