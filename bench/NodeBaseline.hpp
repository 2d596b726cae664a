// The yardstick for calls that rewrite a whole document: what Node takes to parse and write the same text.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace quirela::bench {

// Reports the best of ten runs of JSON.stringify(JSON.parse(text)), and returns it in seconds, or 0 without Node.
// Register it with `->UseManualTime()->Iterations(1)`.
inline double nodeRoundTrip(benchmark::State& state, std::string_view text) {
  constexpr std::string_view script = R"js(
    const text = require("fs").readFileSync(0, "utf8");
    let best = Infinity;
    for (let run = 0; run < 10; ++run) {
      const start = performance.now();
      JSON.stringify(JSON.parse(text));
      best = Math.min(best, performance.now() - start);
    }
    console.log(best / 1000);)js";
  const auto path = std::filesystem::temp_directory_path() / ("quirela-bench-" + std::to_string(getpid()));
  std::ofstream(path, std::ios::binary) << text;
  const std::string command = "node -e '" + std::string(script) + "' 2>/dev/null <'" + path.string() + "'";
  double seconds = 0;
  if (FILE* node = popen(command.c_str(), "r")) {
    if (std::fscanf(node, "%lf", &seconds) != 1) seconds = 0;
    pclose(node);
  }
  std::filesystem::remove(path);
  if (seconds == 0) {
    state.SkipWithError("node is not installed");
    return 0;
  }
  for (auto _ : state) state.SetIterationTime(seconds);
  return seconds;
}

}  // namespace quirela::bench
