// Where each object of a file is stored, by object number.
//
// Cross-reference data may name every number below twice the highest first number of a subsection, each in a byte or
// two of a compressed stream, so the index keeps all that they name and takes four bytes for each, or eight where a
// page of them needs more: the numbers are cut into pages, each made when a number in it is first entered. A page is
// made only while the pages hold no more than twice the entries, so that numbers strewn one to a page cost what they
// are; those, and an entry that the eight bytes cannot hold, which no file can load from, go to a tree.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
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
    if (const Page* page = pageOf(number)) {
      const size_t slot = static_cast<size_t>(number) % pageSize;
      const uint64_t packed = page->wide ? page->wide[slot] : page->narrow ? page->narrow[slot] : empty;
      if (packed != empty) return unpacked(packed);
    }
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
    Page& page = pages_.at(static_cast<size_t>(number) / pageSize);
    if (!page.narrow && !page.wide) {
      if (pagesMade_ * pageSize > 2 * size() + pageSize) {
        others_.emplace(number, entry);
        return;
      }
      page.narrow = emptySlots<uint32_t>();
      ++pagesMade_;
    }
    if (!page.wide && *packed > UINT32_MAX) widen(page);
    const size_t slot = static_cast<size_t>(number) % pageSize;
    if (page.wide) {
      page.wide[slot] = *packed;
    } else {
      page.narrow[slot] = static_cast<uint32_t>(*packed);
    }
    ++packedCount_;
  }

 private:
  // Four bytes hold the entries of a page unless one of them is at an offset of 2 GiB or more, or in an object stream
  // numbered so high, which no file that a host can hand over reads from.
  // Zeroed by the allocator, which need not write memory that the system gave it zeroed already.
  struct Free {
    void operator()(void* slots) const { std::free(slots); }
  };
  template <class Slot>
  using Slots = std::unique_ptr<Slot[], Free>;

  template <class Slot>
  static Slots<Slot> emptySlots() {
    auto* slots = static_cast<Slot*>(std::calloc(pageSize, sizeof(Slot)));
    if (!slots) throw std::bad_alloc();
    return Slots<Slot>(slots);
  }

  struct Page {
    Slots<uint32_t> narrow;
    Slots<uint64_t> wide;
  };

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

  const Page* pageOf(int64_t number) const {
    if (number < 0 || number >= pagedNumbers) return nullptr;
    return &pages_[static_cast<size_t>(number) / pageSize];
  }

  static void widen(Page& page) {
    page.wide = emptySlots<uint64_t>();
    std::copy(page.narrow.get(), page.narrow.get() + pageSize, page.wide.get());
    page.narrow.reset();
  }

  std::vector<Page> pages_ = std::vector<Page>(pagedNumbers / pageSize);
  size_t pagesMade_ = 0;
  size_t packedCount_ = 0;
  std::map<int64_t, Entry> others_;
};

}  // namespace quirela::RozIDU
