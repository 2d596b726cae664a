/*
 * Converts anchors between the stored form and the one exchanged with the host; only the
 * fingerprint changes its type on the way.
 */
#include "annotations/WireAnchor.hpp"

#include <string>

#include "platform/Numbers.hpp"

namespace quirela {

WireAnchor WireAnchor::from(const StructuralAnchor& anchor) {
  std::optional<Text> fingerprint;
  // As a double, 9007199254740993 would come back as 9007199254740992; as digits it stays exact.
  if (anchor.blockFingerprint) fingerprint = Text(std::to_string(*anchor.blockFingerprint));
  return {
      .blockID = anchor.blockID,
      .blockFingerprint = std::move(fingerprint),
      .sectionPath = anchor.sectionPath,
      .range = anchor.range,
      .quote = anchor.quote,
      .normalizerVersion = anchor.normalizerVersion,
      .sourceContentSha1 = anchor.sourceContentSha1,
      .current = anchor.isCurrent(),
  };
}

std::optional<StructuralAnchor> WireAnchor::structural() const {
  std::optional<uint64_t> fingerprint;
  if (blockFingerprint) {
    fingerprint = parseInteger<uint64_t>(blockFingerprint->bytes());
    // A missing fingerprint is accepted, but one that does not parse refuses the whole anchor.
    if (!fingerprint) return std::nullopt;
  }
  // `glyphs` stays absent, so an anchor that goes out and comes back has lost its runs.
  return StructuralAnchor{
      .blockID = blockID,
      .blockFingerprint = fingerprint,
      .sectionPath = sectionPath,
      .range = range,
      .quote = quote,
      .normalizerVersion = normalizerVersion,
      .sourceContentSha1 = sourceContentSha1,
  };
}

}  // namespace quirela
