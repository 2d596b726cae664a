// Counts the elements of the tag tree (ISO 32000-1, 14.7) in document order. The tree may be deep, shared and cyclic,
// so the walk keeps its own stack and enters each dictionary and each array once.

#include <map>
#include <unordered_set>
#include <utility>

#include "pdf_content/Entries.hpp"
#include "pdf_content/PDFEmbeddedStructure.hpp"
#include "pdf_content/SharedNames.hpp"

namespace quirela::PDFEmbeddedStructure {
namespace {

using RozIDU::Array;
using RozIDU::Dictionary;
using RozIDU::Value;

// Bounds the walk on huge trees; reaching it with elements still waiting marks the result as
// truncated.
constexpr int64_t maxElements = 200'000;
// Role maps can be cyclic.
constexpr int maxRoleMappings = 8;

bool statesBBox(const Dictionary* attributes) { return numbersAt<4>(attributes, "BBox").has_value(); }

bool anyStatesBBox(const Array& attributeList) {
  for (size_t index = 0; index < attributeList.count(); ++index) {
    if (statesBBox(attributeList.dictionary(index))) return true;
  }
  return false;
}

// Walks the tree depth first from an explicit stack. Types and roles are keyed by the address of
// their text, so `names_` and the role map must keep those texts in place while the walk runs.
class TagTreeWalk {
 public:
  // Good for one call, since the result is moved out. The role map has to be complete before the
  // first element is counted, because `countOf` settles each type's role once and keeps pointers
  // into the map.
  StructureTree summarize(const Dictionary& root) && {
    if (const Dictionary* roleMap = root.dictionary("RoleMap")) readRoleMap(*roleMap);
    // Keeps a kid that points back to the root from being counted as an element.
    visited_.insert(&root);
    push(root.valueOrNull("K"));
    while (!pending_.empty() && tree_.elements < maxElements) {
      const Dictionary& element = *pending_.back();
      pending_.pop_back();
      count(element);
      push(element.valueOrNull("K"));
    }
    tree_.truncated = !pending_.empty();
    // One role can have two entries: "P" as written and "P" as the target of a mapping are
    // different texts at different addresses. Adding, rather than assigning, brings them together.
    for (const auto& [role, counted] : counts_) tree_.countsByRole[*role] += counted.elements;
    return std::move(tree_);
  }

 private:
  // The elements of one role, whichever types map to it.
  struct Count {
    int64_t elements = 0;
    bool isFigure = false;
    bool isTable = false;
  };

  void readRoleMap(const Dictionary& roleMap) {
    for (const TextView type : roleMap.keys()) {
      if (const auto role = roleMap.name(type)) tree_.roleMap.emplace(Text(type), names_.copy(role->bytes()));
    }
  }

  // Each type is mapped once, however many elements have it.
  Count& countOf(TextView type) {
    // Equal names share one text, so its address can stand for the name.
    const Text* written = names_(type.bytes()).get();
    auto [known, isNew] = roles_.try_emplace(written, written);
    if (isNew) {
      const Text* role = written;
      // Follows the chain until a type is unmapped or maps to itself. In a cycle of A to B and B
      // to A, the eighth step ends on A again.
      for (int step = 0; step < maxRoleMappings; ++step) {
        const auto mapped = tree_.roleMap.find(*role);
        if (mapped == tree_.roleMap.end() || mapped->second == *role) break;
        role = &mapped->second;
      }
      known->second = role;
      counts_.try_emplace(role, Count{.isFigure = *role == "Figure", .isTable = *role == "Table"});
    }
    return counts_.at(known->second);
  }

  bool hasBBox(const Dictionary& element) {
    const Value attributes = element.valueOrNull("A");
    const Array* list = attributes.array();
    // An attribute list is scanned once, however many figures and tables refer to it.
    return list ? listsWithBBox_.get(*list, anyStatesBBox) : statesBBox(attributes.dictionary());
  }

  void count(const Dictionary& element) {
    const auto type = element.name("S");
    // An element without a type is not counted, but its kids are still walked.
    if (!type) return;
    Count& role = countOf(*type);
    ++tree_.elements;
    ++role.elements;
    if (role.isFigure && hasBBox(element)) ++tree_.figuresWithBBox;
    if (role.isTable && hasBBox(element)) ++tree_.tablesWithBBox;
  }

  void push(Value kids) {
    const Array* list = kids.array();
    if (!list) return pushElement(kids.dictionary());
    // A kids array met again, through sharing or a cycle, adds nothing.
    if (!visited_.insert(list).second) return;
    // Pushed from the last to the first, so that the first kid is popped first and the order stays
    // that of the document.
    for (size_t index = list->count(); index-- > 0;) pushElement(list->dictionary(index));
  }

  void pushElement(const Dictionary* kid) {
    if (!kid) return;
    const std::string_view type = keywordAt(*kid, "Type");
    // These dictionaries point to page content or objects and are no elements, so they take no
    // place on the stack.
    const bool refersToContent = type == "OBJR" || type == "MCR";
    if (!refersToContent && visited_.insert(kid).second) pending_.push_back(kid);
  }

  StructureTree tree_;
  std::map<const Text*, const Text*> roles_;  // by the type as written
  std::map<const Text*, Count> counts_;
  std::vector<const Dictionary*> pending_;
  // Untyped, because dictionaries and arrays share the one set.
  std::unordered_set<const void*> visited_;
  OncePerObject<Array, bool> listsWithBBox_;
  SharedNames names_;
};

}  // namespace

StructureTree structureTree(const Dictionary& root) { return TagTreeWalk().summarize(root); }

}  // namespace quirela::PDFEmbeddedStructure
