// Three lines: a document, a parameter block that every export is tried with, and a second document.

#include "Fuzzing.hpp"
#include "quirela/ink.h"
#include "support/JsonText.hpp"

using namespace quirela;
using namespace quirela::test;

namespace {

// A host stores whatever document it is given, so one that does not load as it is would lose all of its ink.
void expectStorable(const std::optional<std::string>& document) {
  if (document) require(call(quirela_ink_load, *document) == document, "loading changes a stored document");
}

void fold(std::string_view params) {
  const auto result = tryCall(quirela_ink_fold_generations, params);
  if (result && jsonAt(*result, "folded") != "null") call(quirela_ink_load, stringAt(*result, "folded"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto [document, params, other] = fuzz::arguments<3>({data, size});
  call(quirela_ulid);
  call(quirela_ink_schema);
  expectStorable(tryCall(quirela_ink_empty, params));
  tryCall(quirela_ink_identity_policy, params);
  tryCall(quirela_ink_written_basis, params);
  fold(params);

  const auto stored = tryCall(quirela_ink_load, document);
  if (!stored) return 0;
  expectStorable(stored);
  tryCall(quirela_ink_fold_reading_state, document, params);
  for (const auto edit :
       {quirela_ink_add_stroke, quirela_ink_add_reading_stroke, quirela_ink_remove_stroke, quirela_ink_set_zotero_keys,
        quirela_ink_rewrite_reading_bucket, quirela_ink_set_note_strokes, quirela_ink_retire_notes,
        quirela_ink_without_notes, quirela_ink_set_paper_card, quirela_ink_set_reading_state}) {
    expectStorable(tryCall(edit, document, params));
  }

  // Any two documents that load can be merged and compared.
  if (!tryCall(quirela_ink_load, other)) return 0;
  expectStorable(call(quirela_merge_ink_documents, document, other));
  expectStorable(call(quirela_merge_ink_round, document, other));
  require(call(quirela_ink_same_content, document, other) == call(quirela_ink_same_content, other, document),
          "the comparison depends on the order");
  return 0;
}
