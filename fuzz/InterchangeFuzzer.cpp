// Three lines: a document, a parameter block, and what came from outside: a pull, a listing, ink or an archive. The
// last two also serve as a pair of translation files.

#include "Fuzzing.hpp"
#include "quirela/interchange.h"
#include "support/JsonText.hpp"

using namespace quirela;
using namespace quirela::fuzz;
using namespace quirela::test;

namespace {

// A changed document comes wrapped in a JSON envelope, as a string under "doc". A refused call has
// no envelope and passes.
void expectLoadableContent(const std::optional<std::string>& envelope) {
  if (envelope) expectLoadable(stringAt(*envelope, "doc"));
}

void sync(std::string_view document, std::string_view params, std::string_view pull) {
  expectLoadableContent(tryCall(quirela_sync_merge_remote, document, pull));
  expectLoadableContent(tryCall(quirela_sync_apply, document, params));
  tryCall(quirela_sync_plan_deletes, document, pull);
  tryCall(quirela_sync_pending_pushes, document);
  tryCall(quirela_sync_create_body, document, params);
  tryCall(quirela_sync_update_body, document, params);
}

void zotero(std::string_view document, std::string_view params, std::string_view listing) {
  // Decoding the listing first lets the merge meet a pull that the library itself produced,
  // besides the raw third line that sync hands it.
  if (const auto pull = tryCall(quirela_zotero_annotations_decode, listing)) {
    expectLoadableContent(tryCall(quirela_sync_merge_remote, document, *pull));
  }
  tryCall(quirela_zotero_ink_decode, listing);
  tryCall(quirela_zotero_ink_write, params);
  tryCall(quirela_zotero_ink_patch, params);
}

// A backup that was made must apply.
void archive(std::string_view document, std::string_view params, std::string_view inkOrArchive) {
  expectLoadable(tryCall(quirela_archive_apply, document, inkOrArchive, params));
  if (const auto made = tryCall(quirela_archive_make, document, params, inkOrArchive)) {
    // Once an archive has been made, applying it to the same document may not be refused, hence
    // call and not tryCall.
    expectLoadable(call(quirela_archive_apply, document, *made, R"({"bindToZotero":true})"));
  }
}

void translations(std::string_view a, std::string_view b) {
  // A key is 16 bytes long whatever the input, and no input may be refused one.
  require(call(quirela_translation_key, a).size() == 16, "a key has another length");
  const auto merged = tryCall(quirela_translation_share_merge, a, b);
  if (!merged) return;
  // Two files may fail to merge, but a merged one is a fixed point: merging it with itself must
  // succeed and give the same bytes.
  require(call(quirela_translation_share_merge, *merged, *merged) == merged, "merging a file with itself changes it");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto [document, params, outside] = arguments<3>({data, size});
  sync(document, params, outside);
  zotero(document, params, outside);
  archive(document, params, outside);
  translations(params, outside);
  return 0;
}
