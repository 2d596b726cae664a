/*
 * Finds from a font's name which of three TeX layouts it follows, and from a layout and a 7-bit
 * code the character drawn there. The layout has to be known first, since a code means different
 * things in each table: 54 is a combining slash in the symbols and the digit 6 in the italic. The
 * tables are indexed directly by code, so each must keep exactly 128 scalars, blanks included.
 */
#include "estimator/TexMathCodes.hpp"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "pdf_content/fonts/FontFaces.hpp"
#include "platform/text/Graphemes.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::TexMathCodes {

namespace {

// Sixteen positions a row. A space stands for a position that has no character.
constexpr char32_t noCharacter = U' ';
constexpr int64_t positionCount = 128;

constexpr std::u32string_view extensionTable =
    U"()[]⌊⌋⌈⌉{}⟨⟩|‖/\\"   // 0
    U"()()[]⌊⌋⌈⌉{}⟨⟩/\\"   // 16
    U"()[]⌊⌋⌈⌉{}⟨⟩/\\/\\"  // 32
    U"⎛⎞⎡⎤⎣⎦⎢⎥⎧⎫⎩⎭⎨⎬⎪⏐"    // 48
    U"⎝⎠⎜⎟⟨⟩⨆⨆∮∮⨀⨀⨁⨁⨂⨂"    // 64
    U"∑∏∫⋃⋂⨄⋀⋁∑∏∫⋃⋂⨄⋀⋁"    // 80
    U"∐∐ˆˆˆ˜˜˜[]⌊⌋⌈⌉{}"    // 96
    U"√√√√⎷           ";   // 112

constexpr std::u32string_view symbolsTable =
    U"−⋅×∗÷⋄±∓⊕⊖⊗⊘⊙◯∘∙"       // 0
    U"≍≡⊆⊇≤≥⪯⪰∼≈⊂⊃≪≫≺≻"       // 16
    U"←→↑↓↔↗↘≃⇐⇒⇑⇓⇔↖↙∝"       // 32
    U"′∞∈∋△▽\u0338 ∀∃¬∅ℜℑ⊤⊥"  // 48
    U"ℵ𝒜ℬ𝒞𝒟ℰℱ𝒢ℋℐ𝒥𝒦ℒℳ𝒩𝒪"       // 64
    U"𝒫𝒬ℛ𝒮𝒯𝒰𝒱𝒲𝒳𝒴𝒵∪∩⊎∧∨"       // 80
    U"⊢⊣⌊⌋⌈⌉{}⟨⟩|‖↕⇕\\≀"      // 96
    U"√⨿∇∫⊔⊓⊑⊒§†‡¶♣♢♡♠";      // 112

constexpr std::u32string_view italicTable =
    U"ΓΔΘΛΞΠΣΥΦΨΩαβγδϵ"   // 0
    U"ζηθικλμνξπρστυϕχ"   // 16
    U"ψωεϑϖϱςφ↼↽⇀⇁  ▹◃"   // 32
    U"0123456789.,</>⋆"   // 48
    U"∂ABCDEFGHIJKLMNO"   // 64
    U"PQRSTUVWXYZ♭♮♯⌣⌢"   // 80
    U"ℓabcdefghijklmno"   // 96
    U"pqrstuvwxyzıȷ℘  ";  // 112

static_assert(extensionTable.size() == positionCount && symbolsTable.size() == positionCount &&
              italicTable.size() == positionCount);

// Whatever is not one of the first two gets the italic table, so a further encoding would need its
// own case here.
constexpr std::u32string_view tableOf(Encoding encoding) {
  if (encoding == Encoding::mathExtension) return extensionTable;
  return encoding == Encoding::mathSymbols ? symbolsTable : italicTable;
}

// One of the stems, followed by nothing but a design size.
bool isFace(std::string_view name, std::initializer_list<std::string_view> stems) {
  return std::ranges::any_of(stems, [&](std::string_view stem) {
    // `cmmib10` fails the stem `cmmi`, which leaves `b10`, so the bold stem has to be listed too.
    // A bare stem passes.
    return name.starts_with(stem) && std::ranges::all_of(name.substr(stem.size()), ascii::isDigit);
  });
}

}  // namespace

// Only the code is compared, so the caller must already know that it comes from a symbols font.
std::optional<Mark> markAt(int64_t code) {
  for (const Mark mark : {Mark::negationSlash, Mark::mapstoBar}) {
    if (code == static_cast<int64_t>(mark)) return mark;
  }
  return std::nullopt;
}

std::optional<Encoding> encoding(TextView fontName) {
  // The subset tag goes first because a stem must open the name. `lowered` must outlive `name`,
  // which views its bytes.
  const Text lowered = text::lowercased(FontFaces::withoutSubsetTag(fontName));
  const std::string_view name = lowered.bytes();
  if (isFace(name, {"cmex", "lmex"}) || text::contains(name, "mathextension")) return Encoding::mathExtension;
  if (isFace(name, {"cmsy", "cmbsy", "lmsy", "lmbsy"}) || text::contains(name, "mathsymbols")) {
    return Encoding::mathSymbols;
  }
  if (isFace(name, {"cmmi", "cmmib", "lmmi", "lmmib"}) || text::contains(name, "mathitalic")) {
    return Encoding::mathItalic;
  }
  return std::nullopt;
}

std::optional<Text> text(Encoding encoding, int64_t code) {
  if (code < 0 || code >= positionCount) return std::nullopt;
  const std::u32string_view entry = tableOf(encoding).substr(static_cast<size_t>(code), 1);
  // Position 55 of the symbols is blank and gives empty text, unlike code 128, which gives no
  // result.
  return entry.front() == noCharacter ? Text() : Text::fromScalars(entry);
}

}  // namespace quirela::TexMathCodes
