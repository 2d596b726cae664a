// Times an export as a host calls it, without the copy of the result that `test::call` makes.
#pragma once

#include <benchmark/benchmark.h>

#include "support/Host.hpp"

namespace quirela::bench {

// Returns whether the call succeeded.
template <class Export, class... Arguments>
bool callAndFree(Export function, const Arguments&... arguments) {
  int32_t length = 0;
  uint8_t* const result = test::callPlain(function, arguments..., &length);
  const bool succeeded = result != nullptr;
  quirela_free(result);
  return succeeded;
}

template <class Export, class... Arguments>
void timeCalls(benchmark::State& state, Export function, const Arguments&... arguments) {
  for (auto _ : state) {
    if (!callAndFree(function, arguments...)) return state.SkipWithError("the call failed");
  }
}

}  // namespace quirela::bench
