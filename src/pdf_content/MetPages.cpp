/*
 * Remembers the pages met so far, to tell whether another page has the same content and resources
 * that lead to the same objects. Pages are grouped by the identity of their content streams, not
 * by their bytes. Each group holds the resource dictionaries met with that content, and the latest
 * one that add() entered, with which includeOneLike() compares a dictionary that is new to it.
 */
#include "pdf_content/MetPages.hpp"

#include <algorithm>
#include <array>
#include <functional>

#include "pdf/PageTree.hpp"

namespace quirela {
namespace {

using RozIDU::Dictionary;
using RozIDU::Value;

// The resources that the scanner looks up.
constexpr std::array<TextView, 3> scannedCategories{"Font", "XObject", "Properties"};

// Left unresolved, because it is the references that get compared. A missing entry becomes null.
Value written(const Dictionary& dictionary, TextView name) { return dictionary.unresolved(name).value_or(Value()); }

// Two fonts written in place are different fonts, however alike.
bool isSameObject(Value a, Value b) {
  // Two missing entries are the same, but an object written in place equals nothing, not even
  // itself.
  return a.reference() ? a.reference() == b.reference() : a.isNull() && b.isNull();
}

bool namesSameObjects(Value a, Value b) {
  if (!a.dictionary() || !b.dictionary()) return isSameObject(a, b);
  const auto names = a.dictionary()->keys();
  // F1 has to lead to the same object on both sides; a name found on one side only makes them
  // differ.
  return names == b.dictionary()->keys() && std::ranges::all_of(names, [&](TextView name) {
           return isSameObject(written(*a.dictionary(), name), written(*b.dictionary(), name));
         });
}

bool areAlike(const Dictionary* a, const Dictionary* b) {
  return a && b && std::ranges::all_of(scannedCategories, [&](TextView category) {
           return namesSameObjects(written(*a, category), written(*b, category));
         });
}

}  // namespace

MetPages::Content MetPages::Content::of(const Dictionary& page) {
  const Value contents = page.valueOrNull("Contents");
  if (const RozIDU::Array* parts = contents.array()) return {nullptr, parts->unresolved()};
  return {contents.stream(), {}};
}

bool MetPages::Content::operator<(const Content& other) const {
  // std::less orders unrelated pointers consistently, which the plain operator does not promise.
  if (stream != other.stream) return std::less()(stream, other.stream);
  if (parts.size() != other.parts.size()) return parts.size() < other.parts.size();
  // The lengths are equal here, so sharing the same data means equal parts, and the comparison can
  // be spared.
  return parts.data() != other.parts.data() &&
         std::ranges::lexicographical_compare(parts, other.parts, {}, &Value::reference, &Value::reference);
}

void MetPages::add(const Dictionary& page) {
  const Dictionary* resources = RozIDU::resourcesOf(page);
  Resources& known = met_[Content::of(page)];
  known.all.insert(resources);
  known.latest = resources;
}

bool MetPages::mayLeadAnywhere(const Dictionary* resources) {
  // An entry that is present counts, even if it is an empty dictionary.
  return resources && std::ranges::any_of(scannedCategories,
                                          [&](TextView category) { return !written(*resources, category).isNull(); });
}

bool MetPages::includeOneLike(const Dictionary& page) {
  const auto found = met_.find(Content::of(page));
  if (found == met_.end()) return false;
  Resources& known = found->second;
  const Dictionary* resources = RozIDU::buildBlankPage(page).resources;
  if (known.all.contains(resources)) return true;
  if (!areAlike(resources, known.latest)) return false;
  // The next page with this dictionary is found by address, without a comparison.
  known.all.insert(resources);
  return true;
}

}  // namespace quirela
