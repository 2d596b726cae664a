// The three reading exports. An input is a document model, then optionally a NUL and the audit's page heights.

#include <cstdlib>
#include <string_view>

#include "platform/json/Json.hpp"
#include "quirela/reading.h"
#include "support/Host.hpp"

using namespace quirela;

namespace {

void expect(bool condition) {
  if (!condition) std::abort();
}

// Rows are numbered in order, and the last has nothing to continue into.
void checkRows(json::Node rows) {
  int64_t position = 0;
  bool continues = false;
  for (const json::Node row : rows.elements()) {
    expect(row.find("logicalPosition")->integer() == position++);
    continues = row.find("continuesIntoNext")->boolean();
  }
  expect(!continues);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view model = input.substr(0, input.find('\0'));
  const std::string_view heights = model.size() < size ? input.substr(model.size() + 1) : R"({"1":792})";

  const auto prepared = test::tryCall(quirela_reading_prepare, model);
  expect(test::tryCall(quirela_reading_endnote_ids, model).has_value() == prepared.has_value());
  const auto report = test::tryCall(quirela_reading_audit, model, heights);
  expect(prepared || !report);
  if (!prepared) return 0;

  const json::Document result(*prepared);
  checkRows(*result.root().find("blocks"));
  // The model that comes back can be sent again.
  test::call(quirela_reading_prepare, result.root().find("ast")->string().bytes());
  return 0;
}
