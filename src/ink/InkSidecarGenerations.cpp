/*
 * Folds the generations of a sidecar into one document, from left to right, and counts those that
 * are JSON containers but do not read as an ink document.
 */
#include "ink/InkSidecarGenerations.hpp"

#include <utility>

#include "ink/InkNeutralFormat.hpp"
#include "ink/InkNeutralMerge.hpp"
#include "platform/json/Json.hpp"

namespace quirela::InkSidecarGenerations {
namespace {

// Asked only after a text failed to read as a document.
bool isJsonContainer(TextView text) {
  try {
    const json::Kind kind = json::Document(text.bytes()).root().kind();
    return kind == json::Kind::object || kind == json::Kind::array;
  } catch (const Failure&) {
    return false;
  }
}

}  // namespace

InkSidecarRemote fold(std::span<const Text> generations) {
  InkSidecarRemote remote;
  std::optional<InkNeutralDocument> folded;
  for (const Text& generation : generations) {
    if (auto document = json::tryRead<InkNeutralDocument>(generation.bytes())) {
      folded = folded ? InkNeutralMerge::merge(*std::move(folded), *std::move(document)) : *std::move(document);
    } else if (isJsonContainer(generation)) {
      ++remote.unreadableGenerations;
    }
  }
  // One readable generation of two is still encoded anew; only a list of one returns its own text.
  if (folded) remote.data = generations.size() == 1 ? generations.front() : Text(folded->encode());
  return remote;
}

}  // namespace quirela::InkSidecarGenerations
