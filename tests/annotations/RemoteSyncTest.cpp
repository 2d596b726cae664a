/*
 * These tests pin down how remote records are weighed against local ones: whether a pull may
 * delete, which kind a remote mark is, whether two marks share a place or words, and which stamps
 * a new local record gets. Nearly all are tables of rows that do not depend on one another, and a
 * failed check prints the row's index, counted from 0. The last test follows a whole remote record
 * through makeLocal.
 */
#include "annotations/RemoteSync.hpp"

#include <gtest/gtest.h>

#include "support/AnnotationBuilder.hpp"

namespace quirela::test {
namespace {

using Quads = std::vector<AnnotationPosition>;

// The box starts at height 0, and a negative width puts the first corner to the right of the
// second: box(100, -50, 10) runs from 100 back to 50.
AnnotationPosition box(double x, double width, double height, int64_t page = 1) {
  return {{x, 0}, {x + width, height}, page};
}

// Without `pairedPC`, the rows turn on how many ids came back, not on which: one unknown id
// against two known is half and passes, as do two of four, while one of three does not. With
// `pairedPC` set, two of three is already too few.
TEST(RemoteSync, APullThatLacksTooMuchProvesNoDeletion) {
  const struct {
    RemoteSync::IdSet known;
    RemoteSync::IdSet returned;
    bool pairedPC;
    bool allowed;
  } cases[] = {
      {{}, {}, true, true},
      {{"a"}, {"a", "b"}, true, true},
      {{"a", "b", "c"}, {"a", "b"}, true, false},
      {{"a"}, {}, false, false},
      {{"a", "b"}, {"x"}, false, true},
      {{"a", "b", "c"}, {"a"}, false, false},
      {{"a", "b", "c", "d"}, {"a", "b"}, false, true},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(RemoteSync::pullAllowsDeletion(row.known, row.returned, row.pairedPC), row.allowed) << &row - cases;
  }
}

// The type is read without regard to case and wins over the shape. A type that names no known
// kind, such as "ink", leaves the choice to the boxes: a 1 by 1 box alone makes a sticky note, and
// a 10 by 0.5 box beside it makes a highlight.
TEST(RemoteSync, TheKindComesFromTheTypeOrElseFromTheShape) {
  EXPECT_EQ(RemoteSync::inferredKind("HIGHLIGHT", {}), AnnotationKind::highlight);
  EXPECT_EQ(RemoteSync::inferredKind("Note", Quads{lineQuad()}), AnnotationKind::stickyNote);
  EXPECT_EQ(RemoteSync::inferredKind("ink", Quads{box(0, 1, 1)}), AnnotationKind::stickyNote);
  EXPECT_EQ(RemoteSync::inferredKind(std::nullopt, Quads{box(0, 1, 1), box(0, 10, 0.5)}), AnnotationKind::highlight);
}

// The boxes of a page are joined first, so 50 to 100 and 0 to 50 equal 0 to 100. A width of 60
// against 100 shares 0.6 of the area and still matches, 59 does not. A flat box has no area to
// share: there a shift of 2 passes and 2.5 fails. An extra page or two empty lists never match.
TEST(RemoteSync, MarksMatchByOneBoxPerPage) {
  const struct {
    Quads a;
    Quads b;
    bool match;
  } cases[] = {
      {{box(0, 100, 10)}, {box(100, -50, 10), box(0, 50, 10)}, true},
      {{box(0, 100, 10)}, {box(0, 60, 10)}, true},
      {{box(0, 100, 10)}, {box(0, 59, 10)}, false},
      {{box(0, 100, 0)}, {box(2, 100, 1)}, true},
      {{box(0, 100, 0)}, {box(2.5, 100, 0)}, false},
      {{box(0, 100, 10)}, {box(0, 100, 10), box(0, 100, 10, 2)}, false},
      {{}, {}, false},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(RemoteSync::roughlyMatches(row.a, row.b), row.match) << &row - cases;
    // The answer must not depend on which side is given first.
    EXPECT_EQ(RemoteSync::roughlyMatches(row.b, row.a), row.match) << &row - cases;
  }
}

// The local kind decides what counts: text and comment for a highlight, the comment alone for an
// image, whose remote record must then hold no text, and the text alone for a sticky note. Free
// text never matches. Missing and empty words are equal, as are the composed and decomposed
// spellings of é.
TEST(RemoteSync, AMarkIsLookedUpByTheWordsThatARemoteRecordHoldsOfIt) {
  using enum AnnotationKind;
  using Words = std::optional<Text>;
  // Channels are brought into 0 to 255 before they are compared, so this colour equals 255, 0, 59
  // but not 254, 0, 59.
  const TextAnnotation::RGBColor beyond{300, -5, 59};
  const struct {
    AnnotationKind kind;
    Words text, comment;
    Words remoteText, remoteComment;
    std::optional<TextAnnotation::RGBColor> remoteColor;
    bool holds;
  } cases[] = {
      {highlight, "a", "c", "a", "c", std::nullopt, true},
      {highlight, std::nullopt, std::nullopt, "", "", std::nullopt, true},
      {highlight, "a", "c", "a", "other", std::nullopt, false},
      {highlight, "caf\u00e9", std::nullopt, "cafe\u0301", std::nullopt, std::nullopt, true},
      {highlight, "a", std::nullopt, "a", std::nullopt, TextAnnotation::RGBColor{255, 0, 59}, true},
      {highlight, "a", std::nullopt, "a", std::nullopt, TextAnnotation::RGBColor{254, 0, 59}, false},
      {image, "ignored", "c", std::nullopt, "c", std::nullopt, true},
      {image, std::nullopt, "c", "a", "c", std::nullopt, false},
      {stickyNote, "a", "ignored", "a", std::nullopt, std::nullopt, true},
      {freeText, "a", "c", "a", "c", std::nullopt, false},
  };
  for (const auto& row : cases) {
    TextAnnotation local = mark("a", row.kind);
    local.color = row.remoteColor ? beyond : local.color;
    local.text = row.text;
    local.comment = row.comment;
    WireRemoteAnnotation remote = remoteMark("K");
    remote.color = row.remoteColor;
    remote.text = row.remoteText;
    remote.comment = row.remoteComment;
    EXPECT_EQ(RemoteSync::holdsWordsOf(remote, local), row.holds) << &row - cases;
    // The key made by wordsOf must agree with holdsWordsOf in every row, or a lookup by key would
    // find other marks than the direct comparison.
    EXPECT_EQ(RemoteSync::wordsOf(remote) == RemoteSync::wordsOf(local), row.holds) << &row - cases;
    // Only equal keys must hash alike; unequal ones may collide, so they are not checked.
    if (row.holds) {
      EXPECT_EQ(RemoteSync::WordsHash()(RemoteSync::wordsOf(remote)),
                RemoteSync::WordsHash()(RemoteSync::wordsOf(local)));
    }
  }
}

TEST(RemoteSync, AStampFromTheFutureIsAcknowledgedButNotStoredAsALocalTime) {
  const auto stamps = [](const WireRemoteAnnotation& remote) {
    const TextAnnotation local = RemoteSync::makeLocal(remote, "a", longAgo);
    return std::vector<std::optional<Timestamp>>{local.createdAt, local.lastModified, local.ackedRemoteModified};
  };
  using Stamps = std::vector<std::optional<Timestamp>>;
  // The last stamp still believed lies 300'000 past the time handed to makeLocal; one step more is
  // too far ahead.
  const Timestamp plausible = after(longAgo, 300'000);
  const Timestamp implausible = after(plausible, 1);
  EXPECT_EQ(stamps(remoteMark("K", plausible)), (Stamps{plausible, plausible, plausible}));
  // The local times fall back to the given time, but the acknowledged stamp stays as the remote
  // side sent it, so that it can still be compared with that side's later stamps.
  EXPECT_EQ(stamps(remoteMark("K", implausible)), (Stamps{longAgo, longAgo, implausible}));
  // Time zero is a valid stamp, not a missing one. A stamp that cannot be read gives the fallback
  // time and acknowledges nothing.
  EXPECT_EQ(stamps({.created = "1970-01-01T00:00:00Z", .lastModified = "soon"}), (Stamps{Timestamp{0}, longAgo, {}}));
}

}  // namespace
}  // namespace quirela::test
