/*
 * Turns font dictionaries into Font records, each built at its first request and then kept under
 * the address of its dictionary. A reading takes the name first, then the widths, code lengths and
 * blanks of a composite or a simple font, then the blanks of a ToUnicode map, and last decides on
 * fixed pitch from the name and widths. Tables that fonts share are read through shared(), which
 * remembers the ones whose derivation was refused something. The number given to a font is its
 * place in the lists that describeFonts fills.
 */
#include "pdf_content/fonts/FontTable.hpp"

#include <algorithm>
#include <cmath>

#include "pdf_content/fonts/BlankCodes.hpp"
#include "pdf_content/fonts/FontFaces.hpp"

namespace quirela {
namespace {

using FontExtent = PageGlyphInventory::FontExtent;
using RozIDU::Dictionary;

// Fonts keep a span of this array, so it has to have static storage.
constexpr uint32_t onlySpace[] = {' '};

// In units of the font size.
constexpr double guessedWidth = 0.5;
constexpr double courierWidth = 0.6;
constexpr double maxPlausibleReach = 10;

// A font is fixed-pitch when so many widths agree so closely, and none differs.
constexpr int minEqualWidths = 16;
constexpr double equalWidthTolerance = 0.005;

// Takes the first of the three keys that is present, and gives an empty name when none is.
TextView writtenName(const Dictionary& font) {
  for (const TextView key : {"BaseFont", "Name", "Subtype"}) {
    if (const auto name = font.name(key)) return FontFaces::withoutSubsetTag(*name);
  }
  return {};
}

// Leaves the extent as it is unless the holder has a plausible bounding box.
void readExtent(const Dictionary* holder, double scale, FontExtent& extent) {
  const auto box = numbersAt<4>(holder, "FontBBox");
  if (!box) return;
  const double bottom = std::min((*box)[1], (*box)[3]) * scale;
  const double top = std::max((*box)[1], (*box)[3]) * scale;
  // At a scale of 0.001, a box from -200 to 900 gives 0.9 above the baseline and 0.2 below. A box
  // without height is passed over, and so is one that reaches more than ten font sizes either way.
  if (bottom >= -maxPlausibleReach && top > bottom && top <= maxPlausibleReach) {
    extent = {top > 0 ? top : 0, bottom < 0 ? -bottom : 0};
  }
}

bool statesOneWidth(const Font& font) {
  if (!font.simpleWidths.list) return false;
  double reference = 0;
  int count = 0;
  for (uint32_t code = 0; code <= UINT8_MAX; ++code) {
    const double width = font.width(code);
    if (!(width > 0)) continue;
    if (count++ == 0) reference = width;
    if (!(std::abs(width - reference) <= reference * equalWidthTolerance)) return false;
  }
  return count >= minEqualWidths;
}

}  // namespace

const Font& FontTable::font(const Dictionary& dictionary) {
  auto entry = fontsByDictionary_.find(&dictionary);
  if (entry == fontsByDictionary_.end()) {
    const uint64_t refusedBefore = refusals();
    Entry built = read(dictionary);
    // The count is compared around the whole reading, which also catches refusals outside the
    // shared tables.
    built.font.isIncomplete |= refusals() != refusedBefore;
    // Stored only after the reading, since read() and nameOf() take count() for the number of the
    // new font.
    entry = fontsByDictionary_.emplace(&dictionary, std::move(built)).first;
  }
  return entry->second.font;
}

void FontTable::describeFonts(PageGlyphInventory& inventory) const {
  inventory.fonts.resize(count());
  inventory.fontExtents.resize(count());
  inventory.fixedPitchFonts.resize(count());
  // The map has no useful order, so each entry goes to the place its number gives; the numbers run
  // from 0 without gaps.
  for (const auto& [dictionary, entry] : fontsByDictionary_) {
    inventory.fonts[entry.font.index] = *entry.name;
    inventory.fontExtents[entry.font.index] = entry.extent;
    inventory.fixedPitchFonts[entry.font.index] = entry.isFixedPitch;
  }
}

SharedNames::Shared FontTable::nameOf(const Dictionary& dictionary) {
  const std::string_view written = writtenName(dictionary).bytes();
  // A name that is too long for what is left spends nothing, so a shorter one after it may still
  // be kept whole.
  if (written.size() <= nameBytesLeft_) {
    nameBytesLeft_ -= written.size();
    return names_(written);
  }
  // Tests whether a number was recorded, not whether it is 0, so font 0 can be the first.
  if (!firstCutName_) firstCutName_ = count();
  // The cut counts bytes and can fall inside a character, which the repair has to deal with.
  return std::make_shared<const Text>(Text::repairing(written.substr(0, cutNameLength)));
}

FontTable::Entry FontTable::read(const Dictionary& dictionary) {
  Entry entry{.font = {.index = static_cast<uint32_t>(count())}, .name = nameOf(dictionary)};
  if (keywordAt(dictionary, "Subtype") == "Type0") {
    readComposite(dictionary, entry);
  } else {
    readSimple(dictionary, entry);
  }
  // A ToUnicode map that can be read overrules the encoding, even when it knows no blank.
  if (const RozIDU::Stream* toUnicode = dictionary.stream("ToUnicode")) {
    const auto& blanks = shared(toUnicode, entry.font,
                                [&]() -> auto& { return unicodeBlanks_.get(*toUnicode, BlankCodes::inToUnicode); });
    if (blanks) entry.font.blankCodes = *blanks;
  }
  // Needs the widths read above. A composite font has no simple widths, so its name alone decides.
  entry.isFixedPitch = FontFaces::isTypewriterFace(*entry.name) || statesOneWidth(entry.font);
  return entry;
}

void FontTable::readComposite(const Dictionary& dictionary, Entry& entry) {
  Font& font = entry.font;
  readCompositeEncoding(dictionary, font);
  // One em, which stays when there is no descendant font or it states no DW; a DW of 500 gives
  // 0.5.
  font.defaultWidth = 1;
  const Dictionary* descendant = descendantOf(dictionary);
  if (!descendant) return;
  readExtent(descendant->dictionary("FontDescriptor"), Font::glyphUnit, entry.extent);
  if (const auto stated = descendant->number("DW")) font.defaultWidth = *stated / Font::glyphUnitsPerEm;
  if (const RozIDU::Array* widths = descendant->array("W")) {
    font.cidWidths = &shared(widths, font, [&]() -> auto& { return cidWidths_.read(*widths); });
  }
}

// Widths go by CID, so they are a guess unless the encoding tells which CID a code selects.
void FontTable::readCompositeEncoding(const Dictionary& dictionary, Font& font) {
  // These values stand when the encoding is absent, cannot be read or is refused.
  font.codeSpace = CodeSpace::fixed(2);
  font.widthsAreGuessed = true;
  if (const auto name = dictionary.name("Encoding")) {
    const NamedEncoding& encoding = namedEncodings_.get(*names_(name->bytes()), [](const Text& unread) {
      const bool isIdentity = CodeSpace::isIdentity(unread);
      return NamedEncoding{CodeSpace::predefined(unread), isIdentity,
                           isIdentity ? std::span<const uint32_t>() : BlankCodes::ofPredefined(unread)};
    });
    font.codeSpace = encoding.codeSpace;
    // Without cidOfCode a code is looked up as its own CID, which holds only for an identity.
    font.widthsAreGuessed = !encoding.isIdentity;
    font.blankCodes = encoding.blankCodes;
    const Dictionary* collection =
        encoding.isIdentity ? dictionaryAt(descendantOf(dictionary), "CIDSystemInfo") : nullptr;
    if (collection) font.blankCodes = blankCodesOf(*collection);
  } else if (const RozIDU::Stream* stream = dictionary.stream("Encoding")) {
    const auto& cmap = shared(stream, font, [&]() -> auto& {
      return cmaps_.get(*stream,
                        [&](const RozIDU::Stream& read) { return EmbeddedCMap::read(read, codespaceMemory_); });
    });
    if (!cmap) return;
    // Comes before codeSpace(), which needs the table that a refused CMap lacks.
    if (cmap->isRefused()) {
      font.isIncomplete = true;
      return;
    }
    font.isIncomplete |= cmap->isCut();
    font.codeSpace = cmap->codeSpace();
    font.cidOfCode = &*cmap;
    font.widthsAreGuessed = false;
  }
}

void FontTable::readSimple(const Dictionary& dictionary, Entry& entry) {
  Font& font = entry.font;
  double scale = Font::glyphUnit;
  const bool isType3 = keywordAt(dictionary, "Subtype") == "Type3";
  if (const auto matrix = isType3 ? numbersAt<6>(&dictionary, "FontMatrix") : std::nullopt) {
    // Type 3 widths are in glyph space: with a first entry of 0.01, a width of 50 becomes 0.5. The
    // sign is dropped so that a mirrored matrix gives no negative widths.
    scale = std::abs((*matrix)[0]);
    readExtent(&dictionary, std::abs((*matrix)[3]), entry.extent);
  }
  const Dictionary* descriptor = dictionary.dictionary("FontDescriptor");
  // Read second, so a plausible box here replaces that of a Type 3 font.
  readExtent(descriptor, Font::glyphUnit, entry.extent);

  if (const RozIDU::Array* widths = dictionary.array("Widths")) {
    // With a FirstChar of 32, code 65 is found at position 33 of the list.
    font.simpleWidths = {widths, dictionary.integer("FirstChar").value_or(0), scale};
    const auto missingWidth = descriptor ? descriptor->number("MissingWidth") : std::nullopt;
    font.defaultWidth = missingWidth ? *missingWidth * scale : 0;
  } else {
    font.defaultWidth = FontFaces::isCourier(*entry.name) ? courierWidth : guessedWidth;
    font.widthsAreGuessed = true;
  }
  if (code32IsSpace(dictionary, font, *entry.name)) font.blankCodes = onlySpace;
}

// Any number of collections can share their strings.
std::span<const uint32_t> FontTable::blankCodesOf(const Dictionary& collection) {
  const auto registry = collection.string("Registry");
  const auto ordering = collection.string("Ordering");
  const auto placeOf = [](std::optional<ByteView> bytes) {
    return bytes ? std::pair(bytes->data(), bytes->size()) : std::pair<const uint8_t*, size_t>();
  };
  // The key is where the strings lie and how long they are, not what they say, so long strings are
  // never compared. An absent string has a null place.
  const auto [known, isNew] = collections_.try_emplace({placeOf(registry), placeOf(ordering)});
  if (isNew) known->second = BlankCodes::ofCollection(registry, ordering);
  return known->second;
}

bool FontTable::code32IsSpace(const Dictionary& dictionary, Font& font, TextView name) {
  const Dictionary* encoding = dictionary.dictionary("Encoding");
  if (const RozIDU::Array* differences = encoding ? encoding->array("Differences") : nullptr) {
    const auto isSpace = shared(
        differences, font, [&]() -> auto& { return spaceInDifferences_.get(*differences, BlankCodes::code32IsSpace); });
    // Differences that leave code 32 open fall through to the judgement by name.
    if (isSpace) return *isSpace;
  }
  return !FontFaces::isTeXMathFace(name);
}

}  // namespace quirela
