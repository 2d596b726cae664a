// The JSON, date and text layers: what is written reads back unchanged, and the measures and forms of a text agree.
#include <cstdlib>

#include "platform/Failure.hpp"
#include "platform/Time.hpp"
#include "platform/json/Document.hpp"
#include "platform/json/Writer.hpp"
#include "platform/text/Graphemes.hpp"
#include "platform/text/Operations.hpp"

using namespace quirela;

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

void copy(json::Node node, json::Writer& writer) {
  switch (node.kind()) {
    case json::Kind::null: return writer.null();
    case json::Kind::boolean: return writer.boolean(node.boolean());
    case json::Kind::number: return writer.real(node.real());
    case json::Kind::string: return writer.string(node.string());
    case json::Kind::array:
      writer.beginArray();
      for (const json::Node element : node.elements()) copy(element, writer);
      return writer.endArray();
    case json::Kind::object:
      writer.beginObject();
      for (const json::Member member : node.members()) {
        writer.key(member.key);
        copy(member.value, writer);
      }
      return writer.endObject();
  }
}

std::string rewritten(const json::Document& document, const json::Options& options = {}) {
  json::Writer writer(options);
  copy(document.root(), writer);
  return std::move(writer).take();
}

std::optional<json::Document> parsed(std::string_view bytes) {
  try {
    return json::Document(bytes);
  } catch (const Failure&) {
    return std::nullopt;
  }
}

void checkJson(const json::Document& document) {
  const json::Document reread(rewritten(document, {.escapeSlashes = false, .indented = true}));
  check(rewritten(reread) == rewritten(document));
}

void checkDate(Timestamp time) { check(parseDate(formatDate(time, DateStyle::milliseconds)) == time); }

// Cut at any grapheme, a text starts with its head and ends with its tail, found from either end.
void checkCut(TextView whole, size_t count) {
  const TextView head = text::firstGraphemes(whole, count);
  const TextView tail = text::lastGraphemes(whole, text::graphemeCount(whole) - text::graphemeCount(head));
  check((head + tail).bytes() == whole.bytes());
  check(text::startsWith(whole, head) && text::endsWith(whole, tail) && text::contains(whole, tail));
  check((head <=> tail) == (text::nfc(head).bytes() <=> text::nfc(tail).bytes()));
}

void checkText(const Text& whole) {
  check(text::isValidUtf8(whole.bytes()));
  check(Text::fromUtf16(text::utf16(whole)).bytes() == whole.bytes());
  check(text::utf16(whole).size() == text::utf16Count(whole));
  check(text::scalarList(whole).size() == text::scalarCount(whole));
  check(text::graphemeList(whole).size() == text::graphemeCount(whole));
  check(text::joined(text::graphemeList(whole), "").bytes() == whole.bytes());
  check(text::isValidUtf8(text::lowercased(text::uppercased(whole)).bytes()));
  checkCut(whole, whole.byteCount() / 4);

  const Text decomposed = text::nfd(whole);
  check(decomposed == whole && std::is_eq(decomposed <=> whole) && TextHash()(decomposed) == TextHash()(whole));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const auto document = parsed(bytes)) checkJson(*document);
  if (const auto time = parseDate(bytes)) checkDate(*time);
  checkText(Text::repairing(bytes));
  return 0;
}
