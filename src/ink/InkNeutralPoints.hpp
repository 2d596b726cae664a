// The samples of one stroke. Nearly all of a document's bytes are samples, and a call that rewrites a document leaves
// nearly all of them as they were, so the samples of a stroke read from a text that outlives it, spelt as the writer
// spells them, stay in that text until something asks for them, and are written by copying it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/json/Fields.hpp"

namespace quirela {

namespace json {
class Item;
class Node;
class Writer;
}  // namespace json

struct InkNeutralPoint {
  double x = 0;
  double y = 0;
  double t = 0;              // time
  double p = 0;              // pressure
  std::optional<double> az;  // azimuth
  std::optional<double> al;  // altitude

  bool operator==(const InkNeutralPoint&) const = default;
};

template <>
inline constexpr auto json::fields<InkNeutralPoint> = json::record(  //
    json::field("x", &InkNeutralPoint::x),                           //
    json::field("y", &InkNeutralPoint::y),                           //
    json::field("t", &InkNeutralPoint::t),                           //
    json::field("p", &InkNeutralPoint::p),                           //
    json::field("az", &InkNeutralPoint::az),                         //
    json::field("al", &InkNeutralPoint::al));

// A list of points that reads like a vector. Reading one held as text decodes the text then, on the calling thread: a
// list is one call's own, like the document that holds it.
class InkNeutralPoints {
 public:
  InkNeutralPoints() = default;
  InkNeutralPoints(std::vector<InkNeutralPoint> points) : list_(std::move(points)) {}  // NOLINT: a list is points
  InkNeutralPoints(std::initializer_list<InkNeutralPoint> points) : list_(points) {}

  // Points held as `text`, which is the writer's spelling of `count` points and must outlive the list.
  static InkNeutralPoints spelt(std::string_view text, size_t count);

  size_t size() const { return isDecoded_ ? list_.size() : count_; }
  bool empty() const { return size() == 0; }
  const std::vector<InkNeutralPoint>& list() const;
  auto begin() const { return list().begin(); }
  auto end() const { return list().end(); }
  const InkNeutralPoint& operator[](size_t index) const { return list()[index]; }
  const InkNeutralPoint& front() const { return list().front(); }
  const InkNeutralPoint& back() const { return list().back(); }

  // The writer's spelling of the points, where they are held as text; else empty.
  std::string_view text() const { return text_; }

  // Reads the points one after another, from their text where they are held as text, without keeping them: a merge
  // compares many strokes by their first points only.
  class Reader {
   public:
    explicit Reader(const InkNeutralPoints& points) : points_(points), at_(points.text_.data()) {}
    // Call it at most size() times.
    InkNeutralPoint next();

   private:
    const InkNeutralPoints& points_;
    size_t index_ = 0;
    const char* at_;
  };

  bool operator==(const InkNeutralPoints& other) const;

 private:
  std::string_view text_;
  size_t count_ = 0;
  mutable bool isDecoded_ = true;
  mutable std::vector<InkNeutralPoint> list_;
};

template <>
struct json::Codec<InkNeutralPoints> {
  static void read(Node node, InkNeutralPoints& points);
  static void read(const Item& item, InkNeutralPoints& points);
  static void write(Writer& writer, const InkNeutralPoints& points);
  // Points held as text are the same points as long as they are held as the same text.
  static uint64_t digest(const InkNeutralPoints& points);
};

}  // namespace quirela
