// A stroke that a call leaves as it was is written by copying its text. Whatever the text, and whatever the call does,
// the result is the one that encoding every stroke anew gives: the same document with a blank after every comma,
// colon and opening bracket has no stroke spelt as the writer spells it, and must give the same bytes. Each seed makes
// two documents from spellings that the writer gives and many that it does not, runs every edit on the first and both
// merges and the comparison on the pair; QUIRELA_INK_SPELLING_SEEDS sets how many seeds run.

#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "InkJson.hpp"
#include "ink/InkNeutralFormat.hpp"
#include "platform/Failure.hpp"
#include "platform/json/Json.hpp"
#include "support/SimulatedSystem.hpp"

namespace quirela::test {
namespace {

// Spellings, each followed by one blank.
std::vector<std::string> listed(std::string_view list) {
  std::vector<std::string> each;
  for (size_t end = list.find(' '); end != std::string_view::npos; end = list.find(' ')) {
    each.emplace_back(list.substr(0, end));
    list.remove_prefix(end + 1);
  }
  return each;
}

// Spellings of numbers and texts that the writer gives, and many that it does not.
const std::vector<std::string> reals = listed(
    "1 -0 0 -0.0 1.0 1e2 1E2 1e+16 1e16 0.0001 0.00001 1e-05 123456789.123456 1234567890 0.1 -0.5 5e-324 2.5 "
    "1.7976931348623157e+308 9007199254740993 0.30000000000000004 100000000000000000000 1.5e+300 "
    "0.59223372036854775808 -123.456 1e-7 0.000123 999999999.999999 1000000000 3.14159 0.10 12.3456789 -1e-300 4.0e1 "
    "1735516800123 -999999999999999 1000000000000000 1735516800123.5 1735516800123.25 ");
const std::vector<std::string> texts =
    listed(R"("pen" "marker" "p\u0065n" "a/b" "a\/b" "é" "\u00e9" "é" "\t" "\u007f" "\"" "\ud83d\ude00" "😀" )"
           R"("\u2028" " " "" "#000000ff" "\\" "\u0000" "abcdefghijklmnop" "ab\ncdefghij" )"
           "\"\x7f\" ");
// Spellings that no reader takes.
const std::vector<std::string> broken = listed(R"(01 1. - 1e400 "\x" )"
                                               "\"\xff\" ");

class Spellings {
 public:
  explicit Spellings(uint32_t seed) : random_(seed) {}

  std::string real() {
    if (below(3000) == 0) return pick(broken);
    if (rare()) return pick(reals);
    const std::string fraction = std::to_string(below(100));
    return std::to_string(below(200)) + "." + fraction;
  }
  std::string text() {
    if (below(30) == 0) {
      const std::string tail = pick(texts).substr(1);
      return "\"" + std::string(below(3000), 'w') + tail;
    }
    return rare() ? pick(texts) : "\"t" + std::to_string(below(5)) + "\"";
  }
  std::string id() { return "\"s" + std::to_string(below(12)) + "\""; }

  std::string point() {
    std::vector<std::pair<std::string, std::string>> members = {
        {"p", real()}, {"t", real()}, {"x", real()}, {"y", real()}};
    if (below(3) == 0) members.insert(members.begin(), {"az", below(4) == 0 ? "null" : real()});
    if (below(4) == 0) members.insert(members.begin(), {"al", real()});
    return object(members);
  }

  std::string stroke() {
    std::vector<std::string> each;
    for (uint32_t count = 2 + below(3), at = 0; at < count; ++at) each.push_back(point());
    const std::string points = list(each);
    std::vector<std::pair<std::string, std::string>> members = {
        {"color", text()}, {"id", id()}, {"points", points}, {"tool", text()}, {"width", real()}};
    if (below(4) == 0) members.emplace_back("zoteroKey", below(3) == 0 ? "null" : text());
    return object(members);
  }

  std::string strokes() {
    std::vector<std::string> each;
    for (uint32_t count = below(4), at = 0; at < count; ++at) each.push_back(stroke());
    return list(each);
  }

  std::string document() {
    std::string pages = "[";
    for (uint32_t count = below(3), at = 0; at < count; ++at) {
      const std::string strokesOfPage = strokes();
      pages += (at ? "," : "") + std::string(R"({"pageIndex":)") + std::to_string(below(3)) + R"(,"strokes":)" +
               strokesOfPage + "}";
    }
    pages += "]";
    std::string extra;
    if (below(2) == 0) {
      const std::string ofM = strokes();
      extra += R"("notes":[{"note":"n","strokes":)" + strokes() + R"(},{"note":"m","strokes":)" + ofM + "}],";
    }
    std::string reading = "[]";
    if (below(2) != 0) {
      const std::string ofEight = strokes();
      reading = R"([{"bucket":7,"strokes":)" + strokes() + R"(},{"bucket":8,"strokes":)" + ofEight + "}]";
    }
    return R"({"fileId":"f",)" + extra + R"("pdf":)" + pages + R"(,"reading":)" + reading +
           R"(,"schema":2,"tombstones":{},"updatedAt":)" + longAgo + "}";
  }

  // Parameters for each edit, in the order of `edits` below.
  std::vector<std::string> params() {
    std::vector<std::string> each;
    {
      const std::string restores = below(2) ? "" : R"(,"restores":)" + id();
      const std::string drawn = points();
      each.push_back(R"({"pageIndex":)" + std::to_string(below(3)) + R"(,"points":)" + drawn + restores + "}");
    }
    each.push_back(R"({"strokeId":)" + id() + "}");
    {
      const std::string secondText = text();
      const std::string secondId = id();
      const std::string firstText = below(3) == 0 ? "null" : text();
      each.push_back(R"({"keys":{)" + id() + ":" + firstText + "," + secondId + ":" + secondText + "}}");
    }
    {
      const std::string restores = below(2) ? "" : R"(,"restores":)" + id();
      each.push_back(R"({"bucket":7,"points":)" + points() + restores + "}");
    }
    {
      const std::string second = stroke();
      const std::string first = stroke();
      each.push_back(R"({"bucket":)" + std::to_string(7 + below(2)) + R"(,"space":"text","strokes":[)" + first + "," +
                     second + "]}");
    }
    {
      const std::string erased = id();
      each.push_back(R"({"note":"n","strokes":[)" + stroke() + R"(],"erased":[)" + erased + R"(],"from":["m"]})");
    }
    each.push_back(R"({"notes":["m"]})");
    each.push_back(R"({"notes":["n"]})");
    each.push_back(paperCard("m" + std::to_string(below(2))));
    each.push_back(R"({"deviceId":"d","state":)" + readingState() + "}");
    return each;
  }

  std::string points() {
    const std::string second = point();
    return "[" + point() + "," + second + "]";
  }
  uint32_t below(uint32_t bound) { return std::uniform_int_distribution<uint32_t>(0, bound - 1)(random_); }

 private:
  bool rare() { return below(3) == 0; }
  const std::string& pick(const std::vector<std::string>& from) { return from[below(from.size())]; }

  // Keys in the writer's order, or now and then out of it, twice, unknown, escaped, or with blanks about them.
  std::string object(std::vector<std::pair<std::string, std::string>> members) {
    if (below(25) == 0 && members.size() > 1) std::swap(members[0], members[1]);
    if (below(25) == 0) members.push_back(members[0]);
    if (below(25) == 0) members.emplace_back("zzz", "1");
    if (below(40) == 0) {
      std::string& key = members.back().first;
      constexpr std::string_view digits = "0123456789abcdef";
      key = std::string("\\u00") + digits[key[0] >> 4] + digits[key[0] & 0xF] + key.substr(1);
    }
    std::string text = "{" + blank();
    for (size_t at = 0; at < members.size(); ++at) {
      const std::string afterValue = blank();
      const std::string afterColon = blank();
      const std::string beforeColon = blank();
      text += (at ? "," + blank() : "") + "\"" + members[at].first + "\"" + beforeColon + ":" + afterColon +
              members[at].second + afterValue;
    }
    return text + "}";
  }

  std::string blank() {
    static const std::string blanks[] = {" ", "\n", "\t", "\r", "  "};
    return below(50) == 0 ? blanks[below(5)] : "";
  }

  std::string list(const std::vector<std::string>& elements) {
    std::string text = "[" + blank();
    for (size_t at = 0; at < elements.size(); ++at) {
      const std::string after = blank();
      text += (at ? "," + blank() : "") + elements[at] + after;
    }
    return text + "]";
  }

  std::mt19937 random_;
};

// The same JSON with a blank after every comma, colon and opening bracket outside texts.
std::string spacedOut(const std::string& json) {
  std::string spaced;
  bool inText = false;
  for (size_t at = 0; at < json.size(); ++at) {
    spaced += json[at];
    if (inText) {
      if (json[at] == '\\' && at + 1 < json.size()) {
        spaced += json[++at];
      } else if (json[at] == '"') {
        inText = false;
      }
    } else if (json[at] == '"') {
      inText = true;
    } else if (json[at] == ',' || json[at] == ':' || json[at] == '[' || json[at] == '{') {
      spaced += ' ';
    }
  }
  return spaced;
}

using Edit = uint8_t* (*)(const uint8_t*, int32_t, const uint8_t*, int32_t, int32_t*);

// Both calls of a pair draw the same stroke ids: an id drawn at another time first makes the next one start afresh.
std::optional<std::string> calledAt(Edit edit, const std::string& first, const std::string& second, uint64_t seed) {
  SimulatedSystem::start(Timestamp{1'600'000'000'000}, seed);
  static_cast<void>(tryCall(quirela_ulid));
  SimulatedSystem::start(Timestamp{1'700'000'000'000}, seed);
  return tryCall(edit, first, second);
}

// Deeper than any reader goes.
std::string deeplyNested(char opening, char closing) {
  constexpr size_t depth = 600;
  if (opening == '{') {
    std::string text;
    for (size_t at = 0; at < depth; ++at) text += R"({"a":)";
    return text + "0" + std::string(depth, closing);
  }
  return std::string(depth, opening) + std::string(depth, closing);
}

// Points spelt as the writer spells them stay as text until they are asked for, and then read as JSON reads them; any
// other spelling is read as JSON at once, and what no reader takes fails the document either way.
TEST(InkSpelling, PointsKeptAsTextReadAsJsonReadsThem) {
  const auto documentWith = [](const std::string& points) {
    return R"({"fileId":"f","pdf":[{"pageIndex":0,"strokes":[{"color":"c","id":"s","points":)" + points +
           R"(,"tool":"pen","width":1}]}],"reading":[],"schema":2,"tombstones":{},"updatedAt":)" + longAgo + "}";
  };
  std::vector<std::pair<std::string, bool>> kept = {
      {"[]", true},
      {R"([{"p":1,"t":0,"x":-0.5,"y":999999999.999999}])", true},
      {R"([{"al":0.0001,"az":0,"p":0.1,"t":8,"x":0.3,"y":-12.125},{"p":2,"t":16,"x":1,"y":2}])", true},
      {R"([{"p":1,"t":0,"x":0.30000000000000004,"y":2}])", false},
      {R"([{"p":1,"t":0,"x":1e-05,"y":2}])", false},
      {R"([{"p":1,"t":0,"x":1.0,"y":2}])", false},
      {R"([{"p":1,"t":0,"x":-0,"y":2}])", false},
      {R"([{"p":1,"t":1735516800123,"x":1000000000,"y":-999999999999999}])", true},
      {R"([{"p":1,"t":1000000000000000,"x":1,"y":2}])", false},
      {R"([{"p":1,"t":1735516800123.5,"x":1,"y":2}])", false},
      {R"([{"p":1,"t":1735516800123.0,"x":1,"y":2}])", false},
      {R"([{"az":null,"p":1,"t":0,"x":1,"y":2}])", false},
      {R"([{"p":1,"t":0,"y":2,"x":1}])", false},
      {R"([{"p":1,"t":0,"x":1,"y":2,"q":3}])", false},
      {R"([{"p":1,"t":0,"x":1,"y":2} ])", false},
      {R"([{"p":1,"t":0,"x":-0.0001,"y":123456789},{"al":0.5,"p":0,"t":1,"x":2,"y":3}])", true},
      {R"([{"p":1,"t":0,"x":1234567890.5,"y":2}])", false},
      {R"([{"p":1,"t":0,"x":0.1234567,"y":2}])", false},
      {R"([{"p":1,"t":0,"x":0.00009,"y":2}])", false},
      {R"([{"p":1,"t":0,"x":1e5,"y":2}])", false},
      {R"([{"p":1,"t":0,"x":1.5e3,"y":2}])", false},
      {R"([{"p":1,"t":0,"x":-0.0,"y":2}])", false},
      {R"([{"p":1,"t":0,"x":1e300,"y":-1.7976931348623157e308}])", false},
      {R"([{"p":1,"p":2,"t":0,"x":1,"y":2}])", false},
      {R"([{"p":1,"t":0,"x":1,"y":2,"y":3}])", false},
      {R"([{"az":1,"al":2,"p":1,"t":0,"x":1,"y":2}])", false},
      {R"([{"p":1,"t":0,"x":1,"y":2},)"
       "\n"
       R"({"p":1,"t":0,"x":1,"y":2}])",
       false},
      {R"([{"p":1,"t":0,"x":1,"y":2,"q":[[[{}]]]}])", false},
  };
  // Lists whose closing bracket stands from a few to thousands of tokens after the opening one.
  for (const int count : {3, 4, 7, 30, 100, 501}) {
    std::string points = "[";
    for (int point = 0; point < count; ++point) {
      points +=
          (point == 0 ? R"({"p":0.5,"t":)" : R"(,{"p":0.5,"t":)") + std::to_string(point * 8) + R"(,"x":1.25,"y":2})";
    }
    kept.emplace_back(points + "]", true);
  }
  for (const auto& [points, isKeptAsText] : kept) {
    const std::string text = documentWith(points);
    json::KeptText copy;
    const auto keeping = InkNeutralDocument::decodeKeepingSpelling(text, copy);
    const auto plain = InkNeutralDocument::decode(text);
    const InkNeutralPoints& held = keeping.pdf.at(0).strokes.at(0).points;
    EXPECT_EQ(held.text().empty(), !isKeptAsText) << points;
    EXPECT_TRUE(plain.pdf[0].strokes[0].points.text().empty()) << points;
    EXPECT_EQ(held.size(), plain.pdf[0].strokes[0].points.size()) << points;
    // Read one by one, and decoded whole halfway.
    InkNeutralPoints::Reader reader(held);
    for (size_t at = 0; at < held.size(); ++at) {
      EXPECT_EQ(reader.next(), plain.pdf[0].strokes[0].points[at]) << points;
      if (at == 0) static_cast<void>(held.list());
    }
    EXPECT_EQ(held.list(), plain.pdf[0].strokes[0].points.list()) << points;
    EXPECT_EQ(keeping, plain) << points;
    EXPECT_EQ(keeping.encode(), plain.encode()) << points;
  }
  // A blank after the list leaves the stroke spelt otherwise, but not its points.
  for (const std::string_view points : {"[] ", R"([{"al":0.0001,"p":0.1,"t":8,"x":0.3,"y":-12.125}])"
                                               "\n"}) {
    const std::string text = documentWith(std::string(points));
    json::KeptText copy;
    const auto keeping = InkNeutralDocument::decodeKeepingSpelling(text, copy);
    const auto plain = InkNeutralDocument::decode(text);
    EXPECT_FALSE(keeping.pdf.at(0).strokes.at(0).points.text().empty()) << points;
    EXPECT_TRUE(keeping.pdf[0].strokes[0].spelling.text.empty()) << points;
    EXPECT_EQ(keeping, plain) << points;
    EXPECT_EQ(keeping.encode(), plain.encode()) << points;
  }
  for (const std::string& points : std::vector<std::string>{
           R"([{"p":1,"t":0,"x":1,"y":2},{"p":1,"t":0,"x":1}])", R"([{"p":1,"t":0,"x":01,"y":2}])",
           R"([{"p":1,"t":0,"x":1,"y":2},])", R"([{"p":1,"t":0,"x":1,"y":2}})", R"([{"p":1,"t":0,"x":"1","y":2}])",
           "{}", R"([{"p":1,"t":0,"x":1e400,"y":2}])", R"([{"p":1,"t":0,"x":-,"y":2}])",
           R"([{"p":1,"t":0,"x":1.,"y":2}])", R"([{"p":1,"t":0,"x":00,"y":2}])", R"([[{"p":1,"t":0,"x":1,"y":2}]])",
           "5", "null", R"("[]")", R"({"p":1,"t":0,"x":1,"y":2})", deeplyNested('[', ']'),
           "[" + deeplyNested('{', '}') + "]", R"([{"p":1,"t":0,"x":1,"y":2,"q":)" + deeplyNested('[', ']') + "}]"}) {
    json::KeptText copy;
    EXPECT_THROW(InkNeutralDocument::decodeKeepingSpelling(documentWith(points), copy), Failure) << points;
    EXPECT_THROW(InkNeutralDocument::decode(documentWith(points)), Failure) << points;
  }
}

// Strokes on notes keep their text as those on pages do; a stroke of a note that does not read, or a note without a
// key, is left out without costing the other strokes theirs, and the document reads as the tree reader reads it.
TEST(InkSpelling, StrokesOnNotesKeepTheirTextToo) {
  const auto stroke = [](const std::string& id, const std::string& points) {
    return R"({"color":"c","id":")" + id + R"(","points":)" + points + R"(,"tool":"pen","width":1})";
  };
  const std::string text =
      R"({"fileId":"f","notes":[{"note":"n","strokes":[)" + stroke("s1", R"([{"p":1,"t":1735516800123,"x":1,"y":2}])") +
      "," + stroke("s2", R"([{"p":1,"t":0,"x":1}])") + "," + stroke("s3", R"([{"p":0.5,"t":8,"x":-3,"y":4.25}])") +
      R"(]},{"note":7,"strokes":[]},{"note":"m","strokes":[{"id":"s4"}]}],"pdf":[],"reading":[],"schema":4,)"
      R"("tombstones":{},"updatedAt":)" +
      longAgo + "}";
  json::KeptText copy;
  const auto keeping = InkNeutralDocument::decodeKeepingSpelling(text, copy);
  const auto tree = json::read<InkNeutralDocument>(json::Document(text).root());
  ASSERT_TRUE(keeping.notes);
  ASSERT_EQ(keeping.notes->size(), 2u);
  const auto& strokes = keeping.notes->at(0).strokes;
  ASSERT_EQ(strokes.size(), 2u);
  for (const InkNeutralStroke& kept : strokes) {
    EXPECT_FALSE(kept.spelling.text.empty()) << kept.id.bytes();
    EXPECT_FALSE(kept.points.text().empty()) << kept.id.bytes();
  }
  EXPECT_TRUE(keeping.notes->at(1).strokes.empty());
  EXPECT_EQ(keeping, tree);
  EXPECT_EQ(keeping.encode(), tree.encode());
}

// A stroke that no call touches is still read whole: one bad number in it fails every call on its document, however
// the good strokes about it are spelt.
TEST(InkSpelling, ABadPointInAStrokeNoCallTouchesFailsTheDocument) {
  const std::string good = R"({"color":"c","id":"s1","points":[{"p":1,"t":0,"x":1,"y":2}],"tool":"pen","width":1})";
  const auto documentWith = [&](const std::string& point) {
    return R"({"fileId":"f","pdf":[{"pageIndex":0,"strokes":[)" + good +
           R"(,{"color":"c","id":"s2","points":[{"p":1,"t":0,"x":1,"y":2},)" + point +
           R"(],"tool":"pen","width":1}]}],"reading":[],"schema":2,"tombstones":{},"updatedAt":)" + longAgo + "}";
  };
  const std::string addStroke = R"({"pageIndex":0,"points":[{"p":1,"t":0,"x":1,"y":2},{"p":1,"t":8,"x":3,"y":4}]})";
  const std::string sound = documentWith(R"({"p":1,"t":0,"x":3,"y":4})");
  ASSERT_TRUE(tryCall(quirela_ink_add_stroke, sound, addStroke));
  ASSERT_TRUE(tryCall(quirela_merge_ink_documents, sound, sound));
  for (const std::string point :
       {R"({"p":1,"t":0,"x":1e400,"y":4})", R"({"p":1,"t":0,"x":01,"y":4})", R"({"p":1,"t":0,"x":"3","y":4})",
        R"({"p":1,"t":0,"x":3})", R"({"p":1,"t":0,"x":3,"y":4,"q":tru})", R"({"p":1,"t":0,"x":3,"y":-})",
        R"([{"p":1,"t":0,"x":3,"y":4}])"}) {
    for (const std::string& document : {documentWith(point), spacedOut(documentWith(point))}) {
      EXPECT_FALSE(tryCall(quirela_ink_load, document)) << document;
      EXPECT_FALSE(tryCall(quirela_ink_add_stroke, document, addStroke)) << document;
      EXPECT_FALSE(tryCall(quirela_ink_remove_stroke, document, R"({"strokeId":"s1"})")) << document;
      EXPECT_FALSE(tryCall(quirela_merge_ink_documents, sound, document)) << document;
      EXPECT_FALSE(tryCall(quirela_merge_ink_round, document, sound)) << document;
      EXPECT_FALSE(tryCall(quirela_ink_same_content, document, sound)) << document;
    }
  }
}

TEST(InkSpelling, CopiedStrokesAreWhatEncodingGives) {
  const char* const seeds =
      std::getenv("QUIRELA_INK_SPELLING_SEEDS");  // NOLINT(concurrency-mt-unsafe): no thread sets it
  const auto count = static_cast<uint32_t>(seeds ? std::strtoul(seeds, nullptr, 10) : 2000);
  const Edit edits[] = {
      quirela_ink_add_stroke,         quirela_ink_remove_stroke,          quirela_ink_set_zotero_keys,
      quirela_ink_add_reading_stroke, quirela_ink_rewrite_reading_bucket, quirela_ink_set_note_strokes,
      quirela_ink_retire_notes,       quirela_ink_without_notes,          quirela_ink_set_paper_card,
      quirela_ink_set_reading_state};
  const Edit merges[] = {quirela_merge_ink_documents, quirela_merge_ink_round, quirela_ink_same_content};
  uint32_t edited = 0;
  for (uint32_t seed = 0; seed < count; ++seed) {
    Spellings spellings(seed);
    const std::string one = spellings.document();
    const std::string other = spellings.document();
    SCOPED_TRACE(one + "\n" + other);
    EXPECT_EQ(tryCall(quirela_ink_load, one), tryCall(quirela_ink_load, spacedOut(one)));
    const std::vector<std::string> params = spellings.params();
    for (size_t at = 0; at < std::size(edits); ++at) {
      const auto copying = calledAt(edits[at], one, params[at], seed);
      EXPECT_EQ(copying, calledAt(edits[at], spacedOut(one), params[at], seed)) << params[at];
      edited += copying.has_value() ? 1 : 0;
    }
    for (const Edit merge : merges) {
      const auto plain = calledAt(merge, spacedOut(one), spacedOut(other), seed);
      EXPECT_EQ(calledAt(merge, one, other, seed), plain);
      EXPECT_EQ(calledAt(merge, one, spacedOut(other), seed), plain);
      EXPECT_EQ(calledAt(merge, spacedOut(one), other, seed), plain);
    }
  }
  // Most documents and parameters are sound, so that most calls get as far as writing.
  EXPECT_GT(edited, count * std::size(edits) / 2);
}

}  // namespace
}  // namespace quirela::test
