// An anchor as it travels between host and library: its fingerprint is decimal text, since a host's JSON numbers may
// be doubles, and it carries no glyph runs.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "annotations/StructuralAnchor.hpp"

namespace quirela {

struct WireAnchor {
  Text blockID;
  std::optional<Text> blockFingerprint;
  std::vector<Text> sectionPath;
  std::optional<StructuralAnchor::TextRange> range;
  std::optional<StructuralAnchor::TextQuote> quote;
  int64_t normalizerVersion = StructuralAnchor::currentNormalizerVersion;
  Text sourceContentSha1;
  std::optional<bool> current;  // written by the library, ignored when the host sends it

  static WireAnchor from(const StructuralAnchor& anchor);

  // Absent when the fingerprint is no unsigned 64-bit number.
  std::optional<StructuralAnchor> structural() const;
};

template <>
inline constexpr auto json::fields<WireAnchor> = json::record(                     //
    json::field("blockID", &WireAnchor::blockID),                                  //
    json::field("blockFingerprint", &WireAnchor::blockFingerprint),                //
    json::field("sectionPath", &WireAnchor::sectionPath),                          //
    json::field("range", &WireAnchor::range),                                      //
    json::field("quote", &WireAnchor::quote),                                      //
    json::field("normalizerVersion", &WireAnchor::normalizerVersion).orDefault(),  //
    json::field("sourceContentSha1", &WireAnchor::sourceContentSha1),              //
    json::field("current", &WireAnchor::current));

}  // namespace quirela
