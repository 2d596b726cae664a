// Three lines: a document, a parameter block that every export is tried with, and a snapshot or a remote list.

#include "Fuzzing.hpp"

using namespace quirela;
using namespace quirela::fuzz;
using namespace quirela::test;

// The document is loaded before any edit is tried, and one that does not load ends the run there.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto [document, params, other] = arguments<3>({data, size});
  expectLoadable(tryCall(quirela_annotations_empty, params));

  const auto stored = tryCall(quirela_annotations_load, document);
  if (!stored) return 0;
  // The first load may rewrite the input, so the check is made on its result: a second load must
  // give that back byte for byte.
  require(call(quirela_annotations_load, *stored) == stored, "loading changes a stored document");
  call(quirela_annotations_anchors, document);

  // Each edit gets the document as it came in, not as loading left it. One that refuses the
  // parameters gives nothing, and expectLoadable passes over it.
  for (const auto edit :
       {quirela_annotations_add, quirela_annotations_delete, quirela_annotations_move_sticky,
        quirela_annotations_set_color, quirela_annotations_update_text, quirela_annotations_update_geometry,
        quirela_annotations_restore, quirela_annotations_set_anchors, quirela_annotations_set_glyphs,
        quirela_annotations_reanchor, quirela_annotations_take_out_margin_stamps, quirela_annotations_rename}) {
    expectLoadable(tryCall(edit, document, params));
  }
  expectLoadable(tryCall(quirela_annotations_resolve, document, params, other));
  expectLoadable(tryCall(quirela_annotations_revert, document, other, params));
  return 0;
}
