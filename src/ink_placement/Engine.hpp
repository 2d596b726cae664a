// What the buckets of one call share: the indexes of the new document and the proofs that keep a cache. Each cache
// depends on the document alone, so the order of the buckets changes no result.
#pragma once

#include <optional>

#include "ink_placement/BlockIndex.hpp"
#include "ink_placement/CharacterProof.hpp"
#include "ink_placement/DocumentLines.hpp"
#include "ink_placement/HeadProof.hpp"
#include "ink_placement/IdentityTexts.hpp"
#include "ink_placement/PDFCharacterMap.hpp"
#include "ink_placement/SpanProof.hpp"
#include "ink_placement/SpanSearch.hpp"
#include "ink_placement/WindowTexts.hpp"
#include "platform/Lookup.hpp"

namespace quirela::InkPlacementResolver {

class Engine {
 public:
  explicit Engine(const Input& request) : input(request) {}
  // The members refer to each other.
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Absent for a bucket without PDF character evidence.
  std::optional<CharacterProof> characterProof(const Bucket& bucket) {
    if (!CharacterProof::appliesTo(bucket)) return std::nullopt;
    return CharacterProof(bucket, memoized(pdfCharacters_, [&] { return PDFCharacterMap(blocks); }));
  }

  const Input& input;
  const Options& options = input.options;
  const BlockIndex blocks{input.document};
  const DocumentLines lines{blocks};
  WindowTexts windowTexts{blocks};
  IdentityTexts identityTexts{blocks};
  SpanSearch spanSearch{lines, options};
  SpanProof spanProof{blocks, lines, identityTexts};
  HeadProof headProof{blocks, identityTexts};

 private:
  std::optional<PDFCharacterMap> pdfCharacters_;
};

}  // namespace quirela::InkPlacementResolver
