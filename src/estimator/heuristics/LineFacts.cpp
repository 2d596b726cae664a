/*
 * Answers questions about a line's text by calling the text predicates on the first request and
 * keeping the result in `answers_`. The `const` methods write to that cache, so threads must not
 * share one object without a lock. Indices are not checked and must lie within the lines given.
 */
#include "estimator/heuristics/LineFacts.hpp"

#include "estimator/scholarly_text/CaptionLabel.hpp"
#include "estimator/scholarly_text/MathSigns.hpp"
#include "estimator/scholarly_text/TextPredicates.hpp"
#include "platform/Lookup.hpp"

namespace quirela::DocumentStructureEstimator {

int64_t LineFacts::words(size_t index) const {
  return memoized(answers_[index].words, [&] { return proseWordCount(line(index)); });
}

int64_t LineFacts::leadingWords(size_t index) const {
  return memoized(answers_[index].leadingWords, [&] { return leadingProseWords(line(index).text); });
}

bool LineFacts::hasMathWitness(size_t index) const {
  // The qualified name is needed: inside the class, the plain one would find this method.
  return memoized(answers_[index].hasMathWitness,
                  [&] { return DocumentStructureEstimator::hasMathWitness(line(index)); });
}

bool LineFacts::hasEquationLabel(size_t index) const {
  return memoized(answers_[index].hasEquationLabel, [&] { return equationLabel(line(index)).has_value(); });
}

bool LineFacts::isCaption(size_t index) const {
  return memoized(answers_[index].isCaption, [&] { return CaptionLabel::isCaption(line(index).text); });
}

bool LineFacts::isCaptionOrHeading(size_t index) const {
  // A caption is never tested for a section number.
  return isCaption(index) || memoized(answers_[index].isNumberedHeading,
                                      [&] { return numberedHeadingDepth(line(index).text).has_value(); });
}

}  // namespace quirela::DocumentStructureEstimator
