#include <gtest/gtest.h>

#include "quirela/annotations.h"
#include "support/AnnotationBuilder.hpp"
#include "support/JsonText.hpp"
#include "support/ModelBuilder.hpp"

namespace quirela::test {
namespace {

const std::string notice = "Downloaded by Jane Q. Doe on 12 March 2021. For personal use only, all rights reserved.";
const std::string banner = "Journal of Results 12";

TextAnnotation quoting(Text id, const std::string& words, int64_t page = 1) {
  TextAnnotation annotation = placed(mark(std::move(id)), lineQuad(50, 700, page));
  annotation.text = Text(words);
  return annotation;
}

std::string onFirstPage(const std::vector<std::string>& stamps, const std::string& more = "") {
  std::string list;
  for (const std::string& stamp : stamps) list += (list.empty() ? "" : ",") + jsonString(stamp);
  return R"({"stamps":{"0":[)" + list + "]}" + more + "}";
}

std::string cleaned(const std::string& words, const std::vector<std::string>& stamps) {
  const std::string document = jsonOf(documentOf({quoting("a", words)}));
  return stringAt(call(quirela_annotations_take_out_margin_stamps, document, onFirstPage(stamps)),
                  "annotations/0/text");
}

TEST(MarginStamps, AnExactStampTakesOneSeparatorWithIt) {
  const std::pair<std::string, std::string> cases[] = {
      {"\n" + banner + " \n", ""},
      {" " + banner + " \nafter ", "after "},
      {" before\n " + banner + " ", " before"},
      {"a " + banner + " b", "a b"},
      {"a" + banner + " b", "a b"},
      {"a " + banner + "\nb", "a\nb"},
      {"a\n" + banner + " b", "a\nb"},
      {"a\r\n" + banner + "\r\nb", "a\r\nb"},
      {"a\u00A0" + banner + " b", "a\u00A0 b"},
      {"a " + banner + " " + banner + " b", "a b"},
  };
  for (const auto& [words, rest] : cases) EXPECT_EQ(cleaned(words, {" " + banner + "\n"}), rest) << words;
  EXPECT_EQ(cleaned("a " + banner + " (2021) b", {banner, banner + " (2021)"}), "a b");

  // The search goes on from where the text closed up, so a copy that closing up makes stays.
  EXPECT_EQ(cleaned("Journal of Results " + banner + " 12", {banner}), banner);
  std::string often;
  std::string rest;
  for (int copy = 0; copy < 20'000; ++copy) often += "x " + banner + (copy % 2 == 0 ? " " : "\n");
  for (int copy = 0; copy < 20'000; ++copy) rest += copy % 2 == 0 ? "x " : "x\n";
  EXPECT_EQ(cleaned(often, {banner}), rest.substr(0, rest.size() - 1));
}

TEST(MarginStamps, ADownloadStampIsFoundInPieces) {
  const std::pair<const char*, const char*> cases[] = {
      {"a DOWN-\nLOADED by Ｊáne Q. Doe on 12 March 2021. For personal use only, all rights re\u00ADserved. b", "a b"},
      // Cut off by the highlight at either end.
      {"a Downloaded by Jane", "a"},
      {"use only, all rights reserved. b", "b"},
      // From the start of a sentence.
      {"a For personal use only, all rights b", "a b"},
      // A word of the paper that begins or ends like the stamp's next one stays whole.
      {"a Downloaded by Jane Q. Doe onions b", "a onions b"},
      {"a impersonal use only, all rights reserved. b", "a impersonal b"},
      {"a Downloaded by Jane b use only, all rights reserved. c", "a b c"},
  };
  for (const auto& [words, rest] : cases) EXPECT_EQ(cleaned(words, {notice}), rest) << words;
}

TEST(MarginStamps, ThePapersOwnWordsStay) {
  const std::pair<std::string, std::string> cases[] = {
      {"it was downloaded by the crawler", notice},
      {"kept for personal use only by them", notice},
      {"a personal use only, all rights waived", notice},
      {"a journal of results 12 b", banner},
      {"a Re\u0301sultats du journal 12 b", "Résultats du journal 12"},
      {"the Downloaded by X part", "Downloaded by X "},
  };
  for (const auto& [words, stamp] : cases) EXPECT_EQ(cleaned(words, {stamp}), words);
}

TEST(MarginStamps, OnlyQuotationsOnTheStampsPageAreCleaned) {
  const std::string words = "a " + banner;
  TextAnnotation note = quoting("note", words);
  note.kind = AnnotationKind::stickyNote;
  const auto document = documentOf({note, quoting("elsewhere", words, 2), deleted(quoting("gone", words)),
                                    quoting("lowest", words, INT64_MIN), synced(quoting("synced", words), "K")});
  const auto result = edited(quirela_annotations_take_out_margin_stamps, document, onFirstPage({banner}));

  auto expected = document.annotations;
  for (const size_t index : {2, 3, 4}) expected[index].text = "a";
  for (const size_t index : {3, 4}) expected[index].markEdited(result.updatedAt);
  EXPECT_EQ(result.annotations, expected);
  ASSERT_EQ(result.changeLog.size(), 2u);
  EXPECT_EQ(result.changeLog[0].annotationId, "synced");
  EXPECT_FALSE(result.changeLog[0].before);

  const auto unmarked =
      edited(quirela_annotations_take_out_margin_stamps, document, onFirstPage({banner}, R"(,"markPending":false)"));
  EXPECT_EQ(unmarked.annotations[4].pendingOp, AnnotationPendingOp::none);
  EXPECT_TRUE(isRecent(unmarked.annotations[4].lastModified));
}

TEST(MarginStamps, TheChangeLogIsCleanedToo) {
  const std::string opening(110, 'x');
  TextAnnotation commented = mark("b");
  commented.comment = "a comment";
  auto document = documentOf({quoting("a", opening + " " + banner), commented});
  document.changeLog = {
      {.annotationId = "a", .summary = Text(opening + " Journal o"), .before = quoting("a", banner + " earlier")},
      {.annotationId = "b", .summary = Text(notice)},
      {.annotationId = "unknown", .summary = Text(notice)},
      {.annotationId = "unknown", .summary = Text(banner + " " + notice)},
  };
  const auto log =
      edited(quirela_annotations_take_out_margin_stamps, document, onFirstPage({banner, notice})).changeLog;
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[1].summary, Text(opening));
  EXPECT_EQ(log[1].before.value().text, "earlier");
  EXPECT_EQ(log[2].summary, "a comment");
  EXPECT_FALSE(log[3].summary);
  EXPECT_EQ(log[4].summary, Text(banner));
}

// The text of a highlight on the first two pages, without the stamps given for each page by its index, each page's
// followed by a notice that the text does not hold: a short text is searched for each page's stamps in a list of their
// own, and one longer than a page's stamps for those of both in one list.
std::string cleanedOnTwoPages(const std::string& words, const std::vector<std::vector<std::string>>& stampsByPage) {
  TextAnnotation annotation = quoting("a", words);
  annotation.positions.push_back(lineQuad(50, 700, 2));
  std::string pages;
  for (size_t page = 0; page < stampsByPage.size(); ++page) {
    std::string list;
    for (const std::string& stamp : stampsByPage[page]) list += jsonString(stamp) + ",";
    list += jsonString(notice);
    pages += (pages.empty() ? "\"" : ",\"") + std::to_string(page) + "\":[" + list + "]";
  }
  return stringAt(call(quirela_annotations_take_out_margin_stamps, jsonOf(documentOf({annotation})),
                       "{\"stamps\":{" + pages + "}}"),
                  "annotations/0/text");
}

TEST(MarginStamps, AHighlightOnSeveralPagesIsCleanedAsOfOneListOfTheirStampsInTheOrderOfThePages) {
  // Two stamps as long as each other that overlap in the text: the one that comes first is cut, which breaks the other.
  const std::string journal = "Journal of Results 12";
  const std::string volume = "Results 12 Vol 3 2021";
  const std::string words = "p " + journal + " Vol 3 2021 q";
  const std::string longer = words + " " + std::string(prose(80, 3).bytes());
  for (const std::string& text : {words, longer}) {
    const std::string journalFirst = cleaned(text, {journal, volume});
    const std::string volumeFirst = cleaned(text, {volume, journal});
    EXPECT_EQ(journalFirst.substr(0, 14), "p Vol 3 2021 q");
    EXPECT_EQ(volumeFirst.substr(0, 14), "p Journal of q");
    EXPECT_EQ(cleanedOnTwoPages(text, {{journal}, {volume}}), journalFirst);
    EXPECT_EQ(cleanedOnTwoPages(text, {{volume}, {journal}}), volumeFirst);
    // A stamp on both pages counts where it first stands.
    EXPECT_EQ(cleanedOnTwoPages(text, {{volume}, {journal, volume}}), volumeFirst);
    EXPECT_EQ(cleanedOnTwoPages(text, {{journal, banner}, {banner, volume, journal}}), journalFirst);
    EXPECT_EQ(cleanedOnTwoPages(text, {{}, {volume, journal}}), volumeFirst);
  }
  // Each stamp has one turn, so a copy that the cut of one as long makes stays, though the page of that cut holds the
  // first stamp too.
  const std::string printed = "Printed in the Europe";
  const std::string closingUp = "x Journal of " + printed + " Results 12 y";
  EXPECT_EQ(cleaned(closingUp, {banner, printed}), "x Journal of Results 12 y");
  EXPECT_EQ(cleanedOnTwoPages(closingUp, {{banner}, {printed, banner}}), "x Journal of Results 12 y");
}

TEST(MarginStamps, ReturnsTheInputWhenNothingIsFound) {
  const std::string document = " " + jsonOf(documentOf({quoting("a", notice)}));
  const std::string stamps = "[" + jsonString(notice) + "]";
  const std::string params = R"({"stamps":{"1":)" + stamps + R"(,"":)" + stamps + R"(,"0x":)" + stamps + "}}";
  EXPECT_EQ(call(quirela_annotations_take_out_margin_stamps, document, params), document);
  EXPECT_FALSE(tryCall(quirela_annotations_take_out_margin_stamps, document, "{}"));
}

}  // namespace
}  // namespace quirela::test
