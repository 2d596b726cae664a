/*
 * Builds a Document from the catalog, the trailer's Info dictionary and the first pages of a file.
 * The work centres on Navigation, whose constructor indexes the page dictionaries first, then
 * resolves named destinations against that index; links() in turn looks names up in the finished
 * map. Entries that do not resolve become nullopt on the way and drop out, or leave a link without
 * a destination. Only an excess of annotations is answered with a failure instead.
 */
#include "pdf_content/PDFEmbeddedStructure.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "pdf/File.hpp"
#include "pdf/TextString.hpp"
#include "pdf_content/Entries.hpp"
#include "pdf_content/QuartzGeometry.hpp"
#include "pdf_content/SharedNames.hpp"
#include "platform/Failure.hpp"
#include "platform/Lookup.hpp"

namespace quirela::PDFEmbeddedStructure {
namespace {

using RozIDU::Array;
using RozIDU::Dictionary;
using RozIDU::Value;

constexpr size_t maxNamedDestinations = 100'000;
constexpr size_t maxNameTreeNodes = 20'000;
constexpr size_t maxNameTreeDepth = 64;
constexpr size_t maxAnnotationsPerPage = 10'000;
// Pages can share one list of annotations, so that a small file could ask for billions of links. A document whose pages
// hold more annotations than this fails the call; the document of the test corpus with the most links has 367.
constexpr size_t maxAnnotations = 500'000;

// Where on its page an explicit destination points (ISO 32000-1, table 151).
Destination viewOf(const Array& target, int64_t pageIndex) {
  // An infinite or NaN coordinate counts as absent. A NaN would also make a Destination unequal to
  // itself under the defaulted comparison.
  const auto coordinate = [&](size_t index) {
    const auto number = target.number(index);
    return number && std::isfinite(*number) ? number : std::nullopt;
  };
  const std::string_view fit = target.name(1).value_or(TextView()).bytes();
  // Destination takes top before left, while the file writes left first: [page /XYZ 72 700 0]
  // gives top 700 and left 72. FitR lists left, bottom, right, top, so its top is at index 5.
  if (fit == "XYZ") return {pageIndex, coordinate(3), coordinate(2)};
  if (fit == "FitR") return {pageIndex, coordinate(5), coordinate(2)};
  if (fit == "FitH" || fit == "FitBH") return {.pageIndex = pageIndex, .top = coordinate(2)};
  if (fit == "FitV" || fit == "FitBV") return {.pageIndex = pageIndex, .left = coordinate(2)};
  // Every other fit, and a missing one, keeps just the page.
  return {pageIndex};
}

// The destinations and links of the first pages of a file.
class Navigation {
 public:
  Navigation(RozIDU::File& file, const Dictionary& catalog, size_t pageCount) {
    for (size_t index = 0; index < pageCount; ++index) {
      // Null pages are pushed too, so that a position in pages_ stays equal to the page index. If
      // one dictionary serves several pages, emplace keeps the lowest index.
      pages_.push_back(file.pageDictionary(index));
      if (pages_.back()) indexOfPage_.emplace(pages_.back(), index);
    }
    // This dictionary is read before the name tree, so its entry wins where both define the same
    // name. Its keys are wrapped as name values to pass through nameOf like the keys of the tree.
    if (const Dictionary* byName = catalog.dictionary("Dests")) {
      for (const TextView name : byName->keys()) addNamed(Value::ofName(name), byName->valueOrNull(name));
    }
    if (const Dictionary* root = dictionaryAt(catalog.dictionary("Names"), "Dests")) readNameTree(*root);
  }

  std::vector<NamedDestination> namedDestinations() const {
    std::vector<NamedDestination> list;
    list.reserve(named_.size());
    // The map iterates in key order, which is what sorts the list by name.
    for (const auto& [name, target] : named_) list.push_back({name, target});
    return list;
  }

  std::vector<Link> links() {
    std::vector<Link> list;
    size_t annotationsLeft = maxAnnotations;
    for (size_t page = 0; page < pages_.size(); ++page) {
      const Array* annotations = pages_[page] ? pages_[page]->array("Annots") : nullptr;
      if (!annotations) continue;
      // Annotations past the limit of one page are ignored, whereas passing the limit of the
      // document fails. Those that are no links count as well: 50 pages with 10,000 entries each
      // use up the 500,000, and one more entry on a 51st page fails.
      const size_t count = std::min(annotations->count(), maxAnnotationsPerPage);
      // Checked before the subtraction, which would otherwise wrap around, as the counter is
      // unsigned.
      require(count <= annotationsLeft, "too many annotations");
      annotationsLeft -= count;
      for (size_t index = 0; index < count; ++index) {
        if (auto found = link(annotations->dictionary(index), page)) list.push_back(*std::move(found));
      }
    }
    return list;
  }

 private:
  // A page is given by its dictionary or by its index.
  std::optional<int64_t> pageIndexOf(Value page) const {
    // With 3 pages, 0 to 2 are accepted. An integer outside the range ends the search here and is
    // not tried as a dictionary.
    if (const auto index = page.integer()) return *index >= 0 && *index < std::ssize(pages_) ? index : std::nullopt;
    return lookUp(indexOfPage_, page.dictionary());
  }

  // Accepts the array itself or a dictionary that holds it under D. A name or string gives
  // nullopt, so one named destination cannot lead to another.
  std::optional<Destination> destination(Value value) const {
    const Array* target = value.dictionary() ? value.dictionary()->array("D") : value.array();
    const auto pageIndex = target ? pageIndexOf(target->valueOrNull(0)) : std::nullopt;
    return pageIndex ? std::optional(viewOf(*target, *pageIndex)) : std::nullopt;
  }

  // A string counts as UTF-8 here, not as a text string, so that it equals the name object of the same bytes.
  std::optional<Text> nameOf(Value value) {
    if (const auto name = value.name()) return names_.copy(name->bytes());
    if (const auto string = value.string()) return names_.copy(asChars(*string));
    return std::nullopt;
  }

  // The first value of a name that leads to a page wins.
  void addNamed(Value key, Value value) {
    // The target is resolved first, so an entry that leads nowhere costs no copy of its name and
    // does not block a later entry of the same name. Once the map is full, nothing more is
    // resolved.
    const auto target = named_.size() < maxNamedDestinations ? destination(value) : std::nullopt;
    if (auto name = target ? nameOf(key) : std::nullopt) named_.emplace(*std::move(name), *target);
  }

  // In document order, each node and each array once. Neither the order of the names nor /Limits is relied on.
  void readNameTree(const Dictionary& root) {
    // Holds both nodes and Kids arrays, hence the untyped pointers. Marking the root at the start
    // stops a cycle that leads back to it.
    std::unordered_set<const void*> visited{&root};
    std::unordered_set<const Array*> leavesRead;
    // An explicit stack of nodes with their depths, so that a deep tree does not use up the call
    // stack.
    std::vector<std::pair<const Dictionary*, size_t>> pending{{&root, 0}};
    for (size_t nodes = 0; nodes < maxNameTreeNodes && !pending.empty(); ++nodes) {
      const auto [node, depth] = pending.back();
      pending.pop_back();
      // A node may carry both Names and Kids; its own pairs are taken before those of its kids.
      const Array* pairs = node->array("Names");
      if (pairs && leavesRead.insert(pairs).second) addNamedPairs(*pairs);
      // The root has depth 0. Nodes at depth 64 still have their pairs read, but their kids are
      // not followed.
      const Array* kids = depth < maxNameTreeDepth ? node->array("Kids") : nullptr;
      if (!kids || !visited.insert(kids).second) continue;
      // Pushed from last to first, so that the first kid is popped next, and its whole subtree is
      // read before its siblings. The order matters because the first usable value of a name wins.
      for (size_t index = kids->count(); index-- > 0;) {
        const Dictionary* kid = kids->dictionary(index);
        if (kid && visited.insert(kid).second) pending.emplace_back(kid, depth + 1);
      }
    }
  }

  void addNamedPairs(const Array& pairs) {
    // Keys and values alternate. A last key without a value is skipped: 5 entries make two pairs.
    // Writing index + 1 on the left avoids count() - 1, which would wrap for an empty array.
    for (size_t index = 0; index + 1 < pairs.count() && named_.size() < maxNamedDestinations; index += 2) {
      const Value key = pairs.valueOrNull(index);
      addNamed(key, pairs.valueOrNull(index + 1));
    }
  }

  // Needs a Link subtype and a usable rectangle. Where the link leads is optional: one with an
  // unknown action, or none, is still returned with its area.
  std::optional<Link> link(const Dictionary* annotation, size_t pageIndex) {
    if (!annotation || keywordAt(*annotation, "Subtype") != "Link") return std::nullopt;
    const auto corners = numbersAt<4>(annotation, "Rect");
    if (!corners) return std::nullopt;
    const QuartzRect area = QuartzRect::spanning(*corners);
    if (!area.isFinite()) return std::nullopt;

    Link found{static_cast<int64_t>(pageIndex), area.asCGRect()};
    // A Dest entry takes precedence: the action is not consulted when there is one, even if it
    // fails to resolve.
    if (const auto target = (*annotation)["Dest"]) {
      aim(found, *target);
    } else if (const Dictionary* action = annotation->dictionary("A")) {
      const std::string_view type = keywordAt(*action, "S");
      if (type == "GoTo") aim(found, action->valueOrNull("D"));
      found.isURI = type == "URI";
    }
    return found;
  }

  // A named target keeps its name even if named_ does not know it, and then has no destination.
  // Anything other than a name or string is tried as an explicit destination.
  void aim(Link& link, Value target) {
    link.destinationName = nameOf(target);
    if (!link.destinationName) {
      link.destination = destination(target);
    } else if (const auto known = named_.find(*link.destinationName); known != named_.end()) {
      link.destination = known->second;
    }
  }

  std::vector<const Dictionary*> pages_;  // null for a page that the page tree fails to hold
  std::unordered_map<const Dictionary*, int64_t> indexOfPage_;
  // Filled by the constructor alone, so it is complete before any link is aimed.
  std::map<Text, Destination> named_;
  SharedNames names_;
};

// Null when the dictionary or the entry is absent, so an empty string in the file stays distinct
// from a missing one.
std::optional<Text> textAt(const Dictionary* dictionary, TextView key) {
  const auto bytes = dictionary ? dictionary->string(key) : std::nullopt;
  return bytes ? std::optional(RozIDU::textString(*bytes)) : std::nullopt;
}

}  // namespace

std::optional<Document> read(RozIDU::File& file, size_t pageCount) {
  const Dictionary* catalog = file.catalog();
  // Without a catalog there is nothing to start from, while a missing Info dictionary merely
  // leaves the producer and creator absent.
  if (!catalog) return std::nullopt;
  const Dictionary* info = file.trailer().dictionary("Info");
  const Dictionary* markInfo = catalog->dictionary("MarkInfo");
  const Dictionary* tagTree = catalog->dictionary("StructTreeRoot");
  Navigation navigation(file, *catalog, pageCount);
  return Document{
      .producer = textAt(info, "Producer"),
      .creator = textAt(info, "Creator"),
      .isMarked = markInfo && markInfo->boolean("Marked").value_or(false),
      .structure = tagTree ? std::optional(structureTree(*tagTree)) : std::nullopt,
      .hasOutlines = dictionaryAt(catalog->dictionary("Outlines"), "First") != nullptr,
      .destinations = navigation.namedDestinations(),
      .links = navigation.links(),
  };
}

}  // namespace quirela::PDFEmbeddedStructure
