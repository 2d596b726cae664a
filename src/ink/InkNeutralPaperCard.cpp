/*
 * Chooses between two optional cards by presence, then by time, then by the byte order of their
 * JSON.
 */
#include "ink/InkNeutralPaperCard.hpp"

#include "ink/InkNeutralFormat.hpp"

namespace quirela {

std::optional<InkNeutralPaperCard> InkNeutralPaperCard::newer(const std::optional<InkNeutralPaperCard>& a,
                                                              const std::optional<InkNeutralPaperCard>& b) {
  if (!a || !b) return a ? a : b;
  if (a->madeAt != b->madeAt) return a->madeAt > b->madeAt ? a : b;
  // On equal times, swapping the arguments still yields an equal card.
  return *a == *b || isWrittenBefore(*a, *b) ? a : b;
}

}  // namespace quirela
