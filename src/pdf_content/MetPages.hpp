// The pages whose fonts have been numbered. Any number of pages can share one huge stream, and the same content with
// the same resources has no new fonts.
#pragma once

#include <map>
#include <set>
#include <span>

#include "pdf/Objects.hpp"

namespace quirela {

// Takes the dictionaries of pages.
class MetPages {
 public:
  void add(const RozIDU::Dictionary& page);

  // Whether scanning the page would do just what scanning an added one did. Any load can set off the repair, so this
  // loads the objects that a scan would, in the same order.
  bool includeOneLike(const RozIDU::Dictionary& page);

  // Whether content with these resources, null where a page has none, can meet a font or load an object at all: only
  // the resources that a scan looks up lead anywhere, and none is looked up that the resources do not name.
  static bool mayLeadAnywhere(const RozIDU::Dictionary* resources);

 private:
  // One stream, or the references to several.
  struct Content {
    const RozIDU::Stream* stream = nullptr;
    std::span<const RozIDU::Value> parts;

    static Content of(const RozIDU::Dictionary& page);
    bool operator<(const Content& other) const;
  };

  struct Resources {
    std::set<const RozIDU::Dictionary*> all;
    const RozIDU::Dictionary* latest = nullptr;
  };

  std::map<Content, Resources> met_;
};

}  // namespace quirela
