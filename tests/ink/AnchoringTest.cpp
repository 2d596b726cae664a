// Identities and bases: what ties a bucket of reading-mode ink to its block.

#include <functional>

#include "InkJson.hpp"
#include "document/BlockIdentity.hpp"
#include "document/BlockLookup.hpp"
#include "ink/ReadingInkBasis.hpp"
#include "ink/ReadingInkIdentities.hpp"
#include "ink/ReadingInkTextWindow.hpp"
#include "platform/json/Json.hpp"
#include "support/Fakes.hpp"

namespace quirela::test {
namespace {

TEST(InkIdentities, NameTheBlockAndItsLongNeighbours) {
  // This is 121 characters, one more than the identity's prefix keeps. The expected prefix is 119
  // times `a` and one `é`, so the text is lower-cased and cut by characters rather than by its 123
  // bytes.
  const std::string accented = std::string(119, 'a') + "ÉÉ";
  // Where two blocks share an id, the first one supplies the fingerprint and text, as the expected
  // identity of row 0 shows.
  const DocumentAST ast{.blocks = {{.id = "abc", .text = Text(accented), .fingerprint = UINT64_MAX},
                                   {.id = "abc", .text = "a later block with the same id"},
                                   {.id = "repeated#1", .text = "Again", .fingerprint = 2},
                                   {.id = "figure"},
                                   {.id = "caption", .text = "Figure 1", .fingerprint = 3},
                                   {.id = "last", .text = "Last", .fingerprint = 4}}};
  const std::vector<ReadingBlock> rows{
      {.sourceBlockID = "abc"},
      {.kind = ReadingBlockKind::heading, .headingLevel = 2, .sourceBlockID = "repeated#1"},
      {.kind = ReadingBlockKind::figure, .sourcePage = 5, .sourceBlockID = "figure", .captionBlockID = "caption"},
      {.sourceBlockID = "last", .logicalPosition = 9}};
  const auto entries = ReadingInkIdentities::build(rows, ast, BlockIdentity::normalizedTexts(ast));
  ASSERT_EQ(entries.size(), rows.size());
  // Stored documents name their buckets by number, so a change in how the number is derived must
  // show here.
  EXPECT_EQ(entries[0].bucket, 7430836138530658123);
  // The next landmark of row 0 is `last`: the rows between, one whose id ends in an ordinal and
  // one for a figure, are passed over. The trailing 4 is that landmark's fingerprint.
  EXPECT_EQ(entries[0].identity,
            (BlockInkIdentity{"abc", UINT64_MAX, "p", 0, Text(std::string(119, 'a') + "é"), {}, "last", {}, 4}));
  EXPECT_EQ(entries[1].identity.kind, "h2");
  // The figure's block has no text, so fingerprint 3 and the prefix come from its caption block.
  // Its landmarks are `abc` and `last`, again past `repeated#1`.
  EXPECT_EQ(entries[2].identity, (BlockInkIdentity{"figure", 3, "fig", 5, "figure 1", "abc", "last", UINT64_MAX, 4}));
  EXPECT_EQ(entries[3].candidate, (InkBucketResolver::Candidate{"last", 4, "p", 0, "last", 9}));
  EXPECT_FALSE(entries[3].identity.nextLongBlockID);
}

// The list of rows is written from views of the rows and the model, which must spell what the records would.
TEST(InkIdentities, AreWrittenFromTheirViewsAsTheRecordsAre) {
  const DocumentAST ast{.blocks = {{.id = "a long block id, past any short form", .text = "Alpha", .fingerprint = 1},
                                   {.id = "repeated#1", .text = "Again", .fingerprint = 2},
                                   {.id = "figure"},
                                   {.id = "caption", .text = "Figure 1", .fingerprint = 3},
                                   {.id = "b", .text = Text(std::string(300, 'b')), .fingerprint = 4}}};
  // The rows stretch what a view has to spell: a heading level of 20 characters in decimal, a
  // figure that borrows its caption's text, and two rows, `page-3` and `gone`, whose ids are not
  // in the model, so that their text can come only from the row.
  const std::vector<ReadingBlock> rows{
      {.kind = ReadingBlockKind::heading, .headingLevel = -9'000'000'000'000'000'000, .sourceBlockID = "repeated#1"},
      {.sourceBlockID = "a long block id, past any short form"},
      {.kind = ReadingBlockKind::figure, .sourcePage = 5, .sourceBlockID = "figure", .captionBlockID = "caption"},
      {.kind = ReadingBlockKind::pageImage, .text = "A Page  Of Its Own", .sourceBlockID = "page-3"},
      {.kind = ReadingBlockKind::table, .sourceBlockID = "gone", .captionText = "Table 2 of a gone caption"},
      {.sourceBlockID = "b", .logicalPosition = 9}};
  const std::vector<Text> normalizedTexts = BlockIdentity::normalizedTexts(ast);
  const BlockIndex blocks(ast);
  const ReadingInkIdentities::Entries entries(rows, ast, blocks, normalizedTexts);
  for (size_t index = 0; index < rows.size(); ++index) {
    const ReadingInkIdentities::Entry entry = entries.at(index);
    Text own;
    const ReadingInkIdentities::EntryView view = entries.viewAt(index, own);
    EXPECT_EQ(json::write(view.identity), json::write(entry.identity)) << index;
    EXPECT_EQ(json::write(view.candidate), json::write(entry.candidate)) << index;
  }
}

// Rows are given away as the list is written, while later entries still name them as landmarks, as the rows spell
// them even where the model spells its block's id otherwise.
TEST(InkIdentities, NameLandmarksAsTheRowsSpeltThemOnceTheRowsAreGone) {
  // The two spellings of é are canonically equal but differ in bytes. The row uses one and the
  // model the other, so a landmark taken from the model would show in the byte comparison below.
  const Text composed("caf\u00E9, a block id past any short form");
  const Text decomposed("cafe\u0301, a block id past any short form");
  const Text plain("another block id past any short form");
  const DocumentAST ast{.blocks = {{.id = composed, .text = "Alpha", .fingerprint = 1},
                                   {.id = plain, .text = "Beta", .fingerprint = 2},
                                   {.id = "short", .text = "Gamma"}}};
  std::vector<ReadingBlock> rows{{.sourceBlockID = decomposed}, {.sourceBlockID = plain}, {.sourceBlockID = "short"}};
  const std::vector<Text> normalizedTexts = BlockIdentity::normalizedTexts(ast);
  const BlockIndex blocks(ast);
  const ReadingInkIdentities::Entries entries(rows, ast, blocks, normalizedTexts);
  ASSERT_EQ(entries.at(1).identity.previousLongBlockID->bytes(), decomposed.bytes());
  ASSERT_EQ(entries.at(2).identity.previousLongBlockID->bytes(), plain.bytes());
  std::vector<std::string> written;
  // The expected forms are written while the rows are still whole. The second loop empties each
  // row once its own entry is written, so entry 1 has to name row 0 as its landmark after row 0 is
  // gone.
  for (size_t index = 0; index < rows.size(); ++index) written.push_back(json::write(entries.at(index).identity));
  for (size_t index = 0; index < rows.size(); ++index) {
    Text own;
    EXPECT_EQ(json::write(entries.viewAt(index, own).identity), written[index]) << index;
    rows[index] = {};
  }
}

TEST(InkIdentities, TravelReducedWhereTheTextDoesNotSingleTheBlockOut) {
  // `value` is spliced in as it stands, so the caller decides whether the identity travels as a
  // JSON string, which is accepted, or as an object, which is refused below.
  const auto wireForm = [](const std::string& value) {
    return tryCall(quirela_ink_identity_policy, R"({"function":"wireForm","identity":)" + value + "}");
  };
  // The `#1` ordinal means that the id is one of several for the same text, and the identity is
  // then reduced to the form with an empty second part. The id `a`, without an ordinal, comes back
  // unchanged.
  EXPECT_EQ(wireForm(jsonString(identity("a/b#1"))),
            R"({"hasOrdinal":true,"isStripped":false,"namesCard":false,"wireForm":)" +
                jsonString(identity(R"(a\/b#1)", "")) + "}");
  EXPECT_EQ(stringAt(*wireForm(jsonString(identity("a"))), "wireForm"), identity("a"));
  EXPECT_FALSE(wireForm(identity("a")));
  // Function names are matched with their case: `kept` exists, `Kept` does not.
  EXPECT_FALSE(tryCall(quirela_ink_identity_policy, R"({"function":"Kept"})"));
}

TEST(InkIdentities, AreFilledInOnlyFromTheSameBlock) {
  const std::string reduced = jsonString(identity("a", ""));
  const std::string full = jsonString(identity("a"));
  const std::string other = jsonString(identity("b"));
  const std::string none = "null";
  // The three results belong to the rules `offered`, `kept` and `refilled`. In the second case a
  // reduced identity of `a` meets a full one of `b`: the first two rules stay with `a`, and only
  // `refilled` goes over to `b`. In the fourth, a full `b` is not given up for a reduced `a` by
  // any of them.
  const struct {
    std::string first, second, offered, kept, refilled;
  } cases[] = {
      {reduced, full, full, full, full},       {reduced, other, reduced, reduced, other},
      {full, other, full, full, other},        {other, reduced, other, other, other},
      {none, reduced, none, reduced, reduced}, {full, R"("damaged")", full, full, full},
  };
  for (const auto& [first, second, offered, kept, refilled] : cases) {
    // One string of arguments serves all three rules: `first` goes in as wire, local and retained,
    // `second` as full and offered.
    const std::string arguments = R"("wire":)" + first + R"(,"local":)" + first + R"(,"retained":)" + first +
                                  R"(,"full":)" + second + R"(,"offered":)" + second;
    for (const auto& [rule, expected] : {std::pair{"offered", offered}, {"kept", kept}, {"refilled", refilled}}) {
      EXPECT_EQ(call(quirela_ink_identity_policy, "{" + arguments + R"(,"function":")" + rule + "\"}"),
                R"({"result":)" + expected + "}")
          << rule << first << second;
    }
  }
}

TEST(WrittenBasis, HoldsTheTextOrAtLeastTheIdentity) {
  const auto basis = [](const std::string& params) { return call(quirela_ink_written_basis, "{" + params + "}"); };
  // Spaces, hyphens and dashes do not count in the comparison, so `a-b `, `ab` and the text with
  // the long dash all read as `ab`. The text therefore recurs, and the whole half-open range from
  // 0 to 4 is ambiguous.
  EXPECT_EQ(stringAt(basis(R"("text":"a-b ","kind":"p","page":2,"documentTexts":["ab","a\u2014 b"])"), "basis"),
            R"({"ambiguous":[[0,4]],"kind":"p","page":2,"source":"written","text":"a-b ","textForm":"lineJoin",)"
            R"("uniqueChecked":true})");
  // The first letter takes two UTF-16 units, hence the minus 2. A text of 8001 units has just 8000
  // characters, so its refusal shows that the limit of 8000 is counted in units.
  const auto textOf = [](size_t units) { return R"("text":"𝑥)" + std::string(units - 2, 'x') + "\""; };
  EXPECT_NE(jsonAt(basis(textOf(8000)), "basis"), "null");
  EXPECT_EQ(jsonAt(basis(textOf(8001)), "basis"), "null");
  EXPECT_EQ(stringAt(basis(textOf(8001) + R"(,"fullIdentity":)" + jsonString(identity("a"))), "basis"),
            R"({"identity":)" + identity("a") + R"(,"source":"written","uniqueChecked":false})");
  EXPECT_FALSE(tryCall(quirela_ink_written_basis, R"({"page":"2"})"));
}

// Checks the ranges against a plain search. Texts made mostly of `a`, with a piece of the one
// copied into the other, make windows recur often enough to matter.
TEST(WrittenBasis, MarksExactlyTheOffsetsWhoseWindowRecurs) {
  SeededRandom random;
  const auto letters = [&](size_t count) {
    std::string text;
    while (text.size() < count) text += "aaaaaaaaaaaab -"[random.below(15)];
    return text;
  };
  const auto kept = [](std::string text) {
    std::erase_if(text, [](char c) { return c == ' ' || c == '-'; });
    return text;
  };
  for (int round = 0; round < 100; ++round) {
    // The leading `b` keeps the text from being empty, which `random.below(text.size())` needs,
    // and gives it at least one unit that counts.
    const std::string text = "b" + letters(random.below(120));
    const std::string other = letters(40) + text.substr(random.below(text.size()), 60);
    std::vector<bool> marked(text.size());
    for (const auto& range : ReadingInkTextWindow::ambiguousRanges(text, std::vector<Text>{Text(text), Text(other)})) {
      std::fill(marked.begin() + range[0], marked.begin() + range[1], true);
    }
    const std::string units = kept(text);
    // The bar occurs in neither text, so no window can match across the seam.
    const std::string all = units + "|" + kept(other);
    const int64_t lastStart = std::max<int64_t>(std::ssize(units) - 32, 0);
    for (size_t offset = 0; offset < text.size(); ++offset) {
      // The window is 32 counted units long and starts 12 before the offset, moved inward at the
      // ends. With 50 units, an offset after 45 of them would start at 33 but is held at 18, the
      // last start that leaves a full window. A text under 32 units is its own window.
      const auto window =
          units.substr(std::clamp<int64_t>(std::ssize(kept(text.substr(0, offset))) - 12, 0, lastStart), 32);
      // First and last occurrence differ exactly when the window occurs more than once,
      // overlapping occurrences included.
      ASSERT_EQ(marked[offset], all.find(window) != all.rfind(window)) << text << " at " << offset;
    }
  }
}

TEST(StoredBasis, IsAdoptedAsFarAsItIsProvenAndPlausible) {
  using Change = std::function<void(InkNeutralBasis&)>;
  const InkNeutralBasis sound{.source = "written", .page = 1, .text = "t", .uniqueChecked = true, .rowHeight = 5};
  const auto changed = [&](const Change& change) {
    InkNeutralBasis basis = sound;
    change(basis);
    return basis;
  };
  const auto adopt = [&](const Change& change) { return ReadingInkBasis::adopting(changed(change), {}); };
  // Each change alone must cost the whole basis. The last page of 2002 is refused next to page 1,
  // yet 5000 is accepted below once the first page is gone, so it is the span that is limited and
  // not the number.
  const Change refused[] = {
      [](auto& basis) { basis.source = "moved"; },
      [](auto& basis) { basis.textForm = "display"; },
      [](auto& basis) { basis.text = Text(std::string(8001, 'x')); },
      [](auto& basis) { basis.page = 100'001; },
      [](auto& basis) { basis.lastPage = 2002; },
      [](auto& basis) {
        basis.region = {1, 2, 3};
      },
  };
  // The pointer difference prints the index of the change that failed.
  for (const Change& change : refused) EXPECT_FALSE(adopt(change)) << &change - refused;

  // Lesser damage costs only the part it touches: an empty identity is dropped, a reversed range
  // withdraws the claim of uniqueness, and a row width of 0 takes the row height with it.
  EXPECT_EQ(adopt([](auto& basis) { basis.identity.emplace(); }), ReadingInkBasis{sound});
  EXPECT_TRUE(adopt([](auto& basis) { basis.page.reset(), basis.lastPage = 5000; }));
  EXPECT_FALSE(adopt([](auto& basis) { basis.ambiguous = {{3, 2}}; })->uniqueChecked);
  EXPECT_FALSE(adopt([](auto& basis) { basis.rowWidth = 0; })->rowHeight);
}

TEST(StoredBasis, ReplacesOnlyWeakerOrReplayedEvidence) {
  const auto replaces = [](const char* incoming, const char* existing, bool replayed = false, bool unrecorded = false) {
    ReadingInkBasis held{{.source = Text(existing)}};
    held.replayed = replayed;
    held.unrecordedLocalStrokes = unrecorded;
    return ReadingInkBasis::adopts({{.source = Text(incoming)}}, held);
  };
  EXPECT_TRUE(replaces("written", "adopted"));
  // Local strokes that are not recorded yet protect even the weaker basis they were drawn on.
  EXPECT_FALSE(replaces("written", "adopted", false, true));
  EXPECT_FALSE(replaces("stale-ast", "written"));
  // Evidence of equal rank wins only over a replayed basis. Being replayed does not help against a
  // held `stale-ast`, which stays.
  EXPECT_TRUE(replaces("written", "written", true));
  EXPECT_FALSE(replaces("written", "stale-ast", true));
  EXPECT_FALSE(replaces("stale-ast", "unknown"));
}

}  // namespace
}  // namespace quirela::test
