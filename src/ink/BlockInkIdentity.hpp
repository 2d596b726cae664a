// Which reading block a bucket of ink belongs to, said in a way that outlasts a new estimation of the document.
//
// An identity is "reduced" when it holds only the block's id, kind and page, and "full" otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/json/Fields.hpp"
#include "platform/text/Text.hpp"

namespace quirela {

struct BlockInkIdentity {
  Text blockID;
  std::optional<uint64_t> fingerprint;  // the block's simhash
  Text kind;                            // see ReadingInkIdentities::kindToken
  int64_t sourcePage = 0;
  Text prefix120;  // of the normalised text, in graphemes
  std::optional<Text> previousLongBlockID;
  std::optional<Text> nextLongBlockID;
  std::optional<uint64_t> previousLongFingerprint;
  std::optional<uint64_t> nextLongFingerprint;

  static constexpr size_t prefixLength = 120;
  static TextView prefixOf(TextView normalized);

  // The id is that of a short or repeated text, told from its like by an ordinal.
  bool hasOrdinal() const { return hasOrdinal(blockID); }
  static bool hasOrdinal(TextView blockID);
  // The block is a display equation, a figure or a table.
  bool namesCard() const;

  bool isReduced() const { return *this == reduced(); }
  BlockInkIdentity reduced() const { return {.blockID = blockID, .kind = kind, .sourcePage = sourcePage}; }

  // What other devices are told: reduced where the text does not single the block out.
  BlockInkIdentity wireForm() const { return hasOrdinal() || namesCard() ? reduced() : *this; }

  // The identity that arrived, filled in from `full` if it is a reduced one of the same block.
  static std::optional<BlockInkIdentity> offered(const std::optional<BlockInkIdentity>& wire,
                                                 const std::optional<BlockInkIdentity>& full);
  // The local identity, filled in the same way; the offered one where there is none.
  static std::optional<BlockInkIdentity> kept(const std::optional<BlockInkIdentity>& local,
                                              const std::optional<BlockInkIdentity>& offered);
  // The offered identity if it is full or none was retained, else the retained one.
  static std::optional<BlockInkIdentity> refilled(const std::optional<BlockInkIdentity>& retained,
                                                  const std::optional<BlockInkIdentity>& offered);

  bool operator==(const BlockInkIdentity&) const = default;
};

template <>
inline constexpr auto json::fields<BlockInkIdentity> = json::record(  //
    json::field("blockID", &BlockInkIdentity::blockID),               //
    json::field("fingerprint", &BlockInkIdentity::fingerprint),       //
    json::field("kind", &BlockInkIdentity::kind),                     //
    json::field("sourcePage", &BlockInkIdentity::sourcePage),         //
    json::field("prefix120", &BlockInkIdentity::prefix120),           //
    json::field("previousLongBlockID", &BlockInkIdentity::previousLongBlockID),
    json::field("nextLongBlockID", &BlockInkIdentity::nextLongBlockID),
    json::field("previousLongFingerprint", &BlockInkIdentity::previousLongFingerprint),
    json::field("nextLongFingerprint", &BlockInkIdentity::nextLongFingerprint));

}  // namespace quirela
