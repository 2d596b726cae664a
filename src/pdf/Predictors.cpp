// Undoes the prediction of bytes from their neighbours (ISO 32000-1, 7.4.4.4), in place.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "pdf/Filters.hpp"

namespace quirela::RozIDU::Filters {
namespace {

using Row = std::span<uint8_t>;

int paeth(int left, int up, int upLeft) {
  const int estimate = left + up - upLeft;
  const int fromLeft = std::abs(estimate - left);
  const int fromUp = std::abs(estimate - up);
  const int fromUpLeft = std::abs(estimate - upLeft);
  if (fromLeft <= fromUp && fromLeft <= fromUpLeft) return left;
  return fromUp <= fromUpLeft ? up : upLeft;
}

// `above` is empty for the first row. A neighbour that is not there counts as zero.
template <class Predict>
void addPrediction(Row row, ByteView above, size_t pixelBytes, Predict predict) {
  for (size_t index = 0; index < row.size(); ++index) {
    const bool hasLeft = index >= pixelBytes;
    const int left = hasLeft ? row[index - pixelBytes] : 0;
    const int up = above.empty() ? 0 : above[index];
    const int upLeft = above.empty() || !hasLeft ? 0 : above[index - pixelBytes];
    row[index] = static_cast<uint8_t>(row[index] + predict(left, up, upLeft));
  }
}

enum class RowTag : uint8_t { sub = 1, up, average, paeth };

void restoreRow(RowTag tag, Row row, ByteView above, size_t pixelBytes) {
  switch (tag) {
    case RowTag::sub: return addPrediction(row, above, pixelBytes, [](int left, int, int) { return left; });
    case RowTag::up: return addPrediction(row, above, pixelBytes, [](int, int up, int) { return up; });
    case RowTag::average:
      return addPrediction(row, above, pixelBytes, [](int left, int up, int) { return (left + up) / 2; });
    case RowTag::paeth: return addPrediction(row, above, pixelBytes, paeth);
  }
}

void undoTiff(Bytes& data, const Predictor& predictor) {
  for (Row rest = data; rest.size() >= predictor.rowBytes; rest = rest.subspan(predictor.rowBytes)) {
    restoreRow(RowTag::sub, rest.first(predictor.rowBytes), {}, predictor.pixelBytes);
  }
}

void undoPng(Bytes& data, const Predictor& predictor) {
  size_t written = 0;
  ByteView above;
  for (size_t read = 0; read < data.size(); read += above.size()) {
    const RowTag tag{data[read++]};
    const Row row(data.data() + written, std::min(predictor.rowBytes, data.size() - read));
    std::memmove(row.data(), data.data() + read, row.size());
    restoreRow(tag, row, above, predictor.pixelBytes);
    written += row.size();
    above = row;
  }
  data.resize(written);
}

}  // namespace

Predictor Predictor::from(const Dictionary& parameters) {
  constexpr int64_t tiff = 2;
  constexpr int64_t firstPng = 10;
  const int64_t number = parameters.integer("Predictor").value_or(1);
  if (number < tiff) return {};
  const auto clamped = [&](TextView name, int64_t fallback, int64_t most) {
    return static_cast<size_t>(std::clamp<int64_t>(parameters.integer(name).value_or(fallback), 1, most));
  };
  const size_t colors = clamped("Colors", 1, 32);
  const size_t bits = clamped("BitsPerComponent", 8, 16);
  const size_t columns = clamped("Columns", 1, 1 << 20);
  if (number < firstPng && !(number == tiff && bits == 8)) return {};
  return {number == tiff ? Kind::tiff : Kind::png, (colors * bits + 7) / 8, (colors * bits * columns + 7) / 8};
}

Bytes predicted(Bytes data, const Predictor& predictor) {
  if (predictor.kind == Predictor::Kind::tiff) undoTiff(data, predictor);
  if (predictor.kind == Predictor::Kind::png) undoPng(data, predictor);
  return data;
}

}  // namespace quirela::RozIDU::Filters
