// The edits that a host makes to an ink document. One that is refused throws a Failure before it changes anything or
// draws an id.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "ink/InkNeutralFormat.hpp"
#include "ink/ULID.hpp"

namespace quirela {

// A stroke as the host reports it when the pen lifts.
struct DrawnStroke {
  std::optional<Text> tool;
  std::optional<Text> color;
  std::optional<double> width;
  std::vector<InkNeutralPoint> points;

  bool isLine() const { return points.size() >= 2; }
  // Fills in the defaults.
  InkNeutralStroke named(Text id) const;
};

// A stroke that the user brings back, by undoing its erase, names the id it had.
struct RestorableStroke : DrawnStroke {
  std::optional<Text> restores;
};

struct AddStrokeParams : RestorableStroke {
  int64_t pageIndex = 0;
  std::optional<Text> documentId;
  std::optional<Text> zoteroKey;
};

struct AddReadingStrokeParams : RestorableStroke {
  int64_t bucket = 0;
  std::optional<BlockInkIdentity> identity;
  std::optional<Text> space;
  std::optional<double> anchorWidth;
  std::optional<InkNeutralBasis> basis;  // for a bucket that does not exist yet
  std::optional<Text> documentId;
};

struct RemoveStrokeParams {
  Text strokeId;
};

struct SetZoteroKeysParams {
  std::map<Text, std::optional<Text>> keys;  // by stroke id; absent or empty clears the key
};

struct RewriteReadingBucketParams {
  struct Stroke {
    Text id;
    double width = 0;
    std::vector<InkNeutralPoint> points;
  };

  int64_t bucket = 0;
  Text space;
  std::optional<double> anchorWidth;
  std::vector<Stroke> strokes;
};

namespace InkEditing {

void addStroke(InkNeutralDocument& document, const AddStrokeParams& params, Timestamp now, ULID::Generator& ids);
void addReadingStroke(InkNeutralDocument& document, const AddReadingStrokeParams& params, Timestamp now,
                      ULID::Generator& ids);

// From pages and buckets; the tombstone is written whether or not the stroke was there.
void removeStroke(InkNeutralDocument& document, const RemoveStrokeParams& params, Timestamp now);

// Only strokes on PDF pages are mirrored in Zotero. A stroke whose key changes takes a new version of its id.
void setZoteroKeys(InkNeutralDocument& document, const SetZoteroKeysParams& params, Timestamp now,
                   ULID::Generator& ids);

// Gives strokes of a bucket new coordinates, in another layout. It adds and removes none.
void rewriteReadingBucket(InkNeutralDocument& document, const RewriteReadingBucketParams& params, Timestamp now);

}  // namespace InkEditing

}  // namespace quirela
