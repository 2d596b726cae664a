// A stroke that is changed, or brought back after it was erased, is stored under a new id and its old id is
// tombstoned, so that no device that still holds the old version can bring it back. Note strokes change when they are
// drawn again, strokes on pages when their Zotero key is set, changed or cleared; any stroke can be brought back. The
// new id is a version of the old one: it ends in the same twelve digits and sorts after every version made before it.
// Where versions of one stroke meet, the one made last stays, unless it has been erased; a stroke that two devices
// moved to different notes is one stroke still.
//
// A stroke id is, in digits of base 32: ten of time, four of the version and twelve naming the stroke. A new id draws
// the sixteen digits after the time at random and counts up in the last of them within one millisecond; a note stroke
// takes those last four digits as its version too, so that every version that one process makes sorts after those it
// made before. Two strokes share their last twelve digits only by a chance of one in 2^60. Ids that are not in this
// form have no versions.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ink/InkNeutralFormat.hpp"
#include "ink/StrokeSet.hpp"
#include "ink/ULID.hpp"

namespace quirela::StrokeVersions {

// The latest version of each stroke that the tombstones and the strokes held know of.
class Latest {
 public:
  explicit Latest(const Tombstones& tombstones);
  Latest(const Tombstones& tombstones, const StrokeSet& strokes);

  void hold(TextView stroke);

  // A version of `stroke` that sorts after every one known, made from `fresh`, the id that `ids` made last. Absent
  // when `stroke` is not in the form that has versions, or when no later version fits in an id. A version that must be
  // later than `fresh`'s time by up to a minute moves `ids` on to that time, so that the versions it makes next still
  // sort after it; one that follows a version further ahead goes on at the clock, moved on by whole steps.
  std::optional<Text> next(TextView stroke, TextView fresh, ULID::Generator& ids);

 private:
  std::map<std::string, std::string, std::less<>> latest_;  // by the digits that name the stroke
};

// Whether `version` is a version of the same stroke as `stroke`, made after it.
bool isLaterVersion(TextView version, TextView stroke);

// The id of a new note stroke, made from `fresh`, a new id.
Text first(TextView fresh);

// Of the versions of one stroke in these places, removes all but the latest one, and that one too when a later version
// is tombstoned. What is removed is tombstoned at `removedAt`.
void keepLatest(std::span<StrokeSet* const> places, Tombstones& tombstones, Timestamp removedAt);

}  // namespace quirela::StrokeVersions
