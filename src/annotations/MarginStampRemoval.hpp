// Taking margin stamps out of a whole document: out of the highlights and underlines on the stamps' pages, and then out
// of the change log, so that neither a summary nor a restored record shows them again.
#pragma once

#include <map>
#include <vector>

#include "annotations/DocumentEdit.hpp"

namespace quirela {

struct TakeOutParams : ActorParams {
  std::map<Text, std::vector<Text>> stamps;  // by page index in decimal; any other key is ignored
  bool markPending = true;
};

namespace MarginStampText {

// Tells whether it changed the document.
bool takingOut(AnnotationDocumentFile& document, const TakeOutParams& params, const Occasion& occasion);

}  // namespace MarginStampText

}  // namespace quirela
