// One movement of the pen. Units and colours are the host's; the library passes them through.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "ink/InkNeutralPoints.hpp"
#include "platform/json/Fields.hpp"
#include "platform/text/Text.hpp"

namespace quirela {

struct InkNeutralStroke {
  // A tool is any text: one that a later build introduced is kept as it is, and drawn as a pen.
  struct Tool {
    static constexpr TextView pen = "pen";
    static constexpr std::array<TextView, 3> allCases = {pen, "marker", "pencil"};

    static bool isKnown(TextView tool) {
      for (const TextView known : allCases) {
        if (tool == known) return true;
      }
      return false;
    }

    static TextView drawn(TextView tool) { return isKnown(tool) ? tool : pen; }
  };

  Text id;
  std::optional<Text> zoteroKey;  // of the Zotero item that mirrors the stroke
  Text tool;
  Text color;
  double width = 0;
  InkNeutralPoints points;
  // Most strokes of a document that a call rewrites are left as they were, and are written by copying their text.
  json::Spelling spelling;

  bool operator==(const InkNeutralStroke&) const = default;
};

template <>
inline constexpr auto json::fields<InkNeutralStroke> = json::record(  //
    json::field("id", &InkNeutralStroke::id),                         //
    json::field("zoteroKey", &InkNeutralStroke::zoteroKey),           //
    json::field("tool", &InkNeutralStroke::tool),                     //
    json::field("color", &InkNeutralStroke::color),                   //
    json::field("width", &InkNeutralStroke::width),                   //
    json::field("points", &InkNeutralStroke::points));

template <>
inline constexpr auto json::spelling<InkNeutralStroke> = &InkNeutralStroke::spelling;

}  // namespace quirela
