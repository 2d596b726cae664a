// The host builds paragraphs row by row, and asks of each row whether it starts a new one.
#pragma once

#include <cstdint>
#include <span>

#include "estimator/Line.hpp"
#include "estimator/heuristics/RowSpacing.hpp"
#include "platform/text/Graphemes.hpp"

namespace quirela::DocumentStructureEstimator {

// The lines of a paragraph so far, inline tails among them.
using Paragraph = std::span<const Line* const>;

bool breaksParagraph(const Line& line, Paragraph paragraph, const RowSpacing& spacing);

// The paragraph ends a sentence short of its column's edge, and the line stands lower than usual.
bool isSetApartBySpace(const Line& line, Paragraph paragraph, const RowSpacing& spacing);

// "Acknowledgements", "Funding" and the like, after a finished sentence.
bool opensBackMatterSection(const Line& line, Paragraph paragraph);

// "Lemma 2." or "Proof." as a head, not as a reference that happens to open a row.
bool startsWithRunInHead(const Line& line, Paragraph paragraph);

bool isAbstractLabel(TextView text);

// The face of the first known unit among the four from `offset` on.
FaceClass labelFace(const Line& line, int64_t offset);

// One of `SentenceEnds::sentenceClosers`: a full stop, colon, semicolon, or exclamation or question mark.
bool isSentenceCloser(Grapheme character);

// Both look past closing brackets and quotes, and hold for a text that has nothing else. `endsSentence` asks for one of
// the paragraph enders and `closesSentence` for a sentence closer; see SentenceEnds.hpp.
bool endsSentence(TextView text);
bool closesSentence(TextView text);

// Looks past white space only, and fails for an empty text.
bool endsWithSentenceCloser(const Line& line);

// Asks `ends` of the last line and, when that is an inline tail, of the last row too.
bool lastRowEndsSentence(Paragraph paragraph, bool (*ends)(TextView));

}  // namespace quirela::DocumentStructureEstimator
