// How far one device has read a paper. Each device keeps its own state; the host shows them folded into one.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "platform/Time.hpp"
#include "platform/json/Fields.hpp"
#include "platform/text/Text.hpp"

namespace quirela {

struct InkNeutralReadingState;

// By device id.
using ReadingStates = std::map<Text, InkNeutralReadingState, std::less<>>;

struct InkNeutralReadingState {
  int64_t pageCount = 0;  // 0 while the device has not counted
  std::vector<int64_t> visitedPages;
  std::optional<int64_t> lastPageIndex;
  std::optional<Timestamp> lastOpenedAt;
  std::optional<Timestamp> markedReadAt;
  std::optional<Timestamp> resetAt;
  Timestamp updatedAt;

  // By time, then page count, then number of visits. Of two states that tie, each is newer than the other.
  bool isOrderedNewer(const InkNeutralReadingState& other) const;

  // The progress of all states together; absent when there are none. They are merged in the order of their keys, and
  // the earlier wins ties. A later reset wipes out the other state.
  static std::optional<InkNeutralReadingState> fold(const ReadingStates& states);

  bool operator==(const InkNeutralReadingState&) const = default;
};

template <>
inline constexpr auto json::fields<InkNeutralReadingState> = json::record(  //
    json::field("pageCount", &InkNeutralReadingState::pageCount),           //
    json::field("visitedPages", &InkNeutralReadingState::visitedPages),     //
    json::field("lastPageIndex", &InkNeutralReadingState::lastPageIndex),   //
    json::field("lastOpenedAt", &InkNeutralReadingState::lastOpenedAt),     //
    json::field("markedReadAt", &InkNeutralReadingState::markedReadAt),     //
    json::field("resetAt", &InkNeutralReadingState::resetAt),               //
    json::field("updatedAt", &InkNeutralReadingState::updatedAt));

}  // namespace quirela
