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

  // Whether a list had more gaps than the table takes, so that some widths are not those written.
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

// One for all fonts of a document, since they can share both /W arrays and the lists inside them.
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

  // Earlier widths show through wherever a list holds something else than a number, and each such gap takes a range.
  // No font of the test corpus has one, so each table may have a great many, and only crafted lists that many tables
  // share could meet the bound for all of them. A page that shows a font whose table was cut is truncated.
  static constexpr size_t gapsPerTable = 100'000;
  static constexpr size_t gapsPerDocument = 10 * gapsPerTable;

  static std::vector<Run> runsOfNumbers(const RozIDU::Array& list);
  CIDWidths readEntries(const RozIDU::Array& entries);
  void addList(int64_t firstCID, const RozIDU::Array& list, CIDWidths& widths, size_t& gapsLeft);

  OncePerObject<RozIDU::Array, CIDWidths> tables_;
  OncePerObject<RozIDU::Array, std::vector<Run>> runs_;
  size_t gapsLeft_ = gapsPerDocument;
};

}  // namespace quirela
