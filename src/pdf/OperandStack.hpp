// The operands that wait for an operator. Malformed content leaves operands behind without end, so only the topmost
// `limits::operands` are kept, and the stack tells when an operator reaches for one of those it forgot.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <memory>
#include <utility>

#include "pdf/Limits.hpp"
#include "pdf/Objects.hpp"

namespace quirela::RozIDU {

class OperandStack {
 public:
  bool empty() const { return top_ == bottom_; }
  size_t size() const { return top_ - bottom_; }

  // Removes the top operand. An empty stack gives null.
  Value take() {
    if (!empty()) return slot(--top_);
    hasMissed_ |= bottom_ > 0;
    return Value();
  }

  // Removes the top operand. An empty stack, or anything but a number, gives 0.
  double takeNumber() { return take().number().value_or(0); }

  // Removes the top two operands, as `takeNumber` does: the first of the pair is the lower one.
  [[gnu::always_inline]] std::pair<double, double> takeTwoNumbers() {
    if (size() < 2) [[unlikely]] {
      const double upper = takeNumber();
      return {takeNumber(), upper};
    }
    top_ -= 2;
    // Below the size of the ring, heights are slots.
    if (top_ + 1 < capacity_) [[likely]] {
      return {slots_[top_].number().value_or(0), slots_[top_ + 1].number().value_or(0)};
    }
    return {slot(top_).number().value_or(0), slot(top_ + 1).number().value_or(0)};
  }

  void push(Value value) {
    if (size() == capacity_) [[unlikely]] {
      makeRoom();
    }
    slot(top_++) = value;
  }

  // Where a run of values is pushed through a pointer in a register: a store of a value could otherwise be taken for
  // one of the stack's own fields. `pushInto` writes them into the slots from the top up to the end of the slots, where
  // the ring turns or grows; the stack holds them once `settle` is given the room. The room is the caller's own local,
  // which the compiler keeps in registers where an object that also named the stack stayed in memory.
  struct Room {
    Value* next;
    Value* end;
  };

  // A ring of its full size forgets its bottom operand at each push once it is full, as `makeRoom` does; one that is
  // full before it has grown to that size gives no room, so that the first push grows it.
  Room room() {
    // Below the size of the ring, the top is a slot and the stack is not full.
    if (top_ < capacity_) [[likely]] {
      return {slots_.get() + top_, slots_.get() + capacity_};
    }
    if (size() == capacity_ && capacity_ != limits::operands) return {nullptr, nullptr};
    return {&slot(top_), slots_.get() + capacity_};
  }

  void pushInto(Room& room, Value value) {
    if (room.next == room.end) [[unlikely]] {
      room = pushAndMakeRoom(*this, room.next, value);
      return;
    }
    *room.next++ = value;
  }

  // Ends a run of pushes into the room.
  void settle(const Room& room) {
    if (!room.next) return;
    const auto reached = static_cast<size_t>(room.next - slots_.get());
    // Below the size of the ring, heights are slots.
    if (top_ < capacity_) [[likely]] {
      top_ = reached;
      return;
    }
    top_ += reached - (top_ & (capacity_ - 1));
    bottom_ = std::max(bottom_, top_ - capacity_);
  }

  // Whether two pushes would go into slots of their own, the ring neither growing nor turning.
  bool hasRoomForTwo() const { return top_ + 2 <= capacity_; }

  // Like the size, but also counts the operands forgotten at the bottom.
  size_t height() const { return top_; }

  // Removes whatever is left of the `count` operands that were on top at an earlier height.
  void dropBelow(size_t earlierHeight, size_t count) {
    if (bottom_ > 0) [[unlikely]] {
      hasMissed_ |= count > earlierHeight - bottom_;
    }
    const size_t floor = earlierHeight - std::min(count, earlierHeight - bottom_);
    if (top_ > floor) top_ = floor;
  }

  // Whether an operator took or removed fewer operands than it would have with all of them kept.
  bool hasMissed() const { return hasMissed_; }

 private:
  static constexpr size_t firstCapacity = 16;
  static_assert(std::has_single_bit(firstCapacity) && std::has_single_bit(limits::operands));

  // The slots are a ring, which turns only once it has reached its full size. Until then the operands lie at their
  // heights.
  Value& slot(size_t height) { return slots_[height & (capacity_ - 1)]; }

  // Takes the room by value, so that its fields stay apart from every store.
  [[gnu::noinline]] static Room pushAndMakeRoom(OperandStack& stack, Value* next, Value value) {
    stack.settle({next, nullptr});
    stack.push(value);
    return stack.room();
  }

  void makeRoom() {
    if (capacity_ == limits::operands) {
      ++bottom_;
      return;
    }
    const size_t grown = std::max(firstCapacity, 2 * capacity_);
    auto slots = std::make_unique<Value[]>(grown);
    std::copy_n(slots_.get(), capacity_, slots.get());
    slots_ = std::move(slots);
    capacity_ = grown;
  }

  std::unique_ptr<Value[]> slots_;
  size_t capacity_ = 0;
  size_t bottom_ = 0;
  size_t top_ = 0;
  bool hasMissed_ = false;
};

}  // namespace quirela::RozIDU
