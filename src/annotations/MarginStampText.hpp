// Taking margin stamps out of one text: first wherever a stamp stands scalar for scalar, then piece by piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <tuple>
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
// The same of the records of several sets, as of one set of them all in the order of their ranks.
std::u32string withoutPieces(std::vector<const MarginStampFragments::RecordSet*> sets,
                             const MarginStampFragments::PieceSearch::Ranking& ranking, std::u32string_view scalars);
std::u32string withoutPieces(MarginStampFragments::PieceSearch& text);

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

// A stamp as it stands in a text.
struct Form {
  std::u32string_view scalars;
};

// Where a form or a record of a list of stamps comes from: the first of the list's pages that holds it, and its place
// among the forms or the records of that page's stamps, in their order, each counted once.
struct Origin {
  int64_t page = 0;
  uint32_t place = 0;
};

// The stamps of some pages, which must outlive it, prepared for searching any number of texts: alone, or together with
// those of other pages.
class StampList {
 public:
  struct Page {
    int64_t index = 0;
    std::span<const Stamp* const> stamps;
  };

  StampList() = default;
  // In the order of their pages.
  explicit StampList(std::span<const Page> pages);

  bool empty() const { return forms_.empty(); }
  std::span<const Form> forms() const { return forms_; }  // longest first, since one stamp may contain another
  const Origin& formOrigin(size_t form) const { return formOrigins_[form]; }
  const FormAutomaton& automaton() const { return automaton_; }
  const MarginStampFragments::RecordSet& records() const { return records_; }
  const Origin& recordOrigin(size_t record) const { return recordOrigins_[record]; }
  // Whether its stamps are those of one page, whose forms and records stand in their places there.
  bool isOfOnePage() const { return isOfOnePage_; }

 private:
  bool isOfOnePage_ = true;
  std::vector<Form> forms_;
  std::vector<Origin> formOrigins_;
  FormAutomaton automaton_;  // of the forms
  MarginStampFragments::RecordSet records_;
  std::vector<Origin> recordOrigins_;
};

// The pages that each form and each record's keys stand on, where they stand on more than one: ascending.
struct SharedStamps {
  std::unordered_map<std::u32string_view, std::vector<int64_t>> formPages;
  std::unordered_map<std::u32string_view, std::vector<int64_t>> recordPages;
};

// Lists of the stamps of some pages searched together, as one list of all those pages' stamps, in the order of the
// pages, would be: a form or a record that several pages hold counts on the first of them alone.
class ListSearch final : public MarginStampFragments::PieceSearch::Ranking {
 public:
  // A form among those of all the lists: the longest first; of equally long ones, as their stamps come.
  struct FormKey {
    size_t length = 0;
    uint32_t page = 0;  // in order among the pages searched
    uint32_t place = 0;
    uint32_t list = 0;
    uint32_t form = 0;

    bool operator<(const FormKey& other) const {
      return std::tuple(other.length, page, place) < std::tuple(length, other.page, other.place);
    }
  };

  // Every page of a list is among `pages`, which are ascending, and each page's records are counted in `recordCounts`.
  ListSearch(std::vector<const StampList*> lists, std::vector<int64_t> pages, std::vector<uint32_t> recordCounts,
             const SharedStamps* shared);

  // Absent when the text holds no stamp.
  std::optional<Text> removing(TextView from) const;

  std::span<const StampList* const> lists() const { return lists_; }
  FormKey formKey(size_t list, size_t form) const;
  // Whether a page before the one the form comes from holds it too.
  bool isFormHeldBefore(size_t list, size_t form) const;
  uint32_t rank(size_t list, size_t record) const override;

 private:
  // Takes the pieces of every list's records out.
  void searchPieces(std::u32string& scalars) const;
  uint32_t pageOrder(int64_t page) const;
  bool isHeldBefore(const std::unordered_map<std::u32string_view, std::vector<int64_t>>& pagesOf,
                    std::u32string_view stamp, int64_t page) const;

  std::vector<const StampList*> lists_;
  std::vector<int64_t> pages_;
  std::vector<uint32_t> firstRecords_;  // by page: how many records the pages before it hold
  const SharedStamps* shared_;
  mutable std::unordered_map<uint64_t, bool> heldBefore_;  // by list and form, or list and record, as asked
};

// Removes one list of stamps, which must outlive it, from any number of texts.
class Remover {
 public:
  Remover() = default;
  explicit Remover(std::span<const Stamp* const> stamps);

  // Absent when the text holds no stamp.
  std::optional<Text> removing(TextView from);

 private:
  StampList list_;
  // A change log repeats the same few texts many times. By spelling, as the search is.
  std::unordered_map<std::string, std::optional<Text>> answers_;
};

}  // namespace quirela::MarginStampText
