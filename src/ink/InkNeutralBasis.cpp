#include "ink/InkNeutralBasis.hpp"

#include <limits>

namespace quirela {
namespace {

struct SourceGrade {
  TextView source;
  int64_t grade;
};

constexpr SourceGrade sourceGrades[] = {
    {"stale-ast", 6}, {"written", 5}, {"span-proof", 4}, {"moved", 3}, {"same-id", 3}, {"adopted", 2}, {"retained", 1},
};

}  // namespace

int64_t InkNeutralBasis::grade() const {
  for (const SourceGrade& known : sourceGrades) {
    if (source == known.source) return known.grade;
  }
  return std::numeric_limits<int64_t>::max();
}

void InkNeutralBasis::dropUniqueness() {
  ambiguous.reset();
  uniqueChecked = false;
}

void InkNeutralBasis::dropText() {
  text.reset();
  textForm.reset();
  dropUniqueness();
}

}  // namespace quirela
