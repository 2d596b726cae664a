// Looks into JSON results without declaring records for them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/Document.hpp"

namespace quirela::test {

// A path is keys and indices joined by "/", such as "pdf/0/strokes"; the empty path is the whole value.

// The value as compact JSON text with "/" unescaped, or "" when there is none.
std::string jsonAt(std::string_view json, std::string_view path);

// Whether a member of the object goes unwritten, by its key.
using DroppedMembers = std::function<bool(json::Node object, std::string_view key)>;

// The whole value again as compact JSON with "/" unescaped, without the members that `drops` names, at any depth.
std::string jsonWithout(std::string_view json, const DroppedMembers& drops);

// The whole value again, with one member or element on each line.
std::string indentedJson(std::string_view json);

// The content of the string at the path.
std::string stringAt(std::string_view json, std::string_view path);

// The elements of the array at the path, each as JSON text.
std::vector<std::string> elementsAt(std::string_view json, std::string_view path);

// The text as a JSON string.
std::string jsonString(std::string_view text);

}  // namespace quirela::test
