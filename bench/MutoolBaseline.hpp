// The yardstick for reading whole PDFs: what a general command takes to extract the text of the same files.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <span>
#include <string>

namespace quirela::bench {

// The processor time of one extraction; absent when the command is missing or fails.
inline std::optional<double> mutoolTextSeconds(const std::string& path) {
  const char* arguments[] = {"mutool", "draw", "-q", "-F", "text", "-o", "/dev/null", path.c_str(), nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int error = posix_spawnp(&child, arguments[0], &quiet, nullptr, const_cast<char* const*>(arguments), environ);
  posix_spawn_file_actions_destroy(&quiet);

  int status = 0;
  rusage usage{};
  if (error != 0 || wait4(child, &status, 0, &usage) != child || status != 0) return std::nullopt;
  const auto seconds = [](timeval time) { return static_cast<double>(time.tv_sec * 1'000'000 + time.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Register it with `->UseManualTime()`.
inline void mutoolText(benchmark::State& state, std::span<const std::string> paths) {
  for (auto _ : state) {
    double total = 0;
    for (const std::string& path : paths) {
      const auto seconds = mutoolTextSeconds(path);
      if (!seconds) return state.SkipWithError("mutool is missing or failed");
      total += *seconds;
    }
    state.SetIterationTime(total);
  }
}

}  // namespace quirela::bench
