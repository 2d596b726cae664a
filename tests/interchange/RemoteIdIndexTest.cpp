#include "interchange/RemoteIdIndex.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/Failure.hpp"

namespace quirela::test {
namespace {

// Ids in several spellings, many more than the smallest table holds, so that slots are shared and probes wrap around.
TEST(RemoteIdIndex, FindsEachRecordByAnySpellingOfItsId) {
  std::vector<WireRemoteAnnotation> remotes(3'000);
  for (size_t index = 0; index < remotes.size(); ++index) {
    if (index % 7 == 3) continue;  // no id
    remotes[index].id = Text((index % 5 == 0 ? "caf\u00e9-" : "K") + std::to_string(index));
  }
  const RemoteIdIndex byId(remotes);
  EXPECT_FALSE(byId.empty());
  for (size_t index = 0; index < remotes.size(); ++index) {
    if (!remotes[index].id) continue;
    ASSERT_EQ(byId.find(*remotes[index].id), &remotes[index]) << index;
  }
  EXPECT_EQ(byId.find(Text("cafe\u0301-0")), &remotes[0]);  // the same text, decomposed
  for (const char* absent : {"K3", "K3000", "k1", "", "caf\u00e9-1"}) EXPECT_EQ(byId.find(Text(absent)), nullptr);

  // Looked up together, in another order, with gaps and absent ids among them.
  std::vector<std::optional<TextView>> ids;
  std::vector<const WireRemoteAnnotation*> expected;
  for (size_t index = remotes.size(); index-- > 0;) {
    ids.emplace_back(remotes[index].id ? std::optional<TextView>(*remotes[index].id) : std::nullopt);
    expected.push_back(remotes[index].id ? &remotes[index] : nullptr);
    if (index % 11 == 0) {
      ids.emplace_back("absent");
      expected.push_back(nullptr);
    }
  }
  EXPECT_EQ(byId.findEach(ids), expected);
}

TEST(RemoteIdIndex, RefusesARepeatedIdAndHoldsNothingWithoutIds) {
  std::vector<WireRemoteAnnotation> remotes(3);
  EXPECT_TRUE(RemoteIdIndex(remotes).empty());
  EXPECT_EQ(RemoteIdIndex(remotes).find(Text("")), nullptr);
  remotes[0].id = Text("caf\u00e9");
  remotes[2].id = Text("cafe\u0301");
  EXPECT_THROW(RemoteIdIndex{remotes}, Failure);
}

}  // namespace
}  // namespace quirela::test
