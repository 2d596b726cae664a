#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "annotations/MarginStampText.hpp"
#include "quirela/annotations.h"
#include "support/AnnotationBuilder.hpp"
#include "support/CountedHeap.hpp"
#include "support/JsonText.hpp"

namespace quirela::test {
namespace {

// The notices of one page open alike and differ in a reader's number: the automaton holds a node for each prefix of
// its forms, and room for those alone, not for every scalar of every form, which many page sets would each hold.
TEST(MarginStampMemory, AnAutomatonOfFormsThatOpenAlikeHoldsRoomForItsNodesAlone) {
  const std::u32string opening = U"Downloaded by reader number " + std::u32string(2'000, U'7');
  std::vector<std::u32string> forms;
  for (char32_t first = U'0'; first <= U'9'; ++first) {
    for (char32_t second = U'0'; second <= U'9'; ++second) {
      for (char32_t third = U'0'; third <= U'4'; ++third) forms.push_back(opening + first + second + third);
    }
  }
  const std::vector<std::u32string_view> views(forms.begin(), forms.end());
  heap.largest = 0;
  const MarginStampText::FormAutomaton automaton(views);
  // About 2,500 nodes of 20 bytes; all the forms' scalars together would ask for 20 MB.
  EXPECT_LT(heap.largest, size_t{1} << 20);

  for (size_t form = 0; form < forms.size(); ++form) {
    size_t node = MarginStampText::FormAutomaton::root;
    for (const char32_t scalar : forms[form]) node = automaton.next(node, scalar);
    std::vector<size_t> ending;
    automaton.forEachEnding(node, [&](size_t each) { ending.push_back(each); });
    EXPECT_EQ(ending, std::vector<size_t>{form}) << form;
  }
}

// The blocks that taking the stamps out of these records asks for; the first record's text no longer holds `stamp`.
int64_t blocksOfTakingOut(const std::vector<TextAnnotation>& records, const std::string& params,
                          std::string_view stamp) {
  const std::string document = jsonOf(documentOf(records));
  const int64_t before = heap.granted;
  const std::string cleaned = call(quirela_annotations_take_out_margin_stamps, document, params);
  EXPECT_EQ(stringAt(cleaned, "annotations/0/text").find(stamp), std::string::npos);
  return heap.granted - before;
}

// Thirty pages, each of twenty short notices of its own, and highlights that each stand on all of them, each with words
// of its own: the pages' notices are prepared for searching once for all the highlights, not once for each.
TEST(MarginStampMemory, HighlightsOnTheSamePagesShareOneSearchOfTheirStamps) {
  constexpr int pageCount = 30;
  std::string stamps;
  for (int page = 0; page < pageCount; ++page) {
    std::string onPage;
    for (int notice = 0; notice < 20; ++notice) {
      onPage += (notice == 0 ? "" : ",") +
                jsonString("Journal of Results " + std::to_string(page) + " item " + std::to_string(notice));
    }
    stamps += (page == 0 ? "" : ",") + jsonString(std::to_string(page)) + ":[" + onPage + "]";
  }
  const std::string params = R"({"stamps":{)" + stamps + "}}";
  const auto allocationsFor = [&](int highlights) {
    std::vector<TextAnnotation> records;
    for (int record = 0; record < highlights; ++record) {
      TextAnnotation highlight = mark(Text("a" + std::to_string(record)));
      highlight.positions.clear();
      for (int page = 1; page <= pageCount; ++page) highlight.positions.push_back(lineQuad(50, 700, page));
      std::string words = "Words of highlight " + std::to_string(record) + " Journal of Results 3 item 7 ";
      while (words.size() < 1'000) words += "and more words ";
      highlight.text = Text(words);
      records.push_back(std::move(highlight));
    }
    return blocksOfTakingOut(records, params, "Journal");
  };
  const int64_t one = allocationsFor(1);
  const int64_t twenty = allocationsFor(20);
  // Each highlight's own search asks for some blocks, a list of the pages' six hundred notices for many more.
  EXPECT_LT(twenty - one, one) << one << " " << twenty;
}

// A page of long notices and two short ones that a highlight of one letter over and over holds one within another, so
// that each form is searched for through the whole text: a notice longer than the text is not, and works out nothing.
TEST(MarginStampMemory, AHighlightSearchedThroughForEachFormAsksNothingOfTheFormsLongerThanItself) {
  constexpr int noticeCount = 1'000;
  std::string stamps = jsonString(std::string(16, 'a')) + "," + jsonString(std::string(17, 'a'));
  for (int notice = 0; notice < noticeCount; ++notice) {
    std::string text = "Downloaded by reader number " + std::to_string(notice) + " on 1 May 2020";
    while (text.size() < 400) text += " for personal use only";
    stamps += "," + jsonString(text);
  }
  const std::string params = R"({"stamps":{"0":[)" + stamps + "]}}";
  const auto allocationsFor = [&](int highlights) {
    std::vector<TextAnnotation> records;
    for (int record = 0; record < highlights; ++record) {
      records.push_back(mark(Text("a" + std::to_string(record))));
      records.back().text = Text(std::string(40 + record, 'a'));
    }
    return blocksOfTakingOut(records, params, std::string(16, 'a'));
  };
  const int64_t one = allocationsFor(1);
  const int64_t twenty = allocationsFor(20);
  // Each highlight's own search and its log entry ask for some sixty blocks; a block for each long notice would be a
  // thousand more.
  EXPECT_LT(twenty - one, 19 * noticeCount / 4) << one << " " << twenty;
}

}  // namespace
}  // namespace quirela::test
