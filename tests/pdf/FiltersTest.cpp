/*
 * Checks the stream filters, the predictors and the ciphers on small inputs worked out by hand and
 * on large generated ones. The first test goes through a whole PDF, so that filter names and
 * parameters are read as well; the others call Filters, AES, rc4 and Security directly. Large
 * inputs come from lzwCodes, storedBlocks and FixedDeflate, whose sizes are chosen to meet a limit
 * exactly or to pass it by a little.
 */
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <tuple>

#include "pdf/Ciphers.hpp"
#include "pdf/Filters.hpp"
#include "pdf/Limits.hpp"
#include "pdf/Security.hpp"
#include "support/FixedDeflate.hpp"
#include "support/PdfBuilder.hpp"
#include "support/PdfReading.hpp"
#include "support/Strings.hpp"

namespace quirela::test {
namespace {

using namespace RozIDU;
using namespace std::string_literals;

// Decodes with the filter under test, which skips blanks; a fault in asciiHex therefore shows up
// in the other tests that use it.
Bytes hex(std::string_view digits) { return Filters::asciiHex(asBytes(digits)); }

TEST(PdfFilters, DecodeWhatTheyCan) {
  struct Case {
    std::string filter, stored;
    std::optional<std::string> decoded;
  };
  // An odd last digit is padded with 0, so 6> gives 0x60. PNG rows obey their own tags even under
  // Predictor 12. A lone parameter dictionary does not reach the second of two filters. With
  // Predictor 2, an incomplete last row and samples of 4 bits stay as stored. A chain of 32
  // filters is accepted, one of 33 is not.
  for (const Case& each : std::vector<Case>{
           {"/AHx", "61 62 6>7", "ab`"},
           {"/A85", "<~z87cURDZ~>", "\0\0\0\0Hello"s},
           {"/RL", "\2abc\xFEx\x80z", "abcxxx"},
           {"[/AHx/LZW]", "800B6050220C0C8501", "-----A---B"},
           {"[/AHx/Fl]", "010500FAFF6162", "ab"},
           {"[/AHx/Fl]/DecodeParms[null<</Predictor 12/Columns 2>>]", "010500FAFF0141010202", "ABC"},
           {"[/AHx/Fl]/DecodeParms<</Predictor 12>>", "010200FDFF0141", "\1A"},
           {"[/AHx/Fl]/DecodeParms[null<</Predictor 2/Colors 2/Columns 2>>]", "010700F8FF 41420202 010101",
            "ABCD\1\1\1"},
           {"[/AHx/Fl]/DecodeParms[null<</Predictor 2/BitsPerComponent 4/Columns 4>>]", "010200FDFF 4101", "A\1"},
           {"[/AHx 5]", "61", std::nullopt},
           {"[" + repeated("/Crypt", 32) + "]", "x", "x"},
           {"/DCTDecode", "x", std::nullopt},
           {"[" + repeated("/Crypt", 33) + "]", "x", std::nullopt}}) {
    PdfBuilder pdf;
    const int number = pdf.addStream("/Filter" + each.filter, each.stored);
    // The opened file is a temporary that ends with this statement, so the data has to outlive it.
    const auto data = openPdf(pdf.build())->object(number)->stream()->data();
    EXPECT_EQ(data ? std::optional(std::string(asChars(*data))) : std::nullopt, each.decoded) << each.filter;
  }
}

TEST(PdfFilters, PngRowsFollowTheirTags) {
  const Filters::Predictor png{Filters::Predictor::Kind::png, 1, 2};
  const auto rows = [&](const Bytes& data) { return Filters::predicted(data, png); };
  // The second byte is 1 + (200 + 200) / 2 = 201; a sum kept in eight bits would wrap to 144 and
  // give 73.
  EXPECT_EQ(rows({0, 200, 200, 3, 100, 1}), (Bytes{200, 200, 200, 201})) << "the average does not overflow";
  // In the second row, 254 + 10 wraps to 8. Then left is 8, up 11 and the corner 10, so the
  // estimate is 8 + 11 - 10 = 9: left and corner are both 1 away, and left is taken.
  EXPECT_EQ(rows({0, 10, 11, 4, 254, 0}), (Bytes{10, 11, 8, 8})) << "left wins a tie with the corner";
  EXPECT_EQ(rows({0, 10, 8, 4, 1, 0}), (Bytes{10, 8, 11, 8})) << "up wins a tie with the corner";
  EXPECT_EQ(rows({0, 10, 15, 4, 251, 0}), (Bytes{10, 15, 5, 10})) << "the corner is nearest";
  EXPECT_EQ(rows({9, 1, 2, 2, 1}), (Bytes{1, 2, 2})) << "an unknown tag, and a short last row";
}

TEST(PdfFilters, LzwCodesWidenAtTheAnnouncedEntry) {
  for (const bool earlyChange : {true, false}) {
    Bytes packed(400);
    size_t bit = 0;
    for (int index = 0; index < 300; ++index) {
      // The first code adds no entry, so after 254 codes the next entry is 511. With an early
      // change the code at index 254 is then already 10 bits wide, without it the one at index
      // 255.
      for (int place = index < 255 - earlyChange ? 8 : 9; place >= 0; --place, ++bit)
        packed[bit / 8] |= static_cast<uint8_t>(('a' >> place & 1) << (7 - bit % 8));
    }
    packed.resize((bit + 7) / 8);
    EXPECT_EQ(Filters::lzw(packed, earlyChange), Bytes(300, 'a')) << earlyChange;
  }
}

// LZW codes, most significant bit first, each as wide as the table that it is read with asks (with an early change).
std::string lzwCodes(const std::vector<size_t>& codes) {
  constexpr size_t clearTable = 256;
  std::string packed;
  size_t bit = 0;
  size_t nextEntry = 258;
  bool hasPrevious = false;
  for (const size_t code : codes) {
    // The width is fixed before the code takes effect, so a clear code is still written at the old
    // width. The minimum keeps codes at 12 bits once the table is full.
    for (int place = std::bit_width(std::min<size_t>(nextEntry + 1, 4095)) - 1; place >= 0; --place, ++bit) {
      if (bit % 8 == 0) packed += '\0';
      packed.back() = static_cast<char>(packed.back() | (code >> place & 1) << (7 - bit % 8));
    }
    if (code == clearTable) {
      nextEntry = 258;
      hasPrevious = false;
      continue;
    }
    // The first code after a clear has no predecessor to extend, so it adds no entry.
    if (hasPrevious && nextEntry <= 4095) ++nextEntry;
    hasPrevious = true;
  }
  return packed;
}

// Stored deflate blocks that are not the last, of `count` bytes in all.
std::string storedBlocks(size_t count) {
  std::string blocks;
  // A stored block gives its length in 16 bits, so it holds at most 65,535 bytes.
  for (size_t left = count; left > 0; left -= std::min<size_t>(left, 65'535)) {
    const auto length = static_cast<uint16_t>(std::min<size_t>(left, 65'535));
    const auto complement = static_cast<uint16_t>(~length);
    blocks += '\0';
    for (const uint16_t field : {length, complement})
      blocks += {static_cast<char>(field), static_cast<char>(field >> 8)};
    blocks.append(length, 's');
  }
  return blocks;
}

TEST(PdfFilters, ExpandingFiltersStopAtTheCap) {
  // Both inputs hold slightly more than the cap: a z gives 4 bytes, and a pair of bytes 129 gives
  // 257 - 129 = 128.
  EXPECT_EQ(Filters::ascii85(Bytes(limits::filterOutput / 4 + 9, 'z')).size(), limits::filterOutput);
  EXPECT_EQ(Filters::runLength(Bytes(limits::filterOutput / 64 + 9, 129)).size(), limits::filterOutput);
}

// Each expanding filter stops at the most that it may yield, and says that it cut its data short exactly where the data
// held more. Up to the cap, that is what is left of an allowance.
TEST(PdfFilters, ExpandingFiltersSaySoWhereTheirDataHeldMoreThanTheyMayYield) {
  constexpr size_t most = 8 * limits::mebibyte;
  const std::string zeros(most / 4, 'z');
  const std::string runs = repeated("\x81\x81", most / 128);
  // Each code adds an entry one byte longer than the one before, until the table is full; then its last entry, of
  // 3,839 bytes, repeats until the output has passed the most.
  std::vector<size_t> growing{'a'};
  // Each code names the entry that it is itself about to complete, the previous string plus its
  // first byte. Entry 258 is thus 2 bytes long and entry 4095 is 4095 - 258 + 2 = 3839.
  for (size_t code = 258; code <= 4095; ++code) growing.push_back(code);
  const size_t grown = 3839 * 3840 / 2;
  // The lengths 1 to 3839 add up to 7,370,880 bytes, and 266 more entries reach 8,392,054. LZW
  // writes its last string whole, so the output passes the most by less than one entry.
  const size_t lzwOutput = grown + ((most - grown) / 3839 + 1) * 3839;
  growing.insert(growing.end(), (most - grown) / 3839 + 1, 4095);
  const auto run = [](size_t count) {
    FixedDeflate deflate;
    deflate.literals("%").repeatLast(count - 1);
    return deflate;
  };

  using Decode = std::function<Bytes(bool&)>;
  const auto a85 = [&](std::string end) {
    return Decode([&, end](bool& isCut) { return Filters::ascii85(asBytes(zeros + end), most, isCut); });
  };
  const auto rl = [&](std::string end) {
    return Decode([&, end](bool& isCut) { return Filters::runLength(asBytes(runs + end), most, isCut); });
  };
  const auto lzw = [&](std::vector<size_t> end) {
    std::vector<size_t> codes = growing;
    codes.insert(codes.end(), end.begin(), end.end());
    return Decode([packed = lzwCodes(codes)](bool& isCut) { return Filters::lzw(asBytes(packed), true, most, isCut); });
  };
  // finish runs while the FixedDeflate passed in still exists; the closure keeps only the finished
  // bytes.
  const auto flate = [](auto&& deflate) {
    return Decode(
        [data = deflate.finish()](bool& isCut) { return Filters::inflate(asBytes(data), data.size(), most, isCut); });
  };
  const auto flateStored = [](std::string end) {
    return Decode([end](bool& isCut) {
      std::string data = storedBlocks(most);
      data += end;
      return Filters::inflate(asBytes(data), data.size(), most, isCut);
    });
  };
  // Only data that would yield more counts as a cut: blanks, end markers and an unknown code do
  // not, but a single digit of an ASCII85 group does. Unlike an LZW string, a match that does not
  // fit is left out whole, so 101 bytes with room for 100 leave the output at most - 100.
  const std::tuple<const char*, Decode, size_t, bool> cases[] = {
      {"ASCII85 up to the most", a85(" \n"), most, false},
      {"ASCII85 beyond", a85(" z"), most, true},
      {"ASCII85 with a group begun beyond", a85("!"), most, true},
      {"ASCII85 ended at the most", a85("~z"), most, false},
      {"run lengths up to the most", rl(""), most, false},
      {"run lengths beyond", rl("\0x"s), most, true},
      {"run lengths ended at the most", rl("\x80\0x"s), most, false},
      {"LZW past the most", lzw({257}), lzwOutput, false},
      {"LZW beyond", lzw({256, 'a'}), lzwOutput, true},
      {"LZW with an unknown code beyond", lzw({256, 300}), lzwOutput, false},
      {"deflate up to the most", flate(run(most)), most, false},
      {"deflate with a literal beyond", flate(run(most).literals("x")), most, true},
      {"deflate with a match beyond", flate(run(most - 100).match(101, 1)), most - 100, true},
      {"deflate with a match up to the most", flate(run(most - 100).match(100, 1)), most, false},
      {"stored blocks up to the most", flateStored("\1\0\0\xFF\xFF"s), most, false},
      {"stored blocks beyond", flateStored("\1\1\0\xFE\xFFs"s), most, true},
  };
  for (const auto& [what, decode, size, isCut] : cases) {
    bool wasCut = false;
    EXPECT_EQ(decode(wasCut).size(), size) << what;
    EXPECT_EQ(wasCut, isCut) << what;
  }
}

TEST(PdfFilters, InflateKeepsWhatPrecedesDamage) {
  // A stored block that is not the last, so that one byte is already out when the damage begins.
  const std::string storedA = "00 0100 FEFF 61";
  // F5 announces 30 + 257 = 287 literal codes, one more than deflate allows. 4B alone ends within
  // a symbol; its bits 10010, filled up with zeros, make 0x90, the fixed code of 0x60.
  for (const auto& [what, compressed, expected] : std::vector<std::array<std::string, 3>>{
           {"a header alone", "081D", ""},
           {"a wrong checksum", "789C 4B0400 DEADBEEF", "a"},
           {"a wrong complement", storedA + "01 0100 FFFF 62", "a"},
           {"an unknown kind of block", storedA + "07 62", "a"},
           {"too many literal codes", storedA + "F5 0000 0000", "a"},
           {"a distance before the start", "4B 04 42 00", "a"},
           {"a symbol completed by zeros", "4B", "`"},
           {"three codes of one bit, of which the later wins", "05C08100000000009056FC4F18", "cbbcccc"}}) {
    EXPECT_EQ(asChars(Filters::inflate(hex(compressed))), expected) << what;
  }
}

// Bytes that do not repeat soon, so that each match copies something of its own.
std::string mixedBytes(size_t count) {
  std::string bytes;
  // The state wraps at 32 bits, and the bytes come from its upper half because the low bits of
  // such a generator repeat soon.
  for (uint32_t state = 1; bytes.size() < count;) {
    state = state * 1103515245 + 12345;
    bytes += static_cast<char>(state >> 16);
  }
  return bytes;
}

// Each distance repeats a pattern of its own length, in matches of several lengths.
TEST(PdfFilters, InflateCopiesMatchesOfEveryShape) {
  FixedDeflate deflate;
  const std::string patterns = mixedBytes(300);
  for (size_t distance = 1; distance <= patterns.size(); ++distance) {
    deflate.literals(std::string_view(patterns).substr(patterns.size() - distance));
    // Where the length exceeds the distance, the match reads bytes that it has itself just
    // written.
    for (const size_t length : {3, 15, 16, 17, 33, 100, 257, 258}) deflate.match(length, distance);
  }
  const std::string stream = deflate.finish();
  EXPECT_EQ(asChars(Filters::inflate(asBytes(stream))), deflate.output());
}

// Pieces of the output are handed over while the decoding goes on, stored blocks and matches that reach back into the
// pieces handed over already too, and the limit on the output is the same.
TEST(PdfFilters, InflatingInPiecesYieldsWhatInflatingWhole) {
  FixedDeflate deflate(mixedBytes(65'535));
  // Distances run from 1 to 32,768, so the 65,535 bytes in front keep even the first match within
  // the output. Lengths run from 252 to 258.
  for (size_t match = 0; match < 30'000; ++match) deflate.match(258 - match % 7, 1 + match * 7919 % 32'768);
  const std::string deflated = deflate.finish();
  const ByteView stream = asBytes(deflated);
  ASSERT_GT(deflate.output().size(), 7 * limits::mebibyte);
  for (const size_t most : {limits::filterOutput, size_t{3'000'001}, limits::mebibyte + 5, size_t{1}}) {
    SCOPED_TRACE(most);
    const Bytes whole = Filters::inflate(stream, stream.size(), most);
    std::string pieces;
    bool isCut = false;
    const auto length = Filters::inflateInPieces(stream, stream.size(), most, isCut, [&](ByteView piece) {
      pieces += asChars(piece);
      return true;
    });
    EXPECT_EQ(length, whole.size());
    // A comparison within EXPECT_TRUE does not print megabytes when it fails.
    EXPECT_TRUE(pieces == asChars(whole));
  }

  size_t handedOver = 0;
  bool isCut = false;
  // The second piece is answered with false, which must end the decoding without a result and
  // without a third call.
  EXPECT_FALSE(Filters::inflateInPieces(stream, stream.size(), limits::filterOutput, isCut,
                                        [&](ByteView) { return ++handedOver < 2; }));
  EXPECT_EQ(handedOver, 2U);
}

TEST(PdfCiphers, MatchPublishedVectors) {
  // With a zero initialization vector, CBC on a single block equals the bare cipher, so vectors
  // for single blocks apply.
  const Bytes zeros(AES::blockSize);
  const Bytes plain = hex("00112233445566778899aabbccddeeff");
  const std::string key = "000102030405060708090a0b0c0d0e0f";
  EXPECT_EQ(AES::encryptCBC(hex(key), zeros, plain), hex("69c4e0d86a7b0430d8cdb78070b4c55a"));
  // The two bytes after the full block are dropped.
  EXPECT_EQ(AES::decryptCBC(hex(key + "101112131415161718191a1b1c1d1e1f"), zeros,
                            hex("8ea2b7ca516745bfeafc49904b496089 0102")),
            plain);
  EXPECT_TRUE(AES::decryptCBC(Bytes(24), zeros, plain).empty());
  EXPECT_EQ(rc4(asBytes("Key"), asBytes("Plaintext")), hex("BBF316E8D940AF0AD3"));
}

TEST(PdfCiphers, OnlyTheLastByteOfPaddingCounts) {
  const Bytes key(16, 7);
  // The bytes before the last are the letter a, not padding values, and are not checked. A last
  // byte of 3 removes 3 of 16 bytes; 0 and 17 lie outside 1 to 16 and remove nothing.
  for (const auto& [last, kept] : {std::pair<uint8_t, size_t>{0, 16}, {3, 13}, {16, 0}, {17, 16}}) {
    Bytes plain(AES::blockSize, 'a');
    plain.back() = last;
    Bytes stored(AES::blockSize, 1);
    // stored is still just the initialization vector here; the encrypted block is appended only
    // afterwards.
    const Bytes encrypted = AES::encryptCBC(key, stored, plain);
    stored.insert(stored.end(), encrypted.begin(), encrypted.end());
    plain.resize(kept);
    EXPECT_EQ(Security::aesStrip(key, stored), plain);
  }
  EXPECT_EQ(Security::aesStrip(key, Bytes(16, 1)), Bytes());
  // The first 16 bytes are the initialization vector; the 4 left over make no full block and come
  // out as zeros.
  EXPECT_EQ(Security::aesStrip(key, Bytes(20, 1)), Bytes(4));
}

}  // namespace
}  // namespace quirela::test
