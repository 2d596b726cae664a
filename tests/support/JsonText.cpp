/*
 * Finds values in JSON text by path and writes them out again. `descend` walks from the root with
 * one `child` call for each step, and `copy` then sends the node it reached through a writer,
 * recursing into arrays and objects. Text is therefore rebuilt from the parsed value, and the
 * spacing of the input does not carry over.
 */
#include "support/JsonText.hpp"

#include "platform/json/Json.hpp"
#include "platform/text/Graphemes.hpp"

namespace quirela::test {
namespace {

std::optional<json::Node> child(json::Node node, std::string_view step) {
  if (node.kind() == json::Kind::object) return node.find(step);
  auto index = parseInteger(step);
  if (node.kind() != json::Kind::array || !index) return std::nullopt;
  // Elements are reached by counting down: "2" passes two elements and returns the third. A
  // negative index never meets 0, so it finds nothing, like one past the end.
  for (const json::Node element : node.elements()) {
    if ((*index)-- == 0) return element;
  }
  return std::nullopt;
}

std::optional<json::Node> descend(const json::Document& document, std::string_view path) {
  std::optional<json::Node> node = document.root();
  for (const TextView step : text::split(path, [](Grapheme grapheme) { return grapheme == "/"; })) {
    // Once a step finds nothing, `node` stays empty and the remaining steps are skipped.
    if (node) node = child(*node, step.bytes());
  }
  return node;
}

void copyNumber(json::Node node, json::Writer& writer) {
  // From 2^53 on, a double cannot hold every integer: 9007199254740993 would come out as
  // 9007199254740992. Such numbers are tried as signed and then as unsigned integers, and go out
  // as doubles only when neither fits.
  constexpr double firstInexact = 0x1p53;
  if (std::abs(node.real()) >= firstInexact) {
    if (const auto integer = json::tryRead<int64_t>(node)) return writer.integer(*integer);
    if (const auto integer = json::tryRead<uint64_t>(node)) return writer.unsignedInteger(*integer);
  }
  writer.real(node.real());
}

void copy(json::Node node, json::Writer& writer, const DroppedMembers* drops = nullptr) {
  switch (node.kind()) {
    case json::Kind::null: return writer.null();
    case json::Kind::boolean: return writer.boolean(node.boolean());
    case json::Kind::number: return copyNumber(node, writer);
    case json::Kind::string: return writer.string(node.string());
    case json::Kind::array:
      writer.beginArray();
      for (const json::Node element : node.elements()) copy(element, writer, drops);
      return writer.endArray();
    case json::Kind::object:
      writer.beginObject();
      for (const auto& [key, value] : node.members()) {
        // The test sees the object as it was read, dropped members included, so it can judge a key
        // by its siblings. Skipping a member leaves out everything beneath it.
        if (drops != nullptr && (*drops)(node, key.bytes())) continue;
        writer.key(key);
        copy(value, writer, drops);
      }
      return writer.endObject();
  }
}

std::string textOf(json::Node node, bool indented = false) {
  json::Writer writer({.escapeSlashes = false, .indented = indented});
  copy(node, writer);
  return std::move(writer).take();
}

}  // namespace

std::string jsonAt(std::string_view json, std::string_view path) {
  const json::Document document(json);
  const auto node = descend(document, path);
  return node ? textOf(*node) : "";
}

std::string jsonWithout(std::string_view json, const DroppedMembers& drops) {
  json::Writer writer({.escapeSlashes = false});
  copy(json::Document(json).root(), writer, &drops);
  return std::move(writer).take();
}

std::string indentedJson(std::string_view json) { return textOf(json::Document(json).root(), true); }

std::string stringAt(std::string_view json, std::string_view path) {
  const json::Document document(json);
  // `value()` throws when the path leads nowhere, whereas `jsonAt` returns an empty string.
  return std::string(descend(document, path).value().string().bytes());
}

std::vector<std::string> elementsAt(std::string_view json, std::string_view path) {
  const json::Document document(json);
  std::vector<std::string> elements;
  for (const json::Node element : descend(document, path).value().elements()) elements.push_back(textOf(element));
  return elements;
}

std::string jsonString(std::string_view text) { return json::write(TextView(text), {.escapeSlashes = false}); }

}  // namespace quirela::test
