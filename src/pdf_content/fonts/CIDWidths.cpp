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
  size_t gapsLeft = gapsPerTable;
  size_t position = 0;
  while (const auto first = entries.integer(position)) {
    if (const RozIDU::Array* list = entries.array(position + 1)) {
      addList(*first, *list, widths, gapsLeft);
      position += 2;
      continue;
    }
    const auto last = entries.integer(position + 1);
    const auto width = entries.number(position + 2);
    if (!last || !width || *first < 0 || *last < *first || *last > maxCIDInRange) break;
    widths.entries_.assign(*first, *last + 1, {.width = *width});
    position += 3;
  }
  return widths;
}

void CIDWidthsReader::addList(int64_t firstCID, const RozIDU::Array& list, CIDWidths& widths, size_t& gapsLeft) {
  const auto cidAt = [&](int64_t position) { return std::max<int64_t>(saturatingAdd(firstCID, position), 0); };
  const std::vector<Run>& runs = runs_.get(list, runsOfNumbers);
  if (runs.empty()) return;
  const size_t gaps = std::min({runs.size() - 1, gapsLeft, gapsLeft_});
  widths.isCut_ |= gaps < runs.size() - 1;
  gapsLeft -= gaps;
  gapsLeft_ -= gaps;
  for (const Run& run : std::span(runs).first(gaps + 1)) {
    widths.entries_.assign(cidAt(run.start), cidAt(run.end), {&list, firstCID});
  }
}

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
