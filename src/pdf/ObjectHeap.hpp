// Where the objects of one file live, and how much more time and memory loading them may take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pdf/Arena.hpp"
#include "pdf/Limits.hpp"
#include "pdf/Objects.hpp"

namespace quirela::RozIDU {

class ObjectHeap {
 public:
  ObjectHeap(ObjectSource& source, uint64_t fileSize)
      : source_(&source),
        workAllowed_(limits::loadingWork + limits::loadingWorkPerByte * fileSize),
        memoryAllowed_(limits::objectMemory + limits::objectMemoryPerByte * fileSize) {}

  Arena& arena() { return arena_; }

  // The members of the arrays and dictionaries being parsed, the innermost last.
  std::vector<Value>& members() { return members_; }

  const Array* makeArray(std::span<const Value> values) { return arena_.make<Array>(arena_.copy(values), source_); }
  const Dictionary* makeDictionary(std::span<const Value> namesAndValues) {
    return arena_.make<Dictionary>(nextKey_++, namesAndValues, source_, arena_);
  }

  void chargeWork(uint64_t byteCount) { workDone_ += byteCount; }
  void allowWorkOn(uint64_t byteCount) { workAllowed_ += limits::loadingWorkPerByte * byteCount; }

  bool isExhausted() const {
    // A member is held twice while its array or dictionary is made.
    const uint64_t memory = arena_.footprint() + 2 * sizeof(Value) * members_.size();
    return workDone_ > workAllowed_ || memory > memoryAllowed_;
  }

 private:
  ObjectSource* source_;
  Arena arena_;
  std::vector<Value> members_;
  int64_t nextKey_ = 1;
  uint64_t workDone_ = 0;
  uint64_t workAllowed_;
  uint64_t memoryAllowed_;
};

}  // namespace quirela::RozIDU
