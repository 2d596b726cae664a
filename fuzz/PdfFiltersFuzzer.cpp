/*
 * Gives one input to several filters in turn and drops the results; its size picks the LZW variant
 * and the predictors' shape.
 */
#include "pdf/Filters.hpp"

using namespace quirela::RozIDU::Filters;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const quirela::ByteView input(data, size);
  inflate(input);
  lzw(input, size % 2 == 0);
  asciiHex(input);
  ascii85(input);
  runLength(input);
  for (const auto kind : {Predictor::Kind::tiff, Predictor::Kind::png})
    predicted({data, data + size}, {kind, 1 + size % 3, 3 + size % 7});
  return 0;
}
