// The encoding of a composite font, given as a stream: how long its codes are, and which CID each selects.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "pdf/Objects.hpp"
#include "pdf_content/fonts/CodeSpace.hpp"
#include "pdf_content/fonts/RangeMap.hpp"

namespace quirela {

class CMapReader;

class EmbeddedCMap {
 public:
  // Absent for a stream that cannot be decoded or has no codespace range.
  static std::optional<EmbeddedCMap> read(const RozIDU::Stream& stream);

  // Borrows from the CMap.
  CodeSpace codeSpace() const { return CodeSpace::ranges(*codespace_); }

  // 0, the CID of the missing glyph, for a code that is not mapped.
  int64_t cid(uint32_t code) const {
    const int64_t* offset = cidOffsets_.find(code);
    return offset ? code + *offset : 0;
  }

 private:
  void readCodespaceRanges(CMapReader& reader);
  void readCIDRanges(CMapReader& reader);
  void readCIDChars(CMapReader& reader);
  // Gives the number of codes mapped, which is less than `count` when the map fills up.
  int64_t map(int64_t firstCode, int64_t count, int64_t firstCID);

  std::vector<CodeSpace::Range> codeRanges_;  // while reading
  std::shared_ptr<const CodespaceTable> codespace_;
  RangeMap<int64_t> cidOffsets_;  // by code: what to add to it
  int64_t codesInRanges_ = 0;
};

}  // namespace quirela
