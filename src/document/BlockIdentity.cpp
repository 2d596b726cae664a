#include "document/BlockIdentity.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>

#include "document/BlockFingerprint.hpp"
#include "document/BlockTextNormalizer.hpp"
#include "platform/Digests.hpp"
#include "platform/Failure.hpp"
#include "platform/text/Graphemes.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::BlockIdentity {
namespace {

constexpr size_t contentHashBytes = 8;
// Shorter texts recur so often that even the first of them is numbered.
constexpr size_t minGraphemesWithoutOrdinal = 40;
constexpr std::string_view headingSectionPrefix = "heuristic-";
constexpr size_t quotesAndComma = 3;

template <class Value>
using ByText = std::unordered_map<Text, Value, TextHash, std::equal_to<>>;

// The normalised titles down to each outline node. Nodes link to their parents, so that a long title is held once.
class SectionPaths {
 public:
  explicit SectionPaths(const std::vector<DocumentOutlineNode>& outline) { add(outline, std::nullopt); }

  std::vector<Text> pathOf(const std::optional<Text>& nodeId) const {
    std::vector<Text> path;
    for (std::optional<size_t> index = sectionOf(nodeId); index; index = sections_[*index].parent) {
      path.push_back(sections_[*index].title);
    }
    std::ranges::reverse(path);
    return path;
  }

  size_t leastWrittenBytesOf(const std::optional<Text>& nodeId) const {
    const auto index = sectionOf(nodeId);
    return index ? sections_[*index].leastWrittenBytes : 0;
  }

 private:
  struct Section {
    Text title;
    std::optional<size_t> parent;
    size_t leastWrittenBytes;  // of the whole path, as JSON
  };

  std::optional<size_t> sectionOf(const std::optional<Text>& nodeId) const {
    const auto found = nodeId ? sectionByNodeId_.find(*nodeId) : sectionByNodeId_.end();
    return found == sectionByNodeId_.end() ? std::nullopt : std::optional(found->second);
  }

  void add(const std::vector<DocumentOutlineNode>& nodes, std::optional<size_t> parent) {
    for (const DocumentOutlineNode& node : nodes) {
      const size_t index = sections_.size();
      Text title = BlockTextNormalizer::normalize(node.title);
      const size_t ownBytes = title.byteCount() + quotesAndComma;
      sections_.push_back({std::move(title), parent, ownBytes + (parent ? sections_[*parent].leastWrittenBytes : 0)});
      sectionByNodeId_[node.id] = index;
      add(node.children, index);
    }
  }

  std::vector<Section> sections_;
  ByText<size_t> sectionByNodeId_;
};

// Every block repeats the titles above it, so a small model can ask for more memory than any device has.
void requirePathsFitInResult(const DocumentAST& ast, const SectionPaths& paths) {
  uint64_t bytes = 0;
  for (const DocumentBlock& block : ast.blocks) bytes += paths.leastWrittenBytesOf(block.sectionId);
  require(bytes <= INT32_MAX, "section paths are too long for any result");
}

// The host's ids and what they became. An id that the host used twice stands for the later block.
class Renaming {
 public:
  // `hostIds` are those of `ast`'s blocks, in order, before they were renamed.
  Renaming(const DocumentAST& ast, std::span<const Text> hostIds) : ast_(ast) {
    blockByHostId_.reserve(hostIds.size());
    for (size_t i = 0; i < hostIds.size(); ++i) blockByHostId_.insert_or_assign(TextView(hostIds[i]), i);
  }

  void applyTo(DocumentAST& ast) const {
    for (DocumentBlock& block : ast.blocks) {
      if (block.sectionId) renameSection(*block.sectionId);
      if (block.captionBlockId) renameBlock(*block.captionBlockId);
    }
    for (DocumentOutlineNode& root : ast.outline) remap(root);
    for (DocumentCitationMention& mention : ast.citationMentions) renameBlock(mention.targetBlockId);
  }

 private:
  void renameBlock(Text& id) const {
    if (const auto found = blockByHostId_.find(TextView(id)); found != blockByHostId_.end()) {
      id = ast_.blocks[found->second].id;
    }
  }

  void renameSection(Text& id) const {
    if (!id.bytes().starts_with(headingSectionPrefix)) return;
    Text headingId(id.bytes().substr(headingSectionPrefix.size()));
    renameBlock(headingId);
    id = TextView(headingSectionPrefix) + headingId;
  }

  void remap(DocumentOutlineNode& node) const {
    renameSection(node.id);
    for (Text& id : node.blockIds) renameBlock(id);
    for (DocumentOutlineNode& child : node.children) remap(child);
  }

  const DocumentAST& ast_;
  std::unordered_map<TextView, size_t> blockByHostId_;
};

// The first bytes of the digest of a block's material, which its content hash spells.
using ContentHash = std::array<uint8_t, contentHashBytes>;

ContentHash contentHashOf(std::string_view material) {
  const auto digest = sha256(asBytes(material));
  ContentHash hash{};
  std::ranges::copy(ByteView(digest).first(contentHashBytes), hash.begin());
  return hash;
}

// The number that the digits of a content hash spell: two hashes are alike where their values are.
uint64_t valueOf(const ContentHash& hash) {
  uint64_t value = 0;
  for (const uint8_t byte : hash) value = value << CHAR_BIT | byte;
  return value;
}

// "b1:" and the digits of the content hash.
Text contentIdOf(const ContentHash& hash) {
  std::string id;
  id.reserve(idPrefix.byteCount() + 2 * contentHashBytes);
  id += idPrefix.bytes();
  appendHexadecimal(id, hash);
  return Text(std::move(id));
}

// How many blocks up to each one, itself included, have the id of this content hash. The hashes are sorted by their
// values beside the blocks' places, so that a long document's sort reads no text.
std::vector<size_t> occurrencesOf(std::span<const uint64_t> hashes) {
  std::vector<std::pair<uint64_t, size_t>> sorted;
  sorted.reserve(hashes.size());
  for (size_t i = 0; i < hashes.size(); ++i) sorted.emplace_back(hashes[i], i);
  std::ranges::sort(sorted);
  std::vector<size_t> occurrences(hashes.size(), 1);
  for (size_t k = 1; k < sorted.size(); ++k) {
    if (sorted[k].first == sorted[k - 1].first) occurrences[sorted[k].second] = occurrences[sorted[k - 1].second] + 1;
  }
  return occurrences;
}

// The material of each block is written into one buffer that serves them all, so that a long document's texts are not
// copied to fresh memory once more only to be hashed.
void writeMaterial(const DocumentBlock& block, TextView normalized, std::string& material) {
  material.clear();
  material += json::nameOf(block.kind);
  material += '\n';
  if (block.kind == DocumentBlockKind::heading) {
    const std::span<const Text> path = block.sectionPath;
    material += text::joined(path.first(path.empty() ? 0 : path.size() - 1), "/").bytes();
    material += '\n';
  }
  material += normalized.bytes();
  if (normalized.empty()) {
    material += "page:" + std::to_string(block.firstPage().value_or(0));
    material += "\norder:" + std::to_string(block.readingOrder);
  }
}

}  // namespace

Text contentHash(TextView material) {
  const auto digest = sha256(asBytes(material.bytes()));
  return Text(hexadecimal(ByteView(digest).first(contentHashBytes)));
}

Text contentHash(const Sha256& material) {
  const auto digest = material.finish();
  return Text(hexadecimal(ByteView(digest).first(contentHashBytes)));
}

std::vector<Text> normalizedTexts(const DocumentAST& ast) {
  std::vector<Text> texts;
  texts.reserve(ast.blocks.size());
  for (const DocumentBlock& block : ast.blocks) texts.push_back(BlockTextNormalizer::normalize(block.textOrEmpty()));
  return texts;
}

DocumentAST assign(DocumentAST ast) {
  std::vector<Text> openings;
  return assign(std::move(ast), 0, openings);
}

DocumentAST assign(DocumentAST ast, size_t keptGraphemes, std::vector<Text>& normalizedOpenings) {
  const SectionPaths sectionPaths(ast.outline);
  requirePathsFitInResult(ast, sectionPaths);
  normalizedOpenings.clear();
  normalizedOpenings.reserve(ast.blocks.size());
  std::vector<Text> ids;
  ids.reserve(ast.blocks.size());
  std::vector<uint64_t> hashes;
  hashes.reserve(ast.blocks.size());
  std::vector<bool> isShort;
  isShort.reserve(ast.blocks.size());
  std::string material;
  for (size_t i = 0; i < ast.blocks.size(); ++i) {
    DocumentBlock& block = ast.blocks[i];
    const Text normalized = BlockTextNormalizer::normalize(block.textOrEmpty());
    normalizedOpenings.emplace_back(text::firstGraphemes(normalized, keptGraphemes));
    isShort.push_back(!text::hasAtLeastGraphemes(normalized, minGraphemesWithoutOrdinal));
    block.sectionPath = sectionPaths.pathOf(block.sectionId);
    block.fingerprint = BlockFingerprint::simhash(normalized);
    writeMaterial(block, normalized, material);
    const ContentHash hash = contentHashOf(material);
    hashes.push_back(valueOf(hash));
    ids.push_back(contentIdOf(hash));
  }
  const std::vector<size_t> occurrences = occurrencesOf(hashes);
  for (size_t i = 0; i < ast.blocks.size(); ++i) {
    Text& id = ids[i];
    if (occurrences[i] > 1 || isShort[i]) id += "#" + std::to_string(occurrences[i]);
    std::swap(ast.blocks[i].id, id);  // `ids` keeps the host's
  }
  Renaming(ast, ids).applyTo(ast);
  return ast;
}

}  // namespace quirela::BlockIdentity
