// The TIFF and PNG predictors, in every shape of pixel and row that a stream's parameters give. The first byte chooses
// the colours, the second the bits of a component and the columns; the rest are the rows. Undoing a prediction keeps
// every byte but the tag of each PNG row.

#include <array>

#include "Fuzzing.hpp"
#include "pdf/Filters.hpp"

using namespace quirela;
using namespace quirela::RozIDU::Filters;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  constexpr std::array<size_t, 5> componentBits{1, 2, 4, 8, 16};
  const size_t colors = 1 + data[0] % 32;
  const size_t bits = componentBits[data[1] % componentBits.size()];
  const size_t columns = 1 + data[1] / componentBits.size();
  const size_t pixelBytes = (colors * bits + 7) / 8;
  const size_t rowBytes = (colors * bits * columns + 7) / 8;
  const Bytes rows(data + 2, data + size);

  if (bits == 8) {
    const Bytes undone = predicted(rows, {Predictor::Kind::tiff, pixelBytes, rowBytes});
    require(undone.size() == rows.size(), "TIFF differences change the length");
  }
  const size_t tags = (rows.size() + rowBytes) / (rowBytes + 1);
  const Bytes undone = predicted(rows, {Predictor::Kind::png, pixelBytes, rowBytes});
  require(undone.size() == rows.size() - tags, "PNG rows lose or gain bytes besides their tags");
  return 0;
}
