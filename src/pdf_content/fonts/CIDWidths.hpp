// The /W array of a CIDFont, which mixes two kinds of entries: `first [w1 w2 …]` and `first last w`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "pdf/Objects.hpp"
#include "pdf_content/Entries.hpp"
#include "pdf_content/fonts/RangeMap.hpp"

namespace quirela {

// Borrows from the file.
class CIDWidths {
 public:
  // In glyph space. Absent for a CID that the array does not list.
  std::optional<double> operator[](int64_t cid) const {
    const Entry* entry = entries_.find(cid);
    if (!entry) return std::nullopt;
    return entry->list ? entry->list->number(static_cast<size_t>(cid - entry->firstCID)) : entry->width;
  }

  // Whether lists fell on earlier widths in more runs than the table takes, so that some widths are not those written.
  bool isCut() const { return isCut_; }

 private:
  friend class CIDWidthsReader;

  struct Entry {
    const RozIDU::Array* list = nullptr;
    int64_t firstCID = 0;  // of the list
    double width = 0;      // without a list
  };

  RangeMap<Entry> entries_;
  bool isCut_ = false;
};

// One for all fonts of a document, since they can share both /W arrays and the lists inside them. What a font reads
// depends on its own array alone.
class CIDWidthsReader {
 public:
  // The entries up to the first malformed one. The result lives as long as the reader.
  const CIDWidths& read(const RozIDU::Array& entries);

 private:
  // Positions of a list that hold numbers.
  struct Run {
    int64_t start;
    int64_t end;
  };

  // Where a list holds something else than a number, an earlier width of the same table shows through. Only there
  // does a list take more than one range: one for each run of numbers that falls on earlier widths. A table may take so
  // many of those for each value that its array and the lists inside it write, and so many beyond them, since lists
  // that it refers to can be shared by any number of fonts; no font of the test corpus lays a list on earlier widths.
  // A page that shows a font whose table was cut is truncated.
  static constexpr size_t overlaidRunsPerValue = 4;
  static constexpr size_t overlaidRunsBeyondValues = 64;

  static size_t writtenValues(const RozIDU::Array& entries);
  static std::vector<Run> runsOfNumbers(const RozIDU::Array& list);
  CIDWidths readEntries(const RozIDU::Array& entries);
  void addList(int64_t firstCID, const RozIDU::Array& list, CIDWidths& widths, size_t& overlaidRunsLeft);

  OncePerObject<RozIDU::Array, CIDWidths> tables_;
  OncePerObject<RozIDU::Array, std::vector<Run>> runs_;
};

}  // namespace quirela
