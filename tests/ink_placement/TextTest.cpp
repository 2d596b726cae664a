// Ink is written on the words of a paper, the paper is estimated anew, and each stroke must lie on its word again or
// be left with the right reason.

#include "Placing.hpp"
#include "ink/ReadingInkGeometry.hpp"
#include "support/Fakes.hpp"
#include "support/Strings.hpp"

namespace quirela::test {
namespace {

// The tests below lean on offsets into these lines. In line1 "summer" begins at unit 22, "melting"
// at 29 and "snowfall" at 57, so changing a word before them shifts numbers such as 1022 and 1029
// further down.
const std::string line1 = "Glaciers retreat when summer melting outpaces the winter snowfall";
const std::string line2 = "that feeds them, and their tongues thin before they visibly shorten.";
const std::string line3 = "Moraines left behind record every pause of this withdrawal, giving";
const std::string line4 = "geologists a calendar written in gravel along the valley floor.";
// line1 has 65 units and line2 68, so with the break between them firstHalf has 134 and secondHalf
// begins at 135 in the paragraph. These constants are built from the ones above and must stay
// below them, since a file's globals are initialised in the order they are defined.
const std::string firstHalf = line1 + "\n" + line2;
const std::string secondHalf = line3 + "\n" + line4;
const std::string paragraph = firstHalf + "\n" + secondHalf;
const std::string other = printedLines(2, 1);
const std::string another = printedLines(2, 2);

// Changes the first occurrence only. If the text to replace is not there, find gives npos and
// std::string::replace throws out_of_range, so a mistyped word stops the test instead of leaving
// the text unchanged.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  return text.replace(text.find(from), from.size(), to);
}

// The text is the sole block of its estimate, hence block 0, and the outcomes come back in the
// order of the words.
InkedBucket inkOn(const std::vector<std::string>& words, const std::string& text = paragraph) {
  return Estimate({{text}}).ink(0, words);
}

TEST(Placement, FollowsWordsThroughANewEstimate) {
  // An expected outcome is either a reason for refusal or a place: P with the number of the kind
  // of proof, the index of the block in the new estimate, and the text found at the anchor. "P0 1
  // melting" is therefore ink on the second block, where the moved paragraph now stands.
  const struct {
    const char* change;
    std::vector<PaperBlock> after;
    std::vector<std::string> expected;
  } cases[] = {
      {"moved", {{other}, {paragraph, "p", 2}}, {"P0 1 melting", "P0 1 calendar"}},
      {"split", {{firstHalf}, {secondHalf}}, {"P3 0 melting", "P3 1 calendar"}},
      {"joined", {{other + "\n" + paragraph}}, {"P3 0 melting", "P3 0 calendar"}},
      {"hyphenated, which keeps the id",
       {{replaced(paragraph, "summer", "sum-\nmer")}},
       {"P3 0 melting", "P3 0 calendar"}},
      {"misread nearby", {{replaced(paragraph, "snowfall", "snowfal1")}}, {"P3 0 melting", "P3 0 calendar"}},
      {"misread close by", {{replaced(paragraph, "outpaces", "outpaccs")}}, {"textNotFound", "P3 0 calendar"}},
      {"repeated", {{paragraph}, {paragraph}}, {"P0 0 melting", "P0 0 calendar"}},
      {"split and repeated", {{firstHalf}, {secondHalf}, {firstHalf}, {secondHalf}}, {"severalSpans", "severalSpans"}},
      {"changed and repeated", {{paragraph + " More."}, {line1}}, {"textNotUnique", "P3 0 calendar"}},
      {"split and moved", {{firstHalf, "p", 2}, {secondHalf, "p", 2}}, {"textNotFound", "textNotFound"}},
      {"removed", {{other}}, {"textNotFound", "textNotFound"}},
  };
  // A misreading hurts only where it is near. The wrong letter in "outpaccs" is 14 units after the
  // start of "melting" and costs that stroke its place, while the one in "snowfal1" is 35 units
  // after it and does not.
  for (const auto& [change, after, expected] : cases) {
    EXPECT_EQ(place(inkOn({"melting", "calendar"}), Estimate(after)), expected) << change;
  }
}

// Three paragraphs become one text, which is cut into blocks at random lines; some lines go missing or come twice.
Estimate reshuffled(const std::vector<std::string>& lines, SeededRandom& random) {
  std::vector<PaperBlock> blocks;
  for (const std::string& line : lines) {
    // Of twelve equally likely fates, 0 drops the line, 1 to 4 begin a new block, and the rest
    // join the line to the block before. While there is no block yet, any line that is kept begins
    // one, so blocks.back() is valid below.
    const size_t fate = random.below(12);
    if (fate == 0) continue;
    if (blocks.empty() || fate < 5) {
      blocks.push_back({line});
    } else {
      // Fate 5 puts a hyphen before the break, so the last word of the line before looks as if it
      // were divided there.
      blocks.back().text += (fate == 5 ? "-\n" : "\n") + line;
    }
    // The line was already added above, so this second copy makes its text ambiguous.
    if (fate == 6) blocks.push_back({line});
  }
  return Estimate(blocks);
}

// Checks for wrong places and not for lost ones: a stroke may be refused for whatever reason, but
// if it is placed, the text under it must begin as the inked text did.
TEST(Placement, NeverPutsAStrokeOnAnotherWord) {
  size_t placed = 0;
  for (uint64_t seed = 0; seed < 100; ++seed) {
    SeededRandom random(seed);
    std::vector<std::string> lines;
    // Each seed takes its own twelve line numbers, 0 to 11 for seed 0 and 12 to 23 for seed 1. The
    // seed in a failure message is thus enough to repeat the round.
    for (uint64_t line = 0; line < 12; ++line) lines.push_back(printedLines(1, seed * 12 + line));
    const std::string text = lines[4] + "\n" + lines[5] + "\n" + lines[6] + "\n" + lines[7];
    std::vector<std::string> words;
    // Takes the rest of the line from the first word after a random point among its first 40
    // units. Should no space follow that point, npos + 1 wraps to 0 and the whole line is taken.
    for (size_t line = 4; line < 8; ++line)
      words.push_back(lines[line].substr(lines[line].find(' ', random.below(40)) + 1));

    const InkedBucket bucket = inkOn(words, text);
    // Odd seeds keep the old text as evidence and even ones go without it, so both ways of placing
    // ink meet the same kinds of damage.
    const auto outcomes = place(seed % 2 ? bucket : bucket.withoutBasis(), reshuffled(lines, random));
    ASSERT_EQ(outcomes.size(), words.size());
    for (size_t stroke = 0; stroke < words.size(); ++stroke) {
      if (!outcomes[stroke].starts_with('P')) continue;
      ++placed;
      EXPECT_THAT(outcomes[stroke], testing::HasSubstr(" " + words[stroke].substr(0, 4))) << "seed " << seed;
    }
  }
  // Without this floor the test would also pass if every stroke were refused. There are 400
  // strokes in all, four for each of 100 seeds.
  EXPECT_GT(placed, 150u);
}

TEST(NativeRungs, KeepTheIndexUpToALittlePastTheEnd) {
  const Estimate paper({{"Twenty units of text"}, {"x = y", "eq"}});
  // The text has 20 units. Index 31, eleven past the end, is still accepted and shown on the last
  // letter, while 32 is refused. Index -1 is kept like a row anchor, without any text.
  InkedBucket bucket = paper.ink(0).stroke("-1").stroke("31").stroke("32").stroke(rowAnchor);
  EXPECT_THAT(place(bucket, paper, "", withoutClusters), ElementsAre("P0 0", "P0 0 t", "pastEnd", "P0 0"));

  // This bucket has no identity, only a number hashed from the block's id and a suffix. That is
  // enough to find the block, and index 7 is the "u" of "units". The number -5 below matches no
  // block and leaves no evidence.
  const InkedBucket bare{.number = ReadingInkGeometry::fnv1a(paper.id(0) + "\u001F2")};
  EXPECT_THAT(place(InkedBucket(bare).stroke("7"), paper), ElementsAre("P0s 0 units"));
  EXPECT_THAT(place(InkedBucket{.number = -5}.stroke("7"), paper), ElementsAre("noEvidence"));
  // The estimate has not changed here, yet ink on the "eq" block is refused. An unchanged document
  // alone does not make a place.
  EXPECT_THAT(place(paper.ink(1, {"y"}), paper), ElementsAre("noBasisForRow"));
  EXPECT_THAT(place(paper.ink(0, {"of"}), paper, R"(,"hiddenBlockIDs":[)" + jsonString(paper.id(0).bytes()) + "]"),
              ElementsAre("rowRemoved"));
}

TEST(NativeRungs, TakeATranslationRowOnTrust) {
  const Estimate paper({{paragraph}});
  InkedBucket bucket = paper.ink(0, {"melting"}).stroke(rowAnchor);
  bucket.identity->kind = "tr";
  // The number has to be hashed anew for the changed kind. While the paragraph's block exists the
  // strokes keep their offsets, and once it is gone even the row anchor is refused.
  bucket.number = ReadingInkGeometry::fnv1a(paper.id(0) + "\u001F2");
  EXPECT_THAT(place(bucket, paper), ElementsAre("P0 0 melting", "P0 0"));
  EXPECT_THAT(place(bucket, Estimate({{other}})), ElementsAre("translationRowGone", "translationRowGone"));
}

TEST(NativeRungs, TellShortBlocksApartByTheirNeighboursOrTheirPage) {
  const Estimate before({{other}, {"Proof."}, {another}});
  const InkedBucket bucket = before.ink(1, {"Proof"}).withoutBasis();
  EXPECT_THAT(place(bucket, before), ElementsAre("P0 1 Proof."));
  // The block with the old neighbours is now at index 2, and it wins over the equal text at the
  // front.
  EXPECT_THAT(place(bucket, Estimate({{"Proof."}, {other}, {"Proof."}, {another}})), ElementsAre("P1 2 Proof."));
  // Now one copy follows the old previous block and the other precedes the old next one, so the
  // neighbours speak for both and neither is chosen.
  EXPECT_THAT(place(bucket, Estimate({{other}, {"Proof."}, {"Proof."}, {another}})), ElementsAre("severalShortBlocks"));
  EXPECT_THAT(place(bucket, Estimate({{other}, {"Proof."}, {"See Proof. 2"}, {another}})),
              ElementsAre("severalShortBlocks"));

  // A neighbour that changed its id is still known by its fingerprint, up to twelve bits.
  const auto withNeighbourOffBy = [&](uint64_t bits) {
    // The exclusive or flips exactly the given bits, so the distance to the old fingerprint is the
    // number of ones: 12 for 0xFFF, which is still accepted, and 13 for 0x1FFF, which is not.
    const std::string fingerprint = std::to_string(*bucket.identity->previousLongFingerprint ^ bits);
    return Estimate({{"Proof."}, {paragraph, "p", 1, {}, R"(,"fingerprint":")" + fingerprint + "\""}, {"Proof."}});
  };
  EXPECT_THAT(place(bucket, withNeighbourOffBy(0xFFF)), ElementsAre("P1 2 Proof."));
  EXPECT_THAT(place(bucket, withNeighbourOffBy(0x1FFF)), ElementsAre("severalShortBlocks"));

  // Neither copy has a long neighbour here. The outcome depends on which page comes first: with
  // page 1 in front the ink stays on block 0, and with the two pages swapped it is refused.
  EXPECT_THAT(place(bucket, Estimate({{"Proof."}, {"Proof.", "p", 2}})), ElementsAre("P0 0 Proof."));
  EXPECT_THAT(place(bucket, Estimate({{"Proof.", "p", 2}, {"Proof."}})), ElementsAre("blockGone"));

  // A label this short is refused without the old text even though the document is unchanged and
  // holds it once. With the old text the same stroke is placed.
  const Estimate label({{"(a)"}});
  EXPECT_THAT(place(label.ink(0, {"a"}).withoutBasis(), label), ElementsAre("severalShortBlocks"));
  EXPECT_THAT(place(label.ink(0, {"a"}), label), ElementsAre("P0 0 a)"));
}

TEST(NativeRungs, DistrustAPageNumberThatTheIdIgnores) {
  InkedBucket bucket = inkOn({"melting", "12"}, paragraph + " 12");
  const Estimate after({{paragraph + " 13"}});
  // "melting" is still placed by the block's id, which shows that the id is the same for 12 and
  // 13. The stroke on the number itself must not follow it, or it would lie on another number.
  EXPECT_THAT(place(bucket.withoutBasis(), after), ElementsAre("P0 0 melting", "textNotFound"));
  const Estimate same({{paragraph + " 12"}});
  EXPECT_THAT(place(bucket, same), ElementsAre("P0 0 melting", "P0 0 12"));
  // A replayed basis does not vouch for the number, so the stroke on "12" is refused although the
  // text is the same to the letter.
  bucket.basis->replayed = true;
  EXPECT_THAT(place(bucket, same), ElementsAre("P0 0 melting", "textNotFound"));
}

TEST(NativeRungs, NeedTheOldPagesWhereTheyAreEvidence) {
  // The paragraph is whole and only its page differs. The first test accepts such a move, but here
  // the old basis has a PDF start or a stale source, and the move is refused until the old page
  // range reaches page 2.
  const Estimate moved({{paragraph, "p", 2}});
  EXPECT_THAT(place(Estimate({{paragraph, "p", 1, 0}}).ink(0, {"melting"}), moved), ElementsAre("textNotFound"));
  InkedBucket stale = inkOn({"melting"});
  stale.basis->source = "stale-ast";
  EXPECT_THAT(place(stale, moved), ElementsAre("textNotFound"));
  stale.basis->lastPage = 2;
  EXPECT_THAT(place(stale, moved), ElementsAre("P0 0 melting"));
}

TEST(TextRung, SaysWhyAWindowProvesNothing) {
  const Estimate joined({{"Before. " + paragraph}});
  InkedBucket bucket = inkOn({"melting"});
  // The unshown text names page 9 both times, and only its lastPage varies. With 1, the page the
  // ink was written on, its copy of line1 competes with the paragraph, and with 2 it does not.
  const auto unshownOnPage = [](int page) {
    return R"(,"unshownTexts":[{"id":"u","text":")" + line1 + R"(","page":9,"lastPage":)" + std::to_string(page) + "}]";
  };
  EXPECT_THAT(place(bucket, joined, unshownOnPage(1)), ElementsAre("textNotUnique"));
  EXPECT_THAT(place(bucket, joined, unshownOnPage(2)), ElementsAre("P3 0 melting"));
  // "melting" begins at unit 29, inside this range, so it is refused although the new document
  // holds it only once.
  bucket.basis->ambiguous = {{0, 70}};
  EXPECT_THAT(place(bucket, joined), ElementsAre("ambiguousInOldDocument"));
  EXPECT_THAT(place(inkOn({"melting"}, "summer melting"), joined), ElementsAre("windowTooShort"));

  const auto pastTheEnd = [](size_t units) { return std::to_string(paragraph.size() + units); };
  // The slack is the same as for a block found by its id: eleven units past the end land on the
  // closing full stop and twelve are refused. Index -1 and the row anchor, which are kept there,
  // have no text to search for and are refused here.
  EXPECT_THAT(place(inkOn({}).stroke("-1").stroke(pastTheEnd(11)).stroke(pastTheEnd(12)).stroke(rowAnchor), joined, "",
                    withoutClusters),
              ElementsAre("pastEnd", "P3 0 .", "pastEnd", "noTextAnchor"));
}

TEST(TextRung, KeepsAnAnchorOnASpaceBesideItsWord) {
  EXPECT_THAT(place(inkOn({" melting"}), Estimate({{"Before. " + paragraph}})), ElementsAre("P3 0  melting"));
  // With the space gone, the stroke moves to the word that followed it. In the case before, the
  // outcome has two blanks because the anchor is still on the space.
  EXPECT_THAT(place(inkOn({" melting"}), Estimate({{replaced(paragraph, " melting", "melting")}})),
              ElementsAre("P3 0 melting"));
  EXPECT_THAT(place(inkOn({"-"}, paragraph + " -"), Estimate({{paragraph + " - and on"}})), ElementsAre("P3 0 -"));
}

TEST(TextRung, DistrustsAWindowThatIsUniqueOnlyAcrossALineBreak) {
  // The second line now also follows the first line's twin.
  const InkedBucket bucket = inkOn({"snowfall"}, firstHalf);
  EXPECT_THAT(place(bucket, Estimate({{firstHalf + " More."}})), ElementsAre("P3 0 snowfall"));
  // Taken across the line break, the window fits only block 1, because line2 follows line1 nowhere
  // else. The anchor's own line is also block 0, so the match across the break must not decide.
  EXPECT_THAT(place(bucket, Estimate({{line1}, {firstHalf + " More."}})), ElementsAre("textNotUnique"));
}

TEST(TextRung, SearchesALongDocumentWhenTheBasisNamesNoPage) {
  std::vector<PaperBlock> blocks;
  for (int64_t page = 1; page <= 100; ++page) blocks.push_back({printedLines(1, page), "p", page});
  blocks.push_back({"Before. " + paragraph, "p", 101});
  blocks.push_back({line4, "p", 102});
  // Windows that begin at each unit of a word.
  for (size_t shift = 0; shift < 8; ++shift) {
    // Shift 3 gives "paces the winter", with the anchor inside the word, and the outcome is
    // expected to show "paces".
    const std::string stretch = std::string("outpaces").substr(shift) + " the winter";
    InkedBucket bucket = inkOn({stretch, "gravel"});
    // Without a page the whole document is searched, so "gravel" meets both the paragraph on page
    // 101 and the copy of line4 on page 102 and is refused.
    bucket.basis->page.reset();
    EXPECT_THAT(place(bucket, Estimate(blocks)),
                ElementsAre("P3 100 " + stretch.substr(0, 8 - shift), "textNotUnique"));
  }
}

// With many blocks on the page, the windows are looked up in the sorted texts of the whole document, among which the
// quotations on other pages must count for nothing.
TEST(TextRung, SearchesItsOwnPageAmongManyBlocksAndManyQuotations) {
  std::vector<PaperBlock> blocks;
  for (int64_t quote = 0; quote < 40; ++quote) blocks.push_back({"Quoted: " + paragraph, "p", quote < 20 ? 0 : 2});
  for (uint64_t block = 0; block < 70; ++block) blocks.push_back({printedLines(1, block), "p", 1});
  // Its index is 110, after 40 quotations and 70 fillers. The added words change the block's text,
  // so that the ink has to be placed by its window.
  blocks.push_back({paragraph + " More.", "p", 1});
  const InkedBucket bucket = inkOn({"snowfall"});
  EXPECT_THAT(place(bucket, Estimate(blocks)), ElementsAre("P3 110 snowfall"));
  blocks.push_back({"Also: " + firstHalf, "p", 1});
  EXPECT_THAT(place(bucket, Estimate(blocks)), ElementsAre("textNotUnique"));
}

// Whether the page is scanned or looked up in the sorted texts, for its many blocks or its few long ones, a block that
// begins on an earlier page and runs over this one counts, and one that ends before it counts for nothing.
TEST(TextRung, CountsABlockThatRunsOverThePageHoweverThePageIsSearched) {
  // The three rounds are a page with no fillers, one with many short blocks and one with two
  // blocks of 400 lines. The expected outcomes are the same for all of them, apart from the index
  // of the paragraph.
  for (const auto& [fillers, linesEach] : {std::pair(0, 1), std::pair(70, 1), std::pair(2, 400)}) {
    std::vector<PaperBlock> blocks;
    blocks.push_back({.text = "Contents", .page = 0, .extra = R"(,"lastPage":5)"});
    blocks.push_back({.text = "Quoted: " + paragraph, .page = -3, .extra = R"(,"lastPage":0)"});
    for (int64_t quote = 0; quote < 30; ++quote) blocks.push_back({.text = "Quoted: " + paragraph, .page = 2});
    for (int filler = 0; filler < fillers; ++filler) {
      blocks.push_back({.text = printedLines(linesEach, static_cast<uint64_t>(filler))});
    }
    blocks.push_back({.text = paragraph + " More."});
    const InkedBucket bucket = inkOn({"snowfall"});
    EXPECT_THAT(place(bucket, Estimate(blocks)), ElementsAre("P3 " + std::to_string(blocks.size() - 1) + " snowfall"))
        << fillers;
    // It begins on page -1 and ends on page 3, so it covers page 1 and its copy competes. The
    // quotation above that ends on page 0 holds the same words and does not.
    blocks.push_back({.text = "Also: " + firstHalf, .page = -1, .extra = R"(,"lastPage":3)"});
    EXPECT_THAT(place(bucket, Estimate(blocks)), ElementsAre("textNotUnique")) << fillers;
  }
}

TEST(TextRung, FindsAShortPieceOfALineInALongDocument) {
  std::vector<PaperBlock> blocks(100, {other});
  blocks.push_back({firstHalf + " More."});
  // Ten units of the window lie on this anchor's line.
  const InkedBucket bucket = inkOn({"snowfall"}, "er snowfall\n" + line2);
  EXPECT_THAT(place(bucket, Estimate(blocks)), ElementsAre("P3 100 snowfall"));
  // "Later snowfall" ends in the same "er snowfall" as the anchor's line, so the short piece no
  // longer tells the two apart.
  blocks.push_back({"Later snowfall"});
  EXPECT_THAT(place(bucket, Estimate(blocks)), ElementsAre("textNotUnique"));
}

TEST(SlidingRung, PlacesInkBesideANewBreak) {
  const Estimate after({{firstHalf}, {other}, {secondHalf}});
  // Half of the window around each word is now in another block, with a foreign one between. The
  // part on the word's own side of the break still proves the place, which the "s" after the
  // number marks.
  EXPECT_THAT(place(inkOn({"shorten"}), after), ElementsAre("P3s 0 shorten."));
  EXPECT_THAT(place(inkOn({"Moraines"}), after), ElementsAre("P3s 2 Moraines"));
  // This anchor is the break itself, which now lies in neither block, so it has no side to lean
  // on.
  EXPECT_THAT(place(inkOn({" Moraines"}), after), ElementsAre("textNotFound"));
}

TEST(SpanRung, FindsTheOldBlockAmongTheLines) {
  const Estimate split({{other + "\n" + line1}, {line2 + "\n" + secondHalf}});
  EXPECT_THAT(place(inkOn({"snowfall"}), split), ElementsAre("P2 0 snowfall"));
  // The old paragraph is found across both blocks, beginning in the second half of block 0. The
  // anchor on the break before "that" moves to the word, which opens block 1. Clusters are off
  // because the strokes part at the break.
  InkedBucket bucket = inkOn({"melting", " that", "calendar"}).withoutBasis();
  bucket.stroke("-1").stroke(std::to_string(paragraph.size() + 12));
  EXPECT_THAT(place(bucket, split, "", withoutClusters),
              ElementsAre("P2 0 melting", "P2 1 that", "P2 1 calendar", "pastEnd", "pastEnd"));

  const InkedBucket late = inkOn({"calendar"}).withoutBasis();
  // The old block covers four lines, so a limit of four just lets it be found and three does not.
  // A negative number of starts leaves no line to begin from.
  EXPECT_THAT(place(late, split, "", R"(,"options":{"spanMaxLines":4})"), ElementsAre("P2 1 calendar"));
  EXPECT_THAT(place(late, split, "", R"(,"options":{"spanMaxLines":3})"), ElementsAre("blockGone"));
  EXPECT_THAT(place(late, split, "", R"(,"options":{"spanMaxStarts":-1})"), ElementsAre("blockGone"));
  // A heading between the halves breaks the run of lines, so the two are not joined across it.
  EXPECT_THAT(place(late, Estimate({{line1}, {"Heading", "h1"}, {line2 + "\n" + secondHalf}})),
              ElementsAre("blockGone"));
}

// A first line of many thousand bytes is keyed from as much of it as settles the key: a key cut short, or taken from
// the normalised text before a parenthesis that it opens has closed, would miss the span.
TEST(SpanRung, FindsTheOldBlockWhoseFirstLineIsLongerThanItsKeyNeeds) {
  const struct {
    const char* opening;
    std::string line;
  } cases[] = {
      {"two words, then a parenthesis left open", "Ab cd (" + repeated("an aside that goes on ", 250) + line1},
      {"a parenthesis closed far on", "(" + repeated("an aside that goes on ", 250) + ") " + line1},
      {"letters with marks", repeated("e\u0301", 3'000) + " " + line1},
      {"one letter whose marks run on past a piece", "e" + repeated("\u0301", 3'000) + " " + line1},
      {"ideographs", repeated("図", 2'000) + " " + line1},
  };
  for (const auto& [opening, line] : cases) {
    // The ink is on the second line, so it reaches block 1 only if the long first line has been
    // recognised at the end of block 0.
    const InkedBucket bucket = inkOn({"feeds"}, line + "\n" + line2).withoutBasis();
    EXPECT_THAT(place(bucket, Estimate({{other + "\n" + line}, {line2 + "\n" + secondHalf}})),
                ElementsAre("P2 1 feeds"))
        << opening;
  }
}

TEST(SpanRung, TrustsOffsetsOnlyUpToTheFirstChangeWithoutTheOldText) {
  const Estimate cited({{replaced(firstHalf, "them,", "them [12],")}, {secondHalf}});
  // The citation goes in after "them", at unit 81. "melting" at 29 lies before it and keeps its
  // offset, while "calendar" at 215 lies after it and cannot be trusted without the old text to
  // compare.
  EXPECT_THAT(place(inkOn({"melting", "calendar"}).withoutBasis(), cited), ElementsAre("P2 0 melting", "blockGone"));
}

TEST(SpanRung, JoinsChineseLinesWithoutASpace) {
  // The old text has no space where the new blocks meet. One put in by joining them would make the
  // joined text differ from the old.
  const InkedBucket bucket = inkOn({"积雪"}, "冰川退缩是因为夏季的融化超过了冬季的积雪").withoutBasis();
  EXPECT_THAT(place(bucket, Estimate({{"冰川退缩是因为夏季的融化"}, {"超过了冬季的积雪"}})), ElementsAre("P2 1 积雪"));
}

TEST(SpanRung, OverrulesAWindowFoundInAQuotation) {
  // The paragraph is still there, but in capitals, so only the quotation matches the window.
  const Estimate after({{replaced(firstHalf, "melting", "MELTING")}, {secondHalf}, {"They say: " + line1}});
  // The window alone would choose block 2. The span shows that the old paragraph is now blocks 0
  // and 1, so a place outside them is refused rather than taken.
  EXPECT_THAT(place(inkOn({"melting"}), after), ElementsAre("outsideSpanProof"));
}

TEST(HeadRung, PlacesInkWithinTheFirstWordsOfAChangedBlock) {
  const InkedBucket bucket = inkOn({"visibly", " shorten"}).withoutBasis();
  // "visibly" begins at unit 118, within the first 120 characters, and the space before "shorten"
  // is at 125, beyond them. The block is the right one for both, but only the first is covered by
  // its head.
  EXPECT_THAT(place(bucket, Estimate({{other}, {firstHalf}}), "", withoutClusters),
              ElementsAre("P4 1 visibly", "outsideHeadProof"));
  // Two blocks share this head, so it singles out neither. Below, a block of kind "ref" is refused
  // even though its head is the only one that matches.
  EXPECT_THAT(place(bucket, Estimate({{firstHalf}, {firstHalf + " More."}})), ElementsAre("blockGone", "blockGone"));
  EXPECT_THAT(place(bucket, Estimate({{firstHalf, "ref"}})), ElementsAre("blockGone", "blockGone"));

  // A text in display form is no evidence, so the head is all there is.
  InkedBucket displayed = inkOn({"melting"});
  displayed.basis->textForm = "display";
  EXPECT_THAT(place(displayed, Estimate({{firstHalf}})), ElementsAre("P4 0 melting"));
}

// However many blanks a block opens with, its head reaches to the end of the first 120 characters after them.
TEST(HeadRung, FindsTheHeadBeyondManyBlanks) {
  const std::string blanks(20'000, ' ');
  const InkedBucket bucket = inkOn({"visibly", " shorten"}, blanks + paragraph).withoutBasis();
  EXPECT_THAT(place(bucket, Estimate({{other}, {blanks + firstHalf}}), "", withoutClusters),
              ElementsAre("P4 1 visibly", "outsideHeadProof"));
}

TEST(HeadRung, StopsLookingForTheEndOfAHeadThatIsNearlyAllCitations) {
  std::string citations;
  // This puts 400,000 units of citations between the first word and the rest. Without them
  // "melting" would lie well inside the first 120 characters, so its refusal shows that the search
  // for the end of the head gives up before it gets there.
  for (int count = 0; count < 100'000; ++count) citations += " [1]";
  const std::string text = "Glaciers" + citations + " " + firstHalf;
  const InkedBucket bucket = Estimate({{text + " Old."}}).ink(0, {"Glaciers", "melting"}).withoutBasis();
  EXPECT_THAT(place(bucket, Estimate({{text + " New."}})), ElementsAre("P4 0 Glaciers", "outsideHeadProof"));
}

TEST(CharacterRung, TellsRepeatedTextApartByThePdf) {
  // The paragraph starts at character 1000 of the PDF, so "melting" is characters 1029 to 1035. In
  // the new estimate the block that claims these numbers is the one the ink belongs to, whatever
  // the text alone would say.
  const InkedBucket bucket = Estimate({{paragraph, "p", 1, 1000}}).ink(0, {"melting"});
  EXPECT_THAT(place(bucket, Estimate({{line1, "p", 1, 0}, {line1, "p", 1, 1000}})), ElementsAre("P5 1 melting"));
  // Characters that are numbered differently now prove nothing.
  EXPECT_THAT(place(bucket, Estimate({{line1, "p", 1, 0}, {line1, "p", 1, 1001}})), ElementsAre("textNotUnique"));
  // The first claim on a character holds, also when a later line claims more.
  EXPECT_THAT(
      place(bucket, Estimate({{"summer melting", "p", 1, 1022}, {"Glaciers retreat when summer mel", "p", 1, 1000}})),
      ElementsAre("P5 0 melting"));

  // "melting" is at unit 9, behind two inserted spaces, so its character is 1022 + 9 - 2 = 1029.
  // The list is unsorted and names 4 twice, which must count once. The length is the largest
  // 64-bit number, so it has to be cut to the text before it is added to anything.
  const std::string spaced = R"(,"pdfLines":[{"page":0,"pdfStart":1022,"offset":0,"length":9223372036854775807,)"
                             R"("insertedSpaces":[4,2,4]}])";
  EXPECT_THAT(place(bucket, Estimate({{"su m mer melting", "p", 1, {}, spaced}})), ElementsAre("P5 0 melting"));
}

TEST(CharacterRung, OverrulesAPlaceThatThePdfContradicts) {
  const InkedBucket bucket = Estimate({{paragraph, "p", 1, 1000}}).ink(0, {"melting"});
  // Both blocks hold the whole old text, and in the first test such a repeat goes to the first of
  // them. Here the character numbers speak for the second and outrank that choice.
  EXPECT_THAT(place(bucket, Estimate({{paragraph, "p", 1, 0}, {paragraph, "p", 1, 1000}})),
              ElementsAre("P5 1 melting"));
  // The word's own neighbours are in two blocks, so neither place is sure.
  EXPECT_THAT(place(bucket, Estimate({{paragraph, "p", 1, 0}, {"summer", "p", 1, 1022}, {"melting", "p", 1, 1029}})),
              ElementsAre("textNotUnique"));
}

TEST(ClusterRule, WithdrawsHandwritingThatWouldBeTornApart) {
  const InkedBucket bucket = inkOn({"tongues", "record"});
  const Estimate split({{firstHalf}, {secondHalf}});
  const auto torn = ElementsAre("clusterIncomplete", "clusterIncomplete");
  // "tongues" begins at unit 93 and "record" at 156, which is 63 apart. At radius 63 they are one
  // piece of handwriting and are withdrawn together when the blocks part, and at 62 each stands
  // alone.
  EXPECT_THAT(place(bucket, split, "", R"(,"options":{"clusterRadius":63})"), torn);
  EXPECT_THAT(place(bucket, split, "", R"(,"options":{"clusterRadius":62})"),
              ElementsAre("P3 0 tongues", "P3 1 record"));

  const auto stretchedBy = [&](std::string_view letters) {
    return place(bucket, Estimate({{firstHalf + std::string(letters) + "\n" + secondHalf}}), "",
                 R"(,"options":{"clusterRadius":63})");
  };
  // This insertion is eight units long but has only three letters, and the pair stays. The next
  // has four units, all letters, and tears it apart, so the stretch is not measured in plain
  // units.
  EXPECT_THAT(stretchedBy(" - x y z"), ElementsAre("P3 0 tongues", "P3 0 record"));
  EXPECT_THAT(stretchedBy("wxyz"), torn);
  // "tongues" itself is unchanged and could be placed, but its neighbour "shorten" is lost, and it
  // goes with it.
  EXPECT_THAT(place(inkOn({"tongues", "shorten"}), Estimate({{replaced(paragraph, "shorten", "")}})),
              ElementsAre("clusterIncomplete", "textNotFound"));
}

TEST(ClusterRule, SparesStrokesThatTheirCharactersVouchFor) {
  const Estimate before({{paragraph, "p", 1, 0}});
  // The words are 26 units apart and end up in different blocks, yet both stay. The second block
  // starts at character 135, just where the old text had it, so each stroke is proved by its own
  // characters.
  EXPECT_THAT(place(before.ink(0, {"visibly", "left"}), Estimate({{firstHalf, "p", 1, 0}, {secondHalf, "p", 1, 135}})),
              ElementsAre("P2 0 visibly", "P2 1 left"));

  // The stroke on a space has no character proof, and stands only if the lost word is known to be gone.
  const InkedBucket bucket = before.ink(0, {" that", "shorten"});
  const PaperBlock cut{replaced(firstHalf, " shorten.", ""), "p", 1, 0};
  EXPECT_THAT(place(bucket, Estimate({cut}), "", R"(,"options":{"clusterRadius":70})"),
              ElementsAre("P3 0  that", "textNotFound"));
  // The block added here has no PDF start, so the lost word could be in it. That doubt is enough
  // to withdraw the stroke on the space.
  EXPECT_THAT(place(bucket, Estimate({cut, {other}}), "", R"(,"options":{"clusterRadius":70})"),
              ElementsAre("clusterIncomplete", "textNotFound"));
}

TEST(HiddenTextLayer, WithdrawsInkThatWasNotSeenBeingWritten) {
  const Estimate paper({{paragraph, "p", 4, {}, R"(,"lastPage":6)"}});
  const InkedBucket bucket = paper.ink(0, {"melting"}).stroke(rowAnchor);
  // The block runs from page 4 to 6, so a hidden text layer on page 5 touches it and one on 3 or 7
  // does not. The row anchor names no word and is kept in each case, as is the word once the old
  // text is there to prove it.
  EXPECT_THAT(place(bucket.withoutBasis(), paper, R"(,"hiddenTextPages":[5])"), ElementsAre("noEvidence", "P0 0"));
  EXPECT_THAT(place(bucket.withoutBasis(), paper, R"(,"hiddenTextPages":[3,7])"), ElementsAre("P0 0 melting", "P0 0"));
  EXPECT_THAT(place(bucket, paper, R"(,"hiddenTextPages":[5])"), ElementsAre("P0 0 melting", "P0 0"));
}

TEST(Placement, CopesWithTheLargestNumbers) {
  const std::string least = std::to_string(INT64_MIN);
  const std::string most = std::to_string(INT64_MAX);
  // The numbers are at both ends of the 64-bit range, where adding a start to a length or
  // subtracting two indexes would overflow. The ink must still be placed by its window, and the
  // two extreme indexes refused as past the end.
  const Estimate after({{"Before. " + paragraph, "p", 1, {}, R"(,"page":)" + most + R"(,"lastPage":)" + least}});
  InkedBucket bucket = inkOn({"melting"}).stroke(least).stroke(most);
  bucket.basis->page = INT64_MIN;
  bucket.basis->lastPage = INT64_MAX;
  bucket.extra = R"(,"oldPDFLines":[{"page":)" + most + R"(,"pdfStart":)" + most + R"(,"offset":-9,"length":)" + most +
                 R"(},{"page":0,"pdfStart":0,"offset":9,"length":)" + most + "}]";
  EXPECT_THAT(place(bucket, after), ElementsAre("P3 0 melting", "pastEnd", "pastEnd"));
  // A range that runs backwards holds no page.
  std::swap(bucket.basis->page, bucket.basis->lastPage);
  EXPECT_THAT(place(bucket, after), ElementsAre("textNotFound", "pastEnd", "pastEnd"));
}

}  // namespace
}  // namespace quirela::test
