/*
 * Turns a CID font's width array into ranges of CIDs, reading each array once and sharing the
 * result. Later entries replace earlier ones where they overlap. A list of widths is not copied:
 * its entries point to the array and say which CID it starts at. Since many entries may refer to
 * one long list, an allowance bounds the pieces that overlapping lists can be split into.
 */
#include "pdf_content/fonts/CIDWidths.hpp"

#include <algorithm>

#include "platform/Numbers.hpp"

namespace quirela {
namespace {

constexpr int64_t maxCIDInRange = 65'535;

}  // namespace

const CIDWidths& CIDWidthsReader::read(const RozIDU::Array& entries) {
  return tables_.get(entries, [&](const RozIDU::Array& unread) { return readEntries(unread); });
}

CIDWidths CIDWidthsReader::readEntries(const RozIDU::Array& entries) {
  CIDWidths widths;
  // Grows with the values written in the array itself, so repeated references to one list do not
  // raise it by that list's length.
  size_t overlaidRunsLeft = overlaidRunsBeyondValues + overlaidRunsPerValue * writtenValues(entries);
  size_t position = 0;
  while (const auto first = entries.integer(position)) {
    // An entry is either a first CID and a list, or a first CID, a last CID and one width: [1 [500
    // 600] 10 20 250] is read at positions 0 and 2.
    if (const RozIDU::Array* list = entries.array(position + 1)) {
      addList(*first, *list, widths, overlaidRunsLeft);
      position += 2;
      continue;
    }
    const auto last = entries.integer(position + 1);
    const auto width = entries.number(position + 2);
    // A malformed range ends the reading, and the widths before it stay.
    if (!last || !width || *first < 0 || *last < *first || *last > maxCIDInRange) break;
    // Ranges exclude their end, hence the 1 added to the last CID.
    widths.entries_.assign(*first, *last + 1, {.width = *width});
    position += 3;
  }
  return widths;
}

// A list that the array refers to is not its own.
size_t CIDWidthsReader::writtenValues(const RozIDU::Array& entries) {
  size_t count = entries.count();
  for (const RozIDU::Value& value : entries.unresolved()) {
    if (const RozIDU::Array* list = value.array()) count += list->count();
  }
  return count;
}

// Where no earlier width lies, the list is one range, and its gaps have no width, as they would alone. Where earlier
// widths lie, only its runs of numbers replace them.
void CIDWidthsReader::addList(int64_t firstCID, const RozIDU::Array& list, CIDWidths& widths,
                              size_t& overlaidRunsLeft) {
  // CIDs below 0 collapse onto 0: a list of three numbers from CID -2 covers only CID 0, from 0 to
  // 1.
  const auto cidAt = [&](int64_t position) { return std::max<int64_t>(saturatingAdd(firstCID, position), 0); };
  // Runs are kept as positions in the list, not as CIDs, so one result serves the list under any
  // first CID.
  const std::vector<Run>& runs = runs_.get(list, runsOfNumbers);
  if (runs.empty()) return;
  const int64_t start = cidAt(runs.front().start);
  const int64_t end = cidAt(runs.back().end);
  std::vector<Run> earlier;
  // Noted before anything is assigned, since the assignments below change these very parts.
  widths.entries_.forEachPartWithin(start, end, [&](int64_t from, int64_t to) { earlier.push_back({from, to}); });

  const CIDWidths::Entry entry{&list, firstCID};
  // Fills the gaps first: a list over 10 to 20 with an earlier part at 13 to 15 is assigned to 10
  // to 13 and 15 to 20.
  int64_t uncovered = start;
  for (const Run& part : earlier) {
    widths.entries_.assign(uncovered, part.start, entry);
    uncovered = part.end;
  }
  widths.entries_.assign(uncovered, end, entry);

  // Runs and parts both ascend, so `run` never moves back. It stays on a run that may reach into
  // the next part, while `within` looks ahead.
  auto run = runs.begin();
  for (const Run& part : earlier) {
    while (run != runs.end() && cidAt(run->end) <= part.start) ++run;
    for (auto within = run; within != runs.end() && cidAt(within->start) < part.end; ++within) {
      // The parts not yet replaced keep their earlier widths, and the table is marked as cut.
      if (overlaidRunsLeft == 0) {
        widths.isCut_ = true;
        return;
      }
      --overlaidRunsLeft;
      widths.entries_.assign(std::max(cidAt(within->start), part.start), std::min(cidAt(within->end), part.end), entry);
    }
  }
}

// [500 /x 600 700] gives the runs 0 to 1 and 2 to 4, their ends excluded.
std::vector<CIDWidthsReader::Run> CIDWidthsReader::runsOfNumbers(const RozIDU::Array& list) {
  std::vector<Run> runs;
  for (int64_t position = 0; position < std::ssize(list.unresolved()); ++position) {
    if (!list.number(static_cast<size_t>(position))) continue;
    if (runs.empty() || runs.back().end != position) runs.push_back({position, position});
    ++runs.back().end;
  }
  return runs;
}

}  // namespace quirela
