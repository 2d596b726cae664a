// The TIFF and PNG predictors. The first two bytes choose the bytes of a pixel and of a row; the rest are the rows.

#include "pdf/Filters.hpp"

using namespace quirela::RozIDU::Filters;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t pixelBytes = 1 + data[0] % 8;
  const size_t rowBytes = pixelBytes * (1 + data[1] % 32);
  for (const auto kind : {Predictor::Kind::tiff, Predictor::Kind::png})
    predicted({data + 2, data + size}, {kind, pixelBytes, rowBytes});
  return 0;
}
