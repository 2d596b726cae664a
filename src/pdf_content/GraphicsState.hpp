// What q saves and Q restores, as far as it bears on where things land.
#pragma once

#include <algorithm>
#include <limits>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "pdf_content/QuartzGeometry.hpp"

namespace quirela {

struct Font;

struct GraphicsState {
  QuartzMatrix ctm;
  // In user space. Every clipping path counts as its bounding box.
  QuartzRect clip = QuartzRect::infinite();
  const Font* font = nullptr;
  double fontSize = 0;
  double characterSpacing = 0;
  double wordSpacing = 0;
  double horizontalScale = 1;
  double leading = 0;
  double rise = 0;
  int64_t renderMode = 0;
  double lineWidth = 1;

  bool operator==(const GraphicsState&) const = default;
};

// Where the middle of a glyph or a rule has to lie to count as shown: in the clip, or just beside it.
class VisibleArea {
 public:
  explicit VisibleArea(const QuartzRect& clip)
      : isEverything_(clip.isInfinite()), area_(clip.insetBy(-slack, -slack)) {}

  bool contains(CGPoint point) const { return isEverything_ || area_.contains(point); }

  // How far the point lies outside the area, along the axis on which it lies furthest: 0 or less when it lies within,
  // and no distance at all (minus infinity) where the area is everything or nothing.
  double distanceOutside(CGPoint point) const {
    if (isEverything_ || area_.isNull()) return -std::numeric_limits<double>::infinity();
    return std::max({area_.minX() - point.x, point.x - area_.maxX(), area_.minY() - point.y, point.y - area_.maxY()});
  }

 private:
  static constexpr double slack = 0.5;

  bool isEverything_;
  QuartzRect area_;
};

// The stack of q and Q, shared by a page and its forms. States beyond its capacity are only counted, so that each Q
// still pairs with its q, and its Q restores nothing: the page where a Q so restores nothing is truncated, while one
// that only leaves states saved is whole. The most that a page of the test corpus saves at once is 9.
class SavedStates {
 public:
  // The part of the stack that belongs to one content stream.
  struct Scope {
    size_t floor = 0;
    size_t uncopied = 0;
  };

  void save(const GraphicsState& state) {
    if (states_.size() < capacity) return states_.push_back(state);
    ++scope_.uncopied;
  }

  // False where the state that it would restore was beyond the capacity.
  [[nodiscard]] bool restore(GraphicsState& state) {
    if (scope_.uncopied > 0) {
      --scope_.uncopied;
      return false;
    }
    if (states_.size() > scope_.floor) {
      state = states_.back();
      states_.pop_back();
    }
    return true;
  }

  // How many states are saved, on which it depends whether the next one is.
  size_t height() const { return states_.size(); }

  // A form can neither restore its caller's states nor leave its own behind.
  Scope enterForm() { return std::exchange(scope_, {states_.size()}); }
  void leaveForm(Scope caller) { states_.resize(std::exchange(scope_, caller).floor); }

 private:
  static constexpr size_t capacity = 65'536;

  std::vector<GraphicsState> states_;
  Scope scope_;
};

}  // namespace quirela
