// Drives the estimator: gives each line a role, and gathers the lines into blocks.
#pragma once

#include <quirela/quirela.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Paper.hpp"

namespace demo {

// The values are the library's role codes.
enum class Role : int32_t {
  heading = QUIRELA_ROLE_HEADING,
  headerFooter = QUIRELA_ROLE_HEADER_FOOTER,
  caption = QUIRELA_ROLE_CAPTION,
  equation = QUIRELA_ROLE_EQUATION,
  paragraph = QUIRELA_ROLE_PARAGRAPH,
};

struct Block {
  Role role = Role::paragraph;
  int32_t page = 0;
  std::vector<int32_t> rows;  // positions in Paper::rows
  std::string text;           // of the rows, joined by spaces
};

std::vector<Block> findBlocks(int64_t pdf, const Paper& paper);

}  // namespace demo
