// Joins two copies of one PDF's ink. A removal on either side holds, every conflict is settled by a fixed rule, and one
// drawing under several ids collapses into one stroke. No clock and no random source is read.
#pragma once

#include "ink/InkNeutralFormat.hpp"

namespace quirela::InkNeutralMerge {

// The same in either order, except that `a` gives the file's and the document's ids, the content hash, the buckets'
// identities and the reading states that tie. It is not associative.
InkNeutralDocument merge(InkNeutralDocument a, InkNeutralDocument b);

// The same with `local` first, except that the buckets take the identities that `remote` holds for them.
InkNeutralDocument mergeRound(InkNeutralDocument local, InkNeutralDocument remote);

}  // namespace quirela::InkNeutralMerge
