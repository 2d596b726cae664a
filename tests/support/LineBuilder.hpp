// Makes estimator lines for tests of the heuristics:
//
//   const Line title = LineBuilder("Results").at(72, 700).size(12).bold();
//   const Line formula = LineBuilder("x = y").at(200, 500).withUnits(FaceClass::math);
//
// Unless told otherwise a line is set in 10 points on the first page of US Letter, is as high as its size, and each of
// its UTF-16 units is half a size wide.
#pragma once

#include <cstdint>
#include <optional>

#include "estimator/Line.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::test {

class LineBuilder {
 public:
  using Line = DocumentStructureEstimator::Line;
  using FaceClass = DocumentStructureEstimator::FaceClass;

  explicit LineBuilder(TextView text) : line_{.pageHeight = 792, .text = Text(text), .fontSize = 10} {}

  LineBuilder& at(double left, double bottom) { return set(origin_, CGPoint{left, bottom}); }
  LineBuilder& width(double points) { return set(width_, points); }
  LineBuilder& height(double points) { return set(height_, points); }
  LineBuilder& size(double points) { return set(line_.fontSize, points); }
  LineBuilder& page(int64_t index) { return set(line_.pageIndex, index); }
  LineBuilder& bold() { return set(line_.isBold, true); }

  // Gives the line a baseline, a fifth of the size above its bottom, and evenly spread units; spaces have no glyph.
  LineBuilder& withUnits(FaceClass face = FaceClass::text) { return set(face_, face); }

  // Any other field: `.with(&Line::mathFontRatio, 0.8)`.
  template <class Field, class Value = Field>
  LineBuilder& with(Field Line::*field, const Value& value) {
    return set(line_.*field, value);
  }

  Line build() const {
    Line line = line_;
    const std::u16string units = text::utf16(line.text);
    const auto count = static_cast<double>(units.size());
    const double width = width_.value_or(count * line.fontSize / 2);
    line.quad = {
        {origin_.x, origin_.y + height_.value_or(line.fontSize)}, {origin_.x + width, origin_.y}, line.pageIndex + 1};
    if (!face_) return line;
    line.baseline = origin_.y + line.fontSize / 5;
    for (const char16_t unit : units) {
      const double x = origin_.x + width * static_cast<double>(line.units.size()) / count;
      line.units.emplace_back();
      if (unit != ' ') line.units.back() = {x, x + width / count, *line.baseline, line.fontSize, *face_};
    }
    return line;
  }

  operator Line() const { return build(); }

 private:
  template <class Field, class Value>
  LineBuilder& set(Field& field, const Value& value) {
    field = value;
    return *this;
  }

  Line line_;
  CGPoint origin_{72, 400};
  std::optional<double> width_;
  std::optional<double> height_;
  std::optional<FaceClass> face_;
};

}  // namespace quirela::test
