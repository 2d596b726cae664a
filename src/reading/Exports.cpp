// The reading-mode exports. Only preparing renames the model's blocks; the other two answer in the host's own ids.

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "document/BlockIdentity.hpp"
#include "document/BlockLookup.hpp"
#include "document/audit/DocumentStructureAudit.hpp"
#include "ink/BlockInkIdentity.hpp"
#include "platform/ExportFrame.hpp"
#include "platform/SpentList.hpp"
#include "platform/json/Json.hpp"
#include "platform/text/Operations.hpp"
#include "quirela/reading.h"
#include "reading/ReadingModeLayoutEngine.hpp"
#include "reading/WireReadingBlock.hpp"

using namespace quirela;

namespace {

using DocumentStructureAudit::PageHeights;
using ReadingModeLayoutEngine::buildAuditedBlocksWithDiagnostics;
using ReadingModeLayoutEngine::buildBlocksWithDiagnostics;

constexpr TextView figureIdSuffix = "/figure";
constexpr size_t ampleResultBytesPerModelByte = 3;

// A float has no text to derive a lasting id from, so it is named after its caption. Ink identities read no more of a
// block's normalised text than its opening.
DocumentAST withContentIds(DocumentAST hostModel, std::vector<Text>& normalizedOpenings) {
  DocumentAST ast = BlockIdentity::assign(std::move(hostModel), BlockInkIdentity::prefixLength, normalizedOpenings);
  for (DocumentBlock& block : ast.blocks) {
    if (block.isFloat() && block.captionBlockId) block.id = *block.captionBlockId + figureIdSuffix;
  }
  return ast;
}

std::map<Text, json::Decimal<uint64_t>> fingerprintsById(const DocumentAST& ast) {
  std::map<Text, json::Decimal<uint64_t>> fingerprints;
  for (const DocumentBlock& block : ast.blocks) {
    if (block.fingerprint) fingerprints.insert({block.id, {*block.fingerprint}});
  }
  return fingerprints;
}

// An id to be sorted by its bytes, with its first bytes beside it, read as numbers whose order is that of the bytes:
// sorting a long model's ids where they stand would fetch two from memory for every comparison.
class SortedId {
 public:
  SortedId(std::string_view id, uint64_t fingerprint) : id_(id), fingerprint_(fingerprint) {
    // A shorter id reads as if zeros followed it, which no byte comes before.
    constexpr size_t bytesPerWord = sizeof(uint64_t);
    for (size_t at = 0; at < bytesPerWord * opening_.size(); ++at) {
      uint64_t& word = opening_[at / bytesPerWord];
      word = word << CHAR_BIT | (at < id.size() ? static_cast<uint8_t>(id[at]) : 0);
    }
  }

  std::string_view id() const { return id_; }
  uint64_t fingerprint() const { return fingerprint_; }

  // Where the first bytes are alike, as they are for an id and the same id with zeros after it, the whole ids decide.
  friend bool operator<(const SortedId& a, const SortedId& b) {
    return a.opening_ != b.opening_ ? a.opening_ < b.opening_ : a.id_ < b.id_;
  }

 private:
  std::array<uint64_t, 2> opening_{};
  std::string_view id_;
  uint64_t fingerprint_;
};

// The first fingerprint under each id, keys in byte order. Ids in ASCII are alike only where their bytes are, so they
// are sorted where they stand rather than copied into a map.
void writeFingerprints(json::Writer& writer, const DocumentAST& ast) {
  std::vector<SortedId> fingerprints;
  fingerprints.reserve(ast.blocks.size());
  for (const DocumentBlock& block : ast.blocks) {
    if (!text::isAscii(block.id)) return json::write(writer, fingerprintsById(ast));
    if (block.fingerprint) fingerprints.emplace_back(block.id.bytes(), *block.fingerprint);
  }
  std::stable_sort(fingerprints.begin(), fingerprints.end());
  writer.beginObject();
  std::optional<std::string_view> previous;
  for (const SortedId& entry : fingerprints) {
    if (entry.id() == previous) continue;
    previous = entry.id();
    json::writeMember(writer, TextView(entry.id()), json::Decimal<uint64_t>{entry.fingerprint()});
  }
  writer.endObject();
}

void writeRows(json::Writer& writer, const DocumentAST& ast, std::span<const Text> normalizedOpenings) {
  const BlockIndex blocks(ast);
  SpentList<ReadingBlock> rows(buildBlocksWithDiagnostics(ast, blocks).blocks);
  const ReadingInkIdentities::Entries ink(rows.records(), ast, blocks, normalizedOpenings);
  writer.beginArray();
  while (ReadingBlock* row = rows.next()) {
    Text own;
    const auto index = static_cast<size_t>(row - rows.records().data());
    json::write(writer, WireReadingBlock::of(*row, ink.viewAt(index, own)));
    // Entries view a row only while it is written, so each goes back, with what it owns, once it is.
    rows.letGo(*row);
  }
  writer.endArray();
}

// The result runs to many megabytes, so each piece is written as soon as it is made, and released before the next.
json::Writer prepare(std::string_view model) {
  std::vector<Text> normalizedOpenings;
  const DocumentAST ast = withContentIds(json::read<DocumentAST>(model), normalizedOpenings);
  json::Writer writer;
  writer.reserve(ampleResultBytesPerModelByte * model.size());
  writer.beginObject();
  json::writeMember(writer, "ast", json::TextOf<DocumentAST>{&ast, {}});
  writer.key("blockFingerprints");
  writeFingerprints(writer, ast);
  writer.key("blocks");
  writeRows(writer, ast, normalizedOpenings);
  writer.endObject();
  return writer;
}

// In model order, each id once.
std::vector<Text> endnoteIds(const DocumentAST& ast) {
  const auto notes = buildBlocksWithDiagnostics(ast).diagnostics.footnoteBlockIDs;
  std::unordered_set<TextView> unlisted(notes.begin(), notes.end());
  std::vector<Text> ids;
  for (const DocumentBlock& block : ast.blocks) {
    if (unlisted.erase(block.id) > 0) ids.push_back(block.id);
  }
  return ids;
}

PageHeights pageHeightsIn(std::optional<std::string_view> params) {
  const auto byName = params ? json::tryRead<std::map<Text, double>>(*params) : std::nullopt;
  if (!byName) return {};
  PageHeights heights;
  for (const auto& [name, height] : *byName) {
    if (const auto page = parseInteger(name.bytes())) heights[PageNumber(*page)] = height;
  }
  return heights;
}

// The layout and the report find the same regions in the model and the same pages shown whole, which are worked out
// once for both.
DocumentStructureAudit::Report readingReport(const DocumentAST& ast, PageHeights pageHeights) {
  const FigureRegions regions = ast.figureRegions();
  const DocumentStructureAudit::ReadingAudit audit(ast, regions);
  const auto rows = buildAuditedBlocksWithDiagnostics(ast, BlockIndex(ast), regions, audit.pagesShownWhole()).blocks;
  return audit.report(rows, std::move(pageHeights));
}

DocumentAST decodedAST(const uint8_t* bytes, int32_t length) {
  return json::read<DocumentAST>(required(bytes, length));
}

}  // namespace

uint8_t* quirela_reading_prepare(const uint8_t* astBytes, int32_t astLen, int32_t* outLen) {
  return exportBytes(outLen, [&] { return prepare(required(astBytes, astLen)); });
}

uint8_t* quirela_reading_endnote_ids(const uint8_t* astBytes, int32_t astLen, int32_t* outLen) {
  return exportBytes(outLen, [&] { return json::write(endnoteIds(decodedAST(astBytes, astLen))); });
}

uint8_t* quirela_reading_audit(const uint8_t* astBytes, int32_t astLen, const uint8_t* heightBytes, int32_t heightLen,
                               int32_t* outLen) {
  return exportBytes(outLen, [&] {
    const DocumentAST ast = decodedAST(astBytes, astLen);
    return json::write(readingReport(ast, pageHeightsIn(dataIn(heightBytes, heightLen))));
  });
}
