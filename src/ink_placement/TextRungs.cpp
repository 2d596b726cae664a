/*
 * Takes the strokes of one bucket through a series of proofs, each of which writes places or
 * reasons into the table and hands on the strokes it leaves open. With a unique basis, the home
 * window goes first and its places are checked against the spans; then come the spans, the other
 * windows and the PDF characters. Without one, only the spans and the block's head are tried.
 * Later rungs read the reasons that earlier ones left in the table, so their order matters.
 */
#include "ink_placement/TextRungs.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "document/BlockTextNormalizer.hpp"
#include "ink_placement/BucketEvidence.hpp"
#include "ink_placement/TextProof.hpp"
#include "platform/text/Graphemes.hpp"

namespace quirela::InkPlacementResolver {
namespace {

// Less than this, such as a number or a formula, says too little about which block it opens.
constexpr int fewestPrefixLetters = 8;
// In graphemes of the prefix, and required on top of the letters.
constexpr size_t shortestHead = 16;

class TextRungs {
 public:
  TextRungs(const Bucket& bucket, Strokes strokes, bool ownBlockChanged, Engine& engine, PlacementTable& table)
      : bucket_(bucket), engine_(engine), table_(table), ownBlockChanged_(ownBlockChanged), open_(std::move(strokes)) {
    if (const auto text = provenText(bucket)) normalizedOldText_ = BlockTextNormalizer::normalize(*text);
    if (bucket.identity) {
      prefix_ = bucket.identity->prefix120;
    } else if (normalizedOldText_) {
      prefix_ = BlockInkIdentity::prefixOf(*normalizedOldText_);
    }
    // Must come last, since it reads both the prefix and the normalized old text.
    spanContext_ = makeSpanContext();
  }

  void climb() {
    if (uniqueBasis(bucket_)) {
      TextProof windows(bucket_, engine_.blocks, engine_.windowTexts, engine_.options);
      holdToSpans(byHomeWindow(windows));
      // Once any span is found, this gives each open stroke an entry and leaves none open, so the
      // two rungs below get strokes only where there is no span to go by.
      bySpan();
      bySlidingWindows(windows);
      byPDFCharacter();
    } else {
      bySpan();
      byHead();
    }
  }

 private:
  struct Placed {
    const Stroke* stroke;
    size_t block;
  };

  std::vector<Placed> byHomeWindow(TextProof& windows) {
    std::vector<Placed> placed;
    for (const Stroke* stroke : std::exchange(open_, {})) {
      const auto verdict = windows.byHomeWindow(stroke->charIndex());
      // Failures are written too: the span and sliding rungs choose what to do by this reason. A
      // stroke past the end is settled here and not opened again.
      table_.set(*stroke, verdict);
      if (const auto* place = std::get_if<TextPlace>(&verdict)) {
        placed.push_back({stroke, *engine_.blocks.withID(place->blockID)});
      } else if (!ownBlockChanged_ && std::get<Reason>(verdict) != Reason::pastEnd) {
        open_.push_back(stroke);
      }
    }
    return placed;
  }

  // A window may have been found in a passage that quotes the old block. If the old block itself is still to be found,
  // ink outside it is in the wrong place.
  void holdToSpans(const std::vector<Placed>& placed) {
    if (!spanContext_ || !isAnyInDoubt(placed) || spans().empty()) return;
    std::set<TextView> spannedIDs;
    for (const Span span : spans()) {
      for (size_t line = span.start; line <= span.end; ++line) {
        spannedIDs.insert(engine_.blocks[engine_.lines[line].block].id);
      }
    }
    for (const auto [stroke, block] : placed) {
      if (spannedIDs.contains(engine_.blocks[block].id)) continue;
      // Overwrites the window's place. A stroke that the span proves but finds past its end also
      // counts as moved, and keeps that reason.
      const bool moved = spans().size() == 1 && !ownBlockChanged_ && placeInSpan(*stroke, false);
      if (!moved) table_.set(*stroke, Reason::outsideSpanProof);
    }
  }

  // Spares the search for spans where each stroke lies in the old text, or in the one block that opens as it did.
  bool isAnyInDoubt(const std::vector<Placed>& placed) {
    std::optional<std::vector<size_t>> candidates;
    return std::ranges::any_of(placed, [&](const Placed& one) {
      if (engine_.identityTexts.ofBlock(one.block) == *normalizedOldText_) return false;
      const auto& starts = memoized(candidates, [&] { return engine_.spanSearch.candidateStarts(prefix_); });
      // With no start at all there is no rival block, hence no doubt. One start in block 7 casts
      // doubt on a stroke placed in block 9, but not on one placed in block 7.
      return starts.size() > 1 || (starts.size() == 1 && engine_.lines[starts.front()].block != one.block);
    });
  }

  void bySpan() {
    if (open_.empty() || !spanContext_ || spans().empty()) return;
    const Strokes strokes = std::exchange(open_, {});
    if (spans().size() > 1) return table_.setAll(strokes, Reason::severalSpans);
    for (const Stroke* stroke : strokes) {
      // Read before anything is written for the stroke, as placing it would replace the reason.
      const bool repeats =
          table_.isUnplacedFor(*stroke, Reason::textNotUnique, Reason::ambiguousInOldDocument, Reason::windowTooShort);
      // A reason from the home window is kept, being more exact than that the block is gone.
      if (!placeInSpan(*stroke, repeats) && !table_.has(*stroke)) table_.set(*stroke, Reason::blockGone);
    }
  }

  void bySlidingWindows(TextProof& windows) {
    placeWherePossible([&](const Stroke& stroke) {
      const bool homeWindowFailed =
          table_.isUnplacedFor(stroke, Reason::textNotFound, Reason::textNotUnique, Reason::ambiguousInOldDocument);
      return homeWindowFailed ? windows.bySlidingWindows(stroke.charIndex()) : std::nullopt;
    });
  }

  void byPDFCharacter() {
    if (open_.empty()) return;
    if (auto characters = engine_.characterProof(bucket_)) {
      placeWherePossible([&](const Stroke& stroke) { return characters->place(stroke.charIndex()); });
    }
  }

  void byHead() {
    const auto kind = kindToken(bucket_);
    if (open_.empty() || !kind || !prefixHasWords() || !text::hasAtLeastGraphemes(prefix_, shortestHead)) return;
    const auto head = engine_.headProof.find(prefix_, *kind);
    if (!head) return;
    for (const Stroke* stroke : std::exchange(open_, {})) {
      // The index carries over unchanged, but only within the head: with a raw length of 40, index
      // 39 is placed and index 40 is not.
      if (stroke->charIndex() < head->rawLength) {
        table_.set(*stroke, TextPlace{engine_.blocks[head->block].id, stroke->charIndex(), Rung::head});
      } else {
        table_.set(*stroke, Reason::outsideHeadProof);
      }
    }
  }

  template <class Proof>
  void placeWherePossible(Proof proof) {
    // The list is emptied first so that it can be refilled during the loop. A stroke that fails
    // keeps its order and its earlier entry.
    for (const Stroke* stroke : std::exchange(open_, {})) {
      if (const std::optional<TextPlace> place = proof(*stroke)) {
        table_.set(*stroke, *place);
      } else {
        open_.push_back(stroke);
      }
    }
  }

  // In the only span. False, with nothing written, when that does not prove the stroke.
  bool placeInSpan(const Stroke& stroke, bool repeats) {
    const Span span = spans().front();
    if (!engine_.spanProof.holds(span, stroke.charIndex(), bucket_, repeats)) return false;
    if (const auto place = engine_.lines.place(stroke.charIndex(), span, engine_.options)) {
      table_.set(stroke, *place);
    } else {
      // Still a verdict, so the result is true and callers do not replace it with a reason of
      // their own.
      table_.set(stroke, Reason::pastEnd);
    }
    return true;
  }

  bool prefixHasWords() const { return letterCount(prefix_) >= fewestPrefixLetters; }

  std::optional<SpanContext> makeSpanContext() const {
    const auto blockID = oldBlockID(bucket_);
    const auto hashKinds = spanHashKinds(kindToken(bucket_));
    if (!blockID || prefix_.empty() || hashKinds.empty()) return std::nullopt;
    // Where the basis alone does not single out the text, the prefix has to, so one with 7 letters
    // gives no context and no span is searched for.
    const bool prefixMustTell = !uniqueBasis(bucket_) || reliesOnBasisPages(bucket_);
    if (prefixMustTell && !prefixHasWords()) return std::nullopt;

    SpanContext context{prefix_, baseID(*blockID), hashKinds, oldPage(bucket_)};
    if (normalizedOldText_) context.oldNormalizedCount = text::graphemeCount(*normalizedOldText_);
    return context;
  }

  // Call only when there is a span context. An empty result is remembered too, so the search runs
  // at most once for a bucket.
  const std::vector<Span>& spans() {
    return memoized(spans_, [&] { return engine_.spanSearch.findSpans(*spanContext_); });
  }

  const Bucket& bucket_;
  Engine& engine_;
  PlacementTable& table_;
  bool ownBlockChanged_;
  Strokes open_;
  std::optional<Text> normalizedOldText_;
  TextView prefix_;
  std::optional<SpanContext> spanContext_;
  std::optional<std::vector<Span>> spans_;
};

}  // namespace

void climbTextRungs(const Bucket& bucket, Strokes strokes, bool ownBlockChanged, Engine& engine,
                    PlacementTable& table) {
  if (!strokes.empty()) TextRungs(bucket, std::move(strokes), ownBlockChanged, engine, table).climb();
}

}  // namespace quirela::InkPlacementResolver
