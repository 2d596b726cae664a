// The translation exports, and the shared file's JSON form. Other programs write it too, so beyond the members that
// identify it, whatever does not read takes its default.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "interchange/TranslationShare.hpp"
#include "platform/ExportFrame.hpp"
#include "platform/json/Json.hpp"
#include "quirela/interchange.h"

using namespace quirela;

namespace {

constexpr TextView fileKind = "quirela-translation";

// The key and the text are optional so that decode can tell a missing one from an empty one.
struct WireEntry {
  std::optional<Text> key;
  std::optional<Text> text;
  Text model;
  int64_t pipeline = 0;
  Text at;
};

// The header is a base, so decode can slice it off and encode can put it back whole. The version
// read is not carried into the merged file: encode leaves v at 1.
struct WireFile : TranslationShare::Header {
  Text kind;
  int64_t v = 1;  // any version is read alike
  std::vector<WireEntry> entries;
};

}  // namespace

template <>
inline constexpr auto json::fields<WireEntry> = json::record(      //
    json::field("key", &WireEntry::key).droppedIfBad(),            //
    json::field("text", &WireEntry::text).droppedIfBad(),          //
    json::field("model", &WireEntry::model).droppedIfBad(),        //
    json::field("pipeline", &WireEntry::pipeline).droppedIfBad(),  //
    json::field("at", &WireEntry::at).droppedIfBad());

// Members not marked as droppable have no fallback here. A source language that does not read
// becomes "en", the header's default.
template <>
inline constexpr auto json::fields<WireFile> = json::record(                  //
    json::field("kind", &WireFile::kind),                                     //
    json::field("v", &WireFile::v).droppedIfBad(),                            //
    json::field("documentId", &WireFile::documentId),                         //
    json::field("contentSha1", &WireFile::contentSha1),                       //
    json::field("sourceLanguage", &WireFile::sourceLanguage).droppedIfBad(),  //
    json::field("targetLanguage", &WireFile::targetLanguage),                 //
    json::field("updatedAt", &WireFile::updatedAt).droppedIfBad(),            //
    json::field("glossary", &WireFile::glossary).droppedIfBad(),              //
    json::field("entries", &WireFile::entries).droppedIfBad());

namespace {

TranslationShare::File decode(std::string_view bytes) {
  auto wire = json::read<WireFile>(bytes);
  require(wire.kind == fileKind, "not a translation file");
  TranslationShare::File file{.header = static_cast<const TranslationShare::Header&>(wire)};
  // These names bind by position, so they must follow the order in which WireEntry declares its
  // members: model and at are both texts, and swapping them would still compile.
  for (auto& [key, text, model, pipeline, at] : wire.entries) {
    // An entry without a key or a text is skipped. Where a file repeats a key, the last entry
    // stays, whatever its model or pipeline: the ranking in merge applies only between two files.
    if (key && text) file.entries[*std::move(key)] = {*std::move(text), std::move(model), pipeline, std::move(at)};
  }
  return file;
}

// Taken by value so that the texts can be moved out; the keys are copied, as a map's keys are
// const. Entries come out in key order, whatever order the input files had.
std::string encode(TranslationShare::File file) {
  WireFile wire{std::move(file.header), Text(fileKind)};
  wire.entries.reserve(file.entries.size());
  for (auto& [key, entry] : file.entries) {
    wire.entries.push_back({key, std::move(entry.text), std::move(entry.model), entry.pipeline, std::move(entry.at)});
  }
  return json::write(wire);
}

}  // namespace

// The key function normalizes the text before hashing it, so the host passes a unit's text as it
// stands.
uint8_t* quirela_translation_key(const uint8_t* text, int32_t textLen, int32_t* outLen) {
  return exportBytes(
      outLen, [&] { return std::string(TranslationShare::key(Text::repairing(required(text, textLen))).bytes()); });
}

uint8_t* quirela_translation_share_merge(const uint8_t* a, int32_t aLen, const uint8_t* b, int32_t bLen,
                                         int32_t* outLen) {
  return exportBytes(outLen, [&] {
    const std::string_view aIn = required(a, aLen);
    const std::string_view bIn = required(b, bLen);
    auto first = decode(aIn);
    // The merge fills its first file and returns it, so moving that one in spares a copy of its
    // entries; the second is only read, and lives until the call ends.
    return encode(TranslationShare::merge(std::move(first), decode(bIn)));
  });
}
