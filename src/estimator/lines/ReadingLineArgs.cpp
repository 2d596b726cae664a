/*
 * Checks the number lists that a host passes in and turns them into lines, page groups and roles.
 * Failures go through require, before a row number is used as an index. The results are mostly
 * views or pointers into the caller's list and lines, so they last only as long as those do.
 */
#include "estimator/lines/ReadingLineArgs.hpp"

#include <algorithm>
#include <utility>

#include "platform/Failure.hpp"
#include "quirela/lines.h"

namespace quirela::ReadingLineArgs {

namespace {

using DocumentStructureEstimator::Line;
using DocumentStructureEstimator::LineRole;

constexpr int32_t roleBits = 0b111;
constexpr int32_t referenceListBit = QUIRELA_ROLE_IN_REFERENCE_LIST;

// The roles are the host's codes.
static_assert(static_cast<int32_t>(LineRole::heading) == QUIRELA_ROLE_HEADING);
static_assert(static_cast<int32_t>(LineRole::headerFooter) == QUIRELA_ROLE_HEADER_FOOTER);
static_assert(static_cast<int32_t>(LineRole::caption) == QUIRELA_ROLE_CAPTION);
static_assert(static_cast<int32_t>(LineRole::equation) == QUIRELA_ROLE_EQUATION);
static_assert(static_cast<int32_t>(LineRole::paragraph) == QUIRELA_ROLE_PARAGRAPH);

void requireRow(int32_t row, Lines lines) { require(row >= 0 && row < std::ssize(lines), "no such row"); }

// Every item counted takes at least one of the numbers that follow.
size_t takeCount(Numbers& list) {
  // The count itself is still in the list, so it must be less than the length: of 4 numbers, at
  // most 3 can follow. This also bounds what pages allocates.
  require(!list.empty() && list.front() >= 0 && list.front() < std::ssize(list), "malformed page groups");
  return static_cast<size_t>(std::exchange(list, list.subspan(1)).front());
}

}  // namespace

const Line& lineAt(int32_t row, Lines lines) {
  requireRow(row, lines);
  return lines[static_cast<size_t>(row)];
}

std::vector<const Line*> linesAt(Numbers rows, Lines lines) {
  std::vector<const Line*> picked(rows.size());
  std::ranges::transform(rows, picked.begin(), [&](int32_t row) { return &lineAt(row, lines); });
  return picked;
}

Lines lineRange(int32_t first, int32_t count, Lines lines) {
  // The sum is taken in 64 bits, as two large 32-bit numbers could overflow. An empty range just
  // past the last line is allowed.
  require(first >= 0 && count >= 0 && int64_t{first} + count <= std::ssize(lines), "no such rows");
  return lines.subspan(static_cast<size_t>(first), static_cast<size_t>(count));
}

void requireDistinct(Numbers rows) {
  std::vector sorted(rows.begin(), rows.end());
  std::ranges::sort(sorted);
  require(std::ranges::adjacent_find(sorted) == sorted.end(), "a row is named twice");
}

// [2, 2, 4, 5, 1, 7] gives the groups {4, 5} and {7}. Rows are collected from all groups before
// the check, so a row may not recur on another page either.
std::vector<Numbers> pages(Numbers list, Lines lines) {
  std::vector<Numbers> groups(takeCount(list));
  std::vector<int32_t> named;
  for (Numbers& group : groups) {
    const size_t size = takeCount(list);
    group = list.first(size);
    list = list.subspan(size);
    named.insert(named.end(), group.begin(), group.end());
  }
  require(list.empty(), "numbers after the last page group");
  for (const int32_t row : named) requireRow(row, lines);
  requireDistinct(named);
  return groups;
}

std::vector<LineRole> roles(Numbers codes, Lines lines) {
  require(codes.size() == lines.size(), "not one role for each line");
  std::vector<LineRole> read(codes.size());
  std::ranges::transform(codes, read.begin(), [](int32_t code) {
    const auto role = static_cast<LineRole>(code & roleBits);
    // Three bits can hold values beyond the last role, so paragraph must stay the greatest. Code
    // 12 is role 4 with the reference list bit set.
    require(role <= LineRole::paragraph, "unknown role");
    return role;
  });
  return read;
}

// Does not compare the number of codes with the lines; roles does that for the same list.
std::vector<bool> inReferenceList(Numbers codes) {
  std::vector<bool> flags;
  flags.reserve(codes.size());
  for (const int32_t code : codes) flags.push_back((code & referenceListBit) != 0);
  return flags;
}

}  // namespace quirela::ReadingLineArgs
