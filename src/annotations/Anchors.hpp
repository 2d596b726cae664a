// Listing anchors for the host, and storing what it computed from them. The host works in the background, so by the
// time its results arrive a record may be gone or moved: an entry that no longer applies is skipped, not refused.
#pragma once

#include <optional>
#include <vector>

#include "annotations/DocumentEdit.hpp"
#include "annotations/WireAnchor.hpp"

namespace quirela {

struct WireAnchorSubject {
  Text localId;
  AnnotationKind kind = AnnotationKind::highlight;
  std::vector<AnnotationPosition> positions;
  std::optional<WireAnchor> anchor;
  std::optional<Text> text;
  std::optional<StructuralAnchor::Glyphs> glyphs;
};

struct SetAnchorsParams {
  struct Entry {
    Text localId;
    WireAnchor anchor;
  };

  std::vector<Entry> anchors;
};

struct SetGlyphsParams {
  struct Entry {
    Text localId;
    std::vector<AnnotationPosition> positions;       // those that the runs were computed for
    std::optional<StructuralAnchor::Glyphs> glyphs;  // absent removes the stored runs
  };

  Text sourceContentSha1;
  std::vector<Entry> glyphs;
};

struct ReanchorParams : ActorParams {
  struct Move {
    Text localId;
    std::vector<AnnotationPosition> positions;
    WireAnchor anchor;
  };

  std::vector<Move> moves;
};

namespace AnnotationAnchors {

// One for each live record.
std::vector<WireAnchorSubject> subjects(const AnnotationDocumentFile& document);

// Each tells whether it changed the document. Only `reanchor` is an edit that stamps, marks and logs its records.
bool setAnchors(AnnotationDocumentFile& document, const SetAnchorsParams& params, const Occasion& occasion);
bool setGlyphs(AnnotationDocumentFile& document, const SetGlyphsParams& params, const Occasion& occasion);
bool reanchor(AnnotationDocumentFile& document, const ReanchorParams& params, const Occasion& occasion);

}  // namespace AnnotationAnchors

}  // namespace quirela
