// Writes the seeds of the fuzz targets of the PDF reader's parts, of the JSON record readers and of pages in legacy
// encodings into the folder given, one subfolder per target, from the builders that the tests use. Each part's seeds
// are made with the encoders below and decode all the way, so that the fuzzer starts from data that goes deep.
//
//   quirela_fuzz_seeds <folder>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "annotations/AnnotationWire.hpp"
#include "document/DocumentAST.hpp"
#include "ink/InkNeutralFormat.hpp"
#include "pdf/Filters.hpp"
#include "platform/Failure.hpp"
#include "platform/json/Json.hpp"
#include "support/AnnotationBuilder.hpp"
#include "support/FixedDeflate.hpp"
#include "support/ModelBuilder.hpp"
#include "support/PdfBuilder.hpp"
#include "support/Strings.hpp"

namespace quirela::fuzz {
namespace {

using namespace std::string_literals;
using test::PdfBuilder;
using test::ref;

// Goes unescaped into PDF strings, so it must hold no unbalanced parenthesis and no backslash.
constexpr std::string_view sentence = "Figure 2. The quick brown fox jumps over the lazy dog, twice over: the dog.";

// Bits in the order in which inflate reads them: the first in the lowest bit of a byte.
class LowFirstBits {
 public:
  // Writes the low `count` bits of the value, lowest first: put(2, 2) writes 0, then 1. A count of
  // 0 writes nothing, which the length and distance symbols without extra bits rely on.
  void put(uint32_t value, int count) {
    for (int bit = 0; bit < count; ++bit) putBit(value >> bit & 1);
  }
  // Huffman codes go highest bit first.
  void putCode(uint32_t code, int length) {
    for (int bit = length - 1; bit >= 0; --bit) putBit(code >> bit & 1);
  }
  // The unused high bits of the last byte are zero, so the checksum can follow at once on a byte
  // boundary.
  std::string bytes() const { return bytes_; }

 private:
  void putBit(uint32_t bit) {
    // `used_` counts bits, not bytes. A byte is opened only when a bit needs it: the tenth bit
    // finds used_ at 9 and lands in bit 1 of the second byte.
    if (used_ % 8 == 0) bytes_ += '\0';
    bytes_.back() = static_cast<char>(bytes_.back() | bit << (used_++ % 8));
  }
  std::string bytes_;
  size_t used_ = 0;
};

// The checksum that ends a zlib stream, highest byte first. For "a" both sums are 98, which gives
// 00 62 00 62; for no data the result is 00 00 00 01.
std::string adler32(std::string_view data) {
  uint32_t low = 1, high = 0;
  for (const char byte : data) {
    low = (low + static_cast<uint8_t>(byte)) % 65521;
    high = (high + low) % 65521;
  }
  const uint32_t sum = high << 16 | low;
  return {static_cast<char>(sum >> 24), static_cast<char>(sum >> 16), static_cast<char>(sum >> 8),
          static_cast<char>(sum)};
}

// A zlib stream of one block of fixed codes, literals only, or of one stored block.
std::string deflated(std::string_view data, bool stored = false) {
  // Inflate checks that these two bytes, read as one big-endian number, divide by 31: 0x7801 is
  // 30721, or 31 times 991.
  std::string out = "\x78\x01";
  if (stored) {
    // A stored block has 16 bits for its length, so the data may take at most 65,535 bytes.
    const auto length = static_cast<uint16_t>(data.size());
    // The first byte holds the last-block bit and the type 00, and the rest of it is padding,
    // because a stored length starts on a byte boundary. The length and its complement follow, low
    // byte first: 5 becomes 05 00 FA FF.
    out += "\x01"s + static_cast<char>(length) + static_cast<char>(length >> 8) + static_cast<char>(~length) +
           static_cast<char>(~length >> 8) + std::string(data);
    return out + adler32(data);
  }
  LowFirstBits bits;
  bits.put(1, 1);  // the last block
  bits.put(1, 2);  // of fixed codes
  for (const char each : data) {
    const auto byte = static_cast<uint8_t>(each);
    // The fixed code gives bytes below 144 eight bits and the others nine. 'A' (65) becomes 0x71
    // in eight bits, 200 becomes 0x1C8 in nine.
    if (byte < 144)
      bits.putCode(0x30 + byte, 8);
    else
      bits.putCode(0x190 + byte - 144, 9);
  }
  bits.putCode(0, 7);  // the end of the block
  return out + bits.bytes() + adler32(data);
}

// Canonical codes for the lengths given (RFC 1951, 3.2.2); 0 marks a symbol that does not occur.
std::vector<uint32_t> canonicalCodes(std::span<const int> lengths) {
  // Both arrays are indexed by code length, so no length may exceed 15.
  std::array<uint32_t, 16> count{}, next{};
  for (const int length : lengths) ++count[length];
  // Symbols that do not occur must not count, or they would push up the first code of every
  // length.
  count[0] = 0;
  // The first code of each length follows the last one of the length before, with a zero appended.
  // Lengths 2, 1, 3, 3 give first codes 0, 10 and 110 for one, two and three bits, and so the
  // symbols get 10, 0, 110 and 111.
  for (uint32_t code = 0, bits = 1; bits < 16; ++bits) next[bits] = code = (code + count[bits - 1]) << 1;
  std::vector<uint32_t> codes;
  for (const int length : lengths) codes.push_back(length == 0 ? 0 : next[length]++);
  return codes;
}

// The header of a block of its own codes: the lengths of the literal and distance codes, sent in runs through a code
// in which 8, 9 and 16 (a repeat) take two bits and 4 and 18 (a run of zeros) three.
void putCodeLengths(LowFirstBits& bits, const std::vector<int>& lengths, size_t literalCount) {
  // The format fixes this order. It puts the symbols that are seldom needed last, so that their
  // lengths can be left off.
  constexpr std::array<int, 19> lengthCodeOrder{16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  // The twelfth entry of the order is 4, the last symbol used here. Sending fewer would lose its
  // length, and the decoder takes those not sent as zero.
  constexpr size_t lengthCodesSent = 12;
  std::array<int, 19> lengthCodeLengths{};
  // Three codes of two bits and two of three fill the code space exactly (3/4 + 2/8 = 1), as
  // inflaters demand of this code. The codes come out as 00 for 8, 01 for 9, 10 for 16, 110 for 4
  // and 111 for 18.
  lengthCodeLengths[8] = lengthCodeLengths[9] = lengthCodeLengths[16] = 2;
  lengthCodeLengths[4] = lengthCodeLengths[18] = 3;
  const std::vector<uint32_t> lengthCodes = canonicalCodes(lengthCodeLengths);

  // The header sends each count less its smallest legal value. With 286 literal and 30 distance
  // codes both of the first two fields are 29, and the third is 8.
  bits.put(literalCount - 257, 5);
  bits.put(lengths.size() - literalCount - 1, 5);
  bits.put(lengthCodesSent - 4, 4);
  for (size_t index = 0; index < lengthCodesSent; ++index) bits.put(lengthCodeLengths[lengthCodeOrder[index]], 3);
  const auto put = [&](int symbol) { bits.putCode(lengthCodes[symbol], lengthCodeLengths[symbol]); };
  // The literal and distance lengths form one sequence here, so a run may cross from one to the
  // other. `run` is set back to 1 after `at` has moved by it.
  for (size_t at = 0, run = 1; at < lengths.size(); at += run, run = 1) {
    while (at + run < lengths.size() && lengths[at + run] == lengths[at]) ++run;
    // Symbol 18 stands for 11 to 138 zeros, so a run of zeros must have a length in that range.
    // The caller's only one has 14 and is sent as 3.
    if (lengths[at] == 0) {
      put(18);
      bits.put(run - 11, 7);
      continue;
    }
    // The first length of a run goes out by itself, since symbol 16 repeats the length before it.
    put(lengths[at]);
    // Symbol 16 repeats 3 to 6 times, and one or two left over are written out singly. For the 60
    // nines, one is sent, then nine repeats of 6 and one of 5.
    for (size_t left = run - 1; left > 0;) {
      const size_t repeats = std::min<size_t>(left, 6);
      if (repeats < 3) {
        put(lengths[at]);
        --left;
        continue;
      }
      put(16);
      bits.put(repeats - 3, 2);
      left -= repeats;
    }
  }
}

// A zlib stream of one block of codes that it defines itself, with matches found by a plain search. Its literals and
// lengths take 8 or 9 bits, its distances, up to 256, take 4.
std::string deflatedWithOwnCodes(std::string_view data) {
  // Entry i is the shortest length of symbol 257 + i; the extra bits add the rest.
  constexpr std::array<uint16_t, 29> lengthBases{3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  // The last base has six extra bits and so reaches 193 + 63 = 256. That is why `farthest` is 256:
  // a greater distance would need a symbol that has no code here.
  constexpr std::array<uint16_t, 16> distanceBases{1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193};
  constexpr size_t literalCount = 286, distanceCount = 30, farthest = 256, longest = 258;
  // The number of extra bits grows by one with every `perStep` symbols, after two steps without.
  // Length index 8 (base 11) has one, distance index 15 (base 193) has six.
  const auto extraBits = [](size_t index, size_t perStep) {
    return index < perStep ? 0 : static_cast<int>(index / perStep) - 1;
  };
  // Finds the last base that is not above the value, which must be at least the first base. Length
  // 12 gives index 8, whose base is 11.
  const auto indexIn = [](const auto& bases, size_t value) {
    return static_cast<size_t>(std::upper_bound(bases.begin(), bases.end(), value) - bases.begin() - 1);
  };

  // 226 codes of eight bits and 60 of nine fill the code space exactly: 226/256 + 60/512 = 1.
  // Changing one of these numbers alone leaves a code that is incomplete or oversubscribed.
  std::vector<int> lengths(literalCount, 8);
  std::fill(lengths.begin() + 226, lengths.end(), 9);
  // Sixteen distance codes of four bits are complete as well. The other 14 symbols are announced
  // with length 0, which makes the run of zeros that putCodeLengths needs.
  lengths.resize(literalCount + distanceCount, 4);
  std::fill(lengths.begin() + literalCount + distanceBases.size(), lengths.end(), 0);
  // Literals and distances are two separate codes, each starting again from zero, though their
  // lengths lie in one vector.
  const std::vector<uint32_t> literalCodes = canonicalCodes(std::span(lengths).first(literalCount));
  const std::vector<uint32_t> distanceCodes = canonicalCodes(std::span(lengths).subspan(literalCount));

  LowFirstBits bits;
  bits.put(1, 1);  // the last block
  bits.put(2, 2);  // of its own codes
  putCodeLengths(bits, lengths, literalCount);
  const auto putLiteral = [&](size_t symbol) { bits.putCode(literalCodes[symbol], lengths[symbol]); };
  for (size_t at = 0; at < data.size();) {
    size_t length = 0, distance = 0;
    // Tries every start in the last 256 bytes. A match may run on past `at` into the bytes that it
    // produces itself, as inflate copies byte by byte: after one literal 'x', the other 39 of a
    // run of 40 are one match at distance 1.
    for (size_t from = at > farthest ? at - farthest : 0; from < at; ++from) {
      size_t matched = 0;
      while (matched < longest && at + matched < data.size() && data[from + matched] == data[at + matched]) ++matched;
      // Only a longer match replaces the one found, so of equal ones the farthest is kept.
      if (matched > length) length = matched, distance = at - from;
    }
    // The shortest length that has a symbol is 3.
    if (length < 3) {
      putLiteral(static_cast<uint8_t>(data[at++]));
      continue;
    }
    const size_t lengthIndex = indexIn(lengthBases, length);
    putLiteral(257 + lengthIndex);
    // Length 258 has a symbol of its own without extra bits, where the rule would give six. Length
    // 39 is index 16, base 35, and sends 4 in three bits.
    bits.put(length - lengthBases[lengthIndex], lengthIndex == lengthBases.size() - 1 ? 0 : extraBits(lengthIndex, 4));
    const size_t distanceIndex = indexIn(distanceBases, distance);
    // The distance symbol has a code of its own, without the offset of 257 that length symbols
    // have. Its extra bits follow the code.
    bits.putCode(distanceCodes[distanceIndex], lengths[literalCount + distanceIndex]);
    bits.put(distance - distanceBases[distanceIndex], extraBits(distanceIndex, 2));
    at += length;
  }
  putLiteral(256);  // the end of the block
  return "\x78\x01" + bits.bytes() + adler32(data);
}

// Codes highest bit first, of the width that the table has reached, and one code earlier under `earlyChange`. When the
// table is full, a clear starts it again.
std::string lzwCoded(std::string_view data, bool earlyChange = true) {
  // Codes below 256 are the bytes themselves, and 4095 is the highest that fits in the widest
  // code, of twelve bits.
  constexpr uint32_t clear = 256, end = 257, first = 258, last = 4095;
  std::string out;
  uint32_t pending = 0, sinceClear = 0;
  int pendingBits = 0;
  const auto put = [&](uint32_t code) {
    // The width follows the number of codes written since the last clear, since the decoder adds
    // an entry for each but the first. Under `earlyChange` the 255th code after a clear is the
    // first of ten bits (257 + 254 + 1 = 512); without it the 256th is. The cap keeps the width at
    // twelve.
    const int width = std::bit_width(std::min(first - 1 + sinceClear++ + earlyChange, last));
    // At most 7 bits wait from before and a code adds at most 12, so those that count fit in 32.
    // Bits already written are shifted up and out and are not cleared.
    pending = pending << width | code;
    for (pendingBits += width; pendingBits >= 8; pendingBits -= 8)
      out += static_cast<char>(pending >> (pendingBits - 8));
  };
  std::map<std::string, uint32_t, std::less<>> table;
  const auto codeOf = [&](std::string_view string) {
    // A string of two or more bytes must be in the table. This holds because `known` grows only to
    // strings that the table contains.
    return string.size() == 1 ? static_cast<uint8_t>(string[0]) : table.find(string)->second;
  };
  const auto startAgain = [&] {
    // The clear itself still goes out in the old width, since the decoder learns of the reset only
    // by reading it. So the count is set back after it.
    put(clear);
    table.clear();
    sinceClear = 0;
  };
  startAgain();
  std::string known;
  for (const char byte : data) {
    // Takes the longest string that the table knows. "-----A---B" comes out as 256, 45, 258, 258,
    // 65, 259, 66, 257.
    if (known.empty() || table.contains(known + byte)) {
      known += byte;
      continue;
    }
    put(codeOf(known));
    // The number is worked out before the entry goes in, so the first entry is 258.
    table.emplace(known + byte, first + table.size());
    known = byte;
    // Clears as soon as entry 4095 is made. `known` keeps its single byte, which needs no table
    // and so is written correctly after the clear.
    if (first + table.size() > last) startAgain();
  }
  // Empty data leaves nothing here, and the stream is just a clear and an end.
  if (!known.empty()) put(codeOf(known));
  put(end);
  // Fills the last byte with zero bits below the end code.
  if (pendingBits > 0) out += static_cast<char>(pending << (8 - pendingBits));
  return out;
}

std::string hexCoded(std::string_view data) {
  static constexpr std::string_view digits = "0123456789ABCDEF";
  std::string out;
  // The cast keeps the shift from going negative for bytes from 0x80 on where char is signed. Each
  // byte gets a space before it, so that the decoder also has white space to skip: "A" becomes "
  // 41>".
  for (const char byte : data) out += {' ', digits[static_cast<uint8_t>(byte) >> 4], digits[byte & 15]};
  return out + ">";
}

std::string base85Coded(std::string_view data) {
  std::string out = "<~";
  for (size_t at = 0; at < data.size(); at += 4) {
    const std::string_view group = data.substr(at, 4);
    uint32_t value = 0;
    // A short last group is filled up with zero bytes, high byte first.
    for (size_t index = 0; index < 4; ++index)
      value = value << 8 | (index < group.size() ? static_cast<uint8_t>(group[index]) : 0);
    // The short form stands for four whole zero bytes, so a short group of zeros is written out as
    // digits.
    if (value == 0 && group.size() == 4) {
      out += 'z';
      continue;
    }
    std::array<char, 5> digits{};
    // Fills the digits from the last to the first, as the remainders come lowest first.
    for (int index = 4; index >= 0; --index, value /= 85) digits[index] = static_cast<char>('!' + value % 85);
    // A group of n bytes keeps n + 1 digits, enough for the decoder to restore it. "Hello" is
    // "87cUR" for four bytes and "DZ" for the last one.
    out.append(digits.data(), group.size() + 1);
  }
  return out + "~>";
}

// Runs of three or more as repeats, the rest as literals.
std::string runLengthCoded(std::string_view data) {
  std::string out;
  for (size_t at = 0; at < data.size();) {
    size_t run = 1;
    while (at + run < data.size() && data[at + run] == data[at] && run < 128) ++run;
    if (run >= 3) {
      // A repeat is sent as 257 less its length. 300 times 'a' makes runs of 128, 128 and 44, with
      // the length bytes 129, 129 and 213.
      out += {static_cast<char>(257 - run), data[at]};
    } else {
      // A literal takes up to 128 bytes as they come, including a run that starts among them. Its
      // length byte is one less, 0 to 127, so it cannot be mistaken for the end mark 0x80.
      const size_t literal = std::min<size_t>(data.size() - at, 128);
      out += static_cast<char>(literal - 1) + std::string(data.substr(at, literal));
      run = literal;
    }
    at += run;
  }
  return out + "\x80";
}

// Both misplacedTable and updated build on this file and look for the last "startxref" in it, with
// the offset on the line after.
std::string simplePaper() {
  PdfBuilder pdf;
  const int font = pdf.add("<</Type/Font/Subtype/Type1/BaseFont/Times-Roman>>");
  pdf.addPage("BT /F1 10 Tf 72 700 Td (" + std::string(sentence) + ") Tj ET",
              "/Resources<</Font<</F1 " + ref(font) + ">>>>");
  return pdf.build("/Outlines<</Count 0>>", "/Info<</Title(A paper)>>");
}

// The same objects, found through a cross-reference stream with rows of one, four and two bytes.
std::string withCrossReferenceStream() {
  const std::vector<std::string> objects{"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Count 1/Kids[3 0 R]>>",
                                         "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]>>"};
  std::string file = "%PDF-1.7\n";
  // The row of object 0, the head of the free list, with generation 65535. The suffix on the
  // literal keeps its zero bytes, at which a plain one would end.
  std::string rows = "\0\0\0\0\0\xFF\xFF"s;
  // Fields are written high byte first, and their widths must agree with /W in the stream's
  // dictionary: 1 + 4 + 2 is seven bytes a row.
  const auto row = [](uint8_t type, size_t offset, uint16_t last) {
    return std::string{static_cast<char>(type),        static_cast<char>(offset >> 24), static_cast<char>(offset >> 16),
                       static_cast<char>(offset >> 8), static_cast<char>(offset),       static_cast<char>(last >> 8),
                       static_cast<char>(last)};
  };
  for (size_t index = 0; index < objects.size(); ++index) {
    // The offset is taken before the object is appended, so that it points at its "N 0 obj".
    rows += row(1, file.size(), 0);
    file += std::to_string(index + 1) + " 0 obj\n" + objects[index] + "\nendobj\n";
  }
  const size_t sectionAt = file.size();
  // The stream lists itself as object 4. Its row has to go in before the stream is built, since
  // the rows are its content.
  rows += row(1, sectionAt, 0);
  file += "4 0 obj\n" + test::streamObject("/Type/XRef/Size 5/W[1 4 2]/Root 1 0 R", rows) + "\nendobj\n";
  return file + "startxref\n" + std::to_string(sectionAt) + "\n%%EOF\n";
}

// The catalog, page tree and page in an object stream, which a cross-reference stream with rows of one, two and one
// bytes names through /Index.
std::string withObjectStream() {
  const std::vector<std::string> objects{"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Count 1/Kids[3 0 R]>>",
                                         "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]>>"};
  std::string offsets, bodies;
  for (size_t index = 0; index < objects.size(); ++index) {
    // Each pair is an object number and an offset counted from /First, the end of these pairs. The
    // first object takes 29 bytes and a line break, so the pairs begin "1 0 2 30".
    offsets += std::to_string(index + 1) + " " + std::to_string(bodies.size()) + " ";
    bodies += objects[index] + "\n";
  }
  std::string file = "%PDF-1.7\n";
  const size_t streamAt = file.size();
  file += "4 0 obj\n" +
          test::streamObject("/Type/ObjStm/N 3/First " + std::to_string(offsets.size()), offsets + bodies) +
          "\nendobj\n";
  const size_t sectionAt = file.size();
  // The middle field has two bytes, so offsets must stay below 65,536.
  const auto row = [](uint8_t type, size_t field, uint8_t last) {
    return std::string{static_cast<char>(type), static_cast<char>(field >> 8), static_cast<char>(field),
                       static_cast<char>(last)};
  };
  // A row of type 2 names the object stream, here 4, and the index within it; type 1 gives an
  // offset in the file. /Index starts at object 1, so there is no row for object 0.
  const std::string rows = row(2, 4, 0) + row(2, 4, 1) + row(2, 4, 2) + row(1, streamAt, 0) + row(1, sectionAt, 0);
  file += "5 0 obj\n" + test::streamObject("/Type/XRef/Size 6/Index[1 5]/W[1 2 1]/Root 1 0 R", rows) + "\nendobj\n";
  return file + "startxref\n" + std::to_string(sectionAt) + "\n%%EOF\n";
}

// A file whose table is not where the end says, so that it is found again by rescanning.
std::string misplacedTable() {
  std::string file = simplePaper();
  // Skips the nine letters of the keyword and the line break. The new number may differ in length,
  // since only the end mark follows it.
  const size_t at = file.rfind("startxref") + 10;
  return file.replace(at, file.find('\n', at) - at, "17");
}

// An update that adds a page, with a second table that names the first.
std::string updated() {
  const std::string first = simplePaper();
  // The conversion stops at the line break after the digits, so the rest of the file does no harm.
  const size_t previous = std::stoul(first.substr(first.rfind("startxref") + 10));
  const size_t objectAt = first.size();
  const std::string object = "9 0 obj\n<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]>>\nendobj\n";
  const std::string offset = std::to_string(objectAt);
  // An entry takes exactly 20 bytes, with the offset padded to ten digits, because readers may
  // find entries by multiplying. The table starts where the object ends, and that sum is the new
  // startxref.
  const std::string table = "xref\n9 1\n" + std::string(10 - offset.size(), '0') + offset +
                            " 00000 n \ntrailer\n<</Size 10/Root 1 0 R/Prev " + std::to_string(previous) +
                            ">>\nstartxref\n" + std::to_string(objectAt + object.size()) + "\n%%EOF\n";
  return first + object + table;
}

// The order matters: the filter seeds use entries 0 and 2, and the content seeds are named by
// index.
const std::vector<std::string>& contents() {
  static const std::vector<std::string> list{
      "BT /F1 10 Tf 72 700 Td (" + std::string(sentence) + ") Tj 0 -12 TD [(Kern)-250(ed) 120 (text)] TJ ET",
      "q 1 0 0 1 72 72 cm 0 0 m 100 0 l 100 50 l h S Q /Fm1 Do",
      "/Artifact <</Type/Pagination/Subtype/Header>> BDC BT (3) Tj ET EMC /Span <</ActualText (fi)>> BDC EMC",
      "BI /W 4 /H 2 /BPC 8 /CS /G /F /AHx ID 00112233 44556677> EI Q",
      // Samples that hold "EI", counted from the size of the image, then a mask.
      "BI /W 2 /H 2 /CS /RGB /BPC 8 ID EI EI EI\0\0\0\xFF EI BI /IM true /W 9 /H 2 ID \x80\xFF\x00\x7F EI"s,
      "BT /F2 12 Tf <0041 0042 00e9> Tj (\\(escaped\\) \\101\\n) ' 1 2 (x) \" ET %comment\n"};
  return list;
}

// Code spaces of two bytes, of one and two mixed, of three, and of one with mappings to text. Some
// of those mappings are empty, both alone and within an array.
const std::vector<std::string>& cmaps() {
  static const std::vector<std::string> list{
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Seed def "
      "1 begincodespacerange <0000> <FFFF> endcodespacerange "
      "2 begincidrange <0000> <00FF> 0 <0100> <01FF> 600 endcidrange "
      "1 begincidchar <FFFF> 7 endcidchar endcmap CMapName currentdict /CMap defineresource pop end end",
      "begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange begincidrange <8140> <8142> 5 endcidrange "
      "begincidchar <41> 34 endcidchar",
      "begincodespacerange <000000> <FFFFFF> endcodespacerange begincidrange <000000> <0000FF> 1 endcidrange",
      "begincodespacerange <00> <FF> endcodespacerange 2 beginbfchar <41> <0041> <42> <> endbfchar "
      "1 beginbfrange <43> <45> [<0043> <> <0045>] endbfrange 1 beginbfrange <46> <48> <0066> endbfrange"};
  return list;
}

// Without `full` only the file id and the stamp are set, which gives the smallest seed of the ink
// records.
InkNeutralDocument inkSeed(bool full) {
  InkNeutralDocument ink;
  ink.fileId = "paper";
  ink.updatedAt = test::longAgo;
  if (!full) return ink;
  ink.documentId = Text("d-1");
  ink.contentSha1 = Text("da39a3ee5e6b4b0d3255bfef95601890afd80709");
  // The second point also has the two fields that the first leaves out, so both forms of a point
  // are written.
  const std::vector<InkNeutralPoint> points{{.x = 72, .y = 700, .t = 0, .p = 1},
                                            {.x = 90.5, .y = 698.25, .t = 16, .p = 0.5, .az = 1.25, .al = 0.75}};
  ink.pdf = {
      {.pageIndex = 0,
       .strokes = {
           {.id = "01J0000000000000000000000A", .tool = "pen", .color = "#ff0000ff", .width = 2, .points = points},
           {.id = "01J0000000000000000000000B",
            .zoteroKey = Text("K7"),
            .tool = "marker",
            .color = "#00000080",
            .width = 8,
            .points = points}}}};
  if (!full) return ink;
  // Then every other part, each with its optional fields.
  const BlockInkIdentity identity{.blockID = Text("b1:00000000000000ab"),
                                  .fingerprint = 0xFEDCBA9876543210,
                                  .kind = Text("paragraph"),
                                  .sourcePage = 1,
                                  .prefix120 = Text("the quick brown fox"),
                                  .nextLongBlockID = Text("b1:00000000000000ac"),
                                  .nextLongFingerprint = 42};
  // Takes its block id and identity from the value above, so that the parts of the document agree.
  const InkNeutralBasis basis{.source = Text("written"),
                              .estimator = 3,
                              .blockID = identity.blockID,
                              .kind = Text("paragraph"),
                              .page = 1,
                              .lastPage = 2,
                              .text = Text("quick brown"),
                              .textForm = Text("display"),
                              .ambiguous = TextRangeList{{0, 5}},
                              .uniqueChecked = true,
                              .region = std::vector<double>{0.25, 0.5, 100, 12},
                              .rowWidth = 300,
                              .rowHeight = 11.5,
                              .textScale = 1,
                              .identity = identity};
  // The strokes are copied from the first page, so `pdf` must be filled before this. The notes
  // below do the same.
  ink.reading = {{.bucket = -7,
                  .identity = identity,
                  .space = Text("block"),
                  .anchorWidth = 320.5,
                  .basis = basis,
                  .strokes = ink.pdf[0].strokes}};
  ink.tombstones.emplace(Text("01J0000000000000000000000C"), test::longAgo);
  InkNeutralReadingState state{.pageCount = 9, .visitedPages = {0, 3}, .lastPageIndex = 3, .updatedAt = test::longAgo};
  state.lastOpenedAt = state.markedReadAt = state.resetAt = test::longAgo;
  ink.setReadingState(state, Text("device-1"), test::longAgo);
  // The claim cites passage 1, the number of the one passage listed, and the card carries the hash
  // set on the document above.
  ink.setPaperCard(
      InkNeutralPaperCard{.fields = {{Text("claim"), {{.text = Text("It holds."), .passages = {1}}}}},
                          .passages = {{.number = 1, .page = 2, .text = Text("we show"), .canon = Text("show")}},
                          .dropped = 1,
                          .modelID = Text("model"),
                          .madeAt = test::longAgo,
                          .contentSha1 = ink.contentSha1});
  ink.setNotes({{.note = Text("n-1"), .strokes = ink.pdf[0].strokes}});
  return ink;
}

class SeedWriter {
 public:
  explicit SeedWriter(std::filesystem::path root) : root_(std::move(root)) {}

  void add(std::string_view target, std::string_view name, std::string_view seed) const {
    const auto folder = root_ / target;
    std::filesystem::create_directories(folder);
    // Binary mode keeps line breaks as they are on every platform. The temporary stream closes the
    // file at the end of the statement, and a seed of the same name is replaced.
    std::ofstream(folder / name, std::ios::binary) << seed;
  }

 private:
  std::filesystem::path root_;
};

// Letters in an order that a fixed generator chooses, so that LZW fills its table and starts it again.
std::string scrambled(size_t count) {
  std::string out;
  for (uint32_t state = 1; out.size() < count;) {
    // Unsigned arithmetic wraps, so the letters are the same on every platform. They come from the
    // upper bits because the lowest ones of such a generator repeat after a few steps. The first
    // letter is 's': 16838 % 20 is 18.
    state = state * 1103515245 + 12345;
    out += static_cast<char>('a' + (state >> 16) % 20);
  }
  return out;
}

// A seed that decodes to something else than it encodes would start the fuzzer from damaged data.
void requireRoundTrip(const Bytes& decoded, std::string_view original, const char* encoder) {
  // Runs before the seed is written, so one that fails leaves no file. The encoder's name ends up
  // in the message that main prints.
  require(asChars(decoded) == original, encoder);
}

void writeFilterSeeds(const SeedWriter& seeds) {
  using namespace RozIDU::Filters;
  const std::string page = contents()[0];
  // Text, a long run, zero bytes and a short repeating pattern, so that the encoders meet their
  // different cases in one input.
  const std::string mixed = page + std::string(40, 'x') + "\0\1\2\3\0\0\0\0"s + test::repeated("ab", 30);
  const std::string paper = test::repeated(page + "\n" + contents()[2] + "\n", 3) + mixed;
  const std::string table = scrambled(9000);

  const auto flate = [&](std::string_view name, const std::string& seed, std::string_view data) {
    requireRoundTrip(inflate(asBytes(seed)), data, "deflate");
    seeds.add("flate", name, seed);
  };
  flate("fixed-codes", deflated(mixed), mixed);
  flate("stored", deflated(mixed, true), mixed);
  flate("empty", deflated(""), "");
  flate("own-codes", deflatedWithOwnCodes(paper), paper);
  // Long enough that inflating in pieces hands some over, with matches that reach back across what it handed.
  test::FixedDeflate longMatches(table);
  // Lengths vary from 254 to 258 and distances from 1 to 9,000. None reaches back further than the
  // 9,000 letters at the start, and together the matches yield 2,048,000 bytes.
  for (size_t match = 0; match < 8'000; ++match) longMatches.match(258 - match % 5, 1 + match * 7'919 % 9'000);
  const std::string longOutput = longMatches.output();
  flate("past-the-window", longMatches.finish(), longOutput);
  const auto lzwSeed = [&](std::string_view name, std::string_view data, bool earlyChange) {
    const std::string seed = lzwCoded(data, earlyChange);
    // Both directions must be told the same `earlyChange`, or they would disagree on the width of
    // the codes.
    requireRoundTrip(lzw(asBytes(seed), earlyChange), data, "LZW");
    seeds.add("lzw", name, seed);
  };
  lzwSeed("short", "-----A---B", true);
  lzwSeed("paper", paper, true);
  lzwSeed("paper-late-change", paper, false);
  lzwSeed("full-table", table, true);
  seeds.add("ascii_hex", "page", hexCoded(page));
  // White space among the digits, and an odd number of them: the last 6 counts as 60.
  seeds.add("ascii_hex", "odd", "61 62\n6>");
  // "Hello" leaves a last group of one byte.
  for (const auto& [name, data] : {std::pair{"mixed", mixed}, {"tail", "Hello"s}}) {
    requireRoundTrip(ascii85(asBytes(base85Coded(data))), data, "ASCII85");
    seeds.add("ascii85", name, base85Coded(data));
  }
  // The 300 letters need more than one repeat, as one covers at most 128.
  for (const auto& [name, data] : {std::pair{"mixed", mixed}, {"runs", std::string(300, 'a') + "bc"}}) {
    requireRoundTrip(runLength(asBytes(runLengthCoded(data))), data, "RunLength");
    seeds.add("run_length", name, runLengthCoded(data));
  }
  // Three colours of eight bits in rows of four pixels, under each PNG tag in turn.
  std::string rows = "\x02\x12"s;
  // Each row is its tag, 0 to 4, and twelve bytes, four pixels of three.
  for (char tag = 0; tag < 5; ++tag) rows += tag + test::repeated("\x10\x20\xF0", 4);
  seeds.add("predictors", "png-tags", rows);
  seeds.add("predictors", "one-byte-pixels", "\x00\x26"s + mixed);
}

void writeSyntaxSeeds(const SeedWriter& seeds) {
  // The names below belong to these files by position, so both lists must change together.
  const std::vector<std::string> files{simplePaper(), withCrossReferenceStream(), updated(), withObjectStream(),
                                       misplacedTable()};
  const std::vector<std::string> names{"table", "stream", "update", "object-stream", "misplaced-table"};
  for (size_t index = 0; index < files.size(); ++index) {
    for (const std::string_view target : {"cross_references", "object_lexer", "pdf_file"})
      seeds.add(target, names[index], files[index]);
  }
  // Escapes in a name, a real without a leading digit, octal escapes, hex digits of odd number,
  // nested arrays and a reference, all in one input.
  seeds.add("object_lexer", "values",
            "<</Name#20with#23escapes/Real -.5e/Octal(\\053\\5)/Hex<4E6F7>/Nested[[1 +2 3.25] null true]>> 12 0 R");
  // Each content whole, and the first one also cut into three streams.
  for (size_t index = 0; index < contents().size(); ++index) {
    seeds.add("content_lexer", "content-" + std::to_string(index), "\xFF\xFF" + contents()[index]);
  }
  // Only the two bytes in front differ from the seed content-0.
  seeds.add("content_lexer", "three-streams", "\x40\xC0" + contents()[0]);
  for (size_t index = 0; index < cmaps().size(); ++index)
    seeds.add("cmap", "cmap-" + std::to_string(index), cmaps()[index]);
}

// Pages in a composite font under each kind of predefined code space, showing codes that take one to four bytes in one
// or another of them: one input of the page target each, and one whole file with a page each.
void writePageSeeds(const SeedWriter& seeds) {
  // Each predefined encoding with the character collection that goes into the font's
  // /CIDSystemInfo.
  const std::vector<std::pair<std::string_view, std::string_view>> encodings{
      {"90ms-RKSJ-H", "Japan1"}, {"EUC-H", "Japan1"},        {"UniJIS-UTF32-H", "Japan1"}, {"GBK2K-H", "GB1"},
      {"GBK-EUC-H", "GB1"},      {"UniGB-UTF8-H", "GB1"},    {"ETen-B5-H", "CNS1"},        {"HKscs-B5-H", "CNS1"},
      {"CNS-EUC-H", "CNS1"},     {"UniCNS-UTF16-H", "CNS1"}, {"KSC-EUC-H", "Korea1"},      {"Identity-H", "KR"}};
  // All encodings get the same codes, so bytes that form one code in one of them are split
  // otherwise, or match nothing, in another.
  const std::string content =
      "BT /F 10 Tf <41 8140 E040 FC 8EA1A1A1 8130 8130 D83DDE00 F09F9880> Tj [<3031>-250<20>] TJ ET";
  PdfBuilder file;
  for (const auto& [encoding, ordering] : encodings) {
    const std::string descendant =
        "<</Type/Font/Subtype/CIDFontType0/BaseFont/Seed/CIDSystemInfo<</Registry(Adobe)/Ordering(" +
        std::string(ordering) + ")/Supplement 6>>/DW 500/W[1[600 700]]>>";
    const std::string font = "/Type/Font/Subtype/Type0/BaseFont/Seed/Encoding/" + std::string(encoding) +
                             "/DescendantFonts[" + descendant + "]";
    // The bars separate the parts of the input, so neither the content nor the font may contain
    // one. The font goes in without its dictionary brackets, which the whole file adds below.
    seeds.add("pdf_content", encoding, content + "|" + font + "||");
    const int number = file.add("<<" + font + ">>");
    file.addPage(content, "/Resources<</Font<</F " + ref(number) + ">>>>");
  }
  seeds.add("pdf_file", "legacy-encodings", file.build());
}

void writeRecordSeeds(const SeedWriter& seeds) {
  auto noted = test::mark("b0e2c1a4-0000-4000-8000-000000000001", AnnotationKind::stickyNote);
  noted.comment = Text("Compare with the second lemma.");
  seeds.add("annotation_records", "marks", test::jsonOf(test::documentOf({test::mark("a"), noted})));
  // One record is in conflict after a sync, the other deleted while an update was still pending.
  // The inner helper runs first, so the deletion is applied to a record that is already pending.
  seeds.add("annotation_records", "conflict",
            test::jsonOf(
                test::documentOf({test::inConflict(test::synced(test::mark("c"), "R1"), AnnotationConflictKind::edited),
                                  test::deleted(test::pending(test::mark("d"), AnnotationPendingOp::update))})));
  seeds.add("remote_records", "pull", test::jsonOf(std::vector{test::remoteMark("r1"), test::remoteMark("r2")}));
  seeds.add("model_records", "paper", json::write(test::samplePaper(2)));
  seeds.add("ink_records", "empty", inkSeed(false).encode());
  seeds.add("ink_records", "every-part", inkSeed(true).encode());
}

}  // namespace
}  // namespace quirela::fuzz

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  try {
    const quirela::fuzz::SeedWriter seeds(argv[1]);
    // The round trips are all checked in this first call, so a mismatch ends the run before the
    // other writers start. Seeds written until then stay in the folder.
    quirela::fuzz::writeFilterSeeds(seeds);
    quirela::fuzz::writeSyntaxSeeds(seeds);
    quirela::fuzz::writePageSeeds(seeds);
    quirela::fuzz::writeRecordSeeds(seeds);
    return 0;
  } catch (const quirela::Failure& failure) {
    std::fprintf(stderr, "quirela_fuzz_seeds: a seed of %s does not decode to what it encodes\n", failure.what());
    return 1;
  }
}
