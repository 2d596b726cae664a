// The scan does not skip strings or stream data. Which definition wins decides the glyphs of a page, so stored anchors
// rely on it: the last header in the file, then the first object stream that lists the object.

#include "pdf/Repair.hpp"

#include <algorithm>
#include <array>

#include "pdf/ObjectStore.hpp"
#include "pdf/Syntax.hpp"
#include "platform/Numbers.hpp"
#include "platform/Sorting.hpp"
#include "platform/text/Unicode.hpp"

namespace quirela::RozIDU {
namespace {

struct Header {
  int64_t number;
  size_t offset;
};

template <class Visit>
void forEachOccurrence(ByteView bytes, std::string_view word, Visit visit) {
  const std::string_view text = asChars(bytes);
  for (size_t at = text.find(word); at != text.npos; at = text.find(word, at + 1)) visit(at, at + word.size());
}

// Reads "12 0 " backwards from the keyword `obj`.
std::optional<Header> headerBefore(ByteView bytes, size_t keyword) {
  size_t at = keyword;
  const auto passRun = [&](auto belongs) {
    const size_t end = at;
    while (at > 0 && belongs(bytes[at - 1])) --at;
    return at < end;
  };
  if (!passRun(isWhitespace) || !passRun(ascii::isDigit) || !passRun(isWhitespace)) return std::nullopt;
  const size_t numberEnd = at;
  if (!passRun(ascii::isDigit) || (at > 0 && isRegular(bytes[at - 1]))) return std::nullopt;
  const auto number = parseInteger(asChars(bytes).substr(at, numberEnd - at));
  return number && *number <= highestObjectNumber ? std::optional(Header{*number, at}) : std::nullopt;
}

// The last header of every object, by number.
std::vector<Header> scanHeaders(ByteView bytes) {
  std::vector<Header> headers;
  forEachOccurrence(bytes, "obj", [&](size_t start, size_t end) {
    if (end < bytes.size() && isRegular(bytes[end])) return;
    if (const auto header = headerBefore(bytes, start)) headers.push_back(*header);
  });
  stableSortBy(headers, &Header::number);
  const auto sameObject = [](const Header& a, const Header& b) { return a.number == b.number; };
  headers.erase(headers.begin(), std::unique(headers.rbegin(), headers.rend(), sameObject).base());
  return headers;
}

const Dictionary* lastKeywordTrailer(ObjectStore& store) {
  const Dictionary* last = nullptr;
  forEachOccurrence(store.bytes(), "trailer", [&](size_t, size_t end) {
    const Dictionary* trailer = store.parserAt(end).parseValue().value_or(Value()).dictionary();
    if (trailer && trailer->unresolved("Root")) last = trailer;
  });
  return last;
}

struct StructureStreams {
  const Dictionary* lastTrailer = nullptr;
  std::vector<const Stream*> objectStreams;
};

StructureStreams findStructureStreams(ObjectStore& store, std::vector<Header> headers) {
  stableSortBy(headers, &Header::offset);
  StructureStreams found;
  for (const Header& header : headers) {
    const Stream* stream = store.object(header.number).value_or(Value()).stream();
    if (!stream) continue;
    const auto type = stream->dictionary().name("Type");
    if (type == TextView("XRef") && stream->dictionary().unresolved("Root")) found.lastTrailer = &stream->dictionary();
    if (type == TextView("ObjStm")) found.objectStreams.push_back(stream);
  }
  return found;
}

void enterMembers(ObjectStore& store, const Stream& objectStream) {
  const auto header = store.readObjectStreamHeader(objectStream);
  if (!header) return;
  for (const auto& member : header->members) store.addEntry(member.number, Entry::compressed(objectStream.id().number));
}

const Dictionary* trailerAroundFirstCatalog(ObjectStore& store, const std::vector<Header>& headers) {
  for (const Header& header : headers) {
    const Dictionary* dictionary = store.object(header.number).value_or(Value()).dictionary();
    if (dictionary && dictionary->name("Type") == TextView("Catalog")) {
      return store.heap().makeDictionary(std::array{Value::ofName("Root"), Value::ofReference(header.number)});
    }
  }
  return nullptr;
}

}  // namespace

void rebuild(ObjectStore& store) {
  const std::vector<Header> headers = scanHeaders(store.bytes());
  for (const Header& header : headers)
    store.addEntry(header.number, Entry::offset(static_cast<int64_t>(header.offset)));

  const Dictionary* trailer = lastKeywordTrailer(store);
  const StructureStreams streams = findStructureStreams(store, headers);
  for (const Stream* stream : streams.objectStreams) enterMembers(store, *stream);

  if (streams.lastTrailer) trailer = streams.lastTrailer;
  if (!trailer && !store.catalog()) trailer = trailerAroundFirstCatalog(store, headers);
  if (trailer) store.setTrailer(trailer);
}

}  // namespace quirela::RozIDU
