// Writes what the host has learned as the JSON that the library takes.
#pragma once

#include <string>
#include <vector>

#include "Paper.hpp"
#include "Structure.hpp"

namespace demo {

std::string jsonString(const std::string& ascii);

// The page quad that a row covers.
std::string quadJson(const Row& row);

// A document model of text blocks alone: no outline, no figure regions, no citations.
std::string modelJson(const Paper& paper, const std::vector<Block>& blocks);

}  // namespace demo
