// Drives the estimator: gives each line a role, and gathers the lines into blocks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Paper.hpp"

namespace demo {

// The values are the library's role codes.
enum class Role : int32_t { heading, headerFooter, caption, equation, paragraph };

struct Block {
  Role role = Role::paragraph;
  int32_t page = 0;
  std::vector<int32_t> rows;  // positions in Paper::rows
  std::string text;           // of the rows, joined by spaces
};

std::vector<Block> findBlocks(int64_t pdf, const Paper& paper);

}  // namespace demo
