// The cross-reference data (ISO 32000-1, 7.5.4 to 7.5.8): a chain of tables and streams that say where objects lie.
#pragma once

namespace quirela::RozIDU {

class ObjectStore;

// Fills the index from the newest section to the oldest, and takes the newest one's dictionary as the trailer. A
// damaged section ends the chain; the result is false when that leaves nothing to go on.
bool readCrossReferences(ObjectStore& store);

}  // namespace quirela::RozIDU
