// Fails the allocations of every export, one after another.

#include <gtest/gtest.h>

#include "host/SampleCall.hpp"
#include "support/CountedHeap.hpp"

namespace quirela::test {
namespace {

struct Attempt {
  Outcome outcome;
  int64_t allocations = 0;
  Outcome retried;  // on the same handles, with memory to spare
};

Attempt attempt(const SampleCall& sample, int64_t allowance, int64_t allowanceOrNull = Heap::unlimited) {
  static const SampleHandles unused;
  const auto fresh = sample.takesHandle() ? std::make_optional<SampleHandles>() : std::nullopt;
  const SampleHandles& handles = fresh ? *fresh : unused;
  const std::vector<Word> words = sample.words(handles);

  const int64_t grantedBefore = heap.granted;
  heap.allowance = allowance;
  heap.allowanceOrNull = allowanceOrNull;
  const RawResult result = sample.invoke(words);
  heap.allowance = Heap::unlimited;
  heap.allowanceOrNull = Heap::unlimited;
  const int64_t allocations = heap.granted - grantedBefore;
  return {sample.settle(result), allocations, sample.run(sample.words(handles))};
}

void expectCleanFailure(const SampleCall& sample, int64_t allowance, const Outcome& expected,
                        int64_t allowanceOrNull = Heap::unlimited) {
  const Attempt starved = attempt(sample, allowance, allowanceOrNull);
  // A call may do without an allocation, as a stable sort does without its buffer. Then nothing may be missing.
  for (const Outcome& outcome : {starved.outcome ? starved.outcome : expected, starved.retried}) {
    ASSERT_TRUE(outcome);
    ASSERT_EQ(outcome->size(), expected->size());
    ASSERT_TRUE(!sample.takesHandle() || outcome == expected);
  }
}

TEST(OutOfMemory, EveryExportFailsWithoutLeakingAndItsHandlesStillWork) {
  constexpr int64_t mostAttemptsPerExport = 300;
  for (const SampleCall& sample : sampleCalls()) {
    attempt(sample, Heap::unlimited);  // builds the tables that live as long as the library
    const Attempt reference = attempt(sample, Heap::unlimited);
    ASSERT_FALSE(attempt(sample, 0).outcome && sample.returnsBytes) << sample.name << " escapes the rationing";
    const int64_t stride = reference.allocations / mostAttemptsPerExport + 1;
    for (int64_t allowance = 0; allowance < reference.allocations; allowance += stride) {
      const int64_t liveBefore = heap.live;
      expectCleanFailure(sample, allowance, reference.outcome);
      const int64_t leaked = heap.live - liveBefore;
      ASSERT_FALSE(HasFailure()) << sample.name << " after " << allowance << " allocations";
      ASSERT_EQ(leaked, 0) << sample.name << " after " << allowance << " allocations";
    }
  }
}

// Code that checks its allocations for null may miss one refusal among others that succeed, and go on as if it had
// the memory.
TEST(OutOfMemory, EveryExportFailsWithoutLeakingWhenOneAllocationOfThoseThatMayFailIsRefused) {
  constexpr int64_t mostAttemptsPerExport = 100;
  for (const SampleCall& sample : sampleCalls()) {
    attempt(sample, Heap::unlimited);
    const int64_t grantedBefore = heap.grantedOrNull;
    const Attempt reference = attempt(sample, Heap::unlimited);
    const int64_t allocations = heap.grantedOrNull - grantedBefore;
    const int64_t stride = allocations / mostAttemptsPerExport + 1;
    for (int64_t passed = 0; passed < allocations; passed += stride) {
      const int64_t liveBefore = heap.live;
      expectCleanFailure(sample, Heap::unlimited, reference.outcome, passed);
      const int64_t leaked = heap.live - liveBefore;
      ASSERT_FALSE(HasFailure()) << sample.name << " after " << passed << " allocations that may fail";
      ASSERT_EQ(leaked, 0) << sample.name << " after " << passed << " allocations that may fail";
    }
  }
}

}  // namespace
}  // namespace quirela::test
