// The JSON, date and text layers: what is written reads back unchanged, and the measures and forms of a text agree.

#include "Fuzzing.hpp"
#include "platform/Time.hpp"
#include "platform/json/Document.hpp"
#include "platform/text/Graphemes.hpp"
#include "platform/text/Operations.hpp"
#include "support/JsonText.hpp"

using namespace quirela;

namespace {

// Only a Failure counts as a refusal; anything else that the parser throws escapes and stops the
// program.
bool isJson(std::string_view bytes) {
  try {
    const json::Document document(bytes);
    return true;
  } catch (const Failure&) {
    return false;
  }
}

void checkJson(std::string_view json) {
  // Both sides go through jsonAt, since the indented text may differ from the input in its
  // spacing.
  require(test::jsonAt(test::indentedJson(json), "") == test::jsonAt(json, ""), "written JSON reads back changed");
}

void checkDate(Timestamp time) {
  // A time that came from parseDate must survive the milliseconds style, so parsing may not keep
  // anything finer.
  require(parseDate(formatDate(time, DateStyle::milliseconds)) == time, "a written date reads back changed");
}

// Cut at any grapheme, a text starts with its head and ends with its tail, found from either end.
void checkCut(TextView whole, size_t count) {
  const TextView head = text::firstGraphemes(whole, count);
  // The tail is counted from the head's real length, not from count, which can exceed the
  // graphemes there are. One grapheme of 12 bytes gives count 3, a head of 1 and an empty tail,
  // with no wrap below zero.
  const TextView tail = text::lastGraphemes(whole, text::graphemeCount(whole) - text::graphemeCount(head));
  require((head + tail).bytes() == whole.bytes(), "a cut loses bytes");
  require(text::startsWith(whole, head) && text::endsWith(whole, tail) && text::contains(whole, tail),
          "a head or tail is not found");
  require((head <=> tail) == (text::nfc(head).bytes() <=> text::nfc(tail).bytes()), "the order is not that of NFC");
}

void checkText(const Text& whole) {
  // This comes first because the checks below take valid UTF-8 for granted.
  require(text::isValidUtf8(whole.bytes()), "repair leaves invalid UTF-8");
  require(Text::fromUtf16(text::utf16(whole)).bytes() == whole.bytes(), "UTF-16 reads back changed");
  require(text::utf16(whole).size() == text::utf16Count(whole), "UTF-16 units are miscounted");
  require(text::scalarList(whole).size() == text::scalarCount(whole), "scalars are miscounted");
  require(text::graphemeList(whole).size() == text::graphemeCount(whole), "graphemes are miscounted");
  require(text::joined(text::graphemeList(whole), "").bytes() == whole.bytes(), "graphemes lose bytes");
  // Case mapping can change a text's length and need not be reversible, so only validity is
  // required.
  require(text::isValidUtf8(text::lowercased(text::uppercased(whole)).bytes()), "case mapping gives invalid UTF-8");
  checkCut(whole, whole.byteCount() / 4);

  const Text decomposed = text::nfd(whole);
  // Equality, order and hash must agree, or equivalent texts would become separate keys in a hash
  // table: "é" as one scalar, and "e" followed by U+0301.
  require(decomposed == whole && std::is_eq(decomposed <=> whole) && TextHash()(decomposed) == TextHash()(whole),
          "equivalent texts differ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = asChars({data, size});
  if (isJson(bytes)) checkJson(bytes);
  if (const auto time = parseDate(bytes)) checkDate(*time);
  // Repairing takes any bytes, so the text checks run on every input, also on one that is neither
  // JSON nor a date.
  checkText(Text::repairing(bytes));
  return 0;
}
