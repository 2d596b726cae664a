// For files whose cross-reference data is missing or wrong.
#pragma once

namespace quirela::RozIDU {

class ObjectStore;

// Fills the emptied index with the objects found by scanning the whole file, and chooses a trailer. Objects that are
// loaded already keep their values.
void rebuild(ObjectStore& store);

}  // namespace quirela::RozIDU
