// What ties reading-mode ink to the blocks of a prepared document.
#pragma once

#include <cstdint>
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

// The kind of a row as identities name it: "h2", "p", "eq" and so on.
Text kindToken(const ReadingBlock& block);

// The entries of a list of rows, made one at a time, so that writing a long list holds one entry rather than all. The
// model is the one the rows were laid out from, ids assigned; `normalizedTexts` are those of its blocks. The three must
// outlive it; a row may be given away once its entry is made.
class Entries {
 public:
  Entries(std::span<const ReadingBlock> rows, const DocumentAST& ast, std::span<const Text> normalizedTexts);

  Entry at(size_t index) const;

 private:
  // A row whose block is long.
  struct Landmark {
    Text blockID;
    std::optional<uint64_t> fingerprint;
  };

  std::span<const ReadingBlock> rows_;
  const DocumentBlock* firstBlock_;
  std::span<const Text> normalizedTexts_;
  BlockIndex blocks_;
  std::vector<const DocumentBlock*> sources_;  // of each row, where the model has it
  std::vector<Landmark> landmarks_;            // in row order
  // How many landmarks stand before each row, and in the end all of them: the nearest after row i is the one that
  // entry i + 1 counts to.
  std::vector<size_t> landmarksBefore_;
};

// One entry for each block, in the same order, as `Entries` makes them.
std::vector<Entry> build(std::span<const ReadingBlock> blocks, const DocumentAST& ast,
                         std::span<const Text> normalizedTexts);

}  // namespace ReadingInkIdentities

}  // namespace quirela
