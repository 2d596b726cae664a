/*
 * Rounds the left or right edges of lines into narrow buckets and lets each bucket with enough
 * votes stand as a candidate edge. Left edges are then thinned so that columns keep a least
 * distance, while for the right edge a single bucket wins.
 */
#include "estimator/heuristics/ColumnEdges.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/Numbers.hpp"

namespace quirela::DocumentStructureEstimator {

namespace {

constexpr double bucketWidth = 3.0;
constexpr size_t fewestVotes = 3;

struct Candidate {
  double edge = 0;  // the middle of its bucket
  size_t votes = 0;
};

// From left to right.
std::vector<Candidate> candidatesAmong(std::span<const double> edges) {
  std::map<int64_t, size_t> votesByBucket;
  for (const double edge : edges) {
    // Starts from 70.6 to 73.4 all round to bucket 24, whose middle is 72. An edge that yields no
    // integer casts no vote.
    if (const auto bucket = checkedInteger(std::round(edge / bucketWidth))) ++votesByBucket[*bucket];
  }
  std::vector<Candidate> candidates;
  for (const auto& [bucket, votes] : votesByBucket) {
    if (votes >= fewestVotes) candidates.push_back({static_cast<double>(bucket) * bucketWidth, votes});
  }
  return candidates;
}

}  // namespace

std::vector<double> columnEdges(std::span<const Line> lines, double contentWidth) {
  const double narrowestColumn = narrowestColumnShare * contentWidth;
  std::vector<double> lefts;
  for (const Line& line : lines) {
    if (line.width() >= narrowestColumn && !line.verbatimRun) lefts.push_back(line.left());
  }
  std::vector<double> edges;
  for (const Candidate& candidate : candidatesAmong(lefts)) {
    // The leftmost candidate wins, whatever its votes, so indented starts just right of it found
    // no column.
    if (edges.empty() || candidate.edge - edges.back() >= narrowestColumn) edges.push_back(candidate.edge);
  }
  return edges;
}

std::optional<double> votedRightEdge(std::span<const double> rightEdges) {
  const std::vector<Candidate> candidates = candidatesAmong(rightEdges);
  if (candidates.empty()) return std::nullopt;
  // `max_element` keeps the first of equals, hence the reversed range.
  const auto winner = std::ranges::max_element(candidates.rbegin(), candidates.rend(), {}, &Candidate::votes);
  // Half a bucket more takes in the voters right of the middle: 540 becomes 541.5.
  return winner->edge + bucketWidth / 2;
}

}  // namespace quirela::DocumentStructureEstimator
