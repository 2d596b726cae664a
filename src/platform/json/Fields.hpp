// A record declares its JSON keys once, beside its definition; reading and writing (Json.hpp) both come from that:
//
//   template <>
//   inline constexpr auto json::fields<Bookmark> = json::record(     //
//       json::field("id", &Bookmark::id),                            // required
//       json::field("label", &Bookmark::label),                      // a std::optional: missing or null is absent
//       json::field("tags", &Bookmark::tags).orDefault(),            //
//       json::field("cover", &Bookmark::cover).droppedIfBad());
//
// An enumeration declares its texts:
//
//   template <>
//   inline constexpr auto json::names<Side> = json::enumeration<Side>({{Side::left, "left"}, {Side::right, "right"}});
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>

namespace quirela::json {

struct FieldRules {
  bool hasDefault = false;
  bool droppedIfBad = false;
  bool omittedIfEmpty = false;
  bool nullIfAbsent = false;
};

template <class Record, class Value>
struct Field {
  std::string_view key;
  Value Record::*member;
  FieldRules rules;

  // A missing or null value leaves the member as the record initialises it.
  constexpr Field orDefault() const { return with(&FieldRules::hasDefault); }
  // So does a value that cannot be read.
  constexpr Field droppedIfBad() const { return orDefault().with(&FieldRules::droppedIfBad); }
  // An empty list, map or text is left out when written, and a missing one reads as empty.
  constexpr Field omittedIfEmpty() const { return orDefault().with(&FieldRules::omittedIfEmpty); }
  // An absent optional is written as null instead of being left out.
  constexpr Field nullIfAbsent() const { return with(&FieldRules::nullIfAbsent); }

 private:
  constexpr Field with(bool FieldRules::*rule) const {
    Field changed = *this;
    changed.rules.*rule = true;
    return changed;
  }
};

template <class Record, class Value>
constexpr Field<Record, Value> field(std::string_view key, Value Record::*member) {
  return {key, member, {}};
}

template <class... Fields>
constexpr std::tuple<Fields...> record(Fields... list) {
  return {list...};
}

template <class Enum>
struct Name {
  Enum value;
  std::string_view text;
};

template <class Enum, size_t count>
constexpr std::array<Name<Enum>, count> enumeration(const Name<Enum> (&list)[count]) {
  return std::to_array(list);
}

struct Undeclared {};

template <class Record>
inline constexpr auto fields = Undeclared{};

template <class Enum>
inline constexpr auto names = Undeclared{};

template <class Enum>
constexpr std::string_view nameOf(Enum value) {
  for (const auto& name : names<Enum>) {
    if (name.value == value) return name.text;
  }
  return {};
}

template <class Enum>
constexpr std::optional<Enum> named(std::string_view text) {
  for (const auto& name : names<Enum>) {
    if (name.text == text) return name.value;
  }
  return std::nullopt;
}

// An integer that travels as decimal text, for hosts whose JSON numbers are doubles.
template <class Integer>
struct Decimal {
  Integer value{};

  bool operator==(const Decimal&) const = default;
};

// A value that travels as a string holding its own JSON text, read and written with the default options.
template <class Value>
struct Nested {
  Value value{};

  bool operator==(const Nested&) const = default;
};

// The text that a record was read from, kept where the reading was asked to keep it (json::readKeepingSpelling) and
// found it spelt exactly as the writer spells the record: keys in order, no space, every value in the writer's own
// form. Writing copies that text instead of encoding the record again, as long as a digest of the record shows that it
// is still what was read. The text is a view of the reading's copy: that must outlive the record.
//
// A record keeps its spelling when it names the member that holds it, and its coding is its field table alone, all the
// way down to numbers, truth values and texts:
//
//   template <>
//   inline constexpr auto json::spelling<Stroke> = &Stroke::spelling;
struct Spelling {
  std::string_view text;  // empty where none is kept
  uint64_t digest = 0;

  // A record is the same whatever it was read from.
  bool operator==(const Spelling&) const { return true; }
};

template <class Record>
inline constexpr auto spelling = Undeclared{};

// A long list of large records takes its room at once when it is read (Json.hpp), found by counting its elements in
// the text first. A record whose text is long beside its size says that its list grows while it is read instead:
// counting would walk every token of every element once more. Its list takes its room once its first elements are
// read, judged from the text that they took.
template <class Record>
inline constexpr bool growsWhileRead = false;

// Specialise, with `static void read(Node, T&)` and `static void write(Writer&, const T&)`, for a type whose JSON form
// no table describes.
template <class T>
struct Codec;

}  // namespace quirela::json
