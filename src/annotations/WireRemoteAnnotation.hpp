// One annotation as a remote service knows it, in a form that is neutral between services.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "annotations/TextAnnotation.hpp"

namespace quirela {

struct WireRemoteAnnotation {
  std::optional<Text> id;
  std::optional<Text> type;
  std::optional<TextAnnotation::RGBColor> color;
  std::optional<Text> text;
  std::optional<Text> comment;
  std::optional<std::vector<AnnotationPosition>> positions;
  std::optional<double> fontSize;
  std::optional<double> rotation;
  std::optional<Text> profileId;
  // The dates stay text, so that an unreadable one counts as absent instead of failing a whole pull.
  std::optional<Text> created;
  std::optional<Text> lastModified;
  std::optional<int64_t> version;

  bool operator==(const WireRemoteAnnotation&) const = default;
};

template <>
inline constexpr auto json::fields<WireRemoteAnnotation> = json::record(  //
    json::field("id", &WireRemoteAnnotation::id),                         //
    json::field("type", &WireRemoteAnnotation::type),                     //
    json::field("color", &WireRemoteAnnotation::color),                   //
    json::field("text", &WireRemoteAnnotation::text),                     //
    json::field("comment", &WireRemoteAnnotation::comment),               //
    json::field("positions", &WireRemoteAnnotation::positions),           //
    json::field("fontSize", &WireRemoteAnnotation::fontSize),             //
    json::field("rotation", &WireRemoteAnnotation::rotation),             //
    json::field("profile_id", &WireRemoteAnnotation::profileId),          //
    json::field("created", &WireRemoteAnnotation::created),               //
    json::field("last_modified", &WireRemoteAnnotation::lastModified),    //
    json::field("version", &WireRemoteAnnotation::version));

}  // namespace quirela
