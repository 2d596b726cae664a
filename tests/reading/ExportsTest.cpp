/*
 * Drives the exported reading functions with a model written as JSON and checks the JSON they
 * answer. A model is built in memory, serialized, passed through prepare, endnote ids or audit,
 * and the answer is picked apart by path or compared whole. The prepare answer carries a renamed
 * copy of the model as a string, so tests read that copy back to learn the ids and fingerprints
 * they expect elsewhere. Several tests use one sample paper and address its blocks by position.
 */
#include <gmock/gmock.h>

#include <map>
#include <string>

#include "platform/json/Json.hpp"
#include "quirela/reading.h"
#include "support/Files.hpp"
#include "support/Host.hpp"
#include "support/JsonText.hpp"
#include "support/ModelBuilder.hpp"

namespace quirela::test {
namespace {

using testing::ElementsAre;

// Positions in this model are used as numbers by the tests below: the introduction is block 2, the
// notes are 4 and 12, and the figure adds two blocks, itself at 5 and its caption at 6. Inserting
// or moving a block here shifts them.
DocumentAST twoColumnPaper() {
  constexpr double left = 60, right = 320, width = 230;
  // Cut where a line of the column is full.
  const auto openLines = [](TextView opening) { return Text((opening + prose(60)).bytes().substr(0, 46 * 4)); };
  ModelBuilder paper;
  paper.at(780).headerFooter("Journal of Examples 12");
  paper.column(left, width).heading("1 Introduction");
  const Text intro = paper.paragraph("Table 1 lists the samples. " + prose(50, 1)).id;
  paper.paragraph(openLines("Earlier work differs. "));
  paper.at(90).note("* Corresponding author.");
  paper.column(right, width).figure("Figure 1: The apparatus.");
  // This short label at the figure gets no row of its own in the expected layout.
  paper.at(700).paragraph("Time (s)");
  // The small first letter continues the paragraph that was cut off in the left column, with the
  // note and the figure lying between them.
  paper.at(580).paragraph("and then goes on. " + prose(30, 2));
  paper.equation("E = mc² (1)");

  paper.newPage().column(left, width).heading("2.1 Results");
  paper.paragraph("Density rises. " + prose(50, 3));
  paper.at(90).note("1 Measured twice.");
  // The table is on page 2 but is cited from the introduction on page 1, and the layout test
  // expects its row right after that paragraph.
  paper.cite(intro, paper.column(right, width).table("Table 1: The samples.").id);

  paper.newPage();
  // A page of nothing but scraps is expected to come out as a single page image, not as eight
  // paragraphs.
  for (const TextView scrap : {"a)", "b)", "x1", "x2", "y1", "y2", "kg", "mm"}) paper.paragraph(scrap);

  paper.newPage().column(left, width).heading("References");
  paper.reference("Lee, A. (2019). Samples.");
  paper.reference("Kim, B. (2021). Signals.");
  return paper.build();
}

std::string prepare(const DocumentAST& ast) { return call(quirela_reading_prepare, json::write(ast)); }

TEST(ReadingPrepare, LaysOutATwoColumnPaper) {
  const std::string prepared = prepare(twoColumnPaper());
  std::vector<std::string> rows;
  for (const std::string& row : elementsAt(prepared, "blocks")) {
    EXPECT_EQ(jsonAt(row, "logicalPosition"), std::to_string(rows.size()));
    // A row without text, such as a page image, is shown by its id instead. A missing member reads
    // as an empty string, which is also why only headings show a level.
    const std::string text = stringAt(row, jsonAt(row, "text").empty() ? "id" : "text");
    // The cut counts bytes, and ² takes two: "E = mc²" is 8 bytes long, so an equation number left
    // in the text would show up as " (" within the 10.
    rows.push_back(stringAt(row, "kind/type") + jsonAt(row, "kind/level") + " " + text.substr(0, 10) +
                   (jsonAt(row, "continuesIntoNext") == "true" ? "+" : ""));
  }
  // The running header has no row, and the two notes come last, after the references, as rows of
  // the same kind.
  EXPECT_THAT(rows,
              ElementsAre("heading0 1 Introduc", "paragraph Table 1 li", "table Table 1: T", "paragraph Earlier wo+",
                          "paragraph and then g", "figure Figure 1: ", "equation E = mc²", "heading1 2.1 Result",
                          "paragraph Density ri", "pageImage rb-page-3", "heading0 References", "reference Lee, A. (2",
                          "reference Kim, B. (2", "reference * Correspo", "reference 1 Measured"));
  EXPECT_EQ(stringAt(prepared, "blocks/6/equationNumber"), "(1)");
}

TEST(ReadingPrepare, TiesRowsToTheRenamedModelAndToInk) {
  const std::string prepared = prepare(twoColumnPaper());
  // The model comes back as a JSON string inside the JSON answer, so it is unwrapped first and
  // parsed second.
  const auto ast = json::read<DocumentAST>(stringAt(prepared, "ast"));
  const DocumentBlock &intro = ast.blocks[2], &figure = ast.blocks[5], &caption = ast.blocks[6];
  EXPECT_EQ(figure.id, caption.id + "/figure");
  // The figure's row points at the caption block, not at the figure block, whose own id only
  // extends the caption's.
  EXPECT_EQ(stringAt(prepared, "blocks/5/sourceBlockID"), caption.id.bytes());
  EXPECT_EQ(stringAt(prepared, "blocks/5/captionBlockID"), caption.id.bytes());
  EXPECT_EQ(stringAt(prepared, "blocks/5/captionText"), "Figure 1: The apparatus.");

  const std::string introId(intro.id.bytes());
  const std::string fingerprint = std::to_string(intro.fingerprint.value());
  // The map holds fingerprints as strings, while the ink identity holds the same value as a bare
  // number, hence the two ways of reading it.
  EXPECT_EQ(stringAt(prepared, "blockFingerprints/" + introId), fingerprint);
  // The caption is shown through its figure and gets no entry of its own.
  EXPECT_EQ(jsonAt(prepared, "blockFingerprints/" + std::string(caption.id.bytes())), "");
  EXPECT_EQ(jsonAt(stringAt(prepared, "blocks/1/inkIdentityJson"), "fingerprint"), fingerprint);
  EXPECT_EQ(stringAt(stringAt(prepared, "blocks/2/inkIdentityJson"), "previousLongBlockID"), introId);
}

// Floats are named after their captions, so the floats of one caption share an id; a caption link that names no block
// keeps the host's id, which need not be ASCII, and two spellings of one text are one id.
TEST(ReadingPrepare, MapsEachIdToTheFingerprintOfItsFirstBlockInTheOrderOfTheirBytes) {
  for (const bool withAccents : {false, true}) {
    SCOPED_TRACE(withAccents);
    DocumentAST model{.fileId = "file"};
    const auto add = [&](DocumentBlockKind kind, std::optional<Text> caption) {
      const auto order = std::ssize(model.blocks);
      model.blocks.push_back({.id = Text("h" + std::to_string(order)),
                              .kind = kind,
                              .text = prose(20, order),
                              .quads = {quadAt(1, 100, 700, 400)},
                              .readingOrder = order,
                              .captionBlockId = std::move(caption)});
    };
    // No block has the id h9, as the blocks are named h0, h1 and so on, so this caption link leads
    // nowhere. Both floats end up under one id.
    add(DocumentBlockKind::figure, "h9");
    add(DocumentBlockKind::table, "h9");
    if (withAccents) {
      // The same letter, once as a single code point and once as A with a combining ring. The two
      // must share one key, spelt as the first block has it.
      add(DocumentBlockKind::figure, "\u00C5");
      add(DocumentBlockKind::figure, "A\u030A");
    }
    add(DocumentBlockKind::paragraph, std::nullopt);

    const std::string prepared = prepare(model);
    const auto ast = json::read<DocumentAST>(stringAt(prepared, "ast"));
    const auto entry = [&](size_t block) {
      return jsonString(ast.blocks[block].id.bytes()) + ":\"" + std::to_string(ast.blocks[block].fingerprint.value()) +
             "\"";
    };
    // The paragraph was added last but its id sorts first. The accented key comes after h9 because
    // its first byte is above ASCII; spelt with a plain A it would have come before the others.
    EXPECT_EQ(jsonAt(prepared, "blockFingerprints"),
              "{" + entry(ast.blocks.size() - 1) + "," + entry(0) + (withAccents ? "," + entry(2) : "") + "}");
    // Were these equal, the check above could not tell whether the first or the second block's
    // value was written.
    EXPECT_NE(ast.blocks[0].fingerprint, ast.blocks[1].fingerprint);
  }
}

// The keys are sorted by their first sixteen bytes where those differ, so these ids differ before, at and after them,
// and some are the start of others or hold a zero byte there.
TEST(ReadingPrepare, WritesTheFingerprintsOfIdsOfAnyLengthInTheOrderOfTheirBytes) {
  // Built with a length, since a zero byte inside a literal would end the string there.
  const std::string zero(1, '\0');
  // "figure-of-the-pa" is exactly sixteen bytes and begins the three longer names, so those can
  // only be told apart by what follows. Bytes and not numbers decide, which puts 10 before 2.
  const std::string captions[] = {"figure-of-the-paper-10",
                                  "figure-of-the-paper-2",
                                  "figure-of-the-paper-1",
                                  "figure-of-the",
                                  "figure-of-thf",
                                  "figure-of-the" + zero + "x",
                                  "figure-of-the-pa",
                                  "figure-of-the-p",
                                  "Figure",
                                  "figure-of-the-paper-1" + zero};
  DocumentAST model{.fileId = "file"};
  for (const std::string& caption : captions) {
    const auto order = std::ssize(model.blocks);
    model.blocks.push_back({.id = Text("h" + std::to_string(order)),
                            .kind = DocumentBlockKind::figure,
                            .text = prose(20, order),
                            .quads = {quadAt(1, 100, 700, 400)},
                            .readingOrder = order,
                            .captionBlockId = Text(caption)});
  }
  const std::string prepared = prepare(model);
  const auto ast = json::read<DocumentAST>(stringAt(prepared, "ast"));
  // The map compares strings as unsigned bytes, zero bytes included, and so gives the expected
  // order independently of the code under test.
  std::map<std::string, uint64_t> inByteOrder;
  for (const DocumentBlock& block : ast.blocks) inByteOrder.emplace(block.id.bytes(), block.fingerprint.value());
  // Ten distinct ids must come back; one cut short at its zero byte would fall together with
  // another.
  ASSERT_EQ(inByteOrder.size(), std::size(captions));
  std::string expected = "{";
  for (const auto& [id, fingerprint] : inByteOrder) {
    expected += (expected.size() > 1 ? "," : "") + jsonString(id) + ":\"" + std::to_string(fingerprint) + "\"";
  }
  EXPECT_EQ(jsonAt(prepared, "blockFingerprints"), expected + "}");
}

TEST(ReadingPrepare, WritesARowWithOnlyTheMembersItHas) {
  ModelBuilder paper;
  paper.paragraph("Hello  World");
  // The row keeps the text as given, with both spaces, while the ink prefix is in lower case with
  // single spaces. The candidate differs from the identity by its order member. Optional members
  // such as a heading level or a caption id must be absent, not null.
  EXPECT_EQ(jsonAt(prepare(paper.build()), "blocks/0"),
            R"({"continuesIntoNext":false,"id":"rb-b1:00f9b38b5e53b7c6#1","inkBucket":7847171938885663938,)"
            R"("inkCandidateJson":"{\"blockID\":\"b1:00f9b38b5e53b7c6#1\",\"kind\":\"p\",\"order\":0,)"
            R"(\"prefix120\":\"hello world\",\"sourcePage\":1}","inkIdentityJson":"{\"blockID\":)"
            R"(\"b1:00f9b38b5e53b7c6#1\",\"kind\":\"p\",\"prefix120\":\"hello world\",\"sourcePage\":1}",)"
            R"("kind":{"type":"paragraph"},"logicalPosition":0,"sourceBlockID":"b1:00f9b38b5e53b7c6#1",)"
            R"("sourcePage":1,"text":"Hello  World"})");

  // The counterpart to the bare row: a model whose first block yields the optional lists. Whole
  // numbers are written without a fraction, so 72.5 stands beside 112.
  const std::string rich = call(quirela_reading_prepare, readFile(sourcePath("fuzz/corpus/reading/every-field.json")));
  EXPECT_EQ(jsonAt(rich, "blocks/0/inlineMath"),
            R"([{"blockTextOffset":4,"bottom":112,"fontSize":9,"left":72.5,)"
            R"("page":3,"right":90,"suppressed":false,"top":100,"utf16Length":2}])");
  EXPECT_EQ(jsonAt(rich, "blocks/0/scripts"),
            R"([{"blockTextOffset":5,"gluedAfter":true,"kind":"sup","utf16Length":1}])");
}

TEST(ReadingPrepare, ShowsEachFloatWithTheListingSetInIt) {
  ModelBuilder paper;
  // The quads name their page themselves, so they have to agree with the page the builder is on: 1
  // here and 2 after the new page.
  paper.caption("Algorithm 1: Search.").quads = {quadAt(1, 100, 720, 400)};
  paper.paragraph("repeat").verbatim = true;
  paper.paragraph("until found").verbatim = true;
  paper.heading("Results");
  paper.newPage().caption("Algorithm 2: Sort.").quads = {quadAt(2, 100, 720, 400)};
  paper.paragraph("swap").verbatim = true;
  paper.heading("Discussion");
  std::vector<std::string> rows;
  for (const std::string& row : elementsAt(prepare(paper.build()), "blocks")) {
    rows.push_back(stringAt(row, "kind/type") + ": " +
                   stringAt(row, jsonAt(row, "floatText").empty() ? "text" : "floatText"));
  }
  // The verbatim paragraphs become lines of their figure's text and lose their own rows; each
  // listing stays with the caption before it.
  EXPECT_THAT(rows,
              ElementsAre("figure: repeat\nuntil found", "heading: Results", "figure: swap", "heading: Discussion"));
}

TEST(ReadingEndnotes, AreTheHostsIdsInModelOrderEachOnce) {
  DocumentAST ast = twoColumnPaper();
  // A second block with the id h4 at the end checks that a repeated id is listed once, at its
  // first place.
  ast.blocks.push_back(ast.blocks[4]);
  // Sorted by reading order, h12 would now come first; the answer follows the position in the
  // model instead.
  ast.blocks[12].readingOrder = -1;
  EXPECT_EQ(call(quirela_reading_endnote_ids, json::write(ast)), R"(["h4","h12"])");
}

TEST(ReadingAudit, UsesThePageHeightsItCanRead) {
  ModelBuilder paper;
  paper.paragraph("The line stops and");
  paper.at(400).paragraph("goes on in a longer line below.");
  const std::string model = json::write(paper.build());
  const std::string withoutHeights =
      R"({"blocks":[{"anomalies":["PARA_SPLIT_MIDSENTENCE"],"confidence":0.65,"id":"h0","page":1},)"
      R"({"anomalies":[],"confidence":1,"id":"h1","page":1}],)"
      R"("findings":[{"blockId":"h0","code":"PARA_SPLIT_MIDSENTENCE","page":1}],)"
      R"("pages":[{"anomalies":["PARA_SPLIT_MIDSENTENCE"],"page":1,"reflowable":true,"score":0}]})";
  // One unreadable height discards the whole object, even the good entry for page 1. A key with a
  // leading space names no page.
  for (const char* ignored : {"", "[792]", R"({"1":792,"2":"tall"})", R"({" 1":792})"}) {
    EXPECT_EQ(call(quirela_reading_audit, model, ignored), withoutHeights) << ignored;
  }
  // A null pointer with length -1 stands for heights that were not given.
  EXPECT_EQ(call(quirela_reading_audit, model, nullptr, -1), withoutHeights);
  // An unreadable key, unlike an unreadable value, is merely passed over. "+1" still counts as
  // page 1, and with its height known the finding goes away, which shows that the height was used.
  EXPECT_EQ(jsonAt(call(quirela_reading_audit, model, R"({"x":1,"+1":792})"), "findings"), "[]");
}

TEST(ReadingExports, AnswerAnEmptyModelAndRefuseAnUnreadableOne) {
  const std::string empty = json::write(DocumentAST{});
  // An empty model comes back unchanged, with empty collections and no error.
  EXPECT_EQ(call(quirela_reading_prepare, empty),
            R"({"ast":)" + jsonString(empty) + R"(,"blockFingerprints":{},"blocks":[]})");
  EXPECT_EQ(call(quirela_reading_endnote_ids, empty), "[]");
  EXPECT_EQ(call(quirela_reading_audit, empty, ""), R"({"blocks":[],"findings":[],"pages":[]})");
  // No text, an object without its members, JSON that breaks off and a byte that is not UTF-8. The
  // audit gets the same empty heights that it accepted above, so the model alone causes its
  // refusal.
  for (const char* bad : {"", "{}", "[", "\xFF"}) {
    EXPECT_FALSE(tryCall(quirela_reading_prepare, bad));
    EXPECT_FALSE(tryCall(quirela_reading_endnote_ids, bad));
    EXPECT_FALSE(tryCall(quirela_reading_audit, bad, ""));
  }
  EXPECT_FALSE(tryCall(quirela_reading_prepare, nullptr, 5));
  EXPECT_EQ(callPlain(quirela_reading_prepare, empty, nullptr), nullptr);
}

TEST(ReadingExports, OnlyTheAuditRefusesAHugePageNumber) {
  for (const int64_t page : {int64_t{1'000'000'000'000}, INT64_MAX}) {
    DocumentAST ast = samplePaper(1);
    for (DocumentBlock& block : ast.blocks) {
      // Blocks and the citation move to the same page, so the paper still hangs together and only
      // the size of the number is tested. At INT64_MAX, adding one to a page would overflow.
      for (AnnotationPosition& quad : block.quads) quad.page = page;
    }
    ast.citationMentions[0].quad.page = page;
    EXPECT_EQ(stringAt(prepare(ast), "blocks/2/kind/type"), "figure");
    EXPECT_EQ(call(quirela_reading_endnote_ids, json::write(ast)), "[]");
    EXPECT_FALSE(tryCall(quirela_reading_audit, json::write(ast), ""));
  }
}

TEST(ReadingPrepare, RefusesSectionPathsThatNoResultCouldHoldBeforeBuildingThem) {
  DocumentAST ast{
      .outline = {{.id = "outer", .title = Text(std::string(size_t{4} << 20, 'x')), .children = {{.id = "inner"}}}}};
  ast.blocks.resize(20'000, {.sectionId = "inner"});
  EXPECT_FALSE(tryCall(quirela_reading_prepare, json::write(ast)));
}

}  // namespace
}  // namespace quirela::test
