// The strokes of one page, bucket or note while they are being combined: one for each id, in the order of the ids.
#pragma once

#include <map>
#include <vector>

#include "ink/InkNeutralFormat.hpp"

namespace quirela {

using StrokeSet = std::map<Text, InkNeutralStroke>;

std::vector<InkNeutralStroke> strokesInOrder(StrokeSet strokes);

// Strokes are twins when they are drawn with one tool and colour through the same points, to a hundredth of a unit;
// widths may differ. Of each set of twins the smallest id stays, with the first Zotero key among them, and the others
// become tombstones.
void unify(StrokeSet& strokes, Tombstones& tombstones, Timestamp aliasDate);

}  // namespace quirela
