/*
 * Exercises reading from the outside in: whole files through openPdf, then tokens from Lexer,
 * operators and operands from ContentLexer, and the skipping of blanks by BlankRuns. Content
 * reading is held against something simpler: ReferenceOperators repeats the operator loop over
 * Lexer alone, and a plain scan gives the answers expected of BlankRuns::skip. Operands of both
 * sides are turned into text before they are compared, so both have to word a value alike. The
 * random tests have a fixed seed and replay the same content on every run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <map>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "pdf/BlankRuns.hpp"
#include "pdf/Limits.hpp"
#include "pdf/Syntax.hpp"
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
    // A last startxref of -1 points nowhere, so the second copy of each fixture has to be read
    // without its cross-reference data and still come to the same content.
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
  // The kid in the middle declares one page and has none. Its count still takes up index 1, which
  // stays a hole, so that the last page is found at index 2 and does not move down.
  pdf.set(PdfBuilder::pageTree, "<</Count 3/Kids[" + ref(page) + "<</Type/Pages/Count 1>>" + ref(page) + "]>>");
  const auto file = openPdf(pdf.build());
  EXPECT_EQ(file->pageCount(), 3U);
  EXPECT_FALSE(file->page(1));
  EXPECT_TRUE(file->page(2));
}

TEST(PdfFile, HostileFilesEnd) {
  PdfBuilder pdf;
  // Every /Length refers to the next object, itself a stream with such a /Length, and the last
  // refers to object 20,000, which is never set. Loading object 3 must still end, with the data
  // that lies before endstream: the x.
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
  // The 70,000 repeats stand for 560,000 matches, 144,480,000 bytes if nothing stopped them. The
  // output ends with the last whole match that fits under the cap: a cap of 1,000 would give 1 +
  // 999 / 258 * 258 = 1 + 3 * 258 = 775 bytes.
  EXPECT_EQ(first->size(), 1 + (limits::filterOutput - 1) / 258 * 258);
  EXPECT_EQ(data(3), first);
  data(4);
  data(5);
  // A count of 1 leaves the test as the sole holder: after objects 4 and 5 were decoded, the file
  // has let go of the first buffer. Object 3 then has to be decoded again, so the bytes are
  // compared and not the pointers.
  EXPECT_EQ(first.use_count(), 1);
  EXPECT_TRUE(*data(3) == *first);
}

TEST(PdfLexer, ReadsNumbersNamesAndStrings) {
  const std::string text = "0.3 0.3]" + repeated("9", 400) + " 1e5/A#20B(a(b)\\101\\\n\r\n)<4G14>";
  Arena arena;
  Lexer lexer(asBytes(text), 0, arena);
  // The two readings of 0.3 are neighbouring doubles: the first must be 3 * 0.1, which is
  // 0.30000000000000004, the second 0.3 itself. EXPECT_EQ compares them exactly, so a change in
  // how digits are scaled shows here.
  EXPECT_EQ(lexer.next().value.number(), 3 * 0.1);
  EXPECT_EQ(lexer.next().value.number(), 0.3);
  EXPECT_EQ(lexer.next().kind, Lexer::Token::Kind::arrayEnd);
  EXPECT_EQ(lexer.next().value.number(), HUGE_VAL);
  EXPECT_EQ(lexer.next().kind, Lexer::Token::Kind::junk);
  EXPECT_EQ(lexer.next().value.name()->bytes(), "A B");
  // The inner parentheses balance and belong to the string, \101 is octal for A, a backslash at
  // the end of a line drops that line end, and the bare CR LF after it counts as a single newline.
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
  // scn sees the first array and takes nothing off, so EI finds that array and the image, 2, and
  // removes the image. TJ finds the first array and its own, 2, and removes its own, which leaves
  // 1 for w. The EI inside the image data adds no entry.
  EXPECT_EQ(sizes, (std::vector<size_t>{1, 2, 2, 1}));
}

// The operator loop reads numbers and words on its own; the token reader is the reference for what they stand for.
TEST(PdfContentLexer, ReadsOperandsAsTheTokenReaderDoes) {
  // Reals are compared by their bits, so that -0 differs from 0 and a last digit rounded otherwise
  // shows. The integer is asked for first, so a value that gives both is told as an integer.
  const auto describe = [](const Value& value) {
    if (const auto integer = value.integer()) return "integer " + std::to_string(*integer);
    if (const auto real = value.number()) return "real " + std::to_string(std::bit_cast<uint64_t>(*real));
    if (const auto truth = value.boolean()) return std::string(*truth ? "true" : "false");
    return value.isNull() ? std::string("null") : "tag " + std::to_string(static_cast<int>(value.tag()));
  };
  // The text built with a length of 9 separates its numbers by NUL: \000 ends after three octal
  // digits, so \0002 is a NUL and then the digit 2. Without the length the string would end at the
  // first NUL.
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
    // The newline ends the comment that one of the texts leaves open, which would otherwise
    // swallow the w that brings the operands to the callback. A word such as nul may call back
    // earlier, so each call's operands are added to those read before.
    ContentLexer(asBytes(operands + "\n w"), {}).runOperators([&](ContentLexer::Code, OperandStack& stack) {
      std::vector<std::string> taken;
      while (!stack.empty()) taken.insert(taken.begin(), describe(stack.take()));
      read.insert(read.end(), taken.begin(), taken.end());
    });
    EXPECT_EQ(read, expected) << operands;
  }
}

// What an operand stands for, as a text to compare.
std::string describe(const Value& value) {
  if (const auto integer = value.integer()) return "integer " + std::to_string(*integer);
  if (const auto real = value.number()) return "real " + std::to_string(std::bit_cast<uint64_t>(*real));
  if (const auto truth = value.boolean()) return *truth ? "true" : "false";
  if (const auto name = value.name()) return "/" + std::string(name->bytes());
  if (const auto string = value.string()) return "(" + std::string(asChars(*string)) + ")";
  // A blank follows each member, the last one too, so [1 2] becomes "[integer 1 integer 2 ]".
  // ReferenceOperators::nested builds the same form, and the two have to change together.
  if (const Array* array = value.array()) {
    std::string text = "[";
    for (const Value& member : array->unresolved()) text += describe(member) + " ";
    return text + "]";
  }
  if (const Dictionary* dictionary = value.dictionary()) {
    std::string text = "<<";
    // ReferenceOperators sorts its entries by name in a std::map, so dictionaries compare equal
    // only if keys() comes in that order as well.
    for (const TextView key : dictionary->keys()) {
      text += "/" + std::string(key.bytes()) + " " + describe(*dictionary->unresolved(key)) + " ";
    }
    return text + ">>";
  }
  return value.isNull() ? "null" : "tag " + std::to_string(static_cast<int>(value.tag()));
}

// The operator loop as the format lays it out, over the token reader alone: each operator of at most three bytes, with
// the operands on the stack when it comes, which then loses as many as the operator takes.
class ReferenceOperators {
 public:
  // Each end is the offset of the one byte between two streams, which belongs to neither: "ab cd"
  // with an end of 2 gives the segments 0 to 2 and 3 to 5. Ends have to ascend; one given twice
  // lies before the new start and is skipped, as is one past the content. The last segment is
  // added in any case, so segments_ is not empty.
  ReferenceOperators(std::string_view content, std::span<const size_t> streamEnds) : content_(asBytes(content)) {
    size_t start = 0;
    for (const size_t end : streamEnds) {
      if (start > end || end >= content_.size()) continue;
      segments_.push_back({start, end});
      start = end + 1;
    }
    segments_.push_back({start, content_.size()});
    lexer_.emplace(content_.first(segments_[0].second), segments_[0].first, arena_);
  }

  std::vector<std::string> run() {
    std::vector<std::string> stack;
    std::vector<std::string> operators;
    for (Lexer::Token token = next(); token.kind != Kind::end; token = next()) {
      if (token.kind == Kind::value) stack.push_back(describe(token.value));
      if (token.kind == Kind::arrayStart || token.kind == Kind::dictionaryStart) {
        broken_ = false;
        std::string composite = nested(token, 1);
        if (!broken_) stack.push_back(std::move(composite));
      }
      const std::string_view keyword = token.keyword();
      if (keyword.empty() || keyword.size() > 3) continue;
      std::string seen(keyword);
      for (const std::string& operand : stack) seen += " " + operand;
      operators.push_back(seen);
      stack.resize(stack.size() - std::min(stack.size(), arity(keyword)));
    }
    return operators;
  }

 private:
  using Kind = Lexer::Token::Kind;

  // Cuts between streams split words, so every operator may turn up.
  static size_t arity(std::string_view keyword) {
    static const std::map<std::string_view, size_t> arities = [] {
      std::map<std::string_view, size_t> table;
      for (const std::string_view one : {"BMC", "CS", "cs", "Do", "EI", "G",  "g",  "gs", "i",  "j",  "J", "M", "MP",
                                         "ri",  "sh", "Tc", "Tj", "TJ", "TL", "Tr", "Ts", "Tw", "Tz", "w", "'"}) {
        table[one] = 1;
      }
      for (const std::string_view two : {"BDC", "d", "d0", "DP", "l", "m", "Td", "TD", "Tf"}) table[two] = 2;
      for (const std::string_view three : {"RG", "rg", "\""}) table[three] = 3;
      for (const std::string_view four : {"K", "k", "re", "v", "y"}) table[four] = 4;
      for (const std::string_view six : {"c", "cm", "d1", "Tm"}) table[six] = 6;
      return table;
    }();
    // A word missing from the table takes nothing: what comes before scn, S or xyz stays for the
    // next operator.
    const auto found = arities.find(keyword);
    return found == arities.end() ? 0 : found->second;
  }

  // Tokens end at the end of their segment, and a string cut short there is junk that spoils the operand around it.
  Lexer::Token next() {
    for (Lexer::Token token = lexer_->next();; token = lexer_->next()) {
      if (token.value.string() && lexer_->takeUnterminated()) {
        broken_ = true;
        return {Kind::junk};
      }
      // The end of a segment is not the end of the content. Moving on in here lets an array or
      // dictionary opened in one stream be closed in another, for nested() does not see the cut.
      if (token.kind != Kind::end || segment_ + 1 == segments_.size()) return token;
      ++segment_;
      lexer_.emplace(content_.first(segments_[segment_].second), segments_[segment_].first, arena_);
    }
  }

  // Reads on from an opener to its closer and words the whole as describe() words a Value. The end
  // of the content closes it too, so "[1 2" with nothing after it still counts as an array of two.
  std::string nested(const Lexer::Token& opener, size_t depth) {
    const bool isArray = opener.kind == Kind::arrayStart;
    // Below the deepest level kept, the content is read past and the composite is told as empty.
    // Closers of either kind count alike here: over "[[1] 2]" the count of open ones goes 1, 2, 1,
    // 0.
    if (depth > limits::nestedOperands) {
      for (size_t open = 1; open > 0 && !broken_;) {
        const Kind kind = next().kind;
        if (kind == Kind::end) break;
        if (kind == Kind::arrayStart || kind == Kind::dictionaryStart) ++open;
        if (kind == Kind::arrayEnd || kind == Kind::dictionaryEnd) --open;
      }
      return isArray ? "[]" : "<<>>";
    }
    std::vector<std::string> members;
    std::map<std::string, std::string> entries;
    std::optional<std::string> key;
    while (!broken_) {
      const Lexer::Token token = next();
      if (token.kind == Kind::end || token.kind == (isArray ? Kind::arrayEnd : Kind::dictionaryEnd)) break;
      const bool opens = token.kind == Kind::arrayStart || token.kind == Kind::dictionaryStart;
      if (token.kind != Kind::value && !opens) continue;
      const std::string member = opens ? nested(token, depth + 1) : describe(token.value);
      if (isArray) {
        members.push_back(member);
      } else if (key) {
        // The key is emptied as it is used, so that the next value is taken for a key again. A key
        // given twice keeps its last value. Where a key is due, a value that is no name is
        // dropped, so "<<1/A 2>>" holds only /A.
        entries[*std::exchange(key, std::nullopt)] = member;
      } else if (token.value.name()) {
        key = member;
      }
    }
    std::string text = isArray ? "[" : "<<";
    for (const std::string& member : members) text += member + " ";
    for (const auto& [name, member] : entries) text += name + " " + member + " ";
    return text + (isArray ? "]" : ">>");
  }

  ByteView content_;
  std::vector<std::pair<size_t, size_t>> segments_;
  size_t segment_ = 0;
  Arena arena_;
  std::optional<Lexer> lexer_;
  // Set by next() at a string cut short and tested at every depth, so that all open composites end
  // at once. run() then drops the outermost and reads on at the top level: with "[1 (a" in one
  // stream and "2 w" in the next, w sees just the 2. It is cleared before each composite, since a
  // cut string outside of one sets it too.
  bool broken_ = false;
};

// Numbers and short words are read in line, the rest by the token reader; random content mixes them, with and without
// blanks between, over up to three streams, and with operands left behind for later operators.
TEST(PdfContentLexer, ReadsRandomContentAsTheOperatorLoopOfTheTokenReader) {
  const std::vector<std::string> tokens{"0",
                                        "-0",
                                        "+7",
                                        "007",
                                        "12a",
                                        "1.5",
                                        "-.5",
                                        "5.",
                                        ".",
                                        "-",
                                        "+",
                                        "--5",
                                        "1e5",
                                        "0.3",
                                        "123.45",
                                        "12345678.9",
                                        "123456789012345",
                                        "1234567890123456",
                                        "99999999999999999999",
                                        "00000000000000000001.5",
                                        ".0000000000000000125",
                                        "m",
                                        "l",
                                        "c",
                                        "re",
                                        "w",
                                        "S",
                                        "f*",
                                        "n",
                                        "W",
                                        "q",
                                        "Q",
                                        "cm",
                                        "Tf",
                                        "Td",
                                        "Tj",
                                        "TJ",
                                        "'",
                                        "\"",
                                        "sc",
                                        "scn",
                                        "gs",
                                        "xyz",
                                        "abcd",
                                        "true",
                                        "false",
                                        "null",
                                        "truex",
                                        "nul",
                                        "/F1",
                                        "/A#20B",
                                        "(a)",
                                        "(x(y)z)",
                                        "(\\101\\n)",
                                        "<4142>",
                                        "[1 2 (a) -3.5]",
                                        "[[] [/N]]",
                                        "<</A 1/B [2 3]>>",
                                        "<</K/V>>",
                                        "[",
                                        "]",
                                        "<<",
                                        ">>",
                                        "%c\n",
                                        "% x\r",
                                        "%",
                                        "{",
                                        ")"};
  // The blank stands three times among nine, to be picked more often. The empty entry runs two
  // tokens together, such as 1.5 and m into 1.5m. A literal holding just a NUL would make an empty
  // string, hence the count and character.
  const std::vector<std::string> separators{" ", " ", " ", "\n", "\r\n", "\t", "\f", std::string(1, '\0'), ""};
  std::mt19937 random(16);
  const auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
  const auto randomNumber = [&] {
    std::string number = random() % 3 == 0 ? "-" : "";
    for (size_t digit = random() % 19; digit > 0; --digit) number += static_cast<char>('0' + random() % 10);
    if (random() % 2 == 0) number.insert(random() % (number.size() + 1), ".");
    return number;
  };
  for (int trial = 0; trial < 3000; ++trial) {
    std::string content;
    for (size_t count = random() % 80; count > 0; --count) {
      const std::string separator = pick(separators);
      content += (random() % 4 == 0 ? randomNumber() : pick(tokens)) + separator;
    }
    std::vector<size_t> streamEnds;
    for (size_t cut = random() % 3; cut > 0 && !content.empty(); --cut) streamEnds.push_back(random() % content.size());
    std::sort(streamEnds.begin(), streamEnds.end());

    std::vector<std::string> read;
    ContentLexer(asBytes(content), streamEnds).runOperators([&](ContentLexer::Code code, OperandStack& stack) {
      std::string seen;
      // A Code holds the word's bytes with the last one lowest: for re, e comes off first and r is
      // put before it.
      for (ContentLexer::Code rest = code; rest != 0; rest >>= 8) seen.insert(seen.begin(), static_cast<char>(rest));
      std::vector<Value> operands;
      while (!stack.empty()) operands.insert(operands.begin(), stack.take());
      for (const Value& operand : operands) seen += " " + describe(operand);
      read.push_back(seen);
      // Put back from the bottom up, so that runOperators finds the stack as it was and itself
      // takes off what the operator takes. Without this, nothing would be left behind for later
      // operators.
      for (const Value& operand : operands) stack.push(operand);
    });
    ASSERT_EQ(read, ReferenceOperators(content, streamEnds).run())
        << content << " cut at " << testing::PrintToString(streamEnds);
  }
}

// Numbers are pushed in runs, between names that are pushed one by one: runs that begin where the slots are full,
// before and once they have grown to their full size, and runs that wrap round the ring, keep each operand at its
// height, and only the operands beyond those kept are forgotten.
TEST(PdfContentLexer, KeepsTheTopmostOperandsWhereverRunsOfNumbersBegin) {
  constexpr size_t kept = limits::operands;
  for (const size_t count : {15, 16, 17, 48, 65'535, 65'536, 65'537, 150'001}) {
    for (const size_t numbersBetweenNames : {0, 7, 15, 100}) {
      std::string content;
      std::vector<std::string> pushed;
      for (size_t index = 0; index < count; ++index) {
        const bool isName = index % (numbersBetweenNames + 1) == numbersBetweenNames;
        content += (isName ? "/n" : "") + std::to_string(index) + " ";
        pushed.push_back(isName ? "/n" + std::to_string(index) : "integer " + std::to_string(index));
      }
      content += "re re";
      std::vector<std::string> topmost;
      ContentLexer lexer(asBytes(content), {});
      lexer.runOperators([&](ContentLexer::Code, OperandStack& stack) {
        // The first re collects all operands and empties the stack. The second has to leave
        // topmost alone, or the reversal below would turn it round again.
        if (!topmost.empty()) return;
        while (!stack.empty()) topmost.push_back(describe(stack.take()));
        std::ranges::reverse(topmost);
      });
      const auto expected = std::vector(pushed.end() - static_cast<ptrdiff_t>(std::min(count, kept)), pushed.end());
      EXPECT_EQ(topmost, expected) << count << " operands, " << numbersBetweenNames << " numbers between names";
      // Only the second operator reaches below what was kept.
      EXPECT_EQ(lexer.hasMissedOperands(), count > kept) << count << " operands, " << numbersBetweenNames;
    }
  }
}

// Stretches of blanks of every length, of spaces alone or mixed, asked about from a floor that moves on and below which
// they are forgotten, and far ahead of it: each answer is that of a plain scan.
TEST(PdfContentLexer, SkipsBlanksAsAPlainScanWhereverItIsAsked) {
  std::mt19937 random(16);
  // The length is given because the last of the five is a NUL, at which the view would otherwise
  // end.
  constexpr std::string_view otherBlanks("\n\r\t\f\0", 5);
  for (int trial = 0; trial < 200; ++trial) {
    Bytes bytes;
    while (bytes.size() < 2'000) {
      bytes.insert(bytes.end(), 1 + random() % 3, 'x');
      const size_t blanks = random() % 4 == 0 ? random() % 200 : random() % 12;
      for (size_t index = 0; index < blanks; ++index)
        bytes.push_back(random() % 16 == 0 ? otherBlanks[random() % otherBlanks.size()] : ' ');
    }
    BlankRuns runs;
    size_t floor = 0;
    for (int ask = 0; ask < 300; ++ask) {
      // The floor only moves up, and positions are drawn from it onwards, so no ask reaches into
      // what was forgotten.
      if (random() % 4 == 0) {
        floor = std::min(bytes.size(), floor + random() % 40);
        runs.forgetBefore(floor);
      }
      const size_t position = floor + random() % (bytes.size() - floor + 1);
      size_t expected = position;
      while (expected < bytes.size() && isWhitespace(bytes[expected])) ++expected;
      ASSERT_EQ(runs.skip(bytes, position), expected) << "trial " << trial << ", ask " << ask;
    }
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
    // If the EI among the samples ended an image, the real one would turn up as an operator of its
    // own, and more than three would be counted.
    EXPECT_EQ(codes, (std::vector{imageEnd, imageEnd, imageEnd, ContentLexer::code("w")})) << blanks;
  }
}

}  // namespace
}  // namespace quirela::test
