// Tells a copy that differs only in bookkeeping, and need not be written, from a real change.
#pragma once

#include "ink/InkNeutralFormat.hpp"

namespace quirela::InkSidecarSyncEngine {

// Ignores the file id, the content hash, the update time, fractions of a second in tombstones and reading states, and
// the bases of documents that were made for different files.
bool sameContent(const InkNeutralDocument& a, const InkNeutralDocument& b);

// Also ignores what an older build would not have kept: the schema number, the paper card and all bases.
bool sameContentApartFromWhatThisBuildAdds(const InkNeutralDocument& a, const InkNeutralDocument& b);

}  // namespace quirela::InkSidecarSyncEngine
