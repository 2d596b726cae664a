/*
 * Checks how block text is normalised, fingerprinted and turned into ids. Two slow reference
 * versions, `normalizedByPatterns` and `simhashByCounters`, spell the rules out step by step, and
 * random texts must give the same result from them as from the code under test. Fixed values
 * computed elsewhere pin the hashes themselves. The later tests follow the ids into ordinals,
 * section paths, outline nodes and the references between blocks. A change to a rule has to be
 * made in its reference version too, or the random rounds fail.
 */
#include <gmock/gmock.h>

#include <array>
#include <ranges>

#include "document/BlockFingerprint.hpp"
#include "document/BlockIdentity.hpp"
#include "document/BlockTextNormalizer.hpp"
#include "platform/Digests.hpp"
#include "platform/text/Graphemes.hpp"
#include "platform/text/Operations.hpp"
#include "platform/text/Pattern.hpp"
#include "support/Fakes.hpp"
#include "support/ModelBuilder.hpp"
#include "support/Strings.hpp"

namespace quirela::test {
namespace {

using BlockTextNormalizer::normalize;
using testing::ElementsAre;

TEST(Normalizer, RemovesWhatDiffersBetweenExtractions) {
  // With " 1" the 78 letters make 80 graphemes, and the page number rule asks for more than 80, so
  // the number stays; " 12" makes 81 and goes. Five digits are too many for a page number.
  const Text long78(std::string(78, 'x'));
  // Some results hang on the order of the rules. "Infor- Mation" joins because lowercasing comes
  // first, while "infor-\nmation" does not, since a line break is not the space the rule wants. In
  // "a- b- c" the first match uses up the b, so the second hyphen has no letter left before it.
  // "(1850)" is no year of 19xx or 20xx, but "(n = 2000)" passes for one. The last case sets a
  // million blanks before a bracket that never closes, which a search restarting at each blank
  // would take quadratic time over.
  const std::pair<Text, Text> cases[] = {
      {" \t\n", ""},
      {"x² H₂O", "x h2o"},
      {"“ﬁt” … ‘a’—b", "\"fit\" ... 'a'-b"},
      {"ΟΔΟΣ İ", "οδοσ i\u0307"},
      {"Infor- Mation, well-known infor-\nmation", "information, well-known infor- mation"},
      {"a- b- c", "ab- c"},
      {"As shown in [3–5], the [12345]", "as shown in, the [12345]"},
      {"see (Smith et al., 2019a) now (1850) (n = 2000)", "see now (1850)"},
      {long78 + " 1", long78 + " 1"},
      {long78 + " 12", long78},
      {long78 + " 12345", long78 + " 12345"},
      {Text("a" + std::string(1'000'000, ' ') + "[b (c"), "a [b (c"},
  };
  // Bytes are compared, so a composed é and a decomposed one count as different results.
  for (const auto& [raw, normalized] : cases) EXPECT_EQ(normalize(raw).bytes(), normalized.bytes());
}

// Puts in the place of each match what `replacement` makes of it, by default nothing.
Text rewritten(TextView text, const Pattern& pattern, Text (*replacement)(const Match&) = nullptr) {
  std::u16string units = text::utf16(text);
  const std::vector<Match> matches = pattern.allMatches(units);
  // Going from the last match back keeps the ranges of the matches still to be replaced valid,
  // although a replacement may differ in length from its match.
  for (const Match& match : matches | std::views::reverse) {
    units.replace(match.range().start, match.range().length(), replacement ? text::utf16(replacement(match)) : u"");
  }
  return Text::fromUtf16(units);
}

// The rules as the regular expressions that define them.
Text normalizedByPatterns(TextView raw) {
  // Only `markers` sees the raw text. The others run on text that is lowercased and has its
  // punctuation mapped, hence the plain `[a-z]?` after a year and the bare `-` inside a range.
  static constinit const Pattern markers("[¹²³⁰⁴-⁹]+"), hyphenation(R"((\p{L})- (\p{Ll}))"),
      numeric(R"(\s*\[\d{1,4}(?:\s*[,\-]\s*\d{1,4})*\])"),
      authorYear(R"(\s*\([^()]{0,120}?\b(?:19|20)\d{2}[a-z]?\b[^()]{0,60}\))"), blanks(R"(\s+)"),
      pageNumber(R"( \d{1,4}$)");
  // Markers go before NFKC, which would turn ² into an ordinary 2: "x²" has to become "x", not
  // "x2".
  Text text = text::lowercased(text::nfkc(rewritten(raw, markers)));
  // Has to come before the citation patterns: "[3–5]" is matched by `numeric` only once its dash
  // has become a hyphen.
  for (const auto& [scalar, replacement] : BlockTextNormalizer::punctuationMap) {
    text = Text(replaced(text.bytes(), Text::fromScalars({&scalar, 1}).bytes(), TextView(replacement).bytes()));
  }
  // Runs before blanks are collapsed, so a hyphen with two spaces or a line break after it stays
  // as it is.
  text = rewritten(text, hyphenation, [](const Match& match) { return match.group(1)->text + match.group(2)->text; });
  text = rewritten(rewritten(text, numeric), authorYear);
  // Citations take the blanks before them along but leave those behind, so blanks are collapsed
  // only once the citations are gone.
  text = Text(text::trimmed(rewritten(text, blanks, [](const Match&) { return Text(" "); })));
  // Comes last because the pattern counts on a single space and on the number ending the text. The
  // length is measured with the number still in it.
  return text::graphemeCount(text) > 80 ? rewritten(text, pageNumber) : text;
}

TEST(Normalizer, AgreesWithItsPatternsOnRandomTexts) {
  const Text filler(std::string(29, 'z'));
  // The first 23 pieces are ASCII, and even rounds draw from those alone, so a new ASCII piece
  // belongs before "é" and raises the 23 below. Three fillers make 87 graphemes, enough for the
  // page number rule to apply; the filler is listed twice to come up more often.
  const std::vector<Text> pieces{"(", "(",  ")",  ")",    "[",    "]",    "[1",     "2]",     " ",
                                 " ", "- ", "-",  ",",    "2019", "1999", "7",      "a",      "B",
                                 "_", "\n", "\v", filler, filler, "é",    "٣",      "²",      "–",
                                 "…", "（", "図", "Σ",    "’",    "\r\n", "\u0301", "\u2028", "\u00AD"};
  SeededRandom random;
  for (int round = 0; round < 20'000; ++round) {
    const size_t choice = round % 2 == 0 ? pieces.size() : 23;  // the ASCII pieces come first
    Text raw;
    for (size_t count = random.below(24); count > 0; --count) raw += pieces[random.below(choice)];
    ASSERT_EQ(normalize(raw).bytes(), normalizedByPatterns(raw).bytes()) << raw.bytes();
  }
}

// Grown piece by piece, a text normalises as the whole of it does at every step, wherever the pieces cut it; and the
// words behind the last one are settled, so that they are not normalised again.
TEST(Normalizer, GrowingTextAgreesWithTheWholeAtEveryStep) {
  // Many pieces change meaning with their neighbour: か and U+3099 compose into one letter, two
  // regional indicators make one flag, U+200D ties emoji together, U+0600 attaches to what follows
  // it, and "[1" becomes a citation once "2]" arrives.
  const std::vector<Text> pieces{"word",       "Ab",         " ",
                                 "     ",      "\n",         "\r",
                                 "\t",         "(",          ")",
                                 "[",          "]",          "[1",
                                 "2]",         ", ",         "- ",
                                 "-",          "_",          "7",
                                 "12",         "2019",       "(Smith 2019)",
                                 "図",         "か",         "\u3099",
                                 "ｶ",          "ﾞ",          "é",
                                 "\u0301",     "²",          "⑴",
                                 "（",         "）",         "İ",
                                 "Σ",          "…",          "\u00A0",
                                 "\u2028",     "\U0001F1E6", "\u200D",
                                 "\U0001F469", "\u0600",     "(2019",
                                 "[3]",        " [1]",       "[1, 2]",
                                 "[1-3]\n",    "[12345]",    "\f",
                                 "１",         "［",         "］",
                                 "٣",          ",",          Text(std::string(70, ' ')),
                                 "12345",      "3",          "4567",
                                 "*",          "* * ",       ".",
                                 "'",          "=",          "•",
                                 "§",          "/",          "\n99"};
  SeededRandom random;
  for (int round = 0; round < 4'000; ++round) {
    BlockTextNormalizer::GrowingText growing;
    Text raw;
    for (size_t count = 1 + random.below(40); count > 0; --count) {
      Text piece;
      for (size_t parts = 1 + random.below(4); parts > 0; --parts) piece += pieces[random.below(pieces.size())];
      growing.append(piece);
      raw += piece;
      const Text whole = normalize(raw);
      // Asked for after every append, so a call that disturbed the state kept for later pieces
      // would show in a later step.
      const BlockTextNormalizer::GrowingText::Normalized grown = growing.normalized();
      ASSERT_EQ(grown.whole().bytes(), whole.bytes()) << raw.bytes();
      ASSERT_EQ(grown.graphemes, text::graphemeCount(whole)) << raw.bytes();
      ASSERT_EQ(growing.rawGraphemes(), text::graphemeCount(raw)) << raw.bytes();
    }
  }

  // The cuts fall inside a hyphenated word and inside a citation, so neither can be resolved from
  // one piece alone.
  BlockTextNormalizer::GrowingText prose;
  for (const char* line : {"The first law ", "of thermo- ", "dynamics (Smith, ", "2019) holds ", "in every 12"}) {
    prose.append(line);
  }
  const BlockTextNormalizer::GrowingText::Normalized grown = prose.normalized();
  BlockTextNormalizer::GrowingText blanks;
  for (int i = 0; i < 10'000; ++i) blanks.append(i % 2 == 0 ? " " : "\n");
  // Only two of the 10,000 blanks may wait, so a long run of them does not make each later step go
  // over more text.
  EXPECT_EQ(blanks.unsettledBytes(), 2);
  // Lines without letters settle too: long numbers, signs, and short numbers once a line follows them.
  for (const char* line : {"\n123456 7890123", "\n* * *", "\n12", "\n= = =", "\n#1"}) {
    BlockTextNormalizer::GrowingText lines;
    // The longest of these lines has 15 bytes, so the bound of 20 leaves room for about one of
    // them out of a thousand.
    for (int i = 0; i < 1'000; ++i) lines.append(line);
    EXPECT_LT(lines.unsettledBytes(), 20) << line;
  }
  EXPECT_EQ(grown.whole().bytes(), "the first law of thermodynamics holds in every 12");
  // The cut may fall inside a word, here between "ever" and "y 12", so neither part is usable as
  // words without the other. The 12 stays, as the text has 49 graphemes and not more than 80.
  EXPECT_EQ(grown.settled.bytes(), "the first law of thermodynamics holds in ever");
  EXPECT_EQ(grown.tail.bytes(), "y 12");
}

TEST(Normalizer, FoldsOneGrapheme) {
  // A grapheme may fold to nothing, as ² does, or to several characters, as … does, so positions
  // in folded text do not carry over to the raw text.
  const std::pair<TextView, TextView> cases[] = {{"A", "a"}, {"²", ""}, {"ﬁ", "fi"}, {"\u2011", "-"}, {"…", "..."}};
  for (const auto& [grapheme, folded] : cases) EXPECT_EQ(BlockTextNormalizer::folded(grapheme).bytes(), folded.bytes());
}

// The expected values were computed with Python's hashlib, re and unicodedata.
TEST(BlockIdentity, MatchesIndependentValues) {
  // 300 words cast 300 votes and their pairs 299 more. These 599 are more than two lanes of 255
  // can count.
  Text manyWords = "w0";
  for (int i = 1; i < 300; ++i) manyWords += " w" + std::to_string(i);
  // Ordinal and fingerprint follow separate limits. The Chinese text loses its year in brackets
  // and keeps 14 words, enough for a fingerprint, but only 37 graphemes, so its id still ends in
  // an ordinal.
  const std::tuple<Text, std::string_view, std::optional<uint64_t>> cases[] = {
      {"Hello  World", "b1:00f9b38b5e53b7c6#1", std::nullopt},
      {"The “ﬁrst” law² of infor- mation [3–5] holds for every closed system we know (Smith, 2019a) today.",
       "b1:c55dec724b6e1388", 0x78f740109540ff74},
      {"深度 学习 模型 在 图像 识别 任务 中 取得 了 显著 的 进展 （２０２０） Ａ１", "b1:0e9d267c9576135f#1",
       0x0c5c5317670b21ae},
      {"Re\u0301sume\u0301 of the nai\u0308ve q\u0323\u0307 rule \u0301 as used in twelve or more short words",
       "b1:0c506c2fac186710", 0x0b355807e54159a0},
      {manyWords, "b1:cf427041ce8550b8", 0x4509bff7092eaffc},
  };
  for (const auto& [text, id, fingerprint] : cases) {
    ModelBuilder paper;
    // A stale value, which `assign` has to replace, or clear where the text is too short for a
    // fingerprint.
    paper.paragraph(text).fingerprint = 7;
    const DocumentBlock block = BlockIdentity::assign(paper.build()).blocks[0];
    EXPECT_EQ(block.id.bytes(), id);
    EXPECT_EQ(block.fingerprint, fingerprint) << id;
  }
  // Exactly twelve words, the fewest that give a fingerprint; without "away" there are eleven and
  // no result. Doubled and outer spaces add no words.
  EXPECT_EQ(BlockFingerprint::simhash("the quick brown fox jumps over the lazy dog and runs away"), 0x4ef798184c79cace);
  EXPECT_EQ(BlockFingerprint::simhash("  the quick  brown fox jumps over the lazy dog and runs away "),
            0x4ef798184c79cace);
  EXPECT_FALSE(BlockFingerprint::simhash("the quick brown fox jumps over the lazy dog and runs"));
}

// Counted as the fingerprint is defined: words are parted by spaces that stand as graphemes of their own, and each word
// and each pair of neighbours moves a signed counter per bit.
std::optional<uint64_t> simhashByCounters(TextView normalized) {
  const auto words = text::split(normalized, [](Grapheme grapheme) { return grapheme.bytes() == " "; });
  if (words.size() < 12) return std::nullopt;
  std::array<int64_t, 64> counters{};
  const auto vote = [&](std::string_view bytes) {
    const uint64_t hash = fnv1a64(bytes);
    for (size_t bit = 0; bit < counters.size(); ++bit) counters[bit] += ((hash >> bit) & 1) != 0 ? 1 : -1;
  };
  for (size_t i = 0; i < words.size(); ++i) {
    vote(words[i].bytes());
    // Joined in reading order, so the same words in another order give other pairs and other
    // votes.
    if (i + 1 < words.size()) vote(std::string(words[i].bytes()) + " " + std::string(words[i + 1].bytes()));
  }
  uint64_t fingerprint = 0;
  // No counter can end at zero: n words cast n + (n - 1) votes, an odd number, such as 23 for
  // twelve words.
  for (size_t bit = 0; bit < counters.size(); ++bit) fingerprint |= uint64_t{counters[bit] > 0} << bit;
  return fingerprint;
}

// Texts of ASCII alone are split at their bytes, others at their graphemes; the votes are counted in lanes of at most
// 255. Word counts reach across several lanes, and spaces come doubled, at both ends, and carrying a mark.
TEST(BlockIdentity, FingerprintsAsTheCountersDefineIt) {
  // Tabs and line breaks do not part words here, as only the plain space does; "a\tof" is one
  // word.
  const std::vector<std::string> asciiPieces = {"a", "of", "the", " ", "  ", "\t", "\r\n", "x-y", "12."};
  const std::vector<std::string> otherPieces = {"\u00E9", " \u0301", "\u00A0", "\u3000", "\U0001F642", "\u200D"};
  SeededRandom random;
  for (int round = 0; round < 3'000; ++round) {
    const bool isAscii = round % 2 == 0;
    std::string text;
    // Every tenth round draws up to 1,499 pieces. These rounds are even, so the long texts are
    // ASCII.
    for (size_t count = random.below(round % 10 == 0 ? 1'500 : 60); count > 0; --count) {
      const bool other = !isAscii && random.below(4) == 0;
      const auto& pieces = other ? otherPieces : asciiPieces;
      text += pieces[random.below(pieces.size())];
    }
    ASSERT_EQ(BlockFingerprint::simhash(Text(text)), simhashByCounters(Text(text))) << text;
  }
}

TEST(BlockIdentity, NumbersShortAndRepeatedTexts) {
  ModelBuilder paper;
  // 39 letters are too few to do without an ordinal, so even the first such text gets "#1". At 40
  // the first text goes without, and the capitals, which normalise to the same text, become its
  // second occurrence.
  for (const std::string& text : {std::string(39, 'a'), std::string(40, 'a'), std::string(40, 'A')}) {
    paper.paragraph(text);
  }
  std::vector<std::string> ordinals;
  // Skips "b1:" and the 16 hex digits, leaving the ordinal or nothing.
  for (const auto& block : BlockIdentity::assign(paper.build()).blocks)
    ordinals.emplace_back(block.id.bytes().substr(19));
  EXPECT_THAT(ordinals, ElementsAre("#1", "", "#2"));
}

// A caller that keeps only the opening of each text still gets the ids that the whole texts give.
TEST(BlockIdentity, HandsBackTheOpeningOfEachNormalisedTextInGraphemes) {
  ModelBuilder paper;
  // Four graphemes are kept: a, é, the space, and the emoji, which is three code points but counts
  // as one. The whole text has 45, past the 40 from which a first occurrence needs no ordinal.
  paper.paragraph("A\u00e9 \U0001F469\u200d\U0001F52C " + std::string(40, 'b'));
  paper.paragraph("Ab");
  const DocumentAST model = paper.build();
  std::vector<Text> openings;
  const DocumentAST ast = BlockIdentity::assign(model, 4, openings);
  EXPECT_THAT(openings, ElementsAre("a\u00e9 \U0001F469\u200d\U0001F52C", "ab"));
  EXPECT_EQ(ast, BlockIdentity::assign(model));
  EXPECT_FALSE(ast.blocks[0].id.bytes().ends_with("#1")) << "a long text needs no ordinal, however little is kept";
}

TEST(BlockIdentity, MakesReferencesFollowTheNewIds) {
  using enum DocumentBlockKind;
  // The node's id is a prefix around the id of its heading block, so it has to change along with
  // that block. "gone" names no block.
  const DocumentOutlineNode setup{.id = "heuristic-s", .title = "Setup", .blockIds = {"s", "gone"}};
  const DocumentAST ast = BlockIdentity::assign({
      .outline = {{.id = "root",
                   .title = "METHODS",
                   .children = {{.id = "data", .title = "Data", .children = {setup}}}}},
      .blocks = {{.id = "m", .kind = heading, .text = "Methods", .sectionId = "root"},
                 {.id = "s", .kind = heading, .text = "Setup", .sectionId = "heuristic-s"},
                 {.id = "m", .kind = figure, .readingOrder = -2, .captionBlockId = "s", .sectionPath = {"stale"}}},
      .citationMentions = {{.targetBlockId = "m"}},
  });
  const Text setupId = "b1:133f3f8e7e079977#1";
  EXPECT_EQ(ast.blocks[0].id, "b1:1df050b5beb3a8c2#1");
  EXPECT_EQ(ast.blocks[1].id, setupId);
  EXPECT_EQ(ast.blocks[2].id, "b1:09de13c2eb1343a2#1");
  EXPECT_THAT(ast.blocks[1].sectionPath, ElementsAre("methods", "data", "setup"));
  // This block names no section, so the path it came with is dropped instead of kept.
  EXPECT_TRUE(ast.blocks[2].sectionPath.empty());

  const DocumentOutlineNode& node = ast.outline[0].children[0].children[0];
  EXPECT_EQ(node.id, "heuristic-" + setupId);
  EXPECT_EQ(ast.blocks[1].sectionId, node.id);
  // An id that matches no block is passed on unchanged, and the list keeps its length and order.
  EXPECT_THAT(node.blockIds, ElementsAre(setupId, "gone"));
  EXPECT_EQ(ast.blocks[2].captionBlockId, setupId);
  EXPECT_EQ(ast.citationMentions[0].targetBlockId, ast.blocks[2].id) << "a repeated id stands for the last block";
  // Assigning twice changes nothing, so new ids must not depend on old ones, and references
  // already rewritten must still find their blocks.
  EXPECT_EQ(BlockIdentity::assign(ast), ast);
}

}  // namespace
}  // namespace quirela::test
