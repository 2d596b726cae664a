// Giving records new ids, with the change log following them. This is the host's bookkeeping and no edit: nothing is
// stamped, marked or logged.
#pragma once

#include <vector>

#include "annotations/AnnotationDocumentFile.hpp"

namespace quirela {

struct RenameParams {
  struct Rename {
    Text from;
    Text to;
  };

  std::vector<Rename> renames;
};

// Applies the renames in order, skipping each whose `from` is unknown or whose `to` is taken. False when none applied.
bool renameAnnotations(AnnotationDocumentFile& document, const RenameParams& params);

}  // namespace quirela
