#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quirela::test {

std::string readFile(const std::string& path);

// The paths of the files in a folder, sorted; none when there is no such folder.
std::vector<std::string> filesIn(const std::string& folder);

// A path given from the root of the repository.
std::string sourcePath(std::string_view relative);

// A path inside the folder of real PDFs that QUIRELA_CORPUS names; empty when it is not set.
std::string corpusPath(std::string_view relative);

// The files of "papers" or "odd" in that folder. A test that gets none reports itself skipped.
std::vector<std::string> corpusFiles(std::string_view folder);

}  // namespace quirela::test
