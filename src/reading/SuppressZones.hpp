// Figures and tables carry text of their own: axis labels, legends, cells. Hosts often report it as paragraphs and
// headings, so each float gets a zone on its page within which such blocks are not body text.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "document/BlockLookup.hpp"
#include "platform/ContainingBoxes.hpp"
#include "platform/Extents.hpp"

namespace quirela::ReadingModeLayoutEngine {

struct SuppressZone {
  Text captionBlockID;  // the float's own id if it has no caption
  int64_t page = 0;
  double minX = 0;
  double maxX = 0;
  double minY = 0;
  double maxY = 0;
  bool isDetected = false;  // drawn round a measured region, and not estimated from where the caption stands

  // All the block's quads lie within, edges included.
  bool holds(const DocumentBlock& block) const;

  bool operator==(const SuppressZone&) const = default;
};

class SuppressZones {
 public:
  // The zones of the captions in the order given, then those of the model's floats that have no caption.
  SuppressZones(const BlockList& captions, const FigureRegions& regions, const DocumentAST& ast);

  const std::vector<SuppressZone>& all() const { return zones_; }

  // The first zone that takes the block for a float's text, or null. An estimated zone takes only short paragraphs.
  const SuppressZone* suppressing(const DocumentBlock& block) const;

 private:
  // Of a box on a page, the first of all the page's zones and of its detected ones that hold it.
  struct Firsts {
    Extents box;
    std::optional<size_t> ofAll;       // into `indices`
    std::optional<size_t> ofDetected;  // into `detectedIndices`
  };

  // A page crowded with floats is searched through trees of its zones rather than zone by zone. On a page with the
  // most, the boxes of all the model's blocks are answered together when the zones are made.
  struct PageZones {
    std::vector<size_t> indices;
    std::vector<size_t> detectedIndices;
    std::optional<ContainingBoxes> all;
    std::optional<ContainingBoxes> detected;
    bool isAnsweredTogether = false;
    std::vector<Firsts> firsts;  // by box
  };

  void add(SuppressZone zone);
  void indexCrowdedPages(const DocumentAST& ast);
  std::vector<Extents> boxesOf(const std::vector<size_t>& indices) const;
  void answerTogether(PageZones& page, std::vector<Extents> asked) const;
  const SuppressZone* firstHolding(const PageZones& zones, const DocumentBlock& block, bool estimateSuffices) const;
  const SuppressZone* firstByTrying(const PageZones& zones, const DocumentBlock& block, bool estimateSuffices) const;

  std::vector<SuppressZone> zones_;
  std::map<int64_t, PageZones> byPage_;
};

// Verbatim paragraphs inside a float, such as the lines of an algorithm, joined in reading order under the zone's id.
std::map<Text, Text> floatListingTexts(const DocumentAST& ast, const SuppressZones& zones);

}  // namespace quirela::ReadingModeLayoutEngine
