/*
 * Indexes a pull's records by id in a table of open slots. The constructor enters records through
 * the same probe that both look-ups use, so a search retraces the path by which its record went
 * in. Nothing is ever removed, so a free slot proves an id absent. The records are not copied:
 * they must outlive the index and the pointers it returns.
 */
#include "interchange/RemoteIdIndex.hpp"

#include <algorithm>
#include <bit>
#include <limits>

#include "platform/Failure.hpp"

namespace quirela {
namespace {

// How many look-ups ahead a slot is fetched: enough to cover a miss to memory, few enough to stay in the cache.
constexpr size_t fetchedAhead = 16;

// An absent id leaves a hash of 0, which a real id could also have, so callers test the id and not
// the hash.
std::vector<uint64_t> hashesOf(std::span<const std::optional<TextView>> ids) {
  std::vector<uint64_t> hashes(ids.size());
  for (size_t index = 0; index < ids.size(); ++index) {
    if (ids[index]) hashes[index] = TextHash{}(*ids[index]);
  }
  return hashes;
}

}  // namespace

RemoteIdIndex::RemoteIdIndex(std::span<const WireRemoteAnnotation> remotes) : remotes_(remotes) {
  // A place is the index plus one in 32 bits; this bound keeps it from wrapping to 0, the mark of
  // a free slot.
  require(remotes.size() < std::numeric_limits<uint32_t>::max(), "too many remote records");
  constexpr size_t fewestSlots = 8;
  // Five records ask for 10 slots and get 16; none at all still get 8, so a probe of an empty
  // index finds a free slot.
  slots_.resize(std::bit_ceil(std::max(fewestSlots, 2 * remotes.size())));
  std::vector<std::optional<TextView>> ids(remotes.size());
  for (size_t index = 0; index < remotes.size(); ++index) {
    if (remotes[index].id) ids[index] = *remotes[index].id;
  }
  const auto hashes = hashesOf(ids);
  for (size_t index = 0; index < remotes.size(); ++index) {
    if (index + fetchedAhead < ids.size() && ids[index + fetchedAhead]) fetchSlotOf(hashes[index + fetchedAhead]);
    if (!ids[index]) continue;
    Slot& slot = slots_[slotFor(*ids[index], hashes[index])];
    // The probe stops at a taken slot only when its id is equal, so a place here means a
    // duplicate.
    require(slot.place == 0, "the pull repeats an id");
    slot = {hashes[index], static_cast<uint32_t>(index + 1)};
    ++count_;
  }
}

const WireRemoteAnnotation* RemoteIdIndex::find(TextView id) const {
  const Slot& slot = slots_[slotFor(id, TextHash{}(id))];
  return slot.place == 0 ? nullptr : &remotes_[slot.place - 1];
}

std::vector<const WireRemoteAnnotation*> RemoteIdIndex::findEach(std::span<const std::optional<TextView>> ids) const {
  const auto hashes = hashesOf(ids);
  std::vector<const WireRemoteAnnotation*> found(ids.size());
  for (size_t index = 0; index < ids.size(); ++index) {
    if (index + fetchedAhead < ids.size() && ids[index + fetchedAhead]) fetchSlotOf(hashes[index + fetchedAhead]);
    if (!ids[index]) continue;
    const Slot& slot = slots_[slotFor(*ids[index], hashes[index])];
    if (slot.place != 0) found[index] = &remotes_[slot.place - 1];
  }
  return found;
}

// With 8 slots, a hash of 15 starts at slot 7 and goes on at slot 0. The loop has no other end
// than a match or a free slot, so the table must never fill.
size_t RemoteIdIndex::slotFor(TextView id, uint64_t hash) const {
  const size_t mask = slots_.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.place == 0 || (slot.hash == hash && *remotes_[slot.place - 1].id == id)) return at;
  }
}

void RemoteIdIndex::fetchSlotOf(uint64_t hash) const { __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]); }

}  // namespace quirela
