#include "ink/BlockInkIdentity.hpp"

#include "platform/text/Graphemes.hpp"

namespace quirela {

TextView BlockInkIdentity::prefixOf(TextView normalized) { return text::firstGraphemes(normalized, prefixLength); }

bool BlockInkIdentity::hasOrdinal(TextView blockID) { return text::contains(blockID, "#"); }

bool BlockInkIdentity::namesCard() const { return kind == "eq" || kind == "fig" || kind == "tbl"; }

std::optional<BlockInkIdentity> BlockInkIdentity::offered(const std::optional<BlockInkIdentity>& wire,
                                                          const std::optional<BlockInkIdentity>& full) {
  const bool fillsIn = wire && full && wire->isReduced() && !full->isReduced() && wire->blockID == full->blockID;
  return fillsIn ? full : wire;
}

std::optional<BlockInkIdentity> BlockInkIdentity::kept(const std::optional<BlockInkIdentity>& local,
                                                       const std::optional<BlockInkIdentity>& offered) {
  return local ? BlockInkIdentity::offered(local, offered) : offered;
}

std::optional<BlockInkIdentity> BlockInkIdentity::refilled(const std::optional<BlockInkIdentity>& retained,
                                                           const std::optional<BlockInkIdentity>& offered) {
  return !retained || (offered && !offered->isReduced()) ? offered : retained;
}

}  // namespace quirela
