// Finds the value that most glyphs agree on, such as a line's baseline, to a quarter of a point.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace quirela {

// Truncates and clamps to ±10¹², so that a neighbour of the result can be named without overflow. NaN gives 0.
int64_t wholeNumber(double value);

class QuarterPointVote {
 public:
  struct Winner {
    double value = 0;
    double size = 0;  // of the largest glyph that voted for it
  };

  void add(double value, double glyphSize = 0);

  // The most votes win, then the larger glyph, then the smaller value. Absent when nobody voted.
  std::optional<Winner> winner() &&;

 private:
  struct Tally {
    int64_t quarters = 0;
    int64_t votes = 0;
    double size = 0;

    void absorb(const Tally& other);
  };

  // Neighbouring glyphs nearly always agree, so there is one tally for each stretch of equal votes.
  std::vector<Tally> stretches_;
  double lastValue_ = 0;
};

}  // namespace quirela
