/*
 * Writes JSON straight into string streams, without a JSON library. `modelJson` puts down the
 * fixed head and lets `writeBlock` add the blocks in order, each with its text escaped by
 * `jsonString` and its rows turned into quads by `quadJson`.
 */
#include "Model.hpp"

#include <iomanip>
#include <sstream>

namespace demo {
namespace {

// In the order of Role.
constexpr const char* kindNames[] = {"heading", "headerFooter", "caption", "equation", "paragraph"};

void writeBlock(std::ostream& json, const Paper& paper, const Block& block, size_t order) {
  json << R"({"id":"block-)" << order << R"(","kind":")" << kindNames[static_cast<size_t>(block.role)]
       << R"(","readingOrder":)" << order << R"(,"text":)" << jsonString(block.text)
       << R"(,"lineMap":[],"sectionPath":[],"quads":[)";
  // No row occurs twice in a block, so comparing with the first is enough to place the commas.
  for (const int32_t row : block.rows) json << (row == block.rows.front() ? "" : ",") << quadJson(paper.rows[row]);
  json << "]}";
}

}  // namespace

std::string jsonString(const std::string& ascii) {
  std::ostringstream json;
  // Escapes quotes and backslashes but no control characters, so the text must be printable ASCII,
  // as rows are.
  json << std::quoted(ascii);
  return json.str();
}

std::string quadJson(const Row& row) {
  std::ostringstream json;
  // Pages count from 1 in the JSON. With y growing upwards, the top is `maxY`.
  json << R"({"page":)" << row.page + 1                                         //
       << R"(,"top_left":{"x":)" << row.box.minX << R"(,"y":)" << row.box.maxY  //
       << R"(},"bottom_right":{"x":)" << row.box.maxX << R"(,"y":)" << row.box.minY << "}}";
  return json.str();
}

std::string modelJson(const Paper& paper, const std::vector<Block>& blocks) {
  std::ostringstream json;
  json << R"({"fileId":"demo","schemaVersion":1,"source":"heuristic","builtAt":"2025-01-01T00:00:00Z",)"
       << R"("outline":[],"citationMentions":[],"blocks":[)";
  for (size_t order = 0; order < blocks.size(); ++order) {
    if (order > 0) json << ',';
    writeBlock(json, paper, blocks[order], order);
  }
  json << "]}";
  return json.str();
}

}  // namespace demo
