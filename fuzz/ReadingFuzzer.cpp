// The three reading exports. An input is a document model, then optionally a NUL and the audit's page heights.

#include "Fuzzing.hpp"
#include "platform/json/Json.hpp"
#include "quirela/reading.h"

using namespace quirela;

namespace {

void checkRows(json::Node rows) {
  int64_t position = 0;
  bool continues = false;
  for (const json::Node row : rows.elements()) {
    require(row.find("logicalPosition")->integer() == position++, "a row is out of order");
    continues = row.find("continuesIntoNext")->boolean();
  }
  require(!continues, "the last row continues");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto [model, heights] = fuzz::arguments<2>({data, size}, '\0');

  const auto prepared = test::tryCall(quirela_reading_prepare, model);
  require(test::tryCall(quirela_reading_endnote_ids, model).has_value() == prepared.has_value(),
          "only one export takes the model");
  const auto report = test::tryCall(quirela_reading_audit, model, heights.empty() ? R"({"1":792})" : heights);
  require(prepared || !report, "only the audit takes the model");
  if (!prepared) return 0;

  const json::Document result(*prepared);
  checkRows(*result.root().find("blocks"));
  // The model that comes back can be sent again.
  test::call(quirela_reading_prepare, result.root().find("ast")->string().bytes());
  return 0;
}
