// Taking margin stamps out of one text: first wherever a stamp stands scalar for scalar, then piece by piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "annotations/MarginStampFragments.hpp"
#include "platform/text/Text.hpp"

namespace quirela::MarginStampText {

// Anything shorter, a page number or a journal's initials, could as well be the paper's own text.
constexpr size_t minStampUtf16Length = 16;

// Takes out the best piece of any of the records, again and again, each time from the text that the cut before left.
std::u32string withoutPieces(const MarginStampFragments::RecordSet& records, std::u32string_view scalars);

// A margin text, prepared for searching.
struct Stamp {
  std::u32string form;
  std::optional<MarginStampFragments::Record> record;  // only a download stamp is looked for in pieces

  // Absent when the text is too short to be removed safely.
  static std::optional<Stamp> prepare(TextView marginText);
};

// Where each of many forms, all different, ends in a text, found in one pass over it.
class FormAutomaton {
 public:
  static constexpr size_t root = 0;

  FormAutomaton() = default;
  explicit FormAutomaton(std::span<const std::u32string_view> forms);

  // The node of the longest end of the scalars read, and then `scalar`, that begins a form.
  size_t next(size_t node, char32_t scalar) const;

  // Gives the index of each form that the scalars read up to the node end with.
  template <class Each>
  void forEachEnding(size_t node, Each each) const {
    for (uint32_t end = nodes_[node].nearestEnd; end != none; end = nodes_[nodes_[end].fallback].nearestEnd) {
      each(size_t{nodes_[end].form});
    }
  }

 private:
  static constexpr uint32_t none = UINT32_MAX;

  // The children of each node are consecutive, in the order of their scalars, and placed as a walk in depth first
  // order reaches their parent, so that the nodes that only one form passes through follow one another: a text that
  // holds the forms is read through the automaton in the order of its memory. The whole automaton is two arrays,
  // however many forms a page holds.
  struct Node {
    uint32_t fallback = 0;       // the longest proper suffix of this node's keys that is a node too
    uint32_t nearestEnd = none;  // this node or the nearest of its fallbacks where a form ends
    uint32_t form = none;        // that ends here
    uint32_t firstChild = 0;
    uint32_t childCount = 0;
  };

  // The child of the node by `scalar`, or none.
  uint32_t child(size_t node, char32_t scalar) const;

  std::vector<Node> nodes_{1};
  std::vector<char32_t> scalars_{0};  // by node: the last of its keys
};

// A stamp as it stands in a text, and for each of its prefixes the length of its longest proper prefix that is also
// its suffix, by which a search for it reads each scalar of a text once.
struct Form {
  std::u32string_view scalars;
  std::vector<size_t> borders;
};

// Removes one list of stamps, which must outlive it, from any number of texts.
class Remover {
 public:
  Remover() = default;
  explicit Remover(std::span<const Stamp* const> stamps);

  // Absent when the text holds no stamp.
  std::optional<Text> removing(TextView from);

 private:
  std::optional<Text> search(TextView from) const;

  std::vector<Form> forms_;  // longest first, since one stamp may contain another
  FormAutomaton automaton_;  // of the forms
  MarginStampFragments::RecordSet records_;
  // A change log repeats the same few texts many times. By spelling, as the search is.
  std::unordered_map<std::string, std::optional<Text>> answers_;
};

}  // namespace quirela::MarginStampText
