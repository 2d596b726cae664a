#include "platform/SpentList.hpp"

#include <gtest/gtest.h>

#include "platform/json/Writer.hpp"

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace quirela {
namespace {

std::string textOf(size_t number) { return std::string(40, '#') + std::to_string(number); }

// A record that keeps a count of those alive, and its own number in a text long enough to live on the heap, so that a
// record destroyed twice, never or read after its pages went back shows in the count, its text or the sanitizer.
struct Counted {
  Counted(size_t number, int& liveCount) : text(textOf(number)), live(&liveCount) { ++liveCount; }
  Counted(Counted&& other) noexcept : text(std::move(other.text)), live(other.live) { ++*live; }
  Counted& operator=(Counted&&) = delete;
  ~Counted() { --*live; }

  std::string text;
  int* live;
};

// Enough records that stretches of their block go back to the system many times over.
constexpr size_t recordCount = 20'000;

struct Order {
  const char* name;
  std::vector<size_t> letGo;  // the records let go, by number, in turn; the rest are held to the end
};

std::vector<size_t> numbers(size_t from, size_t to) {
  std::vector<size_t> all(to - from);
  std::iota(all.begin(), all.end(), from);
  return all;
}

std::vector<Order> orders() {
  std::vector<size_t> backToFront = numbers(0, recordCount);
  std::reverse(backToFront.begin(), backToFront.end());
  // Each record goes a little after those that follow it, as the items of a pull go with the last record that reads
  // them.
  std::vector<size_t> inPairsSwapped;
  for (size_t number = 0; number + 1 < recordCount; number += 2)
    inPairsSwapped.insert(inPairsSwapped.end(), {number + 1, number});
  std::vector<size_t> oddsThenEvens;
  for (size_t number = 1; number < recordCount; number += 2) oddsThenEvens.push_back(number);
  for (size_t number = 0; number < recordCount; number += 2) oddsThenEvens.push_back(number);
  std::vector<size_t> allButOneEarly = numbers(0, recordCount);
  std::erase(allButOneEarly, 3);
  return {
      {"front to back", numbers(0, recordCount)},
      {"back to front", backToFront},
      {"in pairs swapped", inPairsSwapped},
      {"odds then evens", oddsThenEvens},
      {"all but an early one", allButOneEarly},
      {"the first half", numbers(0, recordCount / 2)},
      {"none", {}},
  };
}

// Lets go of the records in the order's turn, and writes each into `writer` as it goes, as a list's text is written in
// its place. Whatever the order, each record is destroyed once, and those still held read as they were made.
void letGoInTurn(const Order& order, json::Writer& writer) {
  int live = 0;
  {
    SpentList<Counted>::List list;
    list.reserve(recordCount);
    for (size_t number = 0; number < recordCount; ++number) list.emplace_back(number, live);
    SpentList<Counted> spent(std::move(list));
    const auto records = spent.records();
    ASSERT_EQ(records.size(), recordCount);
    std::vector<bool> held(recordCount, true);
    size_t firstHeld = 0;
    writer.beginArray();
    for (size_t step = 0; step < order.letGo.size(); ++step) {
      const size_t number = order.letGo[step];
      writer.string(TextView(records[number].text));
      spent.letGo(records[number]);
      held[number] = false;
      while (firstHeld < recordCount && !held[firstHeld]) ++firstHeld;
      ASSERT_EQ(live, static_cast<int>(recordCount - step - 1));
      ASSERT_EQ(spent.next(), firstHeld < recordCount ? &records[firstHeld] : nullptr);
      if (step % 1000 == 999 || step + 1 == order.letGo.size()) {
        for (size_t other = 0; other < recordCount; ++other) {
          if (held[other]) {
            ASSERT_EQ(records[other].text, textOf(other));
          }
        }
      }
    }
    writer.endArray();
  }
  EXPECT_EQ(live, 0);
}

std::string textOfAll(const std::vector<size_t>& numbers) {
  std::string text = "[";
  for (const size_t number : numbers) text += (text.size() > 1 ? ",\"" : "\"") + textOf(number) + "\"";
  return text + "]";
}

// Also while the text takes the pages that the records give back, in room that it outgrows or not.
TEST(SpentList, DestroysEachRecordOnceAndKeepsThoseStillHeldWhateverTheOrder) {
  for (const Order& order : orders()) {
    SCOPED_TRACE(order.name);
    const std::string expected = textOfAll(order.letGo);
    {
      json::Writer writer;
      letGoInTurn(order, writer);
      EXPECT_EQ(std::string_view(writer), expected);
    }
    for (const size_t room : {recordCount * 64, size_t{200} << 10}) {
      SCOPED_TRACE(room);
      json::Writer writer;
      {
        const PageTaker taker = writer.reserveTakingPages(room);
        letGoInTurn(order, writer);
      }
      EXPECT_EQ(std::string_view(writer), expected);
    }
  }
}

}  // namespace
}  // namespace quirela
