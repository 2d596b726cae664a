// Ink documents as a host holds them. `extra` is further members of an object, each with a comma after it; they
// override the usual ones.
#pragma once

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "quirela/ink.h"
#include "support/Host.hpp"
#include "support/JsonText.hpp"

namespace quirela::test {

using testing::ElementsAre;

// Carries its own quotes, so it can be spliced into JSON as it is and compared directly with the
// raw text that `jsonAt` returns.
inline const std::string longAgo = R"("2020-01-01T00:00:00Z")";

// Two points, the first at `x`.
inline std::string points(const std::string& x = "1") {
  // `x` goes in as raw JSON number text, so a caller can pass "1e17" or "-0.001" exactly as
  // spelled.
  return R"("points":[{"p":1,"t":0,"x":)" + x + R"(,"y":2},{"az":0,"p":0.5,"t":1,"x":3,"y":4}])";
}

inline std::string stroke(const std::string& id, const std::string& x = "1", const std::string& extra = "") {
  // `extra` stands first because overriding relies on the reader keeping the first of two equal
  // keys: with an empty `points` list in `extra`, the text holds two `points` members and the
  // empty one counts.
  return "{" + extra + R"("color":"#000000ff","id":")" + id + "\"," + points(x) + R"(,"tool":"pen","width":2})";
}

inline std::string onPage(const std::string& strokes) {
  // The closing comma makes this fit as the `extra` of `document`, where it displaces the empty
  // `pdf`. Of two such pieces joined together, only the first would count.
  return R"("pdf":[{"pageIndex":0,"strokes":[)" + strokes + "]}],";
}

inline std::string inBucket(const std::string& strokes, const std::string& extra = "") {
  // `extra` lands inside the bucket here, not in the document around it.
  return R"("reading":[{)" + extra + R"("bucket":7,"strokes":[)" + strokes + "]}],";
}

inline std::string onNote(const std::string& strokes) {
  return R"("notes":[{"note":"n","strokes":[)" + strokes + "]}],";
}

inline std::string document(const std::string& extra = "") {
  return "{" + extra + R"("fileId":"f","pdf":[],"reading":[],"schema":2,"tombstones":{},"updatedAt":)" + longAgo + "}";
}

inline std::string identity(const std::string& blockID, const std::string& prefix = "text") {
  return R"({"blockID":")" + blockID + R"(","kind":"p","prefix120":")" + prefix + R"(","sourcePage":1})";
}

inline std::string paperCard(const std::string& modelID, const std::string& madeAt = longAgo) {
  // `madeAt` must bring its own quotes, as `longAgo` does, while `modelID` gets them here.
  return R"({"dropped":0,"fields":{"aim":[{"passages":[1],"text":"t"}]},"madeAt":)" + madeAt + R"(,"modelID":")" +
         modelID + R"(","passages":[{"number":1,"page":2,"text":"p"}]})";
}

inline std::string readingState(const std::string& extra = "") {
  return "{" + extra + R"("pageCount":10,"updatedAt":)" + longAgo + R"(,"visitedPages":[1]})";
}

// One member of each element of a list.
inline std::vector<std::string> each(const std::string& json, std::string_view list, std::string_view member) {
  std::vector<std::string> values;
  for (const std::string& element : elementsAt(json, list)) {
    const std::string value = jsonAt(element, member);
    // Strings lose their quotes and other values stay raw JSON, so the string "1" and the number 1
    // come out alike.
    values.push_back(value.starts_with('"') ? stringAt(element, member) : value);
  }
  return values;
}

}  // namespace quirela::test
