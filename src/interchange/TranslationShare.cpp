#include "interchange/TranslationShare.hpp"

#include <algorithm>
#include <array>

#include "document/BlockTextNormalizer.hpp"
#include "platform/Digests.hpp"
#include "platform/text/Graphemes.hpp"

namespace quirela::TranslationShare {
namespace {

constexpr size_t keyByteCount = 8;

// From the weakest to the strongest. Any model that the user pays for ranks above these, and an unknown one below.
constexpr std::array<TextView, 3> rankedModels{"qwen3-4b-instruct-2507-q4_k_m", "qwen3-8b-q4_k_m", "qwen3-14b-q4_k_m"};
constexpr TextView ownKeyPrefix = "ownkey:";

size_t modelRank(TextView model) {
  if (text::startsWith(model, ownKeyPrefix)) return rankedModels.size() + 1;
  const auto known = std::find(rankedModels.begin(), rankedModels.end(), model);
  return known == rankedModels.end() ? 0 : static_cast<size_t>(known - rankedModels.begin()) + 1;
}

// Of two equally good translations the older stays, so that a text does not change under its reader.
bool isPreferred(const Entry& challenger, const Entry& holder) {
  const size_t challengerRank = modelRank(challenger.model);
  const size_t holderRank = modelRank(holder.model);
  if (challengerRank != holderRank) return challengerRank > holderRank;
  if (challenger.pipeline != holder.pipeline) return challenger.pipeline > holder.pipeline;
  if (challenger.at != holder.at) return challenger.at < holder.at;
  return challenger.text != holder.text && challenger.text.bytes() < holder.text.bytes();
}

// It is the earlier file that gives the header; other devices merge the same way.
Header mergedHeader(const Header& earlier, const Header& later) {
  Header header = earlier;
  header.updatedAt = later.updatedAt;
  if (!header.glossary) header.glossary = later.glossary;
  return header;
}

}  // namespace

Text key(TextView unitText) {
  const auto digest = sha256(asBytes(BlockTextNormalizer::normalize(unitText).bytes()));
  return Text(hexadecimal(ByteView(digest).first(keyByteCount)));
}

File merge(File a, const File& b) {
  const bool bIsEarlier = b.header.updatedAt < a.header.updatedAt;
  a.header = bIsEarlier ? mergedHeader(b.header, a.header) : mergedHeader(a.header, b.header);
  for (const auto& [unitKey, entry] : b.entries) {
    const auto [held, isNew] = a.entries.try_emplace(unitKey, entry);
    if (!isNew && isPreferred(entry, held->second)) held->second = entry;
  }
  return a;
}

}  // namespace quirela::TranslationShare
