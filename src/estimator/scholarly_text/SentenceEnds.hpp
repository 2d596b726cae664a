// The marks after which a sentence is over, as each rule that asks reads them. The sets differ on purpose: the rows
// of a paragraph, the clauses beside a formula and the halves of a cut paragraph end differently, and each set is the
// one its rule was made with, so a change to one changes what that rule finds in stored documents. They stand side by
// side so that none is changed without a look at the others.
#pragma once

#include <string_view>

namespace quirela::SentenceEnds {

// A paragraph whose last row ends with one of these is done. A colon opens a display or a list below it and an
// ellipsis trails off, but after a semicolon the sentence goes on.
inline constexpr std::u32string_view paragraphEnders = U".!?:…。．！？：";

// A row that ends with one of these has closed its clause: run-in heads after it, and the prose rows around a formula,
// count a semicolon too, but not an ellipsis.
inline constexpr std::u32string_view sentenceClosers = U".:;!?。．：；！？";

// Passed over before a paragraph's end is read from `paragraphEnders` or `sentenceClosers`.
inline constexpr std::u32string_view trailingClosers = U")]}\"'”’»」』）］";

// A block that ends with one of these cannot be the first half of a paragraph that a page, a column or a float cut:
// every mark of the two sets above, and the corner brackets with which Chinese and Japanese close a quoted sentence.
inline constexpr std::u32string_view sentenceTerminators = U"。．.!！?？…:：;；」』";

// Passed over before a cut paragraph's end is read from `sentenceTerminators`, and stood after the stop that a note
// number follows.
inline constexpr std::u32string_view closersAfterAStop = U"”’\"')]）】\u3009》";

}  // namespace quirela::SentenceEnds
