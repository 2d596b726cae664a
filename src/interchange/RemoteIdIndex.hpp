// Finds the records of a pull by their ids, which compare as texts do. A pull of many thousands of records is looked up
// in one flat table of hashes and places, probed in line, rather than through a node for each id: each look-up then
// reads one slot and the record it names. Many look-ups made together fetch the slots of later ids while earlier ones
// are probed, so that a table larger than the cache is read at the pace of memory rather than of one miss at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "annotations/WireRemoteAnnotation.hpp"

namespace quirela {

class RemoteIdIndex {
 public:
  // Records without an id are left out. Fails when two records carry one id.
  explicit RemoteIdIndex(std::span<const WireRemoteAnnotation> remotes);

  // Null where no record has the id.
  const WireRemoteAnnotation* find(TextView id) const;
  bool empty() const { return count_ == 0; }

  // The record of each id in turn, null where the id is absent or no record has it.
  std::vector<const WireRemoteAnnotation*> findEach(std::span<const std::optional<TextView>> ids) const;

 private:
  struct Slot {
    uint64_t hash = 0;
    uint32_t place = 0;  // one past the record's index; 0 where the slot is free
  };

  // Of the slot that holds the id, or of the free slot where it would go.
  size_t slotFor(TextView id, uint64_t hash) const;
  void fetchSlotOf(uint64_t hash) const;

  std::span<const WireRemoteAnnotation> remotes_;
  std::vector<Slot> slots_;  // a power of two, at most half of them taken
  size_t count_ = 0;
};

}  // namespace quirela
