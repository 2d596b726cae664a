// The reading-mode exports. Only preparing renames the model's blocks; the other two answer in the host's own ids.

#include <map>
#include <unordered_set>

#include "document/BlockIdentity.hpp"
#include "document/audit/DocumentStructureAudit.hpp"
#include "platform/ExportFrame.hpp"
#include "platform/json/Json.hpp"
#include "quirela/reading.h"
#include "reading/ReadingModeLayoutEngine.hpp"
#include "reading/WireReadingBlock.hpp"

using namespace quirela;

namespace {

using DocumentStructureAudit::PageHeights;
using ReadingModeLayoutEngine::buildBlocksWithDiagnostics;

constexpr TextView figureIdSuffix = "/figure";

struct PreparedReading {
  Text ast;  // JSON
  std::vector<WireReadingBlock> blocks;
  std::map<Text, json::Decimal<uint64_t>> blockFingerprints;
};

// A float's own id comes from its place in the document, so it takes after its caption, which outlasts a new
// estimation.
DocumentAST withContentIds(DocumentAST hostModel) {
  DocumentAST ast = BlockIdentity::assign(std::move(hostModel));
  for (DocumentBlock& block : ast.blocks) {
    if (block.isFloat() && block.captionBlockId) block.id = *block.captionBlockId + figureIdSuffix;
  }
  return ast;
}

// Results run to many megabytes, and copying a buffer as it grows costs more than filling it. Room that stays unused is
// never touched.
template <class Value>
std::string writeWithRoom(const Value& value, size_t modelBytes) {
  constexpr size_t resultBytesPerModelByte = 3;
  json::Writer writer;
  writer.reserve(resultBytesPerModelByte * modelBytes);
  json::write(writer, value);
  return std::move(writer).take();
}

PreparedReading prepare(std::string_view model) {
  const DocumentAST ast = withContentIds(json::read<DocumentAST>(model));
  PreparedReading prepared{.ast = writeWithRoom(ast, model.size())};

  auto rows = buildBlocksWithDiagnostics(ast).blocks;
  auto ink = ReadingInkIdentities::build(rows, ast);
  prepared.blocks.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    prepared.blocks.push_back(WireReadingBlock::of(std::move(rows[i]), std::move(ink[i])));
  }
  for (const DocumentBlock& block : ast.blocks) {
    if (block.fingerprint) prepared.blockFingerprints.insert({block.id, {*block.fingerprint}});
  }
  return prepared;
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
    if (const auto page = parseInteger(name.bytes())) heights[*page] = height;
  }
  return heights;
}

DocumentStructureAudit::Report readingReport(const DocumentAST& ast, PageHeights pageHeights) {
  const auto rows = buildBlocksWithDiagnostics(ast).blocks;
  return DocumentStructureAudit::report(ast, {.rows = &rows, .pageHeights = std::move(pageHeights)});
}

DocumentAST decodedAST(const uint8_t* bytes, int32_t length) {
  return json::read<DocumentAST>(required(bytes, length));
}

}  // namespace

template <>
inline constexpr auto json::fields<PreparedReading> = json::record(  //
    json::field("ast", &PreparedReading::ast),                       //
    json::field("blocks", &PreparedReading::blocks),                 //
    json::field("blockFingerprints", &PreparedReading::blockFingerprints));

uint8_t* quirela_reading_prepare(const uint8_t* astBytes, int32_t astLen, int32_t* outLen) {
  return exportBytes(outLen, [&] {
    const std::string_view model = required(astBytes, astLen);
    return writeWithRoom(prepare(model), model.size());
  });
}

uint8_t* quirela_reading_endnote_ids(const uint8_t* astBytes, int32_t astLen, int32_t* outLen) {
  return exportBytes(outLen, [&] { return json::write(endnoteIds(decodedAST(astBytes, astLen))); });
}

uint8_t* quirela_reading_audit(const uint8_t* astBytes, int32_t astLen, const uint8_t* heightBytes, int32_t heightLen,
                               int32_t* outLen) {
  return exportBytes(outLen, [&] {
    return json::write(readingReport(decodedAST(astBytes, astLen), pageHeightsIn(dataIn(heightBytes, heightLen))));
  });
}
