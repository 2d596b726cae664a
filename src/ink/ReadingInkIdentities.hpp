// What ties reading-mode ink to the blocks of a prepared document.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "document/BlockLookup.hpp"
#include "document/DocumentAST.hpp"
#include "document/ReadingBlock.hpp"
#include "ink/BlockInkIdentity.hpp"
#include "platform/json/Fields.hpp"
#include "platform/text/Text.hpp"

namespace quirela {

namespace InkBucketResolver {

// A block as a possible home for a bucket whose own block is gone.
struct Candidate {
  Text blockID;
  std::optional<uint64_t> fingerprint;
  Text kind;
  int64_t sourcePage = 0;
  Text prefix120;
  int64_t order = 0;  // the place in the reading list

  bool operator==(const Candidate&) const = default;
};

}  // namespace InkBucketResolver

using WireInkCandidate = InkBucketResolver::Candidate;

template <>
inline constexpr auto json::fields<WireInkCandidate> = json::record(  //
    json::field("blockID", &WireInkCandidate::blockID),               //
    json::field("fingerprint", &WireInkCandidate::fingerprint),       //
    json::field("kind", &WireInkCandidate::kind),                     //
    json::field("sourcePage", &WireInkCandidate::sourcePage),         //
    json::field("prefix120", &WireInkCandidate::prefix120),           //
    json::field("order", &WireInkCandidate::order));

namespace ReadingInkIdentities {

struct Entry {
  int64_t bucket = 0;
  BlockInkIdentity identity;
  InkBucketResolver::Candidate candidate;
};

// An identity and a candidate as the host receives them, viewing the texts of the rows, the model and its normalised
// texts rather than copying them: a long list is written with no text made for any entry. Only ever written.
struct IdentityView {
  TextView blockID;
  std::optional<uint64_t> fingerprint;
  Text kind;  // short, and made for the row
  int64_t sourcePage = 0;
  TextView prefix120;
  std::optional<TextView> previousLongBlockID;
  std::optional<TextView> nextLongBlockID;
  std::optional<uint64_t> previousLongFingerprint;
  std::optional<uint64_t> nextLongFingerprint;
};

struct CandidateView {
  TextView blockID;
  std::optional<uint64_t> fingerprint;
  Text kind;
  int64_t sourcePage = 0;
  TextView prefix120;
  int64_t order = 0;
};

struct EntryView {
  int64_t bucket = 0;
  IdentityView identity;
  CandidateView candidate;

  Entry owned() const;
};

// The kind of a row as identities name it: "h2", "p", "eq" and so on.
Text kindToken(const ReadingBlock& block);

// The entries of a list of rows, made one at a time, so that writing a long list holds one entry rather than all. The
// model is the one the rows were laid out from, ids assigned; `blocks` indexes its blocks, and `normalizedTexts` are
// their normalised texts, or at least the first BlockInkIdentity::prefixLength graphemes of each, which is all that an
// entry reads. All four must outlive it; a row may be given away once its entry is made.
class Entries {
 public:
  Entries(std::span<const ReadingBlock> rows, const DocumentAST& ast, const BlockIndex& blocks,
          std::span<const Text> normalizedTexts);
  // Its landmarks, and the entries viewed through them, may view the ids it keeps itself, which a copy would go on
  // viewing in the original.
  Entries(const Entries&) = delete;
  Entries& operator=(const Entries&) = delete;

  Entry at(size_t index) const;
  // The same entry as a view, valid while its row, the model, its texts, this and `own` are: `own` holds the normalised
  // text of a row that the model has none for.
  EntryView viewAt(size_t index, Text& own) const;

 private:
  // A row whose block is long. Its id views the model's, or one kept here where the row spells it otherwise.
  struct Landmark {
    TextView blockID;
    std::optional<uint64_t> fingerprint;
  };

  TextView lastingIdOf(const ReadingBlock& row, const DocumentBlock& source);

  std::span<const ReadingBlock> rows_;
  const DocumentBlock* firstBlock_;
  std::span<const Text> normalizedTexts_;
  const BlockIndex& blocks_;
  std::vector<const DocumentBlock*> sources_;  // of each row, where the model has it
  std::vector<Landmark> landmarks_;            // in row order
  std::deque<Text> respeltIds_;                // of landmarks, where a row's id is not spelt as its block's
  // How many landmarks stand before each row, and in the end all of them: the nearest after row i is the one that
  // entry i + 1 counts to.
  std::vector<size_t> landmarksBefore_;
};

// One entry for each block, in the same order, as `Entries` makes them.
std::vector<Entry> build(std::span<const ReadingBlock> blocks, const DocumentAST& ast,
                         std::span<const Text> normalizedTexts);

}  // namespace ReadingInkIdentities

// Under the keys of the records that they stand for.
template <>
inline constexpr auto json::fields<ReadingInkIdentities::IdentityView> = json::record(  //
    json::field("blockID", &ReadingInkIdentities::IdentityView::blockID),               //
    json::field("fingerprint", &ReadingInkIdentities::IdentityView::fingerprint),       //
    json::field("kind", &ReadingInkIdentities::IdentityView::kind),                     //
    json::field("sourcePage", &ReadingInkIdentities::IdentityView::sourcePage),         //
    json::field("prefix120", &ReadingInkIdentities::IdentityView::prefix120),           //
    json::field("previousLongBlockID", &ReadingInkIdentities::IdentityView::previousLongBlockID),
    json::field("nextLongBlockID", &ReadingInkIdentities::IdentityView::nextLongBlockID),
    json::field("previousLongFingerprint", &ReadingInkIdentities::IdentityView::previousLongFingerprint),
    json::field("nextLongFingerprint", &ReadingInkIdentities::IdentityView::nextLongFingerprint));

template <>
inline constexpr auto json::fields<ReadingInkIdentities::CandidateView> = json::record(  //
    json::field("blockID", &ReadingInkIdentities::CandidateView::blockID),               //
    json::field("fingerprint", &ReadingInkIdentities::CandidateView::fingerprint),       //
    json::field("kind", &ReadingInkIdentities::CandidateView::kind),                     //
    json::field("sourcePage", &ReadingInkIdentities::CandidateView::sourcePage),         //
    json::field("prefix120", &ReadingInkIdentities::CandidateView::prefix120),           //
    json::field("order", &ReadingInkIdentities::CandidateView::order));

}  // namespace quirela
