// A generated summary of the paper. The host makes it; the library only stores it and chooses between two.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "platform/Time.hpp"
#include "platform/json/Fields.hpp"
#include "platform/text/Text.hpp"

namespace quirela {

struct InkNeutralPaperCard {
  struct Sentence {
    Text text;
    std::vector<int64_t> passages;  // the numbers of those it relies on

    bool operator==(const Sentence&) const = default;
  };

  struct Passage {
    int64_t number = 0;
    int64_t page = 0;
    Text text;
    std::optional<Text> canon;

    bool operator==(const Passage&) const = default;
  };

  std::map<Text, std::vector<Sentence>> fields;
  std::vector<Passage> passages;
  int64_t dropped = 0;
  Text modelID;
  Timestamp madeAt;
  std::optional<Text> contentSha1;

  // The card made later, whole. Devices that meet each other's cards keep the same one.
  static std::optional<InkNeutralPaperCard> newer(const std::optional<InkNeutralPaperCard>& a,
                                                  const std::optional<InkNeutralPaperCard>& b);

  bool operator==(const InkNeutralPaperCard&) const = default;
};

template <>
inline constexpr auto json::fields<InkNeutralPaperCard::Sentence> = json::record(  //
    json::field("text", &InkNeutralPaperCard::Sentence::text),                     //
    json::field("passages", &InkNeutralPaperCard::Sentence::passages));

template <>
inline constexpr auto json::fields<InkNeutralPaperCard::Passage> = json::record(  //
    json::field("number", &InkNeutralPaperCard::Passage::number),                 //
    json::field("page", &InkNeutralPaperCard::Passage::page),                     //
    json::field("text", &InkNeutralPaperCard::Passage::text),                     //
    json::field("canon", &InkNeutralPaperCard::Passage::canon));

template <>
inline constexpr auto json::fields<InkNeutralPaperCard> = json::record(  //
    json::field("fields", &InkNeutralPaperCard::fields),                 //
    json::field("passages", &InkNeutralPaperCard::passages),             //
    json::field("dropped", &InkNeutralPaperCard::dropped),               //
    json::field("modelID", &InkNeutralPaperCard::modelID),               //
    json::field("madeAt", &InkNeutralPaperCard::madeAt),                 //
    json::field("contentSha1", &InkNeutralPaperCard::contentSha1));

}  // namespace quirela
