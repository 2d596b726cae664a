// Parsed JSON of any shape. Typed reading (Json.hpp) is built on it; use it directly where no record fits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "platform/json/Options.hpp"
#include "platform/text/Text.hpp"

namespace quirela::json {

enum class Kind : uint8_t { null, boolean, number, string, array, object };

namespace detail {
// A position in the parser's output, opaque so that only Document.cpp sees the parser.
using Position = std::array<uintptr_t, 2>;

// Whether the parser's core that the process has made active is the one that Document reads with.
bool runsDocumentCore();
}  // namespace detail

template <class Item>
class Children;
struct Member;

// One value of a Document, valid while that lives. Each accessor fails on a value of another kind.
class Node {
 public:
  Kind kind() const;
  bool isNull() const { return kind() == Kind::null; }

  bool boolean() const;
  double real() const;
  // Exact and range-checked. A whole number spelt as a real ("2.0") is accepted as long as a double holds it exactly.
  int64_t integer() const;
  uint64_t unsignedInteger() const;
  TextView string() const;
  Timestamp date() const;

  Children<Node> elements() const;
  Children<Member> members() const;

  // The value of the first member with this key.
  std::optional<Node> find(std::string_view key) const;
  // The same for several keys in one pass. `values` starts out empty and is as long as `keys`.
  void findEach(std::span<const std::string_view> keys, std::span<std::optional<Node>> values) const;

 private:
  friend class Document;
  template <class Item>
  friend class Children;

  Node(detail::Position position, DateStyle dates) : position_(position), dates_(dates) {}

  detail::Position position_;
  DateStyle dates_;
};

struct Member {
  TextView key;
  Node value;
};

// The elements of an array or the members of an object, in the order of the text.
template <class Item>
class Children {
 public:
  class Iterator {
   public:
    Item operator*() const;
    Iterator& operator++();
    bool operator==(const Iterator&) const = default;

    detail::Position position;
    DateStyle dates;
  };

  Children(Iterator begin, Iterator end, size_t sizeHint) : begin_(begin), end_(end), sizeHint_(sizeHint) {}

  Iterator begin() const { return begin_; }
  Iterator end() const { return end_; }
  // The number of children, unless there are more than sixteen million.
  size_t sizeHint() const { return sizeHint_; }

 private:
  Iterator begin_;
  Iterator end_;
  size_t sizeHint_;
};

template <>
Node Children<Node>::Iterator::operator*() const;
template <>
Member Children<Member>::Iterator::operator*() const;
template <>
Children<Node>::Iterator& Children<Node>::Iterator::operator++();
template <>
Children<Member>::Iterator& Children<Member>::Iterator::operator++();

class Document {
 public:
  static constexpr size_t maxDepth = 512;

  // Copies what it needs of the text. Fails on bad syntax, invalid UTF-8, an overflowing real and deeper nesting.
  explicit Document(std::string_view text, const Options& options = {});
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  ~Document();

  Node root() const;

 private:
  struct Parsed;

  std::unique_ptr<Parsed> parsed_;
  DateStyle dates_;
};

}  // namespace quirela::json
