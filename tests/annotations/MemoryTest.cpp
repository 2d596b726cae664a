#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "annotations/MarginStampText.hpp"
#include "support/CountedHeap.hpp"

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

}  // namespace
}  // namespace quirela::test
