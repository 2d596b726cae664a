#include "pdf/TextString.hpp"

#include <string>
#include <string_view>

namespace quirela::RozIDU {
namespace {

// Where PDFDocEncoding (ISO 32000-1, Annex D) departs from Latin-1. 0xA0 stays a no-break space, not the euro sign.
constexpr uint8_t firstAccent = 0x18;
constexpr std::u32string_view accents = U"˘ˇˆ˙˝˛˚˜";
constexpr uint8_t firstSign = 0x80;
constexpr std::u32string_view signs = U"•†‡…—–ƒ⁄‹›−‰„“”‘’‚™ﬁﬂŁŒŠŸŽıłœšž";
static_assert(firstAccent + accents.size() == 0x20 && firstSign + signs.size() == 0x9F);

char32_t fromPdfDocEncoding(uint8_t byte) {
  if (byte >= firstAccent && byte < firstAccent + accents.size()) return accents[byte - firstAccent];
  if (byte >= firstSign && byte < firstSign + signs.size()) return signs[byte - firstSign];
  return byte;
}

Text fromUtf16BigEndian(ByteView bytes) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t index = 0; index < units.size(); ++index) {
    units[index] = static_cast<char16_t>(bytes[2 * index] << 8 | bytes[2 * index + 1]);
  }
  return Text::fromUtf16(units);
}

}  // namespace

Text textString(ByteView bytes) {
  constexpr std::string_view utf16Mark = "\xFE\xFF";
  constexpr std::string_view utf8Mark = "\xEF\xBB\xBF";
  if (asChars(bytes).starts_with(utf16Mark)) return fromUtf16BigEndian(bytes.subspan(utf16Mark.size()));
  if (asChars(bytes).starts_with(utf8Mark)) return Text::repairing(asChars(bytes).substr(utf8Mark.size()));
  Text text;
  text.reserve(bytes.size());
  for (const uint8_t byte : bytes) text += fromPdfDocEncoding(byte);
  return text;
}

}  // namespace quirela::RozIDU
