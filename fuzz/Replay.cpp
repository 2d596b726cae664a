// Stands in for libFuzzer: feeds a fuzz target every file of the folders given. A folder that does not exist is
// passed over, but there must be at least one input.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "support/Files.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  size_t replayed = 0;
  for (int folder = 1; folder < argc; ++folder) {
    if (!std::filesystem::is_directory(argv[folder])) continue;
    for (const auto& path : quirela::test::filesIn(argv[folder])) {
      std::fprintf(stderr, "%s\n", path.c_str());
      const std::string content = quirela::test::readFile(path);
      // A block of the exact size lets the address sanitizer see a read past the end.
      const std::vector<uint8_t> input(content.begin(), content.end());
      LLVMFuzzerTestOneInput(input.data(), input.size());
      ++replayed;
    }
  }
  return replayed == 0 ? 1 : 0;
}
