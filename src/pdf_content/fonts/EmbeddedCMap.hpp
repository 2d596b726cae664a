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
  // Absent for a stream that cannot be decoded or has no codespace range. The table of its ranges draws on `memory`.
  static std::optional<EmbeddedCMap> read(const RozIDU::Stream& stream, CodespaceMemory& memory);

  // A CMap whose ranges `memory` could not hold, which has nothing else to give.
  bool isRefused() const { return !codespace_; }
  // One that maps more codes than it keeps.
  bool isCut() const { return isCut_; }

  // Borrows from the CMap, which is not refused.
  CodeSpace codeSpace() const { return CodeSpace::ranges(*codespace_); }

  // 0, the CID of the missing glyph, for a code that is not mapped.
  int64_t cid(uint32_t code) const {
    const int64_t* offset = cidOffsets_.find(code);
    return offset ? code + *offset : 0;
  }

 private:
  // Returns false once `memory` cannot hold them while they are read.
  bool readCodespaceRanges(CMapReader& reader, CodespaceMemory& memory);
  bool makeRoomForRanges(CodespaceMemory& memory);
  void readCIDRanges(CMapReader& reader);
  void readCIDChars(CMapReader& reader);
  // Gives the number of codes mapped, which is less than `count` when the map fills up.
  int64_t map(int64_t firstCode, int64_t count, int64_t firstCID);

  std::vector<CodeSpace::Range> codeRanges_;  // while reading
  std::shared_ptr<const CodespaceTable> codespace_;
  RangeMap<int64_t> cidOffsets_;  // by code: what to add to it
  int64_t codesInRanges_ = 0;
  bool isCut_ = false;
};

}  // namespace quirela
