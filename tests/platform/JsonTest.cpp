#include <gtest/gtest.h>
#include <simdjson.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>

#include "platform/AnnotationPosition.hpp"
#include "platform/json/Json.hpp"
#include "support/Fakes.hpp"

namespace quirela {
namespace {

enum class Shelf { read, unread };
// Its name needs escaping.
enum class Way { up };

struct Bookmark {
  uint64_t id = 0;
  std::optional<Text> label;
  int32_t rank = 5;
  std::vector<Shelf> shelves;
  std::optional<CGPoint> cover;
  std::optional<std::map<Text, Timestamp>> visits;
  std::optional<json::Decimal<int64_t>> bucket;
  std::optional<json::Nested<std::vector<Text>>> paths;

  bool operator==(const Bookmark&) const = default;
};

// Long lists of records, such as a document's.
struct Catalogue {
  std::vector<Bookmark, BufferAllocator<Bookmark>> bookmarks;
  std::vector<Bookmark, BufferAllocator<Bookmark>> lent;
  Text name;

  bool operator==(const Catalogue&) const = default;
};

// Long lists inside a value that is dropped when it does not fit, which its reader then goes back over.
struct Archive {
  std::optional<std::vector<Bookmark, BufferAllocator<Bookmark>>> kept;
  std::vector<Bookmark, BufferAllocator<Bookmark>> rest;

  bool operator==(const Archive&) const = default;
};

// Keys whose lengths reach to each edge of the words in which a key is told from the one expected, each but the last a
// prefix of the next.
struct Widths {
  int64_t a = 0;
  int64_t b = 0;
  int64_t c = 0;
  int64_t d = 0;
  int64_t e = 0;
  int64_t f = 0;

  bool operator==(const Widths&) const = default;
};

constexpr std::array<std::string_view, 6> widthKeys = {"abcdefg",
                                                       "abcdefgh",
                                                       "abcdefghijklmno",
                                                       "abcdefghijklmnop",
                                                       "abcdefghijklmnopqrstuvwxyz01234",
                                                       "abcdefghijklmnopqrstuvwxyz012345"};
constexpr std::array<int64_t Widths::*, 6> widthMembers = {&Widths::a, &Widths::b, &Widths::c,
                                                           &Widths::d, &Widths::e, &Widths::f};

struct Dot {
  double x = 0;
  double y = 0;
  std::optional<double> p;

  bool operator==(const Dot&) const = default;
};

struct Sketch {
  Text id;
  std::optional<Text> note;
  double width = 0;
  int64_t count = 0;
  bool closed = false;
  std::vector<Text> tags;
  std::vector<Dot> dots;
  json::Spelling spelling;

  bool operator==(const Sketch&) const = default;
};

// Read from the writer's spelling by a scan, down to a page quad's corners.
// Its list held in place or out of line, which must read and write alike.
template <class Gaps>
struct StretchOf {
  int64_t start = 0;
  std::optional<double> size;
  Gaps gaps;
  AnnotationPosition quad;

  bool operator==(const StretchOf&) const = default;
};
using Stretch = StretchOf<std::optional<std::vector<int64_t>>>;
using BoxedStretch = StretchOf<Boxed<std::vector<int64_t>>>;

// Nests as deep as its text does, with scanned records at the bottom.
struct Nest {
  std::vector<Nest> inner;
  std::optional<Dot> dot;
  std::vector<Dot> dots;

  bool operator==(const Nest&) const = default;
};

}  // namespace

template <class Gaps>
inline constexpr auto json::fields<StretchOf<Gaps>> = json::record(  //
    json::field("start", &StretchOf<Gaps>::start),                   //
    json::field("size", &StretchOf<Gaps>::size),                     //
    json::field("gaps", &StretchOf<Gaps>::gaps),                     //
    json::field("quad", &StretchOf<Gaps>::quad));

template <>
inline constexpr auto json::fields<Nest> = json::record(  //
    json::field("inner", &Nest::inner).orDefault(),       //
    json::field("dot", &Nest::dot),                       //
    json::field("dots", &Nest::dots).orDefault());

template <>
inline constexpr auto json::fields<Dot> =
    json::record(json::field("x", &Dot::x), json::field("y", &Dot::y), json::field("p", &Dot::p));

template <>
inline constexpr auto json::fields<Sketch> = json::record(  //
    json::field("id", &Sketch::id),                         //
    json::field("note", &Sketch::note),                     //
    json::field("width", &Sketch::width),                   //
    json::field("count", &Sketch::count).orDefault(),       //
    json::field("closed", &Sketch::closed),                 //
    json::field("tags", &Sketch::tags).omittedIfEmpty(),    //
    json::field("dots", &Sketch::dots));

template <>
inline constexpr auto json::spelling<Sketch> = &Sketch::spelling;

template <>
inline constexpr auto json::names<Shelf> = json::enumeration<Shelf>({{Shelf::read, "read"}, {Shelf::unread, "new"}});

template <>
inline constexpr auto json::names<Way> = json::enumeration<Way>({{Way::up, "../\"up\""}});

template <>
inline constexpr auto json::fields<Widths> = json::record(  //
    json::field(widthKeys[0], &Widths::a).orDefault(),      //
    json::field(widthKeys[1], &Widths::b).orDefault(),      //
    json::field(widthKeys[2], &Widths::c).orDefault(),      //
    json::field(widthKeys[3], &Widths::d).orDefault(),      //
    json::field(widthKeys[4], &Widths::e).orDefault(),      //
    json::field(widthKeys[5], &Widths::f).orDefault());

template <>
inline constexpr auto json::fields<Bookmark> = json::record(  //
    json::field("id", &Bookmark::id),                         //
    json::field("label", &Bookmark::label),                   //
    json::field("rank", &Bookmark::rank).orDefault(),         //
    json::field("shelves", &Bookmark::shelves).omittedIfEmpty(),
    json::field("cover", &Bookmark::cover).droppedIfBad(),  //
    json::field("visits", &Bookmark::visits),               //
    json::field("bucket", &Bookmark::bucket),               //
    json::field("paths", &Bookmark::paths));

template <>
inline constexpr auto json::fields<Catalogue> = json::record(  //
    json::field("bookmarks", &Catalogue::bookmarks),           //
    json::field("lent", &Catalogue::lent),                     //
    json::field("name", &Catalogue::name));

template <>
inline constexpr auto json::fields<Archive> = json::record(  //
    json::field("kept", &Archive::kept).droppedIfBad(),      //
    json::field("rest", &Archive::rest));

namespace {

std::string rewritten(std::string_view text, const json::Options& options = {}) {
  return json::write(json::read<Bookmark>(text, options), options);
}

TEST(Json, WritesWhatItReadsWithSortedKeys) {
  constexpr std::string_view text =
      R"({"bucket":"-7","cover":{"x":0.1,"y":2},"id":18446744073709551615,"label":"é\/\"\n\u001f",)"
      R"("paths":"[\"a\\\/b\"]","rank":-1,"shelves":["new"],"visits":{"a":"2024-01-02T03:04:05Z"}})";
  EXPECT_EQ(rewritten(text), text);
}

TEST(Json, FollowsEachFieldsRule) {
  EXPECT_EQ(rewritten(R"({"other":[1],"label":null,"rank":null,"cover":{"x":1},"id":2.0,"id":"second"})"),
            R"({"id":2,"rank":5})");
  for (const char* bad :
       {"", "{}", "[]", R"({"id":null})", R"({"id":-1})", R"({"id":-1.0})", R"({"id":1.5})", R"({"id":"1"})",
        R"({"id":true})", R"({"id":9007199254740993.0})", R"({"id":1,"rank":2147483648})", R"({"id":1,"label":1})",
        R"({"id":1,"shelves":["old"]})", R"({"id":1,"bucket":7})", R"({"id":1,"other":1e999})",
        "{\"id\":1,\"other\":\"\xFF\"}", R"({"id":1} 1)"}) {
    EXPECT_EQ(json::tryRead<Bookmark>(bad), std::nullopt) << bad;
  }
}

TEST(Json, ReadsAWholeNumberBeyond64BitsAsARealOnly) {
  EXPECT_EQ(rewritten(R"({"cover":{"x":100000000000000000000,"y":-9223372036854775809},"id":18446744073709551615,)"
                      R"("label":"\"100000000000000000000","other":0.100000000000000000000})"),
            R"({"cover":{"x":1e+20,"y":-9.223372036854776e+18},"id":18446744073709551615,)"
            R"("label":"\"100000000000000000000","rank":5})");
  EXPECT_EQ(json::tryRead<uint64_t>("18446744073709551616"), std::nullopt);
  EXPECT_EQ(json::tryRead<int64_t>("-9223372036854775809"), std::nullopt);
  EXPECT_EQ(json::tryRead<double>("0100000000000000000000"), std::nullopt);
  EXPECT_EQ(json::tryRead<double>(std::string(400, '9')), std::nullopt);
}

TEST(Json, WritesAnIntegerAsDecimalTextWithEveryDigitOfTheWidest) {
  EXPECT_EQ(json::write(json::Decimal<uint64_t>{UINT64_MAX}), R"("18446744073709551615")");
  EXPECT_EQ(json::write(json::Decimal<int64_t>{INT64_MIN}), R"("-9223372036854775808")");
  EXPECT_EQ(json::write(json::Decimal<int32_t>{INT32_MIN}), R"("-2147483648")");
  EXPECT_EQ(json::write(json::Decimal<uint64_t>{0}), R"("0")");
  EXPECT_EQ(json::read<json::Decimal<int64_t>>(R"("-9223372036854775808")").value, INT64_MIN);
}

TEST(Json, KeysMapsCanonicallyAndWritesThemInByteOrder) {
  using Counts = std::map<Text, int>;
  EXPECT_EQ(json::write(json::read<Counts>("{\"z\":1,\"e\u0301\":2,\"\u00E9\":3,\"z\":\"unread\"}")),
            "{\"e\u0301\":2,\"z\":1}");
}

TEST(Json, TakesItsStyleFromTheCall) {
  constexpr std::string_view text = R"({"id":1,"label":"a/b","visits":{"k":"2024-01-02T03:04:05.678Z"}})";
  EXPECT_EQ(rewritten(text, {.dates = DateStyle::milliseconds, .escapeSlashes = false}),
            R"({"id":1,"label":"a/b","rank":5,"visits":{"k":"2024-01-02T03:04:05.678Z"}})");
  EXPECT_EQ(json::read<Bookmark>(text).visits->at("k"), parseDate("2024-01-02T03:04:05Z"));
  EXPECT_EQ(json::write(std::vector{*parseDate("2024-01-02T03:04:05.678Z"), Timestamp::distantPast()}),
            R"(["2024-01-02T03:04:05Z","0001-01-01T00:00:00Z"])");
  EXPECT_THROW(json::write(std::vector{Timestamp{}, Timestamp{INT64_MAX}}), Failure);
  EXPECT_EQ(json::write(std::map<Text, std::vector<int>>{{"a", {1, 2}}, {"b", {}}}, {.indented = true}),
            "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": []\n}");
}

TEST(Json, RefusesNestingBeyondTheLimitAlsoUnderIgnoredKeys) {
  const auto reads = [](size_t depth, const char* innermost) {
    const std::string ignored = std::string(depth - 1, '[') + innermost + std::string(depth - 1, ']');
    return json::tryRead<Bookmark>(R"({"id":1,"other":)" + ignored + "}").has_value();
  };
  for (const char* innermost : {"", "1"}) {
    EXPECT_TRUE(reads(512, innermost));
    EXPECT_FALSE(reads(513, innermost));
    EXPECT_FALSE(reads(100'000, innermost));
  }
}

// Typed reading goes through the text once; a Document holds the whole tree. Both must take and refuse the same texts,
// wherever a value stands: under a known key, an unknown one, a key given twice, or a field whose bad value is dropped.
std::optional<Bookmark> readFromDocument(std::string_view text) {
  try {
    return json::read<Bookmark>(json::Document(text).root());
  } catch (const Failure&) {
    return std::nullopt;
  }
}

TEST(Json, ReadsInOnePassAsFromADocument) {
  const std::vector<std::string> values = {"1",
                                           "-0",
                                           "2.0",
                                           "1e2",
                                           "-1.5",
                                           "4294967296",
                                           "18446744073709551615",
                                           "18446744073709551616",
                                           "-9223372036854775809",
                                           "100000000000000000000",
                                           std::string(400, '9'),
                                           "1e400",
                                           "-1e400",
                                           "1e-400",
                                           "0.59223372036854775808",
                                           "-0.12345678901234567890123e2",
                                           "0.000000000000000000001234567890123456789012",
                                           "1.00000000000000000000001",
                                           "1e000000000000000000001",
                                           "-0.5E-00000000000000000000000001",
                                           "1e-99999999999999999999",
                                           "1e99999999999999999999",
                                           "01",
                                           "1.",
                                           ".5",
                                           "-",
                                           "+1",
                                           "0x10",
                                           "NaN",
                                           "true",
                                           "tru",
                                           "truex",
                                           "null",
                                           "nul",
                                           R"("a")",
                                           R"("")",
                                           R"(" a b ")",
                                           R"("a\\")",
                                           R"("a\" \"b")",
                                           R"("a" "b")",
                                           R"("a"1)",
                                           R"("\u00e9\/")",
                                           R"("\ud800")",
                                           R"("\ud83d\ude00")",
                                           R"("\x")",
                                           "\"\xFF\"",
                                           "\"\x01\"",
                                           R"("2024-01-02T03:04:05Z")",
                                           R"("2024-01-02T03:04:05.678Z")",
                                           R"("new")",
                                           R"(["read","new"])",
                                           R"(["read",1])",
                                           R"({"x":1,"y":2})",
                                           R"({"y":2,"x":1,"x":"a"})",
                                           R"({"x":"a","y":2})",
                                           R"({"x":1e400,"y":2})",
                                           R"({"\u0078":5,"y":1})",
                                           R"({"x":1 "y":2})",
                                           R"({"x":1,})",
                                           "[1,]",
                                           "[1 2]",
                                           R"({"x":1])",
                                           "[1}",
                                           "{",
                                           "[",
                                           "}",
                                           "]",
                                           "",
                                           "[[[[]]]]",
                                           R"({"k":"2024-01-02T03:04:05Z","k":1})",
                                           R"({"e\u0301":"2024-01-02T03:04:05Z","\u00e9":1})",
                                           R"("[\"a\"]")",
                                           R"("[\"a\"")",
                                           std::string(600, '[') + std::string(600, ']'),
                                           std::string(511, '[') + std::string(511, ']')};
  const std::vector<std::string> places = {"{\"id\":%}",
                                           "{\"id\":1,\"other\":%}",
                                           "{\"other\":%,\"id\":1}",
                                           "{\"id\":1,\"id\":%}",
                                           "{\"id\":1,\"label\":%}",
                                           "{\"id\":1,\"label\": \t%\n }",
                                           "{\"id\":1,\"label\":% ,\"rank\":1}",
                                           "{\"id\":1,\"rank\":%}",
                                           "{\"id\":1,\"cover\":%}",
                                           "{\"id\":1,\"visits\":%}",
                                           "{\"id\":1,\"shelves\":%}",
                                           "{\"id\":1,\"bucket\":%}",
                                           "{\"id\":1,\"paths\":%}",
                                           "{\"id\":1,\"cover\":{\"x\":%,\"y\":0}}",
                                           "{\"id\":1} %",
                                           "% {\"id\":1}",
                                           "{\"\\u0069d\":%}"};
  for (const std::string& place : places) {
    for (const std::string& value : values) {
      std::string text = place;
      text.replace(text.find('%'), 1, value);
      EXPECT_EQ(json::tryRead<Bookmark>(text), readFromDocument(text)) << text;
    }
  }
}

// The parser is lent its buffers at the length of each text it reads. Values read apart, here covers of the wrong
// kind, come in growing lengths, so the pass that reads them is fitted again; lists of empty strings and strings of
// escapes fill the buffer for strings as fully as a text can.
TEST(Json, ReadsValuesApartOfEveryLengthAsFromADocument) {
  const auto repeated = [](std::string_view piece, size_t count, std::string_view separator) {
    std::string text;
    for (size_t index = 0; index < count; ++index) text.append(index == 0 ? "" : separator).append(piece);
    return text;
  };
  for (const std::string_view piece : {R"("")", R"("\u00e9\"")", R"({"":""})"}) {
    std::string text = "[";
    for (const size_t count : {1, 2, 40, 3000, 7}) {
      const std::string values = repeated(piece, count, ",");
      text += R"({"id":1,"cover":[)" + values + R"(],"label":")" + repeated(R"(\"\u00e9)", count, "") + R"("},)";
    }
    text.back() = ']';
    EXPECT_EQ(json::read<std::vector<Bookmark>>(text), json::read<std::vector<Bookmark>>(json::Document(text).root()))
        << piece;
  }
}

// A list read in one pass gives back the pages of its text and tokens behind the element being read. Lists long enough
// to span many such stretches read as from a document: beside one another, with elements that go back over a value
// that does not fit, with lists inside their elements, and as a value that does not fit and is gone back over whole.
TEST(Json, ReadsLongListsAsFromADocument) {
  std::string list = "[";
  for (size_t index = 0; index < 3000; ++index) {
    list += R"({"id":)" + std::to_string(index) + R"(,"label":"mark \u00e9 \")" + std::to_string(index) + R"(\"",)";
    list += index % 7 == 0 ? R"("cover":[1,2,{"x":3}],)" : R"("cover":{"x":1.5,"y":-2},)";
    list += index % 5 == 0 ? R"("paths":"[\"a\",\"b/c\"]",)" : "";
    list += R"("shelves":["read","new","read"]},)";
  }
  list.back() = ']';
  // Read to its last element before it is found not to fit.
  const std::string unfit = list.substr(0, list.size() - 1) + R"(,"not a bookmark"])";
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"beside one another", R"({"bookmarks":)" + list + R"(,"lent":)" + list + R"(,"name":"n"})"},
      {"kept", R"({"kept":)" + list + R"(,"rest":)" + list + "}"},
      {"kept that does not fit", R"({"kept":)" + unfit + R"(,"rest":)" + list + "}"},
  };
  for (const auto& [name, text] : texts) {
    SCOPED_TRACE(name);
    ASSERT_GT(text.size(), size_t{256} << 10);
    if (name == "beside one another") {
      EXPECT_EQ(json::read<Catalogue>(text), json::read<Catalogue>(json::Document(text).root()));
    } else {
      const auto read = json::read<Archive>(text);
      EXPECT_EQ(read, json::read<Archive>(json::Document(text).root()));
      EXPECT_EQ(read.kept.has_value(), name == "kept");
      EXPECT_EQ(read.rest.size(), 3000U);
    }
  }
}

template <class T>
std::optional<T> readFromDocumentAs(std::string_view text) {
  try {
    return json::read<T>(json::Document(text).root());
  } catch (const Failure&) {
    return std::nullopt;
  }
}

// A record of numbers spelt as the writer spells it is read by a scan, and any other spelling member by member: both
// take and refuse what a Document does, whatever stands where, and wherever the scan gives up.
TEST(Json, ReadsARecordSpeltAsTheWriterSpellsItAsFromADocument) {
  constexpr std::string_view written =
      R"({"gaps":[3,-4],"quad":{"bottom_right":{"x":1.25,"y":-2},"page":7,"top_left":{"x":0,"y":0.5}},)"
      R"("size":9.5,"start":-12})";
  ASSERT_EQ(json::write(json::read<Stretch>(written)), written);
  const std::vector<std::string> values = {"0",
                                           "-0",
                                           "1",
                                           "-1",
                                           "07",
                                           "-07",
                                           "1.5",
                                           "1.50",
                                           "2.0",
                                           "1e2",
                                           "-1E2",
                                           "0.000001",
                                           "0.0000001",
                                           "0.00001",
                                           "0.0001",
                                           "-0.5",
                                           "123456789.123456",
                                           "123456789.1234567",
                                           "1234567890.5",
                                           "999999999999999",
                                           "1000000000000000",
                                           "999999999999999999",
                                           "-999999999999999999",
                                           "1000000000000000000",
                                           "9223372036854775807",
                                           "-9223372036854775808",
                                           "9223372036854775808",
                                           "18446744073709551616",
                                           "100000000000000000000",
                                           "1e400",
                                           "null",
                                           "true",
                                           R"("1")",
                                           "[]",
                                           "[1]",
                                           "{}",
                                           "1,2",
                                           "1 ",
                                           " 1",
                                           "",
                                           "-",
                                           "1.",
                                           ".5",
                                           "0.1e1",
                                           "1.2.3",
                                           "--1",
                                           "+1",
                                           "1e",
                                           "0x1"};
  const std::vector<std::pair<std::string_view, std::string_view>> places = {{"-12}", "%}"},
                                                                             {"9.5,", "%,"},
                                                                             {R"("page":7)", R"("page":%)"},
                                                                             {R"("x":1.25)", R"("x":%)"},
                                                                             {R"("y":0.5)", R"("y":%)"},
                                                                             {"[3,-4]", "[%]"},
                                                                             {"[3,-4]", "[3,%]"},
                                                                             {"[3,-4]", "%"}};
  const std::vector<std::pair<std::string_view, std::string_view>> respellings = {
      {"", ""},
      {R"("gaps":[3,-4],)", ""},
      {R"("size":9.5,)", ""},
      {R"("gaps":[3,-4],)", R"("gaps":[],)"},
      {R"("gaps":[3,-4],)", R"("gaps":null,)"},
      {R"("size":9.5,)", R"("size":null,)"},
      {R"(,"start":-12)", ""},
      {R"("start":-12)", R"("start":-12,"start":5)"},
      {R"("start":-12)", R"("start":-12,"other":5)"},
      {R"("start":-12)", R"("start":-12,"size":1)"},
      {R"("size":9.5,)", R"("size":9.5,"size":1,)"},
      {R"("size":9.5,"start":-12)", R"("start":-12,"size":9.5)"},
      {R"("size":9.5,)", R"("other":[1,{"x":2}],"size":9.5,)"},
      {R"({"gaps")", R"({ "gaps")"},
      {R"("gaps":)", R"("gaps" :)"},
      {R"("gaps":)", R"("gaps": )"},
      {R"(3,-4)", R"(3 ,-4)"},
      {R"(-4])", R"(-4 ])"},
      {R"(-12})", R"(-12 })"},
      {R"("page":7,)", ""},
      {R"("page":7,)", R"("page":7,"page":8,)"},
      {R"({"x":1.25,"y":-2})", R"({"y":-2,"x":1.25})"},
      {R"({"x":1.25,"y":-2})", R"({"x":1.25})"},
      {R"({"x":1.25,"y":-2})", R"({})"},
      {R"({"x":1.25,"y":-2})", R"({"x":1.25,"y":-2,"z":3})"},
      {R"({"x":0,"y":0.5})", R"({"x":0,"y":0.5} )"},
      {R"("quad":{)", R"("quad":{"other":1,)"},
      {R"("quad")", R"("quad")"},
      {R"("start")", R"("start")"},
      {R"("start")", R"("starts")"},
      {R"("start")", R"("star")"},
      {R"(,"start":-12})", "}"},
      {"}", "}}"},
      {"}", ""},
  };
  // Also after a record that the scan reads, so that a list it gives up on part way is read again whole.
  const auto check = [&](const std::string& text) {
    for (const std::string& list : {"[" + text + "," + text + "]", "[" + std::string(written) + "," + text + "]"}) {
      const auto read = json::tryRead<std::vector<Stretch>>(list);
      EXPECT_EQ(read, readFromDocumentAs<std::vector<Stretch>>(list)) << list;
      const auto boxed = json::tryRead<std::vector<BoxedStretch>>(list);
      ASSERT_EQ(boxed.has_value(), read.has_value()) << list;
      if (read) {
        EXPECT_EQ(json::write(*boxed), json::write(*read)) << list;
      }
    }
  };
  for (const auto& [from, to] : respellings) {
    std::string text(written);
    if (!from.empty()) text.replace(text.find(from), from.size(), to);
    check(text);
    for (const auto& [place, spot] : places) {
      for (const std::string& value : values) {
        std::string planted = text;
        const size_t at = planted.find(place);
        if (at == std::string::npos) continue;
        std::string with(spot);
        with.replace(with.find('%'), 1, value);
        check(planted.replace(at, place.size(), with));
      }
    }
  }
  EXPECT_EQ(json::tryRead<Stretch>(written), readFromDocumentAs<Stretch>(written));
}

// A record that the scan reads stands as deep as any: it is read within the limit of nesting and refused beyond it.
TEST(Json, ReadsAScannedRecordWithinTheLimitOfNestingAlone) {
  const auto nested = [](size_t levels, std::string_view innermost) {
    std::string text;
    for (size_t level = 0; level < levels; ++level) text += R"({"inner":[)";
    text += innermost;
    for (size_t level = 0; level < levels; ++level) text += "]}";
    return text;
  };
  size_t read = 0;
  for (size_t levels = 250; levels <= 258; ++levels) {
    for (const std::string_view innermost : {R"({"dot":{"x":1,"y":2}})", R"({"dots":[{"x":1,"y":2}]})",
                                             R"({"dot":{"y":2,"x":1}})", R"({"dots":[{"x":1,"y":2.50}]})"}) {
      const std::string text = nested(levels, innermost);
      const auto once = json::tryRead<Nest>(text);
      EXPECT_EQ(once, readFromDocumentAs<Nest>(text)) << levels << innermost;
      read += once.has_value() ? 1 : 0;
    }
  }
  EXPECT_GT(read, 0U);
  EXPECT_LT(read, 36U);
}

// A key of the text that begins as the one expected next, or ends as it, is another key: every byte counts, and the
// quote that closes the key. One spelt with an escape is the same key.
TEST(Json, TellsAKeyFromTheOneExpectedByEveryByteAndItsClosingQuote) {
  const auto keyed = [](const std::vector<std::pair<std::string, int64_t>>& members) {
    std::string text = "{";
    for (const auto& [key, value] : members)
      text += (text.size() > 1 ? ",\"" : "\"") + key + "\":" + std::to_string(value);
    return text + "}";
  };
  const auto widths = [](const std::vector<std::pair<std::string_view, int64_t>>& values) {
    Widths expected;
    for (const auto& [key, value] : values) {
      const auto at = std::ranges::find(widthKeys, key);
      if (at != widthKeys.end()) expected.*widthMembers[static_cast<size_t>(at - widthKeys.begin())] = value;
    }
    return expected;
  };
  for (const std::string_view key : widthKeys) {
    const std::string whole(key);
    const std::string cut = whole.substr(0, whole.size() - 1);
    const std::string escaped =
        cut + "\\u00" + "0123456789abcdef"[whole.back() >> 4] + "0123456789abcdef"[whole.back() & 15];
    EXPECT_EQ(json::read<Widths>(keyed({{whole, 1}})), widths({{key, 1}})) << whole;
    EXPECT_EQ(json::read<Widths>(keyed({{whole + "x", 1}})), widths({})) << whole;
    EXPECT_EQ(json::read<Widths>(keyed({{cut, 1}})), widths({{cut, 1}})) << whole;
    EXPECT_EQ(json::read<Widths>(keyed({{escaped, 1}})), widths({{key, 1}})) << whole;
    EXPECT_EQ(json::read<Widths>("{\"" + whole + "\" :1}"), widths({{key, 1}})) << whole;
  }
  // Each key in turn is the one expected, after those before it: one byte more is another key.
  std::vector<std::pair<std::string, int64_t>> inOrder;
  std::vector<std::pair<std::string_view, int64_t>> values;
  for (size_t index = 0; index < widthKeys.size(); ++index) {
    const std::string whole(widthKeys[index]);
    auto longer = inOrder;
    longer.emplace_back(whole + "x", 9);
    EXPECT_EQ(json::read<Widths>(keyed(longer)), widths(values)) << whole;
    // Cut short, it is no key, or the one before it again, of which the first stays.
    auto shorter = inOrder;
    shorter.emplace_back(whole.substr(0, whole.size() - 1), 9);
    EXPECT_EQ(json::read<Widths>(keyed(shorter)), widths(values)) << whole;
    inOrder.emplace_back(whole, static_cast<int64_t>(index) + 1);
    values.emplace_back(widthKeys[index], static_cast<int64_t>(index) + 1);
  }
  EXPECT_EQ(json::read<Widths>(keyed(inOrder)), widths(values));
  EXPECT_EQ(json::read<Widths>(keyed({inOrder.rbegin(), inOrder.rend()})), widths(values));
  // Keys left out, as the writer leaves out what is absent: each key after them is still its own, and one of them
  // again is passed over.
  for (unsigned subset = 1; subset < 1U << widthKeys.size(); ++subset) {
    std::vector<std::pair<std::string, int64_t>> given;
    std::vector<std::pair<std::string_view, int64_t>> read;
    for (size_t index = 0; index < widthKeys.size(); ++index) {
      if (((subset >> index) & 1U) == 0) continue;
      given.emplace_back(widthKeys[index], static_cast<int64_t>(index) + 1);
      read.emplace_back(widthKeys[index], static_cast<int64_t>(index) + 1);
    }
    EXPECT_EQ(json::read<Widths>(keyed(given)), widths(read)) << keyed(given);
    for (const auto& member : given) {
      auto again = given;
      again.emplace_back(member.first, 99);
      EXPECT_EQ(json::read<Widths>(keyed(again)), widths(read)) << keyed(again);
    }
  }
}

// A parser's core that runs on no processor, as one that a host forces through its environment may not run on this.
class CoreThatRunsNowhere final : public simdjson::implementation {
 public:
  CoreThatRunsNowhere() : implementation("nowhere", "runs on no processor", 0) {}
  simdjson::error_code create_dom_parser_implementation(
      size_t, size_t, std::unique_ptr<simdjson::internal::dom_parser_implementation>&) const noexcept final {
    return simdjson::UNSUPPORTED_ARCHITECTURE;
  }
  simdjson::error_code minify(const uint8_t*, size_t, uint8_t*, size_t&) const noexcept final {
    return simdjson::UNSUPPORTED_ARCHITECTURE;
  }
  bool validate_utf8(const char*, size_t) const noexcept final { return false; }
};

TEST(Json, ReadsAlikeWhateverCoreTheProcessHasMadeActive) {
  const CoreThatRunsNowhere nowhere;
  struct Activated {
    explicit Activated(const simdjson::implementation* core) : before(simdjson::get_active_implementation()) {
      simdjson::get_active_implementation() = core;
    }
    ~Activated() { simdjson::get_active_implementation() = before; }
    const simdjson::implementation* before;
  };
  const Activated activated(&nowhere);
  for (const char* text : {R"({"id":7,"rank":2,"shelves":["new"]})", R"({"id":7,"other":[1,]})", R"([1])"}) {
    EXPECT_EQ(json::tryRead<Bookmark>(text), readFromDocument(text)) << text;
  }
  EXPECT_EQ(json::read<Bookmark>(R"({"id":7})").id, 7U);
}

TEST(Json, WritesRealsInOneForm) {
  EXPECT_EQ(json::write(std::vector{-0.0, 100.0, -0.25, 0.1 + 0.2, 1e-4, 1e-5, 1e15, 1e16, -1.7976931348623157e308}),
            "[0,100,-0.25,0.30000000000000004,0.0001,1e-05,1000000000000000,1e+16,-1.7976931348623157e+308]");
  EXPECT_THROW(json::write(double{NAN}), Failure);
  EXPECT_THROW(json::write(double{INFINITY}), Failure);
}

TEST(Json, WritesEveryRealInItsShortestForm) {
  std::mt19937_64 random;
  for (int round = 0; round < 50'000; ++round) {
    const double anyBits = std::bit_cast<double>(random());
    if (std::isfinite(anyBits)) {
      ASSERT_EQ(json::read<double>(json::write(anyBits)), anyBits);
    }
    const uint64_t bits = random();
    const uint64_t shift = 11 + random() % 53;
    const double decimal = static_cast<double>(bits >> shift) / std::pow(10, random() % 8) + 1e-4;
    char shortest[40];
    ASSERT_EQ(
        json::write(decimal),
        std::string(shortest, std::to_chars(shortest, std::end(shortest), decimal, std::chars_format::fixed).ptr));
  }
}

// A real in the writer's short form reads without the general algorithm, to the same double; no other token does.
TEST(Json, ReadsARealInTheWritersShortFormAsAnyReaderDoes) {
  std::mt19937_64 random;
  for (int round = 0; round < 100'000; ++round) {
    const uint64_t digits = random() % 2'000'000'000'000'000;
    const uint64_t places = random() % 7;
    const double decimal = static_cast<double>(digits) / std::pow(10, places) * (random() % 2 == 0 ? 1 : -1);
    const std::string written = json::write(decimal);
    const auto read = json::shortDecimal(written);
    const bool isShort = (std::abs(decimal) < 1e9 && (decimal == 0 || std::abs(decimal) >= 1e-4)) ||
                         (std::abs(decimal) < 1e15 && decimal == std::trunc(decimal));
    ASSERT_EQ(read.has_value(), isShort) << written;
    if (read) {
      ASSERT_EQ(std::bit_cast<uint64_t>(*read), std::bit_cast<uint64_t>(json::read<double>(written)));
    }
  }
  // Every token of the form, drawn digit by digit, is what the writer spells its value as, so that a reader that
  // keeps such a token as text keeps the writer's bytes.
  for (int round = 0; round < 200'000; ++round) {
    std::string token = random() % 2 == 0 ? "-" : "";
    const auto digit = [&](char lowest) { return static_cast<char>(lowest + random() % ('9' - lowest + 1)); };
    const bool isWhole = random() % 4 == 0;
    const size_t wholeDigits = 1 + random() % (isWhole ? 15 : 9);
    const bool isBelowOne = wholeDigits == 1 && random() % 3 == 0;
    token += isBelowOne ? '0' : digit('1');
    for (size_t at = 1; at < wholeDigits; ++at) token += digit('0');
    if (const size_t fractionDigits = isWhole ? 0 : random() % 7; fractionDigits > 0) {
      token += '.';
      const size_t leadingZeros = isBelowOne ? std::min<size_t>(random() % 4, fractionDigits - 1) : 0;
      token += std::string(leadingZeros, '0');
      for (size_t at = leadingZeros + 1; at < fractionDigits; ++at)
        token += digit(isBelowOne && at == leadingZeros + 1 ? '1' : '0');
      token += digit('1');
    } else if (isBelowOne) {
      token = "0";
    }
    const auto read = json::shortDecimal(token);
    ASSERT_TRUE(read) << token;
    ASSERT_EQ(std::bit_cast<uint64_t>(*read), std::bit_cast<uint64_t>(json::read<double>(token))) << token;
    ASSERT_EQ(json::write(*read), token);
  }
  for (const std::string_view token : {"0", "0.0001", "-0.0001", "0.000999", "9.999999", "100000000", "999999999",
                                       "999999999.999999", "-999999999.999999", "536870912.000001", "0.999999",
                                       "1234567890", "1735516800123", "-999999999999999", "100000000000000"}) {
    const auto read = json::shortDecimal(token);
    ASSERT_TRUE(read) << token;
    EXPECT_EQ(std::bit_cast<uint64_t>(*read), std::bit_cast<uint64_t>(json::read<double>(token))) << token;
    EXPECT_EQ(json::write(*read), token);
  }
  for (const std::string_view token :
       {"",        "-",      "01",  "-01",   "1.",       ".5",          "-0",        "1.50",
        "0.00001", "0.0000", "1e5", "1E5",   "+1",       "01234567890", "0.1234567", "1.2.3",
        "1,5",     " 1",     "00",  "-00.5", "0.000099", "-0.00001",    "1.5e3",     "1234567890.5"}) {
    EXPECT_FALSE(json::shortDecimal(token)) << token;
  }
  // Whole numbers of sixteen digits, and times in milliseconds spelt otherwise.
  for (const std::string_view token :
       {"1000000000000000", "9007199254740993", "1735516800123.5", "1735516800123e0", "-01735516800123"}) {
    EXPECT_FALSE(json::shortDecimal(token)) << token;
  }
  for (const std::string_view text : {"-12.5,", "0}", "999999999.999999]", "0.0001,", "1735516800123,"}) {
    EXPECT_EQ(json::shortDecimalEnd(text.data(), text.data() + text.size()), text.data() + text.size() - 1) << text;
  }
}

// Each text is one sketch, spelt as the writer spells it where `isAsWritten`.
TEST(Json, KeepsTheSpellingOfARecordOnlyWhereItIsTheWritersOwn) {
  constexpr std::string_view plain =
      R"({"closed":true,"count":-3,"dots":[{"p":0.001,"x":1,"y":2.5},{"x":-0.5,"y":0}],"id":"a","width":0.1})";
  const auto with = [&](std::string_view from, std::string_view to) {
    std::string text(plain);
    return text.replace(text.find(from), from.size(), to);
  };
  const std::vector<std::pair<std::string, bool>> cases = {
      {std::string(plain), true},
      {with(R"("id":"a")", R"("id":"é ü ","note":"")"), true},
      {with(R"("id":"a")", R"("id":"a","tags":["x","y"])"), true},
      {with("0.1}", "1e-05}"), true},
      {with("0.1}", "0.30000000000000004}"), true},
      {with("0.1}", "123456789.123456}"), true},
      {with("0.1}", "-1e+16}"), true},
      {with("{\"closed", "{ \"closed"), false},
      {with("\"closed\":", "\"closed\" :"), false},
      {with("\"closed\":", "\"closed\":\n"), false},
      {with("true,", "true ,"), false},
      {with("true,", "true,\t"), false},
      {with("0.1}", "0.1 }"), false},
      {with("2.5}", "2.5} "), false},
      {with("0}]", "0} ]"), false},
      {with("0}]", "0}]\r"), false},
      {with("[{", "[ {"), false},
      {with(R"("closed":true,"count":-3)", R"("count":-3,"closed":true)"), false},
      {with(R"("id":"a")", R"("id":"a","other":1)"), false},
      {with(R"("id":"a")", R"("id":"a","id":"b")"), false},
      {with(R"("id":"a")", R"("id":"a","note":null)"), false},
      {with(R"("count":-3)", R"("count":null)"), false},
      {with(R"("id":"a")", R"("id":"a","tags":[])"), false},
      {with(R"("count":-3,)", ""), false},
      {with(R"("id":"a")", R"("id":"\u0061")"), false},
      {with(R"("id":"a")", R"("id":"a/b")"), false},
      {with("-3", "-3.0"), false},
      {with("0.1}", "0.10}"), false},
      {with("0.1}", "1e-1}"), false},
      {with("0.1}", "0.00001}"), false},
      {with("0.1}", "-0}"), false},
      {with("0.1}", "1E+16}"), false},
      {with(R"({"p":0.001,"x":1,"y":2.5})", R"({"x":1,"y":2.5})"), true},
      {with(R"({"p":0.001,"x":1,"y":2.5})", R"({"p":0.001,"x":1.0,"y":2.5})"), false},
      {with(R"({"p":0.001,"x":1,"y":2.5})", R"({"x":1,"p":0.001,"y":2.5})"), false},
      {with(R"({"p":0.001,"x":1,"y":2.5})", R"({"p":0.001,"x":1,"y":2.5 })"), false},
      {with(R"({"p":0.001,"x":1,"y":2.5})", R"({"p":null,"x":1,"y":2.5})"), false},
      {with(R"({"p":0.001,"x":1,"y":2.5})", R"({"p":1e-05,"x":1,"y":2.5})"), true},
  };
  for (const auto& [text, isAsWritten] : cases) {
    const std::string list = "[" + text + "," + text + "]";
    json::KeptText copy;
    const auto kept = json::readKeepingSpelling<std::vector<Sketch>>(list, copy);
    ASSERT_EQ(kept.size(), 2U) << text;
    EXPECT_EQ(kept[0].spelling.text, isAsWritten ? text : "") << text;
    EXPECT_EQ(kept[1].spelling.text, kept[0].spelling.text) << text;
    EXPECT_TRUE(json::read<std::vector<Sketch>>(list).front().spelling.text.empty());
    const std::string encoded = json::write(json::read<std::vector<Sketch>>(list));
    EXPECT_EQ(json::write(kept), encoded) << text;
    EXPECT_EQ(json::write(kept, {.indented = true}),
              json::write(json::read<std::vector<Sketch>>(list), {.indented = true}));
  }
}

TEST(Json, WritesARecordThatChangedSinceItWasReadAnew) {
  const std::string text = R"([{"closed":false,"count":0,"dots":[{"x":1,"y":2}],"id":"a","width":1},)"
                           R"({"closed":false,"count":0,"dots":[],"id":"b","width":2}])";
  json::KeptText copy;
  auto sketches = json::readKeepingSpelling<std::vector<Sketch>>(text, copy);
  ASSERT_FALSE(sketches[0].spelling.text.empty());
  sketches[0].dots[0].p = 0.5;
  sketches[1].tags.push_back(Text("t"));
  sketches.push_back(sketches[0]);
  sketches.back().dots.clear();
  EXPECT_EQ(json::write(sketches), R"([{"closed":false,"count":0,"dots":[{"p":0.5,"x":1,"y":2}],"id":"a","width":1},)"
                                   R"({"closed":false,"count":0,"dots":[],"id":"b","tags":["t"],"width":2},)"
                                   R"({"closed":false,"count":0,"dots":[],"id":"a","width":1}])");
}

// A host that writes over its buffer while the call runs can tear what is read, but not what is written: the text
// copied for a record is the one its reading checked.
TEST(Json, CopiesTheSpellingOfARecordFromItsOwnCopyOfTheText) {
  std::string text = R"([{"closed":false,"count":0,"dots":[{"x":1,"y":2}],"id":"a","width":1}])";
  const std::string original = text;
  json::KeptText copy;
  const auto sketches = json::readKeepingSpelling<std::vector<Sketch>>(text, copy);
  ASSERT_FALSE(sketches[0].spelling.text.empty());
  std::ranges::fill(text, '}');
  EXPECT_EQ(json::write(sketches), original);
}

// Texts go two words at a time while both are plain, then eight bytes at a time until one of them is escaped, and a
// short text or the end of a long one in a word of its own: each byte is escaped wherever it stands in texts of every
// length up to five words, in either word of a pair and past the last pair.
TEST(Json, EscapesEachByteWhereverItStandsInALongText) {
  const auto escaped = [](char character, bool escapesSlashes) -> std::string {
    switch (character) {
      case '"': return "\\\"";
      case '\\': return "\\\\";
      case '/': return escapesSlashes ? "\\/" : "/";
      case '\b': return "\\b";
      case '\f': return "\\f";
      case '\n': return "\\n";
      case '\r': return "\\r";
      case '\t': return "\\t";
      default: break;
    }
    if (static_cast<unsigned char>(character) >= 0x20) return std::string(1, character);
    constexpr std::string_view digits = "0123456789abcdef";
    return std::string("\\u00") + digits[character >> 4] + digits[character & 0xF];
  };
  for (const bool escapesSlashes : {true, false}) {
    const json::Options options{.escapeSlashes = escapesSlashes};
    for (int byte = 0x00; byte < 0x80; ++byte) {
      for (size_t length = 1; length <= 40; ++length) {
        for (size_t at = 0; at < length; ++at) {
          std::string text(length, 'a');
          text[at] = static_cast<char>(byte);
          std::string expected = "\"";
          for (const char character : text) expected += escaped(character, escapesSlashes);
          ASSERT_EQ(json::write(Text(text), options), expected + '"') << byte << " at " << at << " of " << length;
        }
      }
    }
  }
}

// A JSON text inside a text has an escaped byte every few bytes, and often several in one word. Some texts run over
// the length that the writer makes room for at once.
TEST(Json, EscapesTextsDenseWithEscapedBytes) {
  const std::vector<std::string> pieces = {"a", "\"",   "\\",     "/",      "\x01",        "\x1f",
                                           " ", "\x7f", "\u00e9", "\u20ac", "abcdefghijk", std::string(1, '\0')};
  std::mt19937_64 random;
  for (const bool escapesSlashes : {true, false}) {
    const json::Options options{.escapeSlashes = escapesSlashes};
    const auto inside = [&](std::string_view text) {
      const std::string written = json::write(Text(text), options);
      return written.substr(1, written.size() - 2);
    };
    for (int round = 0; round < 5'000; ++round) {
      std::string text;
      std::string expected;
      for (size_t count = random() % (round % 100 == 0 ? 800 : 40); count > 0; --count) {
        const std::string& piece = pieces[random() % pieces.size()];
        text += piece;
        expected += inside(piece);
      }
      ASSERT_EQ(inside(text), expected) << text;
    }
  }
}

// A text written nested, straight into the string that holds it, is the string of the text written apart, under
// every pairing of the two writers' options: escape-dense texts, keys, dates, a nested value of its own and records
// copied from their spelling.
TEST(Json, WritesANestedTextAsTheStringOfTheTextWrittenApart) {
  const std::vector<std::string> pieces = {
      "a", "\"", "\\", "/", "\x01", "\x1f", "\u00e9", "abcdefghijk", std::string(1, '\0')};
  std::mt19937_64 random;
  const auto escapeDense = [&](size_t count) {
    std::string text;
    while (count-- > 0) text += pieces[random() % pieces.size()];
    return Text(text);
  };
  std::vector<Bookmark> bookmarks;
  for (size_t count : {0, 1, 7, 300}) {
    bookmarks.push_back({.id = count,
                         .label = escapeDense(count),
                         .shelves = {Shelf::unread},
                         .cover = CGPoint{0.25, -3},
                         .visits = std::map<Text, Timestamp>{{escapeDense(3), Timestamp{1'700'000'000'123}}},
                         .paths = json::Nested<std::vector<Text>>{{escapeDense(count), "a/b"}}});
  }
  json::KeptText kept;
  const auto sketches = json::readKeepingSpelling<std::vector<Sketch>>(
      R"([{"closed":true,"count":2,"dots":[{"x":1.5,"y":-2}],"id":"a","note":"x","width":0.5}])", kept);
  ASSERT_FALSE(sketches[0].spelling.text.empty());
  for (const bool innerSlashes : {true, false}) {
    for (const bool outerSlashes : {true, false}) {
      for (const bool outerIndented : {false, true}) {
        const json::Options inner{.dates = DateStyle::milliseconds, .escapeSlashes = innerSlashes};
        const json::Options outer{.escapeSlashes = outerSlashes, .indented = outerIndented};
        const auto nested = [&](const auto& value) {
          return json::write(std::vector{json::TextOf<std::remove_cvref_t<decltype(value)>>{&value, inner}}, outer);
        };
        const auto apart = [&](const auto& value) {
          return json::write(std::vector{Text(json::write(value, inner))}, outer);
        };
        ASSERT_EQ(nested(bookmarks), apart(bookmarks)) << innerSlashes << outerSlashes << outerIndented;
        ASSERT_EQ(nested(sketches), apart(sketches)) << innerSlashes << outerSlashes << outerIndented;
      }
    }
  }
}

// A record let go as it is written is written as it stood, and holds nothing after.
TEST(Json, WritesARecordThatItLetsGoAsItStood) {
  const Bookmark full{.id = 7,
                      .label = Text("a \"label\" / \u00e9"),
                      .rank = -2,
                      .shelves = {Shelf::unread, Shelf::read},
                      .cover = CGPoint{0.25, -3},
                      .visits = std::map<Text, Timestamp>{{"x", Timestamp{1'700'000'000'123}}},
                      .bucket = json::Decimal<int64_t>{-40},
                      .paths = json::Nested<std::vector<Text>>{{"a/b"}}};
  const Bookmark empty{.rank = 0};
  const json::Options inner{.dates = DateStyle::milliseconds, .escapeSlashes = false};
  for (const Bookmark& bookmark : {full, empty, Bookmark{}}) {
    Bookmark spent = bookmark;
    EXPECT_EQ(json::write(std::vector{json::SpentTextOf<Bookmark>{&spent, inner}}),
              json::write(std::vector{json::TextOf<Bookmark>{&bookmark, inner}}));
    EXPECT_EQ(spent, empty);
  }
}

// Lists long enough that their blocks are given back stretch by stretch while they are written and let go, each record
// holding words on the heap.
TEST(Json, WritesLongListsThatItLetsGoAsTheyStood) {
  const auto catalogueOf = [](size_t count) {
    Catalogue catalogue{.name = Text("shelf / \u00e9")};
    for (size_t index = 0; index < count; ++index) {
      catalogue.bookmarks.push_back(
          {.id = index,
           .label = Text("the bookmark numbered " + std::to_string(index)),
           .cover = CGPoint{0.5 * static_cast<double>(index), -3},
           .visits = std::map<Text, Timestamp>{{"on the long shelf", Timestamp{static_cast<int64_t>(index)}}}});
    }
    return catalogue;
  };
  const json::Options inner{.dates = DateStyle::milliseconds};
  for (const size_t count : {0, 1, 3'000}) {
    const Catalogue catalogue = catalogueOf(count);
    Catalogue spent = catalogue;
    EXPECT_EQ(json::write(std::vector{json::SpentTextOf<Catalogue>{&spent, inner}}),
              json::write(std::vector{json::TextOf<Catalogue>{&catalogue, inner}}))
        << count;
    EXPECT_EQ(spent, Catalogue{}) << count;
  }
  // A record that cannot be written, far into the list, fails the text; those before it and after it are let go once.
  Catalogue failing = catalogueOf(3'000);
  failing.bookmarks[2'000].cover->x = NAN;
  EXPECT_THROW(json::write(std::vector{json::SpentTextOf<Catalogue>{&failing, inner}}), Failure);
}

// A name that needs no escaping is copied as it stands; either way the name is written as its text would be.
TEST(Json, WritesTheNameOfAnEnumerationsValueAsItsText) {
  const std::vector shelves = {Shelf::unread, Shelf::read};
  const std::vector ways = {Way::up};
  const std::vector<Text> shelfNames = {"new", "read"};
  const std::vector<Text> wayNames = {"../\"up\""};
  for (const json::Options& options :
       {json::Options{}, json::Options{.escapeSlashes = false}, json::Options{.indented = true}}) {
    EXPECT_EQ(json::write(shelves, options), json::write(shelfNames, options));
    EXPECT_EQ(json::write(ways, options), json::write(wayNames, options));
    const json::Options inner{.escapeSlashes = !options.escapeSlashes};
    const auto nested = [&](const auto& values) {
      using Values = std::remove_cvref_t<decltype(values)>;
      return json::write(std::vector{json::TextOf<Values>{&values, inner}}, options);
    };
    const auto apart = [&](const auto& values) {
      return json::write(std::vector{Text(json::write(values, inner))}, options);
    };
    EXPECT_EQ(nested(shelves), apart(shelfNames));
    EXPECT_EQ(nested(ways), apart(wayNames));
  }
}

// A reader that keeps spelling asks whether the writer spells a real as the text does.
TEST(Json, TellsWhetherItWritesARealAsATextSpellsIt) {
  std::mt19937_64 random;
  const std::vector<std::string> forms = {"", "0", "00", ".0", "e0", "e+00", "E2", "e-3"};
  for (int round = 0; round < 20'000; ++round) {
    const uint64_t bits = random();
    const uint64_t shift = 11 + random() % 53;
    const uint64_t places = random() % 12;
    const double decimal = static_cast<double>(bits >> shift) / std::pow(10, places) * ((random() & 1) != 0 ? -1 : 1);
    const std::string written = json::write(decimal);
    for (const std::string& form : forms) {
      const std::string token = written + form;
      if (const auto value = json::tryRead<double>(token)) {
        ASSERT_EQ(json::isSpeltAsWritten(*value, token), json::write(*value) == token) << token;
      }
    }
  }
  for (const std::string token : {"-0", "0.00001", "0.0001", "1000000000", "999999999.999999", "1.5e3", "-0.5"}) {
    EXPECT_EQ(json::isSpeltAsWritten(json::read<double>(token), token), json::write(json::read<double>(token)) == token)
        << token;
  }
}

struct Volume {
  int64_t number = 0;
  std::array<std::byte, size_t{1} << 20> pages{};
};
using Volumes = std::vector<Volume, BufferAllocator<Volume>>;

// A record whose list judges its room from its first elements rather than counting them.
struct Remark {
  Text words;

  bool operator==(const Remark&) const = default;
};

}  // namespace

template <>
inline constexpr auto json::fields<Volume> = json::record(json::field("number", &Volume::number));

template <>
inline constexpr auto json::fields<Remark> = json::record(json::field("words", &Remark::words));

template <>
inline constexpr bool json::growsWhileRead<Remark> = true;

namespace {

// A list that grows with a document takes room for all its elements and one more at once, counted in the text however
// they nest and whatever their texts hold; one of many elements that do not read claims no more than a few times its
// text before it fails.
TEST(Json, ReservesAListThatGrowsWithADocumentAtOnce) {
  using Bookmarks = std::vector<Bookmark, BufferAllocator<Bookmark>>;
  const std::vector<std::pair<std::string, size_t>> lists = {
      {"[]", 0},
      {R"([{"id":1}])", 1},
      {R"([{"id":1,"label":"],[{\"},{"},{"id":2,"shelves":["read","new"]},)"
       R"({"id":3,"paths":"[\"a,b\",\"}\"]","visits":{"x,y":"2024-05-01T12:00:00Z"}}])",
       3},
      {R"( [ {"id":1} , {"id":2,"cover":{"x":[1,[2,3]],"y":{}}} ] )", 2},
  };
  for (const auto& [text, count] : lists) {
    const auto read = json::read<Bookmarks>(text);
    EXPECT_EQ(read.size(), count) << text;
    EXPECT_EQ(read.capacity(), count + 1) << text;
    EXPECT_TRUE(std::ranges::equal(read, json::read<std::vector<Bookmark>>(text))) << text;
  }
  // Counted, the room of records that would judge it from the first of them is not judged again, which would move
  // the list to a larger block.
  std::string remarks = "[";
  for (int remark = 0; remark < 300; ++remark) remarks += R"({"words":"a remark of some length"},)";
  remarks.back() = ']';
  const auto read = json::read<std::vector<Remark, BufferAllocator<Remark>>>(remarks);
  EXPECT_EQ(read.size(), 300U);
  EXPECT_EQ(read.capacity(), 301U);
  EXPECT_TRUE(std::ranges::equal(read, json::read<std::vector<Remark>>(remarks)));
  // Room for every element would be a terabyte.
  std::string many = "[";
  for (int element = 0; element < 1'000'000; ++element) many += "{},";
  many += "{}]";
  EXPECT_THROW(json::read<Volumes>(many), Failure);
}

TEST(Json, WritesAPageQuadInSnakeCase) {
  EXPECT_EQ(json::write(AnnotationPosition{{72, 712}, {300, 700}, 1}),
            R"({"bottom_right":{"x":300,"y":700},"page":1,"top_left":{"x":72,"y":712}})");
}

}  // namespace
}  // namespace quirela
