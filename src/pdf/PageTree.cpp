#include "pdf/PageTree.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "pdf/Limits.hpp"

namespace quirela::RozIDU {
namespace {

constexpr CGRect usLetter(0, 0, 612, 792);

bool isTypedAsPages(const Dictionary& node) { return node.name("Type") == TextView("Pages"); }

// Gives every node exactly the places that its /Count announces, whatever it holds.
class Numbering {
 public:
  void fill(const Dictionary& node, std::span<const Dictionary*> places) {
    const Array* kids = node.array("Kids");
    if (!kids) return;
    path_.push_back(&node);
    for (size_t index = 0; index < kids->count() && !places.empty() && kidsLeft_ > 0; ++index) {
      --kidsLeft_;
      if (const Dictionary* kid = kids->dictionary(index)) places = places.subspan(place(*kid, places));
    }
    path_.pop_back();
  }

 private:
  // Returns the number of places that the kid takes.
  size_t place(const Dictionary& kid, std::span<const Dictionary*> places) {
    const bool isLeaf = !isTypedAsPages(kid) && !(kid.array("Kids") && kid["Count"]);
    if (isLeaf) {
      if (!kid.dictionary("Parent")) return 0;
      places.front() = &kid;
      return 1;
    }
    const auto count = kid.integer("Count");
    if (!count) {
      // No later page can be given its number.
      kidsLeft_ = 0;
      return 0;
    }
    if (*count >= 0 && static_cast<uint64_t>(*count) < places.size())
      places = places.first(static_cast<size_t>(*count));
    const bool isOwnAncestor = std::ranges::find(path_, &kid) != path_.end();
    if (!isOwnAncestor && path_.size() <= limits::pageTreeDepth) fill(kid, places);
    return places.size();
  }

  std::vector<const Dictionary*> path_;
  size_t kidsLeft_ = limits::pageTreeKids;
};

class LeafWalk {
 public:
  PageList leavesOf(const Dictionary& root) && {
    walk(root, 0);
    return std::move(leaves_);
  }

 private:
  void walk(const Dictionary& node, size_t depth) {
    if (depth >= limits::pageTreeDepth || !visited_.insert(&node).second) return;
    const Array* kids = node.array("Kids");
    if (!kids) {
      if (!isTypedAsPages(node)) leaves_.push_back(&node);
      return;
    }
    for (size_t index = 0; index < kids->count() && leaves_.size() < limits::pages && kidsLeft_ > 0; ++index) {
      --kidsLeft_;
      if (const Dictionary* kid = kids->dictionary(index)) walk(*kid, depth + 1);
    }
  }

  PageList leaves_;
  std::unordered_set<const Dictionary*> visited_;
  size_t kidsLeft_ = limits::pageTreeKids;
};

// The nearest value of the wanted kind on the way from the page to the root. The depth also ends a loop of parents.
Value inherited(const Dictionary& page, TextView key, Value::Tag wanted) {
  const Dictionary* node = &page;
  for (size_t depth = 0; node && depth < limits::pageTreeDepth; ++depth) {
    if (const Value value = node->valueOrNull(key); value.tag() == wanted) return value;
    node = node->dictionary("Parent");
  }
  return {};
}

std::optional<CGRect> box(const Dictionary& page, TextView key) {
  const Array* array = inherited(page, key, Value::Tag::array).array();
  const auto corners = array ? array->numbers<4>() : std::nullopt;
  if (!corners) return std::nullopt;
  const auto [x0, y0, x1, y1] = *corners;
  return CGRect(std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0));
}

// The streams of a content array, each looked up once however often it is asked for, since a lookup can load an
// object. They are looked up in order.
class ContentStreams {
 public:
  explicit ContentStreams(const Array& array) : array_(array) {}

  size_t count() const { return array_.count(); }

  const Stream* at(size_t index) {
    while (found_.size() <= index) found_.push_back(array_.stream(found_.size()));
    return found_[index];
  }

 private:
  const Array& array_;
  std::vector<const Stream*> found_;
};

// A stream of an array whose data was asked for already.
struct Asked {
  const Stream* stream = nullptr;
  SharedBytes data;  // null where it was too long to keep, or had none
  bool hasData = false;
};

// The most that a join can hold: the bound, with the line end before a stream that fits.
constexpr size_t longestJoin = limits::joinedContents + 1;

// Makes room in the join for `count` more bytes. A join beyond a few mebibytes moves only once more, to room for the
// longest, so that it is neither held twice over nor moved again and again while it grows: the room that it does not
// fill is never touched, and `fitJoin` hands it back.
void makeRoomInJoin(Bytes& joined, size_t count) {
  // Far beyond the longest page of the test corpus, which joins 0.38 MiB.
  constexpr size_t mostToDouble = limits::mostToDouble;
  const size_t needed = joined.size() + count;
  if (needed <= joined.capacity()) return;
  joined.reserve(needed <= mostToDouble ? 2 * needed : std::max(needed, longestJoin));
}

// A join that moved to room for the longest gives back what it leaves unused, as a decoded stream does.
void fitJoin(Bytes& joined) {
  if (joined.capacity() >= longestJoin && joined.capacity() - joined.size() > joined.size() / 8) joined.shrink_to_fit();
}

// Appends the data of a stream of an array to the join, with a line end before it unless it comes first: as it is
// inflated, so that a long stream is not held beside the join. Returns false where it does not fit, and the join ends.
bool appendToJoin(const Stream& stream, Bytes& joined, std::vector<size_t>& streamEnds) {
  const size_t start = joined.size();
  const bool isSeparated = start != 0;
  if (isSeparated) {
    makeRoomInJoin(joined, 1);
    joined.push_back('\n');
  }
  bool fits = true;
  const StreamScan scan = stream.scan([&](ByteView piece) {
    fits = fits && joined.size() - isSeparated + piece.size() <= limits::joinedContents;
    if (fits) {
      makeRoomInJoin(joined, piece.size());
      joined.insert(joined.end(), piece.begin(), piece.end());
    }
    return true;
  });
  if (!scan.hasData || !fits) {
    joined.resize(start);
    return !scan.hasData;
  }
  if (isSeparated) streamEnds.push_back(start);
  return true;
}

// The streams of an array, one after another, with a line end between two. The first ones may have been asked for.
// Those that would run beyond the bound are left out, and `isCut` says so.
Bytes joinContents(ContentStreams& streams, std::vector<size_t>& streamEnds, bool& isCut, std::span<Asked> asked = {}) {
  Bytes joined;
  for (size_t index = 0; index < streams.count(); ++index) {
    if (index >= asked.size()) {
      const Stream* stream = streams.at(index);
      if (stream && !appendToJoin(*stream, joined, streamEnds)) {
        isCut = true;
        break;
      }
      continue;
    }
    Asked& earlier = asked[index];
    if (earlier.hasData && !earlier.data) earlier.data = earlier.stream->rescanned();
    const SharedBytes& data = earlier.data;
    if (!data) continue;
    if (joined.size() + data->size() > limits::joinedContents) {
      isCut = true;
      break;
    }
    makeRoomInJoin(joined, (joined.empty() ? 0 : 1) + data->size());
    if (!joined.empty()) {
      streamEnds.push_back(joined.size());
      joined.push_back('\n');
    }
    joined.insert(joined.end(), data->begin(), data->end());
  }
  fitJoin(joined);
  return joined;
}

// Scans the streams of an array in turn, as `joinContents` asks for them, until one that it would join matters: then
// gives the joined content. Nothing when none does.
std::optional<Bytes> joinContentsIfTheyMatter(ContentStreams& streams, std::vector<size_t>& streamEnds, bool& isCut,
                                              const PieceSink& matters) {
  std::vector<Asked> asked;
  size_t joinedSize = 0;
  for (size_t index = 0; index < streams.count(); ++index) {
    Asked& stream = asked.emplace_back(Asked{streams.at(index)});
    if (!stream.stream) continue;
    bool isMattering = false;
    const StreamScan scan =
        stream.stream->scan([&](ByteView piece) { return !(isMattering = isMattering || matters(piece)); });
    // A stream stopped where it mattered is as though it had not been asked for.
    if (scan.isStopped) return joinContents(streams, streamEnds, isCut, std::span(asked).first(index));
    if (!scan.hasData) continue;
    if (joinedSize + scan.size > limits::joinedContents) {
      isCut = true;
      return std::nullopt;
    }
    stream.data = scan.data;
    stream.hasData = true;
    if (isMattering) return joinContents(streams, streamEnds, isCut, asked);
    joinedSize += (joinedSize > 0 ? 1 : 0) + scan.size;
  }
  return std::nullopt;
}

// Whether the streams of content that cannot matter can be left undecoded, as asking for them would leave all else:
// each draws on nothing that other streams share, and `joinContentsIfTheyMatter` would ask for each. It asks for a
// stream while those before it join within the bound, as they surely do while the most that they can hold does.
bool canLeaveUndecoded(ContentStreams& streams) {
  uint64_t most = 0;
  for (size_t index = 0; index < streams.count(); ++index) {
    if (most > limits::joinedContents) return false;
    const Stream* stream = streams.at(index);
    if (!stream) continue;
    const auto size = stream->mostDataOfItsOwn();
    if (!size) return false;
    most += 1 + uint64_t{*size};
  }
  return true;
}

}  // namespace

std::optional<PageList> numberedPages(const Dictionary& root) {
  const int64_t count = root.integer("Count").value_or(0);
  if (count < 1 || static_cast<uint64_t>(count) > limits::pages) return std::nullopt;
  PageList places(static_cast<size_t>(count));
  Numbering().fill(root, places);
  return places.front() ? std::optional(std::move(places)) : std::nullopt;
}

PageList leafPages(const Dictionary& root) { return LeafWalk().leavesOf(root); }

const Dictionary* resourcesOf(const Dictionary& node) {
  return inherited(node, "Resources", Value::Tag::dictionary).dictionary();
}

namespace {

Page buildPageOf(const Dictionary& node, const Value& contents) {
  SharedBytes data;
  std::vector<size_t> streamEnds;
  bool isCut = false;
  if (const Stream* stream = contents.stream()) data = stream->data();
  if (const Array* array = contents.array()) {
    ContentStreams streams(*array);
    data = std::make_shared<Bytes>(joinContents(streams, streamEnds, isCut));
  }
  Page page = buildBlankPage(node);
  if (data) page.contents = std::move(data);
  page.streamEnds = std::move(streamEnds);
  page.isCut = isCut;
  return page;
}

}  // namespace

Page buildPage(const Dictionary& node) { return buildPageOf(node, node.valueOrNull("Contents")); }

// Once `matters` has said yes, only a stream that is kept whole goes on decoding; a longer one is decoded again whole.
// Decoding loads nothing, so the page's resources and boxes, which it reads after the filters of its one stream as
// `buildPage` does, are read before the decoding.
Page buildPageIfContentMatters(const Dictionary& node, const ResourcesTest& mayMatterWith, const PieceSink& matters) {
  const Value contents = node.valueOrNull("Contents");
  const Stream* stream = contents.stream();
  if (const Array* array = contents.array()) {
    Page page = buildBlankPage(node);
    ContentStreams streams(*array);
    if (!mayMatterWith(page.resources) && canLeaveUndecoded(streams)) return page;
    if (auto joined = joinContentsIfTheyMatter(streams, page.streamEnds, page.isCut, matters))
      page.contents = std::make_shared<Bytes>(*std::move(joined));
    return page;
  }
  if (!stream) return buildPageOf(node, contents);
  const bool drawsOnNothingShared = stream->mostDataOfItsOwn().has_value();
  Page page = buildBlankPage(node);
  if (drawsOnNothingShared && !mayMatterWith(page.resources)) return page;
  bool isMattering = false;
  const StreamScan scan = stream->scan([&](ByteView piece) { return !(isMattering = isMattering || matters(piece)); });
  if (scan.isStopped) {
    if (SharedBytes data = stream->data()) page.contents = std::move(data);
  } else if (isMattering && scan.data) {
    page.contents = scan.data;
  }
  return page;
}

Page buildBlankPage(const Dictionary& node) {
  Page page;
  page.contents = std::make_shared<Bytes>();
  page.resources = resourcesOf(node);
  page.mediaBox = box(node, "MediaBox").value_or(usLetter);
  page.cropBox = box(node, "CropBox").value_or(page.mediaBox);
  return page;
}

}  // namespace quirela::RozIDU
