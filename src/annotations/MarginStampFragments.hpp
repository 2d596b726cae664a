// Publishers print "Downloaded by ... on ..." in the margin, and a highlight made beside it sweeps the notice up:
// broken over lines, hyphenated, in another case, cut off at either end. This finds such a stamp, or a convincing piece
// of it, by comparing skeletons: texts without their spaces, dashes, case, accents and compatibility forms.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <vector>

namespace quirela::MarginStampFragments {

// In keys. The reader's name is unlikely to occur in the paper, so a piece that touches it may be shorter.
inline constexpr size_t minPieceLength = 24;
inline constexpr size_t minNamedPieceLength = 12;

// Half open; of scalars or of keys.
struct Range {
  size_t start = 0;
  size_t end = 0;

  size_t length() const { return end - start; }

  bool operator==(const Range&) const = default;
};

// White space, and the zero-width space.
bool isSpace(char32_t scalar);
// Hyphens, dashes and what is invisible.
bool isIgnorable(char32_t scalar);

struct Skeleton {
  std::u32string keys;
  // Where each key came from; a ligature gives several keys, a space none. A text of 2^32 scalars or more has no
  // skeleton: every index of one fits in 32 bits, in half the memory that a search reads it from.
  std::vector<uint32_t> scalarIndex;

  // The position of the first key that comes from this scalar or a later one.
  size_t key(size_t scalar) const;
  // The same, where every key before `from` comes from an earlier scalar: found in steps that double from there, so
  // that scalars read in their order cost what lies between them rather than a search of all the keys each.
  size_t key(size_t scalar, size_t from) const;
};

Skeleton skeleton(std::u32string_view scalars);

constexpr uint64_t pair(char32_t a, char32_t b) { return uint64_t{a} << 32 | b; }

// For each position of a pattern, how many of its keys from there on agree with its first ones; the first is the
// pattern's length.
std::vector<uint32_t> zFunction(std::u32string_view pattern);

// A piece is judged only if it reaches an edge, so a stamp of few edges is searched from them: for each, the keys that
// run on from it and those that lead up to it, reversed, which two scans of a text match all at once.
struct EdgeMatcher {
  size_t edge = 0;
  std::u32string keys;
  std::vector<uint32_t> agreement;  // of `keys`
};

// Where each pair of adjacent keys occurs in a stamp, in ascending order: three arrays, however many pairs the stamp
// has, rather than a block for each pair.
class PairStarts {
 public:
  PairStarts() = default;
  explicit PairStarts(std::u32string_view keys);

  // Empty where the pair never occurs.
  std::span<const uint32_t> of(uint64_t keys) const;
  // The pairs that occur, each once.
  std::span<const uint64_t> pairs() const { return pairs_; }

 private:
  std::vector<uint64_t> pairs_;      // ascending
  std::vector<uint32_t> ends_;       // by pair: where its positions end
  std::vector<uint32_t> positions_;  // of each pair in turn
};

// A download stamp, prepared for searching. Positions count its keys.
struct Record {
  std::u32string keys;
  std::vector<size_t> edges;  // ascending: where its lines and sentences begin, and so where a piece may be cut off
  std::optional<Range> name;  // of whoever downloaded the file
  PairStarts starts;
  // Empty when the stamp has too many edges for their matchers to be kept; it is then searched by its pairs alone.
  std::vector<EdgeMatcher> openings;  // the keys from 0 and from each edge
  std::vector<EdgeMatcher> closings;  // the keys up to each edge and up to the end, reversed
};

// Absent unless the stamp, which comes trimmed, speaks of a download.
std::optional<Record> downloadRecord(std::u32string_view stamp);

// For each hash of a window of keys, the records that hold such a window, in ascending order. One table for all the
// windows, so that a page of thousands of stamps costs a few blocks of memory rather than one for each window.
class WindowIndex {
 public:
  WindowIndex() = default;
  // Pairs of a window's hash and a record that holds it, in the order of their records, repeats allowed.
  explicit WindowIndex(std::span<const std::pair<uint64_t, size_t>> windows);

  bool empty() const { return records_.empty(); }
  std::span<const size_t> named(uint64_t hash) const;

 private:
  // Open addressing; a slot names no record when it is free, and its end is then 0.
  struct Slot {
    uint64_t hash = 0;
    uint32_t begin = 0;
    uint32_t end = 0;
  };

  size_t slotOf(uint64_t hash) const;

  std::vector<Slot> slots_;  // a power of two of them, at most half in use however many windows share a hash
  std::vector<size_t> records_;
};

// Notices alike, a page's notices that differ only in who downloaded the file, share most of their keys, so that every
// window of a text through those keys names every one of them. Yet a piece of a stamp starts or ends at one of its few
// edges. So the keys of such stamps from each edge on, and up to each edge read backwards, are kept in trees where the
// keys that stamps share are one path: a walk from a key of the text follows the path that the text spells and meets
// each branch once, however many stamps lie beyond it, and each branch knows the first of its stamps that a piece cut
// off there could be taken from. Each way through a tree opens with the key that stands before it in its stamp, or
// `unbounded` at the stamp's own end, since a run that the text would have let begin earlier is no run from the edge.
class StampTree {
 public:
  static constexpr uint32_t nobody = UINT32_MAX;
  static constexpr uint32_t root = 0;
  static constexpr char32_t unbounded = 0x110000;  // above every scalar

  // A way through the tree: its keys, the key before them first; its number, which orders the ways as their pieces
  // are ordered when they are as long; the fewest keys that a piece of it cut back to a whole word must keep to be
  // taken; whether a piece that runs to its end is taken; and how many keys from its start a piece that ends on an
  // edge of the stamp and is taken keeps.
  struct Entry {
    std::u32string keys;
    uint32_t way = 0;
    size_t fewestKept = minPieceLength;
    bool isEndTaken = false;
    std::vector<size_t> takenEdges;
  };

  StampTree() = default;
  explicit StampTree(std::vector<Entry> entries);

  bool empty() const { return nodes_.size() <= 1; }
  size_t deepest() const { return deepest_; }
  // By their first key.
  std::span<const std::pair<char32_t, uint32_t>> children(uint32_t node) const {
    return std::span(children_).subspan(nodes_[node].firstChild, nodes_[node].childCount);
  }
  // The key that the way to a node has at a depth short of the node's own.
  char32_t keyOnTheWay(uint32_t node, size_t depth) const { return keys_[nodes_[node].spelling + depth]; }
  size_t depth(uint32_t node) const { return nodes_[node].depth; }
  uint32_t child(uint32_t node, char32_t key) const;
  // The first way that ends at the node and whose whole piece is taken.
  uint32_t ending(uint32_t node) const { return nodes_[node].ending; }
  // The first way beyond the node, but not beyond `exceptChild` (`nobody` for none), that has an edge of its stamp at
  // the node, where a piece of it is taken whole.
  uint32_t edgeBeside(uint32_t node, uint32_t exceptChild) const;
  // The first way beyond the node of which a piece of `kept` keys may be taken: among all at or below it, or among
  // those below its children but one.
  uint32_t firstBelow(uint32_t node, size_t kept) const;
  uint32_t firstBeside(uint32_t node, uint32_t exceptChild, size_t kept) const;

 private:
  // A piece that keeps from minNamedPieceLength to minPieceLength keys, each a class of its own; longer ones are
  // taken from any stamp.
  static constexpr size_t keptClasses = minPieceLength - minNamedPieceLength + 1;
  using ByKept = std::array<uint32_t, keptClasses>;

  // The first of some ways below a node's children, the child it lies below, and the first below any other child.
  struct Beyond {
    uint32_t first = nobody;
    uint32_t child = nobody;
    uint32_t beside = nobody;

    void add(uint32_t way, uint32_t below);
    uint32_t except(uint32_t exceptChild) const { return child == exceptChild && child != nobody ? beside : first; }
  };

  // What a walk reads of every node it passes, apart from what it offers there, so that the walks of a page's text
  // through many stamps read few blocks of memory. The children of all the nodes are one array, each node's a range of
  // it, and the keys of all the ways another, each way's from where it parts from the way before it in their order,
  // which a tree of 2^32 keys or more cannot hold.
  struct Node {
    uint32_t spelling = 0;  // where the keys of a way through here would start: those below its parent are kept
    uint32_t depth = 0;
    uint32_t ending = nobody;
    uint32_t firstChild = 0;
    uint32_t childCount = 0;
    uint32_t branch = nobody;  // what it offers beyond its children, if it has children or an edge of a stamp
  };

  // The first ways that a piece cut off below a node's children, or at an edge of a stamp there, may be taken from.
  // A leaf of no edge offers none, and leaves are about half the nodes, so these are kept only for the others.
  struct Branch {
    std::array<Beyond, keptClasses> beyond{};
    Beyond edges;
  };

  static constexpr ByKept nobodyByKept() {
    ByKept all{};
    all.fill(nobody);
    return all;
  }

  uint32_t addNode(size_t depth, size_t spelling);
  uint32_t nodeAt(std::u32string_view keys, size_t depth);
  void placeOffers(std::span<const Entry> entries, std::span<const uint32_t> ends);
  void gatherBelow();

  std::vector<Node> nodes_;
  std::vector<ByKept> below_;  // by node: the first ways that a piece cut off at or below it may be taken from
  std::vector<Branch> branches_;
  std::vector<std::pair<char32_t, uint32_t>> children_;
  std::vector<char32_t> keys_;
  size_t deepest_ = 0;
};

// The records that texts are searched for, and what every search of them needs to know of them, worked out once
// however many texts are searched.
class RecordSet {
 public:
  // A run is judged only where it starts or ends on an edge of its stamp, so it holds the stamp's window of a run
  // length from that edge or up to it: such a window names the stamp, the edge and which of the two it is.
  struct EdgeWindow {
    uint32_t record = 0;
    uint32_t edge = 0;
    bool opens = false;
  };

  // The records whose runs worth judging are as long as one another, searched together. Only where the text holds
  // one of their edge windows is a run looked for. A record that keeps no edge matchers has too many edges for that,
  // and each window of that many keys of it names it instead, so that a probe need only try the records that some
  // window through it names.
  struct RunLengthGroup {
    size_t runLength = 0;
    size_t longest = 0;  // of its records' keys
    std::vector<size_t> records;
    std::vector<EdgeWindow> edgeWindows;
    WindowIndex edges;  // of the edge windows, by their indices
    // A bit for the hashes of all the windows of the records with edge matchers, by some bits of each: where the
    // text holds a window that none of them holds, no run of theirs passes it.
    std::vector<uint64_t> held;

    static size_t heldBit(uint64_t hash, size_t bits) {
      return static_cast<size_t>(hash * 0x9e3779b97f4a7c15 >> 32) & (bits - 1);
    }
    bool mayHold(uint64_t hash) const {
      const size_t bit = heldBit(hash, held.size() * 64);
      return (held[bit / 64] >> (bit % 64) & 1) != 0;
    }
    WindowIndex windows;  // of the records without edge matchers
  };

  RecordSet() = default;
  // The records must outlive the set. Without trees, each record is searched for on its own, which finds the same.
  explicit RecordSet(std::span<const Record* const> records, bool mayShareTrees = true);

  bool empty() const { return records_.empty(); }
  const Record& operator[](size_t index) const { return *records_[index]; }
  size_t longest() const { return longest_; }
  // Whether any record holds the two keys side by side.
  bool holdsPair(uint64_t keys) const { return pairs_.contains(keys); }
  const std::vector<RunLengthGroup>& groups() const { return groups_; }
  // Of the records that are searched for together, not in the groups: their keys from each edge, and up to each edge
  // read backwards; each way is a record and the edge, by number.
  struct Way {
    uint32_t record = 0;
    uint32_t edge = 0;
  };
  const StampTree& openings() const { return openings_; }
  const StampTree& closings() const { return closings_; }
  Way opening(uint32_t way) const { return openingWays_[way]; }
  Way closing(uint32_t way) const { return closingWays_[way]; }

 private:
  std::vector<const Record*> records_;
  size_t longest_ = 0;
  std::unordered_set<uint64_t> pairs_;
  std::vector<RunLengthGroup> groups_;
  StampTree openings_;
  StampTree closings_;
  std::vector<Way> openingWays_;
  std::vector<Way> closingWays_;
};

// A text that pieces of stamps are cut out of, one after another. Finding the best piece anew after each cut would
// cost the whole text each time, and a highlight can hold thousands of pieces; yet a cut changes only the runs that
// start within a stamp's length before it, so those alone are judged again, and every other stays where it stood.
//
// Scalars and keys keep their indices in the text as given; those that are left stay linked in their order.
class PieceSearch {
 public:
  static constexpr size_t none = static_cast<size_t>(-1);

  // How the records of several sets, searched for together, rank among all of theirs, as equal pieces are ordered: as
  // the records of one set of all of them would be. A record that another set holds too is passed over in all but one.
  class Ranking {
   public:
    static constexpr uint32_t passedOver = UINT32_MAX;

    virtual uint32_t rank(size_t set, size_t record) const = 0;

   protected:
    Ranking() = default;
    ~Ranking() = default;
    Ranking(const Ranking&) = default;
    Ranking& operator=(const Ranking&) = default;
  };

  // The records and the scalars must outlive the search.
  PieceSearch(const RecordSet& records, std::u32string_view scalars);
  // Finds what one set of all the sets' records would, in the order of their ranks; the ranking too must outlive it.
  PieceSearch(std::vector<const RecordSet*> sets, const Ranking& ranking, std::u32string_view scalars);

  // The scalars that the longest piece of any of the records covers in the text as it now stands; of equally long
  // pieces, the first. Both ends are scalars that are left.
  std::optional<Range> best();
  struct Links {
    size_t previous = none;
    size_t next = none;
  };

  // Takes out what is left of the scalars in the range, which begins with one that is left and holds a key. Gives the
  // scalars left on either side of it.
  Links erase(Range scalars);

  char32_t operator[](size_t scalar) const { return scalars_[scalar]; }
  // Of the scalars that are left: the first, the last, and those beside one; `none` where there is none.
  size_t front() const { return head_; }
  size_t back() const { return tail_; }
  size_t previous(size_t scalar) const { return scalarLinks_[scalar].previous; }
  size_t next(size_t scalar) const { return scalarLinks_[scalar].next; }

  std::u32string rest() const;

 private:
  // Keys that are the same in the text and in a record: from `first` to `last` of the text's keys, both left.
  struct Run {
    size_t first = 0;
    size_t last = 0;
    size_t recordStart = 0;
    size_t length = 0;

    size_t recordEnd() const { return recordStart + length; }
  };

  // A piece worth taking out, and the run it was judged from, which orders equal pieces as the search meets them. Its
  // indices are of the text's keys and scalars, fewer than 2^32 as the links see to, and of the records and their keys,
  // which their bytes outnumber: 32 bits each, since a text can keep a piece for nearly every key.
  struct Found {
    uint32_t length = 0;
    uint32_t firstKey = 0;
    uint32_t firstScalar = 0;
    uint32_t endScalar = 0;
    uint32_t recordIndex = 0;
    uint32_t runStart = 0;
    uint32_t recordStart = 0;
    uint32_t judgement = 0;

    Range scalars() const { return {firstScalar, endScalar}; }

    // The longer piece; of two as long, the one that starts first; then the one met first.
    bool isWorseThan(const Found& other) const {
      return std::tuple(other.length, firstKey, recordIndex, runStart, recordStart) >
             std::tuple(length, other.firstKey, other.recordIndex, other.runStart, other.recordStart);
    }
  };

  using RunLengthGroup = RecordSet::RunLengthGroup;

  void enumerate(size_t from, size_t until);
  void enumerateInTrees(size_t from, size_t until);
  void walkForward(size_t start, uint32_t way);
  void walkBackward(size_t end, size_t from, size_t until, uint32_t way);
  void offer(const Run& run, uint32_t recordIndex);
  void enumerateGroup(const RunLengthGroup& group, size_t from, size_t until);
  void enumerateAtEdgeWindows(const RunLengthGroup& group, size_t from, size_t until);
  void enumerate(size_t recordIndex, size_t from, size_t until);
  void enumerateFromEdges(size_t recordIndex, size_t from, size_t until);
  bool enumerateByPairs(size_t recordIndex, size_t from, size_t until, size_t budget);
  size_t edgeBudget(const Record& record, size_t from, size_t until) const;
  bool probeByPairs(size_t recordIndex, size_t probe, size_t behindLimit, size_t until, size_t& cost, size_t budget);
  void probeByPairs(size_t recordIndex, size_t probe, size_t behindLimit, size_t until);
  std::optional<Found> judged(const Run& run, const Record& record) const;
  void keep(Found found, size_t recordIndex);
  bool startsWord(size_t key) const { return (wordSides_[key] & wordStart) != 0; }
  bool endsWord(size_t lastKey) const { return (wordSides_[lastKey] & wordEnd) != 0; }
  bool isFirstOfWord(size_t key) const;
  bool isLastOfWord(size_t key) const;
  void learnWordSides(size_t key);
  bool isLeft(size_t key) const { return isLeft_[shape_.scalarIndex[key]]; }
  void unlinkKey(size_t key);

  // The links of the scalars or of the keys that are left, in half the memory of two indices each, since the walks
  // through a long text read them at every step. A text whose keys outnumber what 32 bits count fails, as the memory
  // for those keys alone, 16 GiB, would.
  class LinkTable {
   public:
    LinkTable() = default;
    explicit LinkTable(size_t count);

    Links operator[](size_t index) const { return {widened(links_[index].previous), widened(links_[index].next)}; }
    void setPrevious(size_t index, size_t previous) { links_[index].previous = narrowed(previous); }
    void setNext(size_t index, size_t next) { links_[index].next = narrowed(next); }

   private:
    static constexpr uint32_t absent = UINT32_MAX;
    struct Packed {
      uint32_t previous = absent;
      uint32_t next = absent;
    };

    static size_t widened(uint32_t index) { return index == absent ? none : index; }
    static uint32_t narrowed(size_t index) { return index == none ? absent : static_cast<uint32_t>(index); }

    std::vector<Packed> links_;
  };

  bool holdsPair(uint64_t keys) const;

  std::vector<const RecordSet*> sets_;
  const Ranking& ranking_;
  bool isOwnOrder_;     // one set, whose records rank in their order
  size_t longest_ = 0;  // of the records of all the sets
  // The set being searched for.
  size_t set_ = 0;
  const RecordSet* records_ = nullptr;
  std::u32string_view scalars_;
  Skeleton shape_;

  LinkTable scalarLinks_;
  LinkTable keyLinks_;
  std::vector<bool> isLeft_;  // by scalar
  // Whether each key that is left starts a word and whether it ends one, as the keys are now linked: a walk asks at
  // every key it passes, and a cut changes only the keys beside it.
  static constexpr uint8_t wordStart = 1;
  static constexpr uint8_t wordEnd = 2;
  std::vector<uint8_t> wordSides_;
  size_t head_ = none;
  size_t tail_ = none;
  size_t firstKey_ = none;

  // The runs that start at a key are judged again after a cut near it, and their earlier judgement is then stale.
  std::vector<uint32_t> judgement_;  // by key
  std::vector<Found> found_;         // a heap, best on top
  // By key: where the best piece kept of the runs that start there stands among those kept, if any is.
  static constexpr uint32_t unkept = UINT32_MAX;
  std::vector<uint32_t> keptAt_;
  std::vector<Found> kept_;
};

}  // namespace quirela::MarginStampFragments
