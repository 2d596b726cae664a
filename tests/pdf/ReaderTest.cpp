#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "pdf/Limits.hpp"
#include "pdf/TextString.hpp"
#include "support/Files.hpp"
#include "support/PdfBuilder.hpp"
#include "support/PdfReading.hpp"
#include "support/Strings.hpp"

namespace quirela::test {
namespace {

using namespace RozIDU;

std::string fixture(const std::string& name) { return readFile(sourcePath("tests/pdf/fixtures/" + name + ".pdf")); }

TEST(PdfFile, EveryFormOfAFileHasTheSameContent) {
  for (const char* name : {"plain", "object-streams", "linearised", "r2-rc4", "r3-rc4", "r4-rc4", "r4-aes", "r5-aes",
                           "r6-aes-object-streams"}) {
    std::string unindexed = fixture(name);
    unindexed += "\nstartxref -1";
    for (const std::string& bytes : {fixture(name), unindexed}) {
      const auto file = openPdf(bytes);
      ASSERT_TRUE(file) << name;
      EXPECT_EQ(asChars(*file->page(0)->contents), "BT (Hello) Tj ET") << name;
      EXPECT_EQ(file->page(0)->cropBox, CGRect(0, 0, 200, 100)) << name;
      EXPECT_EQ(asChars(*file->catalog()->string("Lang")), "en-GB") << name;
    }
  }
  EXPECT_FALSE(openPdf(fixture("password")));
}

TEST(PdfFile, CountsKeepPagesInPlace) {
  PdfBuilder pdf;
  const int page = pdf.addPage("q");
  pdf.set(PdfBuilder::pageTree, "<</Count 3/Kids[" + ref(page) + "<</Type/Pages/Count 1>>" + ref(page) + "]>>");
  const auto file = openPdf(pdf.build());
  EXPECT_EQ(file->pageCount(), 3U);
  EXPECT_FALSE(file->page(1));
  EXPECT_TRUE(file->page(2));
}

TEST(PdfFile, HostileFilesEnd) {
  PdfBuilder pdf;
  for (int number = 3; number < 20'000; ++number)
    pdf.set(number, "<</Length " + ref(number + 1) + ">>stream\nxendstream");
  EXPECT_EQ(asChars(*openPdf(pdf.build())->object(3)->stream()->data()), "x");
  for (const char* opener : {"trailer<</A(", "1 0 obj ["}) EXPECT_FALSE(openPdf(repeated(opener, 200'000)));
}

// Streams that the file does not end with `endstream`, and streams whose /Length points into one long stretch of
// blanks before an `endstream`: each end is found without reading the rest of the file again, so that every stream
// loads and keeps its data.
TEST(PdfFile, FindsTheEndOfEveryStreamWithoutSearchingTheFileForEach) {
  constexpr int streams = 3000;
  const std::string data(2000, 'x');
  for (const bool isEndless : {true, false}) {
    PdfBuilder pdf;
    for (int number = 3; number < 3 + streams; ++number) {
      pdf.set(number, isEndless ? "<</Length 2000>>stream\n" + data : "<</Length 300000>>stream\nx");
    }
    if (!isEndless) pdf.set(3 + streams, "<<>>" + std::string(400'000, ' ') + "endstream");
    const auto file = openPdf(pdf.build());
    for (int number = 3; number < 3 + streams; ++number) {
      const auto stream = file->object(number);
      ASSERT_TRUE(stream && stream->stream()) << number;
      ASSERT_EQ(stream->stream()->stored().size(), isEndless ? 2000U : 300'000U) << number;
    }
  }
}

TEST(PdfFile, BombsAreCappedDroppedAndDecodedAgain) {
  // One block of fixed codes: a literal, then matches of 258 bytes, eight to every thirteen bytes.
  const std::string bomb = "\x4B\x1C" + repeated("\x05\xA3\x60\x14\x8C\x82\x51\x30\x0A\x46\xC1\x28\x18", 70'000);
  PdfBuilder pdf;
  for (int number = 3; number <= 5; ++number) pdf.set(number, streamObject("/Filter/Fl", bomb));
  const auto file = openPdf(pdf.build());
  const auto data = [&](int number) { return file->object(number)->stream()->data(); };
  const SharedBytes first = data(3);
  EXPECT_EQ(first->size(), 1 + (limits::filterOutput - 1) / 258 * 258);
  EXPECT_EQ(data(3), first);
  data(4);
  data(5);
  EXPECT_EQ(first.use_count(), 1);
  EXPECT_TRUE(*data(3) == *first);
}

TEST(PdfLexer, ReadsNumbersNamesAndStrings) {
  const std::string text = "0.3 0.3]" + repeated("9", 400) + " 1e5/A#20B(a(b)\\101\\\n\r\n)<4G14>";
  Arena arena;
  Lexer lexer(asBytes(text), 0, arena);
  EXPECT_EQ(lexer.next().value.number(), 3 * 0.1);
  EXPECT_EQ(lexer.next().value.number(), 0.3);
  EXPECT_EQ(lexer.next().kind, Lexer::Token::Kind::arrayEnd);
  EXPECT_EQ(lexer.next().value.number(), HUGE_VAL);
  EXPECT_EQ(lexer.next().kind, Lexer::Token::Kind::junk);
  EXPECT_EQ(lexer.next().value.name()->bytes(), "A B");
  EXPECT_EQ(asChars(*lexer.next().value.string()), "a(b)A\n");
  EXPECT_EQ(asChars(*lexer.next().value.string()), "A@");
  EXPECT_EQ(textString(asBytes("\x80\x9E")).bytes(), "•ž");
}

TEST(PdfContentLexer, SpansStreamsSkipsImagesAndKeepsLeftovers) {
  const std::string content = "[(a\\n)\n2] scn BI/W 4/H 1 ID  EI EI [(b\\n) 3 4] TJ w";
  const std::vector<size_t> streamEnds{content.find('\n')};
  std::vector<size_t> sizes;
  ContentLexer(asBytes(content), streamEnds).runOperators([&](ContentLexer::Code code, OperandStack& stack) {
    sizes.push_back(stack.size());
    if (code != ContentLexer::code("w")) return;
    const Array* leftover = stack.take().array();
    EXPECT_EQ(asChars(*leftover->string(0)), "a\n");
    EXPECT_EQ(leftover->integer(1), 2);
  });
  EXPECT_EQ(sizes, (std::vector<size_t>{1, 2, 2, 1}));
}

// The operator loop reads numbers and words on its own; the token reader is the reference for what they stand for.
TEST(PdfContentLexer, ReadsOperandsAsTheTokenReaderDoes) {
  const auto describe = [](const Value& value) {
    if (const auto integer = value.integer()) return "integer " + std::to_string(*integer);
    if (const auto real = value.number()) return "real " + std::to_string(std::bit_cast<uint64_t>(*real));
    if (const auto truth = value.boolean()) return std::string(*truth ? "true" : "false");
    return value.isNull() ? std::string("null") : "tag " + std::to_string(static_cast<int>(value.tag()));
  };
  for (const std::string& operands : std::vector<std::string>{
           "0 -0 +7 007 -12", "123456789012345 1234567890123456 99999999999999999999 -999999999999999",
           "12a 1.5 -.5 5. . - + --5 1e5 0.3]", "0.3\n1.25\r2.5\t7.125\f9.5", "1%c\n2 %a\r%b\n3%",
           "true false null truex nul", std::string("1\0002\0003.5\0004", 9),
           "00000000000000000001.5 000000000000000000000 .0000000000000000125"}) {
    std::vector<std::string> expected;
    Arena arena;
    Lexer tokens(asBytes(operands), 0, arena);
    for (auto token = tokens.next(); token.kind != Lexer::Token::Kind::end; token = tokens.next()) {
      if (token.kind == Lexer::Token::Kind::value) expected.push_back(describe(token.value));
    }
    std::vector<std::string> read;
    ContentLexer(asBytes(operands + "\n w"), {}).runOperators([&](ContentLexer::Code, OperandStack& stack) {
      std::vector<std::string> taken;
      while (!stack.empty()) taken.insert(taken.begin(), describe(stack.take()));
      read.insert(read.end(), taken.begin(), taken.end());
    });
    EXPECT_EQ(read, expected) << operands;
  }
}

TEST(PdfContentLexer, CountsTheSamplesOfAnImageHoweverManyBlanksFollowThem) {
  // Four bytes of samples, which hold what looks like the end of the image.
  const std::string image = "BI/W 4/H 1/CS/G/BPC 8 ID a EI";
  for (const size_t blanks : {1, 300, 100'000}) {
    const std::string content = repeated(image + std::string(blanks, ' ') + "EI ", 3) + "1 w";
    std::vector<ContentLexer::Code> codes;
    ContentLexer(asBytes(content), {}).runOperators([&](ContentLexer::Code code, OperandStack&) {
      codes.push_back(code);
    });
    const auto imageEnd = ContentLexer::code("EI");
    EXPECT_EQ(codes, (std::vector{imageEnd, imageEnd, imageEnd, ContentLexer::code("w")})) << blanks;
  }
}

}  // namespace
}  // namespace quirela::test
