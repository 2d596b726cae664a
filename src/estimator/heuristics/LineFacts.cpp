#include "estimator/heuristics/LineFacts.hpp"

#include "estimator/heuristics/CaptionLabel.hpp"
#include "estimator/heuristics/MathSigns.hpp"
#include "estimator/heuristics/TextPredicates.hpp"

namespace quirela::DocumentStructureEstimator {
namespace {

template <class Answer, class Question>
Answer remembered(std::optional<Answer>& answer, Question ask) {
  if (!answer) answer = ask();
  return *answer;
}

}  // namespace

int64_t LineFacts::words(size_t index) const {
  return remembered(answers_[index].words, [&] { return proseWordCount(line(index)); });
}

int64_t LineFacts::leadingWords(size_t index) const {
  return remembered(answers_[index].leadingWords, [&] { return leadingProseWords(line(index).text); });
}

bool LineFacts::hasMathWitness(size_t index) const {
  return remembered(answers_[index].hasMathWitness,
                    [&] { return DocumentStructureEstimator::hasMathWitness(line(index)); });
}

bool LineFacts::hasEquationLabel(size_t index) const {
  return remembered(answers_[index].hasEquationLabel, [&] { return equationLabel(line(index)).has_value(); });
}

bool LineFacts::isCaption(size_t index) const {
  return remembered(answers_[index].isCaption, [&] { return CaptionLabel::isCaption(line(index).text); });
}

bool LineFacts::isCaptionOrHeading(size_t index) const {
  return isCaption(index) || remembered(answers_[index].isNumberedHeading,
                                        [&] { return numberedHeadingDepth(line(index).text).has_value(); });
}

}  // namespace quirela::DocumentStructureEstimator
