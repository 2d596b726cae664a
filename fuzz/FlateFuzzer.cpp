// Inflate, with an output bound that the input chooses, so that a stream cut off anywhere is also tried. Inflating in
// pieces, which keeps only a window of the output, must hand over exactly what inflating whole yields.

#include <string>

#include "pdf/Filters.hpp"
#include "platform/Failure.hpp"

namespace {

using namespace quirela;

void requireInPiecesAsWhole(ByteView input, size_t most) {
  bool isWholeCut = false;
  const Bytes whole = RozIDU::Filters::inflate(input, input.size(), most, isWholeCut);
  std::string pieces;
  bool isCut = false;
  const auto length = RozIDU::Filters::inflateInPieces(input, input.size(), most, isCut, [&](ByteView piece) {
    pieces += asChars(piece);
    return true;
  });
  require(length == whole.size() && pieces == asChars(whole) && isCut == isWholeCut,
          "inflating in pieces yields what inflating whole yields");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ByteView input(data, size);
  RozIDU::Filters::inflate(input);
  requireInPiecesAsWhole(input, RozIDU::limits::filterOutput);
  requireInPiecesAsWhole(input, 1 + size % 4096);
  return 0;
}
