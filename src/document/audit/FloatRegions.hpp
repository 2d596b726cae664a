// Where the figures and tables of each page are. Text inside them is axis labels and table cells, which are short and
// scattered by nature, so most checks leave it alone.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "document/DocumentAST.hpp"
#include "platform/ContainingBoxes.hpp"

namespace quirela::DocumentStructureAudit {

class FloatRegions {
 public:
  // The floats with a caption, each on its caption's page, and those without, on their own first page.
  static FloatRegions all(const DocumentAST& ast, const FigureRegions& regions);
  // Of these, the floats that have a caption.
  FloatRegions captioned() const;

  // True when one region on the block's first page holds all its quads.
  bool hold(const DocumentBlock& block) const;

 private:
  struct PageRegion {
    int64_t page;
    CGRect region;
    bool isCaptioned;
  };

  struct HeldBox {
    Extents box;
    bool isHeld;
  };

  struct CrowdedPage {
    int64_t page;
    std::optional<ContainingBoxes> regions;
    // On a page with the most regions, whether one holds each box that a block of the model asks, all found
    // together when the regions are made.
    std::vector<HeldBox> held;  // by box
  };

  using AskedBoxes = std::map<int64_t, std::vector<Extents>>;

  void addRegionOf(const DocumentBlock& block, const FigureRegions& regions);
  // Returns the pages whose boxes are to be answered together.
  AskedBoxes indexCrowdedPages();
  void answerTogether(AskedBoxes asked);
  std::span<const PageRegion> onPage(int64_t page) const;

  // By page, in one list: every block of a long document asks for its page, and a tree of a node per page would send
  // each look-up through nodes scattered over memory.
  std::vector<PageRegion> regions_;
  // By page too: a page crowded with floats is searched through a tree of its regions rather than region by region.
  std::vector<CrowdedPage> crowded_;
};

}  // namespace quirela::DocumentStructureAudit
