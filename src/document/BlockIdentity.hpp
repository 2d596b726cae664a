// Block ids derived from content, so that a block keeps its id on every device and when other blocks change:
//
//   "b1:", 16 hexadecimal digits of the SHA-256 of the block's material, and for a short or repeated text "#ordinal"
//
// The material is the block's kind and normalised text; a heading adds the sections around it, a block without text its
// page and reading order. These ids are stored with users' ink.
#pragma once

#include <vector>

#include "document/DocumentAST.hpp"
#include "platform/Digests.hpp"

namespace quirela::BlockIdentity {

inline constexpr TextView idPrefix = "b1:";

Text contentHash(TextView material);
// The same, of material whose digest was taken in parts.
Text contentHash(const Sha256& material);

// The normalised text of each block, in model order. Block ids and ink identities are both made from these.
std::vector<Text> normalizedTexts(const DocumentAST& ast);

// Gives every block its id, section path and fingerprint, and makes captions, sections and mentions follow the new ids.
// Fails only when the section paths alone would be longer than a result of the library can be.
DocumentAST assign(DocumentAST ast);
// The same, which also hands back the first `keptGraphemes` graphemes of the normalised text of each block, in model
// order, cut from what normalizedTexts gives. Each is made as its block is given its id, while the block's text is at
// hand; a caller that reads no more than the opening of each keeps no whole second copy of the model's text.
DocumentAST assign(DocumentAST ast, size_t keptGraphemes, std::vector<Text>& normalizedOpenings);

}  // namespace quirela::BlockIdentity
