#include <gtest/gtest.h>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "platform/Digests.hpp"
#include "platform/text/Graphemes.hpp"
#include "platform/text/Operations.hpp"
#include "platform/text/Pattern.hpp"
#include "support/Fakes.hpp"

namespace quirela {
namespace {

// Scalars of every class that clustering and composition tell apart.
Text trickyText(test::SeededRandom& random) {
  constexpr std::u32string_view alphabet =
      U"aeKz;= \r\n\x01\u00E9\u0301\u0323\u0338\u037E\u212A\u200D\u0600\u0903\u0915\u093C\u094D\u0995\u0B95\u0BCD"
      U"\u1100\u1161\u11A8\uAC00\uAC01\u4E2D\u00A9\uFE0F\U0001F1E9\U0001F1EA\U0001F469\U0001F3FD";
  Text text;
  for (size_t length = random.below(9); length > 0; --length) text += alphabet[random.below(alphabet.size())];
  return text;
}

// Only a literal of the source becomes a text unnamed: bytes from anywhere else may not be UTF-8.
static_assert(std::is_convertible_v<const char (&)[4], Text>);
static_assert(!std::is_convertible_v<std::string, Text> && std::is_constructible_v<Text, std::string>);
static_assert(!std::is_convertible_v<const char*, Text> && std::is_constructible_v<Text, const char*>);
static_assert(!std::is_convertible_v<std::string_view, Text> && !std::is_convertible_v<TextView, Text>);

TEST(Text, ComparesCanonicallyAndKeepsItsSpelling) {
  const Text decomposed = "e\u0301";
  EXPECT_EQ(decomposed, "\u00E9");
  EXPECT_EQ(decomposed.bytes(), "e\u0301");
  EXPECT_GT(decomposed, "z");
  EXPECT_GT(Text("α\u0345"), "β");
  EXPECT_LT(Text("éα"), "éβ");
  EXPECT_NE(Text("\uFB01"), "fi");
  EXPECT_EQ((std::unordered_set<Text>{decomposed, "\u00E9", "e"}).size(), 2u);
}

TEST(Text, OrdersLikeItsComposedBytes) {
  test::SeededRandom random;
  for (int round = 0; round < 50'000; ++round) {
    const Text shared = trickyText(random);
    const Text a = shared + trickyText(random);
    const Text b = shared + trickyText(random);
    ASSERT_EQ(a <=> b, text::nfc(a).bytes() <=> text::nfc(b).bytes()) << a.bytes() << " " << b.bytes();
    ASSERT_EQ(a, text::nfd(a));
  }
}

TEST(Text, NormalisesALongRunOfMarks) {
  const auto times = [](int count, TextView piece) { return text::joined(std::vector(count, piece), ""); };
  const Text marks = "ﬁ a" + times(50'000, "\u0301\u0323\u0300") + " 한é";
  const Text ordered = times(49'999, "\u0323") + times(50'000, "\u0301\u0300");
  EXPECT_TRUE(text::nfkc(marks).bytes() == ("fi \u1EA1" + ordered + " 한é").bytes());
  EXPECT_TRUE(text::nfd(marks).bytes() == ("ﬁ a\u0323" + ordered + " \u1112\u1161\u11ABe\u0301").bytes());
}

TEST(Text, RepairsEachMaximalInvalidSubpart) {
  using namespace std::string_view_literals;
  EXPECT_EQ(Text::repairing("a\xF1\x80\x80\xE1\x80\xC2z\0\xED\xA0\x80"sv).bytes(),
            "a\uFFFD\uFFFD\uFFFDz\0\uFFFD\uFFFD\uFFFD"sv);
  EXPECT_EQ(Text::repairing("\uFFFD\xEF\xBF").bytes(), "\uFFFD\uFFFD");
  EXPECT_EQ(Text::fromUtf16(std::u16string{0xDE00, 0xD83D, 0xDE00, 0xD83D}).bytes(), "\uFFFD\U0001F600\uFFFD");
}

// Runs of ASCII of every length, broken at every place by a unit beyond ASCII, by a pair, and by a lone half of one.
TEST(Text, ReadsUtf16AsTheSumOfItsScalars) {
  struct Piece {
    std::u16string_view units;
    std::string_view utf8;
  };
  constexpr std::array<Piece, 6> pieces{{{u"a", "a"},
                                         {u"\x7F", "\x7F"},
                                         {u"\x80", "\u0080"},
                                         {u"\u00E9", "\u00E9"},
                                         {u"\U0001F600", "\U0001F600"},
                                         {std::u16string_view(u"\xDE00", 1), "\uFFFD"}}};
  constexpr size_t longest = 7;
  std::vector<size_t> chosen;
  size_t texts = 0;
  for (;;) {
    std::u16string units;
    std::string expected;
    for (const size_t each : chosen) {
      units += pieces[each].units;
      expected += pieces[each].utf8;
    }
    ASSERT_EQ(Text::fromUtf16(units).bytes(), expected) << texts;
    ++texts;
    // The next choice, counting in base six with longer texts after shorter ones.
    size_t at = 0;
    while (at < chosen.size() && chosen[at] == pieces.size() - 1) chosen[at++] = 0;
    if (at == chosen.size()) {
      if (chosen.size() == longest) break;
      chosen.push_back(0);
    } else {
      ++chosen[at];
    }
  }
  EXPECT_EQ(Text::fromUtf16(std::u16string(100'003, u'x')).bytes(), std::string(100'003, 'x'));
}

TEST(Text, HasFourMeasures) {
  const Text sample = "plain ascii\r\ne\u0301\U0001F600";
  EXPECT_EQ(text::graphemeCount(sample), 14u);
  EXPECT_EQ(text::scalarCount(sample), 16u);
  EXPECT_EQ(text::utf16Count(sample), 17u);
  EXPECT_EQ(sample.byteCount(), 20u);
  EXPECT_EQ(text::utf16(sample), u"plain ascii\r\ne\u0301\U0001F600");
  EXPECT_TRUE(text::hasAtLeastGraphemes(sample, 14));
  EXPECT_FALSE(text::hasAtLeastGraphemes(sample, 15));
}

// ASCII is passed four words at a time, then a word at a time: a byte beyond it is found wherever it stands in texts of
// up to five runs of four words, by each measure that passes over ASCII first.
TEST(Text, FindsTheFirstByteBeyondAsciiWhereverItStands) {
  for (size_t length = 0; length <= 160; ++length) {
    const std::string plain(length, 'a');
    ASSERT_TRUE(text::isAscii(Text(plain))) << length;
    ASSERT_TRUE(text::isValidUtf8(plain)) << length;
    for (size_t at = 0; at < length; ++at) {
      std::string accented = plain;
      accented.replace(at, 1, "\u00e9");
      ASSERT_FALSE(text::isAscii(Text(accented))) << at << " of " << length;
      ASSERT_EQ(text::scalarCount(Text(accented)), length) << at << " of " << length;
      ASSERT_EQ(text::utf16(Text(accented)),
                std::u16string(at, u'a') + u'\u00e9' + std::u16string(length - at - 1, u'a'));
      std::string broken = plain;
      broken[at] = '\x80';
      ASSERT_FALSE(text::isValidUtf8(broken)) << at << " of " << length;
    }
  }
}

TEST(Text, MapsCaseInFullAndWithoutContext) {
  EXPECT_EQ(text::lowercased("ΟΔΟΣ İI").bytes(), "οδοσ i\u0307i");
  EXPECT_EQ(text::uppercased("straße \uFB01 ά").bytes(), "STRASSE FI Ά");
  EXPECT_EQ(text::nfkc("\uFB01²e\u0301").bytes(), "fi2\u00E9");
  EXPECT_EQ(text::nfkd("\u00E9²").bytes(), "e\u03012");
}

// ASCII goes eight bytes at a time, so every byte is tried at every place in a word and after the last whole word.
TEST(Text, LowercasesEachAsciiByteAlone) {
  std::string every;
  for (int byte = 0; byte < 0x80; ++byte) every += static_cast<char>(byte);
  for (size_t shift = 0; shift < 8; ++shift) {
    const std::string text = std::string(shift, 'Q') + every + every.substr(0, shift);
    std::string expected = text;
    for (char& c : expected) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    EXPECT_EQ(text::lowercased(Text(text)).bytes(), expected);
  }
}

TEST(Text, TrimsSplitsAndJoins) {
  EXPECT_EQ(text::trimmed("\u3000 a b\u00A0\n"), "a b");
  EXPECT_EQ(text::trimmed("\t\na ", unicode::isSpaceOrTab), "\na");
  EXPECT_EQ(text::collapsingWhitespace(" a\r\n\u2003b c "), "a b c");
  // Words of ASCII are copied whole, next to other scalars and to white space of either kind.
  EXPECT_EQ(text::collapsingWhitespace("caf\u00E9\u00A0 \u2003na\u00EFve\t\u20AC5 x\u3000"),
            "caf\u00E9 na\u00EFve \u20AC5 x");
  EXPECT_EQ(text::joined(text::words(" a  b\r\nc"), "|"), "a|b|c");
  const auto isComma = [](Grapheme grapheme) { return grapheme.isOneOf(U",;"); };
  EXPECT_EQ(text::joined(text::split(",a\u037Eb,\u0301c,", isComma, text::EmptyPieces::keep), "|"), "|a|b,\u0301c|");
}

// Text is copied byte by byte, so a text that mixes ASCII with white space of both kinds, marks, other scalars and
// sequences that are invalid or only look so (U+FFFD itself) must come out as one scalar at a time would make it.
TEST(Text, CollapsesWhiteSpaceAsScalarByScalar) {
  constexpr std::array<std::string_view, 19> pieces = {
      "a",      "xy",     " ",      "  ",     "\t",     "\r\n",       "\x0b\x0c", "\x1c",     "\u0085", "\u00A0",
      "\u2003", "\u3000", "\u0301", "\u00E9", "\u200B", "\U0001F642", "\uFFFD",   "\xE2\x80", "\xFF"};
  const auto scalarByScalar = [](TextView text) {
    Text collapsed;
    bool afterWhitespace = false;
    for (const char32_t scalar : text::scalars(text::trimmed(text))) {
      const bool isWhitespace = unicode::isWhitespace(scalar);
      if (!isWhitespace || !afterWhitespace) collapsed += isWhitespace ? U' ' : scalar;
      afterWhitespace = isWhitespace;
    }
    return collapsed;
  };
  test::SeededRandom random;
  for (int round = 0; round < 20'000; ++round) {
    std::string text;
    for (size_t count = random.below(12); count > 0; --count) text += pieces[random.below(pieces.size())];
    ASSERT_EQ(text::collapsingWhitespace(Text(text)).bytes(), scalarByScalar(Text(text)).bytes()) << text;
  }
}

TEST(Unicode, AsciiShortcutsAgreeWithIcu) {
  for (char32_t c = 0; c < 0x80; ++c) {
    EXPECT_EQ(unicode::isMath(c), u_hasBinaryProperty(c, UCHAR_MATH) != 0) << int(c);
    EXPECT_EQ(unicode::isWhitespace(c), u_isUWhiteSpace(c) != 0) << int(c);
  }
}

TEST(Unicode, PlainScalarsNeitherComposeNorCluster) {
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    if (!unicode::isPlain(c) || c == '\r' || c == '\n') continue;
    SCOPED_TRACE(c);
    ASSERT_EQ(u_getIntPropertyValue(c, UCHAR_NFC_QUICK_CHECK), UNORM_YES);
    ASSERT_EQ(u_getCombiningClass(c), 0);
    const int32_t breakClass = u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK);
    ASSERT_TRUE(breakClass == U_GCB_OTHER || breakClass == U_GCB_CONTROL);
  }
}

TEST(Graphemes, AgreeWithIcusBreakIteratorFromBothEnds) {
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<icu::BreakIterator> breaks(icu::BreakIterator::createCharacterInstance("", status));
  ASSERT_TRUE(U_SUCCESS(status));
  test::SeededRandom random;
  for (int round = 0; round < 50'000; ++round) {
    const Text sample = trickyText(random);
    SCOPED_TRACE(hexadecimal(asBytes(sample.bytes())));
    const auto units = icu::UnicodeString::fromUTF8(std::string(sample.bytes()));
    breaks->setText(units);
    const size_t count = text::graphemeCount(sample);
    for (size_t taken = 1; taken <= count; ++taken) {
      const TextView head = text::firstGraphemes(sample, taken);
      ASSERT_EQ(text::utf16Count(head), static_cast<size_t>(breaks->next()));
      ASSERT_EQ(text::droppingLastGraphemes(sample, count - taken).bytes(), head.bytes());
    }
    ASSERT_EQ(breaks->next(), icu::BreakIterator::DONE);
  }
}

// Prose goes eight graphemes at a time, or a byte to each where it is all ASCII, so runs of ASCII of every length meet
// a mark, CR LF and longer clusters anywhere in a word, and must be dropped and listed as one grapheme at a time would
// take them.
TEST(Graphemes, AreDroppedAndListedAsOneAtATimeWouldTakeThem) {
  constexpr std::array<std::string_view, 6> clusters = {"\r\n",  "\r", "\u0301", "e\u0301", "\U0001F469\U0001F3FD",
                                                        "\u00E9"};
  test::SeededRandom random;
  for (int round = 0; round < 5'000; ++round) {
    std::string text;
    for (size_t pieces = random.below(5); pieces > 0; --pieces) {
      for (size_t length = random.below(20); length > 0; --length) text += "ab;= \n"[random.below(6)];
      text += clusters[random.below(clusters.size())];
    }
    const Text sample(text);
    std::vector<size_t> restAfter = {sample.byteCount()};
    std::vector<std::string_view> each;
    for (const Grapheme grapheme : text::graphemes(sample)) {
      restAfter.push_back(restAfter.back() - grapheme.bytes().size());
      each.push_back(grapheme.bytes());
    }
    std::vector<std::string_view> listed;
    for (const Grapheme grapheme : text::graphemeList(sample)) listed.push_back(grapheme.bytes());
    ASSERT_EQ(listed, each) << text;
    for (size_t count = 0; count < restAfter.size() + 2; ++count) {
      ASSERT_EQ(text::droppingFirstGraphemes(sample, count).byteCount(),
                restAfter[std::min(count, restAfter.size() - 1)])
          << text << " less " << count;
      ASSERT_EQ(text::hasAtLeastGraphemes(sample, count), count < restAfter.size()) << text << " of " << count;
    }
  }
}

TEST(Graphemes, AreMatchedWhole) {
  EXPECT_FALSE(text::startsWith("e\u0301x", "e"));
  EXPECT_TRUE(text::startsWith("e\u0301x", "\u00E9"));
  EXPECT_FALSE(text::endsWith("a\r\n", "\n"));
  EXPECT_FALSE(text::contains("a\r\nb", "\nb"));
  EXPECT_EQ(text::find("ce\u0301 ce", "\u00E9 ").value().bytes(), "e\u0301 ");
  // The scalars that decompose into ASCII alone are found as what they decompose to.
  EXPECT_EQ(text::find("a\u212A;", "K").value().bytes(), "\u212A");
  EXPECT_EQ(text::find("\u1FEF\u037E;", ";").value().bytes(), "\u037E");
  EXPECT_EQ(text::find("a\u1FEF", "a`").value().bytes(), "a\u1FEF");
}

// A part of ASCII is found by its bytes alone, but for what these three decompose to.
TEST(Graphemes, AreDecomposedIntoAsciiAloneFromAsciiAndThreeScalars) {
  std::u32string intoAscii;
  for (char32_t scalar = 0x80; scalar <= 0x10FFFF; ++scalar) {
    if (scalar >= 0xD800 && scalar <= 0xDFFF) continue;
    if (text::isAscii(text::nfd(Text::fromScalars({&scalar, 1})))) intoAscii += scalar;
  }
  EXPECT_EQ(intoAscii, U"\u037E\u1FEF\u212A");
}

TEST(Graphemes, AreFoundWhereTheTextFirstStartsWithThem) {
  test::SeededRandom random;
  for (int round = 0; round < 50'000; ++round) {
    const Text sample = trickyText(random);
    const Text part(text::firstGraphemes(trickyText(random), 1));
    TextView rest = sample;
    while (!rest.empty() && !text::startsWith(rest, part)) rest = text::droppingFirstGraphemes(rest, 1);
    const auto found = text::find(sample, part);
    ASSERT_EQ(found.has_value(), text::startsWith(rest, part)) << sample.bytes() << " " << part.bytes();
    ASSERT_TRUE(!found || found->bytes().data() == rest.bytes().data()) << sample.bytes() << " " << part.bytes();
  }
}

TEST(Pattern, ReportsRangesAndGroupsInUtf16Units) {
  static constinit const Pattern label(R"(fig(ure)? (\d+))", Pattern::caseInsensitive);
  const auto matches = label.allMatches("\U0001F600 FIG 12, Figure ٣");
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(matches[0].range(), (Utf16Range{3, 9}));
  EXPECT_FALSE(matches[0].group(1));
  EXPECT_EQ(matches[1].group(2)->text, "٣");
  EXPECT_FALSE(label.matchesWhole("fig 1."));
}

TEST(Pattern, CountsAnExhaustedStackAsNoMatch) {
  static constinit const Pattern backtracking("^(?:(a)|b)*$");
  EXPECT_TRUE(backtracking.occursIn(""));
  EXPECT_TRUE(backtracking.occursIn(std::string(100, 'a')));
  EXPECT_FALSE(backtracking.occursIn(std::string(2'000'000, 'a')));
}

// Each start tries to run to the end, so the work grows with the square of the text, until the steps run out.
TEST(Pattern, CountsASearchThatRunsOutOfStepsAsNoMatch) {
  static constinit const Pattern quadratic("a*c|b");
  EXPECT_TRUE(quadratic.occursIn(std::string(1'000, 'a') + "b"));
  EXPECT_FALSE(quadratic.occursIn(std::string(200'000, 'a') + "b"));
  EXPECT_EQ(quadratic.allMatches(std::string(1'000, 'a') + "bb" + std::string(200'000, 'a') + "b").size(), 2u);

  // Linear work on a long text stays within its allowance.
  static constinit const Pattern year("(?<![0-9])(19|20)[0-9]{2}(?![0-9])");
  std::string references;
  while (references.size() < 4'000'000) references += "Some Author, A Title. Journal 12 (1999), 3-4. ";
  EXPECT_EQ(year.allMatches(references).size(), references.size() / 46);
}

}  // namespace
}  // namespace quirela
