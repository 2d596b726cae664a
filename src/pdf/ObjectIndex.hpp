// Where each object of a file is stored, by object number.
//
// Cross-reference data may name every number below twice the highest first number of a subsection, each in a byte or
// two of a compressed stream, so the index keeps all that they name and takes eight bytes for each: the numbers are
// cut into pages, each made when a number in it is first entered. A page is made only while the pages hold no more
// than twice the entries, so that numbers strewn one to a page cost what they are; those, and an entry that the eight
// bytes cannot hold, which no file can load from, go to a tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Lookup.hpp"

namespace quirela::RozIDU {

// Where an object is stored.
struct Entry {
  enum class Kind : uint8_t { offset, compressed };

  Kind kind = Kind::offset;
  int64_t place = 0;  // The offset of its header, or the number of its object stream.

  static Entry offset(int64_t header) { return {Kind::offset, header}; }
  static Entry compressed(int64_t stream) { return {Kind::compressed, stream}; }
  static Entry unloadable() { return offset(-1); }

  bool operator==(const Entry&) const = default;
};

class ObjectIndex {
 public:
  size_t size() const { return packedCount_ + others_.size(); }

  std::optional<Entry> find(int64_t number) const {
    const uint64_t* slot = packedSlot(number);
    if (slot && *slot != empty) return unpacked(*slot);
    return others_.empty() ? std::nullopt : lookUp(others_, number);
  }

  // The first entry for a number stays.
  void add(int64_t number, Entry entry) {
    if (find(number)) return;
    const auto packed = packing(entry);
    if (!packed || number < 0 || number >= pagedNumbers) {
      others_.emplace(number, entry);
      return;
    }
    auto& page = pages_.at(static_cast<size_t>(number) / pageSize);
    if (!page) {
      if (pagesMade_ * pageSize > 2 * size() + pageSize) {
        others_.emplace(number, entry);
        return;
      }
      page = std::make_unique<uint64_t[]>(pageSize);
      ++pagesMade_;
    }
    page[static_cast<size_t>(number) % pageSize] = *packed;
    ++packedCount_;
  }

 private:
  static constexpr size_t pageSize = 4096;
  // Beyond the 20,000,000 numbers that cross-reference data and the repair can enter.
  static constexpr int64_t pagedNumbers = int64_t{1} << 25;
  static constexpr uint64_t empty = 0;
  // A place from -1 up to here fits beside the kind, shifted clear of the empty slot.
  static constexpr int64_t largestPackedPlace = (int64_t{1} << 61) - 1;

  static std::optional<uint64_t> packing(Entry entry) {
    if (entry.place < -1 || entry.place > largestPackedPlace) return std::nullopt;
    return static_cast<uint64_t>(entry.place + 2) << 1 | static_cast<uint64_t>(entry.kind);
  }
  static Entry unpacked(uint64_t packed) {
    return {static_cast<Entry::Kind>(packed & 1), static_cast<int64_t>(packed >> 1) - 2};
  }

  const uint64_t* packedSlot(int64_t number) const {
    if (number < 0 || number >= pagedNumbers) return nullptr;
    const auto& page = pages_[static_cast<size_t>(number) / pageSize];
    return page ? &page[static_cast<size_t>(number) % pageSize] : &empty;
  }

  std::vector<std::unique_ptr<uint64_t[]>> pages_ = std::vector<std::unique_ptr<uint64_t[]>>(pagedNumbers / pageSize);
  size_t pagesMade_ = 0;
  size_t packedCount_ = 0;
  std::map<int64_t, Entry> others_;
};

}  // namespace quirela::RozIDU
