// Free entries add nothing, and so do not hide an object of an older section: stored glyph anchors rely on it.

#include "pdf/CrossReferences.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "pdf/ObjectStore.hpp"

namespace quirela::RozIDU {
namespace {

constexpr size_t searchedTail = 4096;
constexpr size_t mostSections = 512;
constexpr double widestField = 8;

// Consecutive object numbers.
struct Subsection {
  int64_t first;
  int64_t count;

  bool isPlausible() const { return std::min(first, count) >= 0 && std::max(first, count) <= highestObjectNumber; }
};

bool liesInFile(const ObjectStore& store, int64_t offset) {
  return offset >= 0 && static_cast<uint64_t>(offset) < store.bytes().size();
}

std::optional<int64_t> lastStartXref(ObjectStore& store) {
  constexpr std::string_view keyword = "startxref";
  const size_t tailStart = store.bytes().size() - std::min(store.bytes().size(), searchedTail);
  const size_t found = asChars(store.bytes()).substr(tailStart).rfind(keyword);
  if (found == std::string_view::npos) return std::nullopt;
  const auto offset = store.parserAt(tailStart + found + keyword.size()).takeInteger();
  return offset && liesInFile(store, *offset) ? offset : std::nullopt;
}

// Entries are read as tokens, so they need not be twenty bytes long.
bool readTableEntries(ObjectStore& store, ObjectParser& parser, Subsection subsection) {
  for (int64_t index = 0; index < subsection.count; ++index) {
    const auto offset = parser.takeInteger();
    if (!offset || !parser.takeInteger()) return false;
    if (parser.takeKeyword("n")) {
      if (*offset > 0) store.addEntry(subsection.first + index, Entry::offset(*offset));
    } else if (parser.nextToken().keyword().empty()) {
      return false;
    }
  }
  return true;
}

const Dictionary* readTable(ObjectStore& store, size_t position) {
  ObjectParser parser = store.parserAt(position);
  while (const auto first = parser.takeInteger()) {
    const Subsection subsection{*first, parser.takeInteger().value_or(-1)};
    if (!subsection.isPlausible() || !readTableEntries(store, parser, subsection)) return nullptr;
  }
  return parser.takeKeyword("trailer") ? parser.parseValue().value_or(Value()).dictionary() : nullptr;
}

// The three big-endian fields in a row of a cross-reference stream.
class RowLayout {
 public:
  static std::optional<RowLayout> of(const Dictionary& section) {
    const Array* written = section.array("W");
    const auto widths = written ? written->numbers<3>() : std::nullopt;
    const auto isWidth = [](double width) { return width >= 0 && width <= widestField; };
    if (!widths || !std::ranges::all_of(*widths, isWidth)) return std::nullopt;
    RowLayout layout;
    std::ranges::transform(*widths, layout.widths_.begin(), [](double width) { return static_cast<size_t>(width); });
    return layout.size() > 0 ? std::optional(layout) : std::nullopt;
  }

  size_t size() const { return widths_[0] + widths_[1] + widths_[2]; }

  std::optional<Entry> entry(ByteView row) const {
    constexpr uint64_t inUse = 1;
    constexpr uint64_t compressed = 2;
    const uint64_t type = widths_[0] == 0 ? inUse : bigEndian(row.first(widths_[0]));
    const uint64_t place = bigEndian(row.subspan(widths_[0], widths_[1]));
    if (type != compressed && (type != inUse || place == 0)) return std::nullopt;
    if (std::max(place, bigEndian(row.last(widths_[2]))) > INT64_MAX) return Entry::unloadable();
    return Entry{type == inUse ? Entry::Kind::offset : Entry::Kind::compressed, static_cast<int64_t>(place)};
  }

 private:
  static uint64_t bigEndian(ByteView field) {
    uint64_t value = 0;
    for (const uint8_t byte : field) value = value << 8 | byte;
    return value;
  }

  std::array<size_t, 3> widths_{};
};

std::vector<Subsection> subsectionsOf(const Dictionary& section, ObjectHeap& heap) {
  const int64_t size = section.integer("Size").value_or(0);
  const Array* index = section.array("Index");
  if (!index) return {{0, size}};
  // Every section of a file can refer to the same long array.
  heap.chargeWork(index->count());
  std::vector<Subsection> subsections;
  for (size_t at = 0; at + 1 < index->count(); at += 2) {
    const auto first = index->integer(at);
    const auto count = index->integer(at + 1);
    if (first && count) subsections.push_back({*first, *count});
  }
  return subsections;
}

// Whether reading the subsections loads nothing, and so can happen while the rows are still being decoded.
bool loadsNothingForSubsections(const Dictionary& section) {
  const auto isDirect = [](const Value& value) { return !value.reference(); };
  const auto index = section.unresolved("Index");
  const Array* array = index ? index->array() : nullptr;
  return isDirect(section.unresolved("Size").value_or(Value())) && (!index || isDirect(*index)) &&
         (!array || std::ranges::all_of(array->unresolved(), isDirect));
}

// Enters the rows of a section's subsections in turn, as its data comes. Where the data ends in a subsection the
// section ends, and succeeds; a subsection that cannot be read, or a file whose allowance is spent, fails it when its
// turn comes, even where the data ends just before it.
class RowReader {
 public:
  RowReader(ObjectStore& store, const Dictionary& section, RowLayout layout)
      : store_(store), section_(section), layout_(layout) {}

  void read(ByteView data) {
    if (!subsections_) start();
    while (wantsRow()) {
      if (partial_.empty() && data.size() >= layout_.size()) {
        enter(data.first(layout_.size()));
        data = data.subspan(layout_.size());
        continue;
      }
      const size_t taken = std::min(layout_.size() - partial_.size(), data.size());
      partial_.insert(partial_.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(taken));
      data = data.subspan(taken);
      if (partial_.size() < layout_.size()) return;
      enter(partial_);
      partial_.clear();
    }
  }

  // Once the data has come.
  const Dictionary* section() {
    if (!subsections_) start();
    return wantsRow() || !hasFailed_ ? &section_ : nullptr;
  }

 private:
  void start() {
    subsections_ = subsectionsOf(section_, store_.heap());
    isAtStart_ = true;
  }

  // Moves on to the next row to enter, if any.
  bool wantsRow() {
    while (!hasFailed_ && next_ < subsections_->size()) {
      const Subsection& subsection = (*subsections_)[next_];
      if (isAtStart_) {
        isAtStart_ = false;
        hasFailed_ = !subsection.isPlausible() || store_.heap().isExhausted();
        continue;
      }
      if (index_ < subsection.count) return true;
      ++next_;
      index_ = 0;
      isAtStart_ = true;
    }
    return false;
  }

  void enter(ByteView row) {
    store_.heap().chargeWork(1);
    if (const auto entry = layout_.entry(row)) store_.addEntry((*subsections_)[next_].first + index_, *entry);
    ++index_;
  }

  ObjectStore& store_;
  const Dictionary& section_;
  RowLayout layout_;
  std::optional<std::vector<Subsection>> subsections_;
  size_t next_ = 0;
  int64_t index_ = 0;
  bool isAtStart_ = false;
  bool hasFailed_ = false;
  Bytes partial_;  // of a row that straddles two pieces
};

// The rows are entered as they are decoded, where nothing that reading them loads can draw on what the decoding draws.
const Dictionary* readStreamSection(ObjectStore& store, int64_t offset) {
  const Stream* stream = store.readIndirect(offset).value_or(Value()).stream();
  if (!stream || stream->dictionary().name("Type") != TextView("XRef")) return nullptr;
  const Dictionary& section = stream->dictionary();
  const auto layout = RowLayout::of(section);
  if (!layout) return nullptr;
  RowReader rows(store, section, *layout);
  if (loadsNothingForSubsections(section)) {
    const StreamScan scan = store.scanStructureData(*stream, [&](ByteView piece) {
      rows.read(piece);
      return true;
    });
    return scan.hasData ? rows.section() : nullptr;
  }
  const SharedBytes data = store.structureData(*stream);
  if (!data) return nullptr;
  rows.read(*data);
  return rows.section();
}

const Dictionary* readSection(ObjectStore& store, int64_t offset, std::set<int64_t>& visited) {
  constexpr std::string_view keyword = "xref";
  if (!liesInFile(store, offset) || store.heap().isExhausted()) return nullptr;
  Lexer lexer(store.bytes(), static_cast<size_t>(offset), store.heap().arena());
  lexer.skipWhitespaceAndComments();
  store.heap().chargeWork(lexer.position() - static_cast<size_t>(offset));
  if (!matches(store.bytes(), lexer.position(), keyword)) return readStreamSection(store, offset);

  const Dictionary* trailer = readTable(store, lexer.position() + keyword.size());
  const auto hybrid = trailer ? trailer->integer("XRefStm") : std::nullopt;
  if (hybrid && visited.insert(*hybrid).second) readStreamSection(store, *hybrid);
  return trailer;
}

}  // namespace

bool readCrossReferences(ObjectStore& store) {
  auto offset = lastStartXref(store);
  if (!offset) return false;
  std::set<int64_t> visited;
  for (size_t count = 0; offset && count < mostSections && visited.insert(*offset).second; ++count) {
    const Dictionary* section = readSection(store, *offset, visited);
    if (!section) return store.hasEntries() && store.trailer();
    if (!store.trailer()) store.setTrailer(section);
    offset = section->integer("Prev");
  }
  return true;
}

}  // namespace quirela::RozIDU
