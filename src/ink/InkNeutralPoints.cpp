// The writer spells a list of points in one way: keys in byte order ("al", "az", "p", "t", "x", "y"), an absent
// azimuth or altitude left out, no space, and every number in its own form. Most numbers take the plain form of a few
// decimals, which a single scan both checks and reads; a list spelt in that way, and only in that way, is taken as its
// text. Any other spelling is read as JSON, with all its rules.

#include "ink/InkNeutralPoints.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/json/Json.hpp"

namespace quirela {
namespace {

class PointsScan {
 public:
  PointsScan(std::string_view text, bool readsValues)
      : at_(text.data()), end_(text.data() + text.size()), readsValues_(readsValues) {}
  PointsScan(std::string_view text, const char* from)
      : at_(from), end_(text.data() + text.size()), readsValues_(true) {}

  // Calls `each(const InkNeutralPoint&)` for each point, and returns how many there are; absent where the text is
  // spelt otherwise, whatever `each` has been given.
  template <class Each>
  std::optional<size_t> points(Each each) {
    const auto count = leadingPoints(each);
    return count && isAtEnd() ? count : std::nullopt;
  }

  // The same for a list that opens the text, after which the scan stands.
  template <class Each>
  std::optional<size_t> leadingPoints(Each each) {
    if (!literal("[")) return std::nullopt;
    size_t count = 0;
    if (literal("]")) return count;
    InkNeutralPoint point;
    do {
      if (!this->point(point)) return std::nullopt;
      each(point);
      ++count;
    } while (literal(","));
    return literal("]") ? std::optional(count) : std::nullopt;
  }

  // The point after the opening bracket or comma that the scan stands at, in a text that has been checked.
  InkNeutralPoint next() {
    ++at_;
    InkNeutralPoint point;
    require(this->point(point), "points that were checked no longer read");
    return point;
  }

  const char* position() const { return at_; }

  // How many of the parser's tokens the list of `count` points that the scan has passed holds: its brackets, the
  // commas between its points, and for each point its braces, the key, colon and number of each member and the commas
  // between them.
  size_t tokenCount(size_t count) const {
    constexpr size_t tokensOfPlainPoint = 2 + 4 * 3 + 3;
    constexpr size_t tokensOfOptionalMember = 4;
    const size_t commas = count == 0 ? 0 : count - 1;
    return 2 + commas + tokensOfPlainPoint * count + tokensOfOptionalMember * optionalMembers_;
  }

 private:
  // Reads into a point of the caller's, which a scan of many points would otherwise copy out of each.
  bool point(InkNeutralPoint& point) {
    point.al.reset();
    point.az.reset();
    return literal("{") && optionalMember(R"("al":)", point.al) && optionalMember(R"("az":)", point.az) &&
           member(R"("p":)", point.p) && member(R"(,"t":)", point.t) && member(R"(,"x":)", point.x) &&
           member(R"(,"y":)", point.y) && literal("}");
  }

  template <size_t length>
  bool member(const char (&key)[length], double& value) {
    return literal(key) && number(value);
  }

  template <size_t length>
  bool optionalMember(const char (&key)[length], std::optional<double>& value) {
    if (!literal(key)) return true;
    ++optionalMembers_;
    return number(value.emplace()) && literal(",");
  }

  // Where the points stay as text, their numbers are only checked; else each is read in the scan that checks it. What
  // follows a number is checked as a member's end, so a run that goes on, as "1.5e3" or "1.2.3" do, fails there.
  bool number(double& value) {
    if (!readsValues_) return passNumber();
    const json::ShortDecimal real = json::scanShortDecimal(at_, end_);
    if (real.end == nullptr) return false;
    at_ = real.end;
    value = real.value();
    return true;
  }

  // The scan inlined, so that a check alone gathers no digits.
  [[gnu::flatten]] bool passNumber() {
    const char* const stop = json::shortDecimalEnd(at_, end_);
    if (stop == nullptr) return false;
    at_ = stop;
    return true;
  }

  // Of a length known here, so that the comparison is a few instructions.
  template <size_t length>
  bool literal(const char (&expected)[length]) {
    constexpr size_t size = length - 1;
    if (static_cast<size_t>(end_ - at_) < size || std::memcmp(at_, expected, size) != 0) return false;
    at_ += size;
    return true;
  }

  bool isAtEnd() const { return at_ == end_; }

  const char* at_;
  const char* end_;
  bool readsValues_;
  size_t optionalMembers_ = 0;
};

}  // namespace

InkNeutralPoints InkNeutralPoints::spelt(std::string_view text, size_t count) {
  InkNeutralPoints points;
  points.text_ = text;
  points.count_ = count;
  points.isDecoded_ = false;
  return points;
}

const std::vector<InkNeutralPoint>& InkNeutralPoints::list() const {
  if (!isDecoded_) {
    list_.reserve(count_);
    const auto count = PointsScan(text_, true).points([&](const InkNeutralPoint& point) { list_.push_back(point); });
    require(count == count_, "points that were checked no longer read");
    isDecoded_ = true;
  }
  return list_;
}

// Counts in either form, so that a list decoded while it is being read goes on from the same point.
InkNeutralPoint InkNeutralPoints::Reader::next() {
  if (points_.isDecoded_) return points_.list_.at(index_++);
  PointsScan scan(points_.text_, at_);
  const InkNeutralPoint point = scan.next();
  at_ = scan.position();
  ++index_;
  return point;
}

bool InkNeutralPoints::operator==(const InkNeutralPoints& other) const {
  if (!text_.empty() && text_ == other.text_) return true;
  return size() == other.size() && list() == other.list();
}

void json::Codec<InkNeutralPoints>::read(Node node, InkNeutralPoints& points) {
  points = json::read<std::vector<InkNeutralPoint>>(node);
}

void json::Codec<InkNeutralPoints>::read(const Item& item, InkNeutralPoints& points) {
  item.takeText(
      [&](std::string_view text) -> json::Item::Taken {
        if (item.keepsText()) {
          PointsScan scan(text, false);
          const auto count = scan.leadingPoints([](const InkNeutralPoint&) {});
          if (!count) return {};
          const auto length = static_cast<size_t>(scan.position() - text.data());
          points = InkNeutralPoints::spelt(text.substr(0, length), *count);
          return {.length = length, .tokens = scan.tokenCount(*count)};
        }
        std::vector<InkNeutralPoint> list;
        PointsScan scan(text, true);
        const auto count = scan.leadingPoints([&](const InkNeutralPoint& point) { list.push_back(point); });
        if (!count) return {};
        points = std::move(list);
        return {.length = static_cast<size_t>(scan.position() - text.data()), .tokens = scan.tokenCount(*count)};
      },
      [&](const Item& whole) { points = json::read<std::vector<InkNeutralPoint>>(whole); });
}

void json::Codec<InkNeutralPoints>::write(Writer& writer, const InkNeutralPoints& points) {
  if (!points.text().empty() && !writer.options().indented) return writer.raw(points.text());
  json::write(writer, points.list());
}

uint64_t json::Codec<InkNeutralPoints>::digest(const InkNeutralPoints& points) {
  if (points.text().empty()) return json::digestOf(points.list());
  return uint64_t{reinterpret_cast<uintptr_t>(points.text().data())} ^ std::rotl(uint64_t{points.text().size()}, 32);
}

}  // namespace quirela
