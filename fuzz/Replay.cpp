// Stands in for libFuzzer: feeds a fuzz target every file of the folder given.

#include <cstdint>
#include <cstdio>
#include <vector>

#include "support/Files.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const auto paths = quirela::test::filesIn(argv[1]);
  for (const auto& path : paths) {
    std::fprintf(stderr, "%s\n", path.c_str());
    const std::string content = quirela::test::readFile(path);
    // A block of the exact size lets the address sanitizer see a read past the end.
    const std::vector<uint8_t> input(content.begin(), content.end());
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  return paths.empty() ? 1 : 0;
}
