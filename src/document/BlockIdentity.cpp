#include "document/BlockIdentity.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <unordered_map>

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
  void record(Text hostId, const Text& newId) { newIds_[std::move(hostId)] = newId; }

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
    if (const auto found = newIds_.find(id); found != newIds_.end()) id = found->second;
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

  ByText<Text> newIds_;
};

Text materialOf(const DocumentBlock& block, TextView normalized) {
  Text material = TextView(json::nameOf(block.kind)) + "\n";
  if (block.kind == DocumentBlockKind::heading) {
    const std::span<const Text> path = block.sectionPath;
    material += text::joined(path.first(path.empty() ? 0 : path.size() - 1), "/") + "\n";
  }
  material += normalized;
  if (normalized.empty()) {
    material += "page:" + std::to_string(block.firstPage().value_or(0));
    material += "\norder:" + std::to_string(block.readingOrder);
  }
  return material;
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
  const std::vector<Text> texts = normalizedTexts(ast);
  return assign(std::move(ast), texts);
}

DocumentAST assign(DocumentAST ast, std::span<const Text> normalizedTexts) {
  const SectionPaths sectionPaths(ast.outline);
  requirePathsFitInResult(ast, sectionPaths);
  ByText<size_t> occurrences;
  Renaming renaming;
  for (size_t i = 0; i < ast.blocks.size(); ++i) {
    DocumentBlock& block = ast.blocks[i];
    const Text& normalized = normalizedTexts[i];
    block.sectionPath = sectionPaths.pathOf(block.sectionId);
    block.fingerprint = BlockFingerprint::simhash(normalized);

    Text id = idPrefix + contentHash(materialOf(block, normalized));
    const size_t occurrence = ++occurrences[id];
    if (occurrence > 1 || !text::hasAtLeastGraphemes(normalized, minGraphemesWithoutOrdinal)) {
      id += "#" + std::to_string(occurrence);
    }
    renaming.record(std::exchange(block.id, id), id);
  }
  renaming.applyTo(ast);
  return ast;
}

}  // namespace quirela::BlockIdentity
