// Writes the seeds of the fuzz targets of the PDF reader's parts and of the JSON record readers into the folder given,
// one subfolder per target, from the builders that the tests use. Each part's seeds are made with the encoders below,
// so that the fuzzer starts from data that decodes all the way.
//
//   quirela_fuzz_seeds <folder>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "annotations/AnnotationWire.hpp"
#include "document/DocumentAST.hpp"
#include "ink/InkNeutralFormat.hpp"
#include "platform/json/Json.hpp"
#include "support/AnnotationBuilder.hpp"
#include "support/ModelBuilder.hpp"
#include "support/PdfBuilder.hpp"
#include "support/Strings.hpp"

namespace quirela::fuzz {
namespace {

using namespace std::string_literals;
using test::PdfBuilder;
using test::ref;

constexpr std::string_view sentence = "Figure 2. The quick brown fox jumps over the lazy dog, twice over: the dog.";

// Bits in the order in which inflate reads them: the first in the lowest bit of a byte.
class LowFirstBits {
 public:
  void put(uint32_t value, int count) {
    for (int bit = 0; bit < count; ++bit) putBit(value >> bit & 1);
  }
  // Huffman codes go highest bit first.
  void putCode(uint32_t code, int length) {
    for (int bit = length - 1; bit >= 0; --bit) putBit(code >> bit & 1);
  }
  std::string bytes() const { return bytes_; }

 private:
  void putBit(uint32_t bit) {
    if (used_ % 8 == 0) bytes_ += '\0';
    bytes_.back() = static_cast<char>(bytes_.back() | bit << (used_++ % 8));
  }
  std::string bytes_;
  size_t used_ = 0;
};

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
  std::string out = "\x78\x01";
  if (stored) {
    const auto length = static_cast<uint16_t>(data.size());
    out += "\x01"s + static_cast<char>(length) + static_cast<char>(length >> 8) + static_cast<char>(~length) +
           static_cast<char>(~length >> 8) + std::string(data);
    return out + adler32(data);
  }
  LowFirstBits bits;
  bits.put(1, 1);  // the last block
  bits.put(1, 2);  // of fixed codes
  for (const char each : data) {
    const auto byte = static_cast<uint8_t>(each);
    if (byte < 144)
      bits.putCode(0x30 + byte, 8);
    else
      bits.putCode(0x190 + byte - 144, 9);
  }
  bits.putCode(0, 7);  // the end of the block
  return out + bits.bytes() + adler32(data);
}

// Nine-bit codes, highest bit first: a clear, then each byte as its literal, then the end. Fewer than 250 bytes keep
// every code nine bits wide.
std::string lzwCoded(std::string_view data) {
  std::string out;
  uint32_t pending = 0;
  int pendingBits = 0;
  const auto put = [&](uint32_t code) {
    pending = pending << 9 | code;
    for (pendingBits += 9; pendingBits >= 8; pendingBits -= 8) out += static_cast<char>(pending >> (pendingBits - 8));
  };
  put(256);
  for (const char byte : data.substr(0, 240)) put(static_cast<uint8_t>(byte));
  put(257);
  if (pendingBits > 0) out += static_cast<char>(pending << (8 - pendingBits));
  return out;
}

std::string hexCoded(std::string_view data) {
  static constexpr std::string_view digits = "0123456789ABCDEF";
  std::string out;
  for (const char byte : data) out += {' ', digits[static_cast<uint8_t>(byte) >> 4], digits[byte & 15]};
  return out + ">";
}

std::string base85Coded(std::string_view data) {
  std::string out = "<~";
  for (size_t at = 0; at < data.size(); at += 4) {
    const std::string_view group = data.substr(at, 4);
    uint32_t value = 0;
    for (size_t index = 0; index < 4; ++index)
      value = value << 8 | (index < group.size() ? static_cast<uint8_t>(group[index]) : 0);
    if (value == 0 && group.size() == 4) {
      out += 'z';
      continue;
    }
    std::array<char, 5> digits{};
    for (int index = 4; index >= 0; --index, value /= 85) digits[index] = static_cast<char>('!' + value % 85);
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
      out += {static_cast<char>(257 - run), data[at]};
    } else {
      const size_t literal = std::min<size_t>(data.size() - at, 128);
      out += static_cast<char>(literal - 1) + std::string(data.substr(at, literal));
      run = literal;
    }
    at += run;
  }
  return out + "\x80";
}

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
  std::string rows = "\0\0\0\0\0\xFF\xFF"s;
  const auto row = [](uint8_t type, size_t offset, uint16_t last) {
    return std::string{static_cast<char>(type),        static_cast<char>(offset >> 24), static_cast<char>(offset >> 16),
                       static_cast<char>(offset >> 8), static_cast<char>(offset),       static_cast<char>(last >> 8),
                       static_cast<char>(last)};
  };
  for (size_t index = 0; index < objects.size(); ++index) {
    rows += row(1, file.size(), 0);
    file += std::to_string(index + 1) + " 0 obj\n" + objects[index] + "\nendobj\n";
  }
  const size_t sectionAt = file.size();
  rows += row(1, sectionAt, 0);
  file += "4 0 obj\n" + test::streamObject("/Type/XRef/Size 5/W[1 4 2]/Root 1 0 R", rows) + "\nendobj\n";
  return file + "startxref\n" + std::to_string(sectionAt) + "\n%%EOF\n";
}

// An update that adds a page, with a second table that names the first.
std::string updated() {
  const std::string first = simplePaper();
  const size_t previous = std::stoul(first.substr(first.rfind("startxref") + 10));
  const size_t objectAt = first.size();
  const std::string object = "9 0 obj\n<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]>>\nendobj\n";
  const std::string offset = std::to_string(objectAt);
  const std::string table = "xref\n9 1\n" + std::string(10 - offset.size(), '0') + offset +
                            " 00000 n \ntrailer\n<</Size 10/Root 1 0 R/Prev " + std::to_string(previous) +
                            ">>\nstartxref\n" + std::to_string(objectAt + object.size()) + "\n%%EOF\n";
  return first + object + table;
}

const std::vector<std::string>& contents() {
  static const std::vector<std::string> list{
      "BT /F1 10 Tf 72 700 Td (" + std::string(sentence) + ") Tj 0 -12 TD [(Kern)-250(ed) 120 (text)] TJ ET",
      "q 1 0 0 1 72 72 cm 0 0 m 100 0 l 100 50 l h S Q /Fm1 Do",
      "/Artifact <</Type/Pagination/Subtype/Header>> BDC BT (3) Tj ET EMC /Span <</ActualText (fi)>> BDC EMC",
      "BI /W 4 /H 2 /BPC 8 /CS /G /F /AHx ID 00112233 44556677> EI Q",
      "BT /F2 12 Tf <0041 0042 00e9> Tj (\\(escaped\\) \\101\\n) ' 1 2 (x) \" ET %comment\n"};
  return list;
}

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

InkNeutralDocument inkSeed(bool full) {
  InkNeutralDocument ink;
  ink.fileId = "paper";
  ink.updatedAt = test::longAgo;
  if (!full) return ink;
  ink.documentId = Text("d-1");
  ink.contentSha1 = Text("da39a3ee5e6b4b0d3255bfef95601890afd80709");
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
  return ink;
}

class SeedWriter {
 public:
  explicit SeedWriter(std::filesystem::path root) : root_(std::move(root)) {}

  void add(std::string_view target, std::string_view name, std::string_view seed) const {
    const auto folder = root_ / target;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << seed;
  }

 private:
  std::filesystem::path root_;
};

void writeFilterSeeds(const SeedWriter& seeds) {
  const std::string page = contents()[0];
  const std::string mixed = page + std::string(40, 'x') + "\0\1\2\3\0\0\0\0"s + test::repeated("ab", 30);
  seeds.add("flate", "fixed-codes", deflated(mixed));
  seeds.add("flate", "stored", deflated(mixed, true));
  seeds.add("flate", "empty", deflated(""));
  seeds.add("lzw", "literals", lzwCoded(mixed));
  seeds.add("lzw", "short", lzwCoded("-----A---B"));
  seeds.add("ascii_hex", "page", hexCoded(page));
  seeds.add("ascii_hex", "odd", "61 62\n6>");
  seeds.add("ascii85", "mixed", base85Coded(mixed));
  seeds.add("ascii85", "tail", base85Coded("Hello"));
  seeds.add("run_length", "mixed", runLengthCoded(mixed));
  seeds.add("run_length", "runs", runLengthCoded(std::string(300, 'a') + "bc"));
  // A pixel of three bytes in rows of four pixels, under each PNG tag in turn, then a row of TIFF differences.
  std::string rows = "\x02\x03"s;
  for (char tag = 0; tag < 5; ++tag) rows += tag + test::repeated("\x10\x20\xF0", 4);
  seeds.add("predictors", "png-tags", rows);
  seeds.add("predictors", "one-byte-pixels", "\x00\x07"s + mixed);
}

void writeSyntaxSeeds(const SeedWriter& seeds) {
  const std::vector<std::string> files{simplePaper(), withCrossReferenceStream(), updated()};
  const std::vector<std::string> names{"table", "stream", "update"};
  for (size_t index = 0; index < files.size(); ++index) {
    seeds.add("cross_references", names[index], files[index]);
    seeds.add("object_lexer", names[index], files[index]);
  }
  seeds.add("object_lexer", "values",
            "<</Name#20with#23escapes/Real -.5e/Octal(\\053\\5)/Hex<4E6F7>/Nested[[1 +2 3.25] null true]>> 12 0 R");
  for (size_t index = 0; index < contents().size(); ++index) {
    seeds.add("content_lexer", "content-" + std::to_string(index), "\x40\xC0" + contents()[index]);
  }
  for (size_t index = 0; index < cmaps().size(); ++index)
    seeds.add("cmap", "cmap-" + std::to_string(index), cmaps()[index]);
}

void writeRecordSeeds(const SeedWriter& seeds) {
  auto noted = test::mark("b0e2c1a4-0000-4000-8000-000000000001", AnnotationKind::stickyNote);
  noted.comment = Text("Compare with the second lemma.");
  seeds.add("annotation_records", "marks", test::jsonOf(test::documentOf({test::mark("a"), noted})));
  seeds.add("annotation_records", "conflict",
            test::jsonOf(
                test::documentOf({test::inConflict(test::synced(test::mark("c"), "R1"), AnnotationConflictKind::edited),
                                  test::deleted(test::pending(test::mark("d"), AnnotationPendingOp::update))})));
  seeds.add("remote_records", "pull", test::jsonOf(std::vector{test::remoteMark("r1"), test::remoteMark("r2")}));
  seeds.add("model_records", "paper", json::write(test::samplePaper(2)));
  seeds.add("ink_records", "empty", inkSeed(false).encode());
  seeds.add("ink_records", "identified", inkSeed(true).encode());
}

}  // namespace
}  // namespace quirela::fuzz

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const quirela::fuzz::SeedWriter seeds(argv[1]);
  quirela::fuzz::writeFilterSeeds(seeds);
  quirela::fuzz::writeSyntaxSeeds(seeds);
  quirela::fuzz::writeRecordSeeds(seeds);
  return 0;
}
