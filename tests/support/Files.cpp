/*
 * Reads whole files and lists folders for tests, with paths taken from the source tree or from a
 * folder named in the environment.
 */
#include "support/Files.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace quirela::test {

std::string readFile(const std::string& path) {
  // The size is taken first and the read must fill it exactly; a file that yields fewer bytes
  // throws instead of returning a tail of zeros.
  std::string content(std::filesystem::file_size(path), '\0');
  std::ifstream file(path, std::ios::binary);
  if (!file.read(content.data(), std::ssize(content))) throw std::runtime_error("cannot read " + path);
  return content;
}

std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> paths;
  // With an error code the iterator starts at its end instead of throwing, so a folder that cannot
  // be opened gives an empty list.
  std::error_code missing;
  for (const auto& entry : std::filesystem::directory_iterator(folder, missing)) {
    if (entry.is_regular_file()) paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::string sourcePath(std::string_view relative) { return std::filesystem::path(QUIRELA_SOURCE_DIR) / relative; }

std::string corpusPath(std::string_view relative) {
  const char* corpus = std::getenv("QUIRELA_CORPUS");
  if (corpus == nullptr || *corpus == '\0') return {};
  return std::filesystem::path(corpus) / relative;
}

std::vector<std::string> corpusFiles(std::string_view folder) { return filesIn(corpusPath(folder)); }

}  // namespace quirela::test
