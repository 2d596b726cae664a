// Running titles and page numbers stand in a band along the head and the foot of the page. Every page has bands of a
// default reach; a document whose repeated rows stand further in is given wider ones.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "estimator/Line.hpp"

namespace quirela::DocumentStructureEstimator {

// What was learned of one document. The empty value leaves every page its default reach.
struct MarginBands {
  // A row that repeats at one height across the pages.
  struct Row {
    double top = 0;
    int64_t pages = 0;
    Text text;
    bool atHead = false;

    bool operator==(const Row&) const = default;
  };

  std::optional<double> head;
  std::optional<double> foot;
  std::set<int64_t> headPages;  // where `head` holds; empty without it
  std::set<int64_t> footPages;
  std::vector<Row> rows;  // those of the head first

  // Never less than the default.
  BandReach reach(int64_t pageIndex, double pageHeight) const;

  bool operator==(const MarginBands&) const = default;
};

// Each group holds the lines of one page.
MarginBands learnedMarginBands(std::span<const std::vector<const Line*>> pageGroups);

// Sets the `bandReach` of the lines on the bands' pages.
void applyingLearnedBands(const MarginBands& bands, std::span<Line> lines);

bool isInHeadBand(const Line& line);
bool isInFootBand(const Line& line);
bool isInMarginBand(const Line& line);

// A short line in a band, set no larger than the body.
bool isTakenByMarginBand(const Line& line, double bodySize);

// A bare number near the top or the bottom of its page. An empty text counts as one.
bool isPageNumberLine(const Line& line);

}  // namespace quirela::DocumentStructureEstimator
