// What happens when the ink of several devices meets.

#include <array>
#include <functional>
#include <map>

#include "InkJson.hpp"
#include "ink/InkEditing.hpp"
#include "ink/NoteInk.hpp"
#include "support/Fakes.hpp"

namespace quirela::test {
namespace {

// Takes and returns JSON text, so the tests compare whole encoded documents, including the order
// of members and strokes.
std::string merge(const std::string& a, const std::string& b) { return call(quirela_merge_ink_documents, a, b); }

// Of documents that differ in nothing that the first argument decides.
std::string mergeBothWays(const std::string& a, const std::string& b) {
  // Both sides get the same `fileId` and date from `document`, so swapping them may not change one
  // character of the result. The text returned is that of `a` merged first.
  const std::string merged = merge(document(a), document(b));
  EXPECT_EQ(merge(document(b), document(a)), merged);
  return merged;
}

// Puts an expected document through the loader, so that it has the same normal form as a merge
// result and can be written with overriding members in any order.
std::string loaded(const std::string& extra) { return call(quirela_ink_load, document(extra)); }

TEST(InkMerge, ATombstoneWinsEverywhereWhateverItsDate) {
  const std::string ink = onPage(stroke("a")) + inBucket(stroke("a")) + onNote(stroke("a"));
  // The tombstone is dated 2001, long before the documents' own 2020, and still wins. The expected
  // text has no page, bucket or note, so places emptied by the removal must vanish as well.
  const std::string removed = R"("tombstones":{"a":"2001-01-01T00:00:00Z"},)";
  EXPECT_EQ(mergeBothWays(ink, removed), loaded(removed));
  // Of two tombstones for one id the later date stays, here 2001 over 2000.
  EXPECT_EQ(mergeBothWays(removed, R"("tombstones":{"a":"2000-01-01T00:00:00Z"},)"), loaded(removed));
}

TEST(InkMerge, PrefersTheVersionOfAStrokeThatHoldsMore) {
  // Runs from best to worst, and each entry meets only its neighbour, so a new rank must go in at
  // its exact place. The first pair shows a key outranking the tool; the last shows a red stroke
  // with points beating a black one without.
  const std::string ranked[] = {R"("zoteroKey":"K","points":[],)", R"("tool":"brush","points":[],)", "",
                                R"("color":"#ff0000ff",)", R"("points":[],)"};
  for (size_t better = 0; better + 1 < std::size(ranked); ++better) {
    const std::string winner = onPage(stroke("a", "1", ranked[better]));
    EXPECT_EQ(mergeBothWays(winner, onPage(stroke("a", "1", ranked[better + 1]))), loaded(winner));
  }
}

TEST(InkMerge, TakesTheCopyThatFitsTheBucketsLayout) {
  // The strokes differ in `x`, 1 for the loser and 2 for the winner, which shows whose copy was
  // kept. `anchorWidth` is settled apart from that: text with 300 beats row with 400, yet the
  // merged bucket has text with 400. Two negative widths end as 0.
  const struct {
    std::string loser, winner, merged;
  } cases[] = {
      {R"("space":"row","anchorWidth":400,)", R"("space":"text","anchorWidth":300,)",
       R"("space":"text","anchorWidth":400,)"},
      {R"("space":"text3",)", R"("space":"later",)", R"("space":"later",)"},
      {R"("space":"z",)", R"("space":"a",)", R"("space":"a",)"},
      {R"("anchorWidth":-9,)", R"("anchorWidth":-5,)", R"("anchorWidth":0,)"},
  };
  for (const auto& [loser, winner, merged] : cases) {
    EXPECT_EQ(mergeBothWays(inBucket(stroke("a", "1"), loser), inBucket(stroke("a", "2"), winner)),
              loaded(inBucket(stroke("a", "2"), merged)));
  }

  const auto withBasis = [](const std::string& source) {
    return inBucket(stroke("a"), R"("basis":{"uniqueChecked":false,"source":")" + source + "\"},");
  };
  // Strongest first: the expected result is the earlier entry of each pair, so "unknown" prevails
  // over "stale-ast" and "retained" yields to "adopted".
  const std::string ranked[] = {"unknown", "stale-ast", "written", "span-proof",
                                "moved",   "same-id",   "adopted", "retained"};
  for (size_t better = 0; better + 1 < std::size(ranked); ++better) {
    EXPECT_EQ(mergeBothWays(withBasis(ranked[better]), withBasis(ranked[better + 1])),
              loaded(withBasis(ranked[better])));
  }
}

TEST(InkMerge, CollapsesTwinsAndNothingElse) {
  // Points are compared to hundredths: 0.125 and 0.13 both give 0.13, but 0.12 stays apart.
  // Numbers just below and above zero must meet despite the sign. Width does not count, nor does
  // brush against pen, while marker and colour do. In hundredths 1e17 would be 1e19, beyond a
  // signed 64-bit integer, and 1e307 would overflow a double; coordinates that large make no
  // twins, even when equal.
  const struct {
    const char *x, *otherX, *otherExtra;
    bool areTwins;
  } cases[] = {
      {"0.125", "0.13", R"("width":9,"tool":"brush",)", true},
      {"-0.001", "0.001", "", true},
      {"0.12", "0.125", "", false},
      {"1", "1", R"("tool":"marker",)", false},
      {"1", "1", R"("color":"red",)", false},
      {"1e17", "2e17", "", false},
      {"1e307", "1.5e307", "", false},
      {"1e17", "1e17", "", false},
  };
  for (const auto& [x, otherX, otherExtra, areTwins] : cases) {
    const std::string merged = mergeBothWays(onPage(stroke("a", x)), onPage(stroke("b", otherX, otherExtra)));
    EXPECT_EQ(elementsAt(merged, "pdf/0/strokes").size(), areTwins ? 1u : 2u) << x << " " << otherX;
    // The smaller id survives, and the other gets a tombstone with the date that both documents
    // carry.
    EXPECT_EQ(jsonAt(merged, "tombstones/b"), areTwins ? longAgo : "");
  }
  const std::string keyed = R"("zoteroKey":"K",)";
  // Stroke "a" survives by its id but takes over the key of its twin "b", so collapsing does not
  // lose the key. The expected document has schema 4 although both inputs say 2.
  EXPECT_EQ(mergeBothWays(onNote(stroke("a")), onNote(stroke("b", "1", keyed))),
            loaded(R"("schema":4,"tombstones":{"b":)" + longAgo + "}," + onNote(stroke("a", "1", keyed))));
}

// Strokes that begin alike are told apart by their later points, and strokes without points by their tool and colour.
TEST(InkMerge, CollapsesTwinsAmongStrokesThatBeginAlike) {
  const auto drawn = [](const std::string& id, const std::string& points) {
    return stroke(id, "1", R"("points":)" + points + ",");
  };
  // Same first point as in `toTwo`, so a comparison that stopped there would wrongly collapse "b"
  // into "a".
  const std::string toFive = R"([{"p":1,"t":0,"x":1,"y":1},{"p":1,"t":8,"x":5,"y":5}])";
  const std::string toTwo = R"([{"p":1,"t":0,"x":1,"y":1},{"p":1,"t":8,"x":2,"y":2}])";
  // The twins all lie on one side, so a merge must also collapse them within a single document.
  // What remains is "a", "b" and "d".
  const std::string merged = mergeBothWays(onPage(drawn("a", toFive) + "," + drawn("b", toTwo) + "," +
                                                  drawn("c", toFive) + "," + drawn("d", "[]") + "," + drawn("e", "[]")),
                                           "");
  EXPECT_EQ(elementsAt(merged, "pdf/0/strokes").size(), 3u);
  EXPECT_EQ(jsonAt(merged, "tombstones"), R"({"c":)" + longAgo + R"(,"e":)" + longAgo + "}");
}

TEST(InkMerge, TakesNamesAndTiesFromTheFirstButARoundsIdentitiesFromTheRemote) {
  // `name` also becomes `lastPageIndex`, unquoted, so it has to be the text of a number.
  const auto side = [](const std::string& name) {
    return document(R"("fileId":")" + name + R"(","documentId":")" + name + R"(","readingState":{"d":)" +
                    readingState(R"("lastPageIndex":)" + name + ",") + "}," +
                    inBucket(stroke("a"), R"("identity":)" + identity(name) + ","));
  };
  EXPECT_EQ(merge(side("1"), side("2")), call(quirela_ink_load, side("1")));
  // The second argument is the remote side. Its `blockID` wins here, whereas the plain merge above
  // keeps the whole of the first document.
  const std::string round = call(quirela_merge_ink_round, side("1"), side("2"));
  EXPECT_EQ(stringAt(round, "fileId"), "1");
  EXPECT_EQ(stringAt(round, "reading/0/identity/blockID"), "2");
  EXPECT_EQ(stringAt(merge(document(R"("fileId":"",)"), side("2")), "fileId"), "2");
  EXPECT_FALSE(tryCall(quirela_merge_ink_round, side("1"), "{}"));
}

// Three devices draw, erase, lay out anew and sync at random. Shapes are few, so that twins arise.
class Devices {
 public:
  // A seed fixes the whole history, so a failing one can be replayed. Keep random draws in braced
  // lists or separate statements, as below: C++ evaluates those in order, but leaves the order of
  // plain function arguments open.
  explicit Devices(uint64_t seed) : random_(seed), ids_(clock_, random_) {}

  void editOne() {
    // Moves the one shared clock by 0 or 3000, so that edits on different devices often fall on
    // the same instant.
    clock_.advance(1000 * std::ssize(documents) * static_cast<int64_t>(random_.below(2)));
    const size_t device = random_.below(documents.size());
    InkNeutralDocument& ink = documents[device];
    const Timestamp now = clock_.now();
    // Ten outcomes with six single cases; adding a stroke to a page and adding one to a bucket
    // take two outcomes each, so documents tend to grow.
    switch (random_.below(10)) {
      case 0: return InkEditing::removeStroke(ink, {anyId(ink)}, now);
      case 1: return InkEditing::setZoteroKeys(ink, {{{anyId(ink), Text(std::to_string(number()))}}}, now, ids_);
      case 2: return layOutAnew(ink);
      case 3: return NoteInk::setStrokes(ink, {Text(std::to_string(number())), {{drawing()}}}, now, ids_);
      case 4: return ink.setReadingState({.pageCount = number(), .updatedAt = now}, Text(std::to_string(device)), now);
      // Syncs one way: only the chosen device changes, through a full trip over JSON. The partner
      // may be the device itself.
      case 5: ink = InkNeutralDocument::decode(merge(ink.encode(), documents[number()].encode())); return;
      case 6:
      case 7: return InkEditing::addStroke(ink, {{drawing()}, number()}, now, ids_);
      default: return InkEditing::addReadingStroke(ink, {{drawing()}, number(), {}, space(), number()}, now, ids_);
    }
  }

  using Visit = std::function<void(const std::string& place, const InkNeutralStroke&)>;

  static void forEachStroke(const InkNeutralDocument& ink, const Visit& visit) {
    // The place tells strokes on a page from those in a bucket or note of the same number, as in
    // "page 1", "bucket 1" and "1".
    const auto visitAll = [&](const std::string& place, const std::vector<InkNeutralStroke>& strokes) {
      for (const InkNeutralStroke& stroke : strokes) visit(place, stroke);
    };
    for (const auto& page : ink.pdf) visitAll("page " + std::to_string(page.pageIndex), page.strokes);
    for (const auto& bucket : ink.reading) visitAll("bucket " + std::to_string(bucket.bucket), bucket.strokes);
    // Leaves the whole function, so anything visited after the notes would be skipped in documents
    // without them.
    if (!ink.notes) return;
    for (const auto& note : *ink.notes) visitAll(std::string(note.note.bytes()), note.strokes);
  }

  // Only the first two are merged at the end of a history; the third reaches them through syncs.
  std::array<InkNeutralDocument, 3> documents;

 private:
  // Gives 0 to 2. The result also indexes `documents` and the array in `space`, so a wider range
  // would run past their ends.
  int64_t number() { return static_cast<int64_t>(random_.below(3)); }
  Text space() { return Text(std::array{"row", "text", "text2"}[number()]); }

  DrawnStroke drawing() {
    // Only the first `x` varies, over eight values, so separate devices soon draw the same shape.
    return {.width = number(), .points = {{.x = static_cast<double>(random_.below(8))}, {.y = 1}}};
  }

  Text anyId(const InkNeutralDocument& ink) {
    // The "none" entry keeps the list from being empty, so there is always something to pick, and
    // it tries edits on an id that is not in the document.
    std::vector<Text> ids{"none"};
    forEachStroke(ink, [&](const std::string&, const InkNeutralStroke& stroke) { ids.push_back(stroke.id); });
    return ids[random_.below(ids.size())];
  }

  void layOutAnew(InkNeutralDocument& ink) {
    if (ink.reading.empty()) return;
    const InkNeutralBucket& bucket = ink.reading[random_.below(ink.reading.size())];
    // Everything needed is copied into `params` before the rewrite, because `bucket` refers into
    // the document that the rewrite changes.
    RewriteReadingBucketParams params{bucket.bucket, space(), number()};
    for (const InkNeutralStroke& stroke : bucket.strokes) params.strokes.push_back({stroke.id, 1, drawing().points});
    InkEditing::rewriteReadingBucket(ink, params, clock_.now());
  }

  ManualClock clock_;
  SeededRandom random_;
  ULID::Generator ids_;
};

// Versions of one stroke end in the same twelve characters, and later ones sort after earlier ones.
bool isLaterVersion(TextView later, TextView id) {
  constexpr size_t nameLength = 12;
  // The length test comes first, so `substr` cannot start before the text. For ids of 26
  // characters the first 14 may differ and must sort higher; an id is not a later version of
  // itself.
  return later.bytes().size() == id.bytes().size() && id.bytes().size() > nameLength && later > id &&
         later.bytes().ends_with(id.bytes().substr(id.bytes().size() - nameLength));
}

// Each stroke that neither side removed is in its place under its own id, or a version of it is there under another,
// unless a later version of it was removed.
void expectNoStrokeLost(const InkNeutralDocument& a, const InkNeutralDocument& b, const InkNeutralDocument& merged) {
  // Keyed by id alone, so a stroke that both sides hold needs to be found only once, even if their
  // copies differ.
  std::map<Text, bool> survives;
  const auto isRemoved = [&](TextView id) {
    // Looks at the tombstones of the inputs, not of the merged document. Those that the merge adds
    // for twins are thus no excuse, and the twin must turn up by its points.
    for (const Tombstones* tombstones : {&a.tombstones, &b.tombstones}) {
      for (const auto& [removed, removedAt] : *tombstones) {
        if (removed == id || isLaterVersion(removed, id)) return true;
      }
    }
    return false;
  };
  const auto check = [&](const std::string& place, const InkNeutralStroke& stroke) {
    if (isRemoved(stroke.id)) return;
    // Creates the entry as false before the search, so a stroke found nowhere is still reported.
    // It is only ever set to true, and a miss for side `b` cannot undo a hit for side `a`.
    bool& found = survives[stroke.id];
    Devices::forEachStroke(merged, [&](const std::string& keptPlace, const InkNeutralStroke& kept) {
      // Equal points stand for a twin kept under another id. An exact comparison is enough, since
      // `drawing` makes whole coordinates.
      if (keptPlace == place && (kept.id == stroke.id || kept.points == stroke.points)) found = true;
    });
  };
  Devices::forEachStroke(a, check);
  Devices::forEachStroke(b, check);
  for (const auto& [id, found] : survives) EXPECT_TRUE(found) << id.bytes();
}

TEST(InkMerge, ConvergesAndLosesNothingOverRandomHistories) {
  // Stops after the first seed that fails, and the trace names it.
  for (uint64_t seed = 0; seed < 200 && !HasFailure(); ++seed) {
    SCOPED_TRACE(seed);
    Devices devices(seed);
    for (int edit = 0; edit < 80; ++edit) devices.editOne();
    const std::string a = devices.documents[0].encode();
    const std::string b = devices.documents[1].encode();
    const std::string merged = merge(a, b);
    EXPECT_EQ(merge(b, a), merged);
    // Merging the result again with itself or either input, in either order, must change nothing;
    // otherwise devices that keep syncing would never settle.
    for (const std::string& again : {merged, a, b}) {
      EXPECT_EQ(merge(merged, again), merged);
      EXPECT_EQ(merge(again, merged), merged);
    }
    expectNoStrokeLost(devices.documents[0], devices.documents[1], InkNeutralDocument::decode(merged));
  }
}

TEST(InkGenerations, FoldWhatCanBeReadAndCountWhatIsOnlyJson) {
  const auto fold = [](const std::vector<std::string>& generations) {
    std::string list;
    // Each generation travels as a JSON string that holds the document's text. The last check of
    // this test passes a bare object instead, and the call must fail.
    for (const std::string& generation : generations) list += (list.empty() ? "" : ",") + jsonString(generation);
    return call(quirela_ink_fold_generations, R"({"generations":[)" + list + "]}");
  };
  const auto result = [](const std::string& folded, int unreadable) {
    return R"({"folded":)" + jsonString(folded) + R"(,"unreadable":)" + std::to_string(unreadable) + "}";
  };
  // The strokes stand out of order on purpose: a lone generation must come back character for
  // character, without the loader's normal form.
  const std::string a = document(onPage(stroke("b") + "," + stroke("a")));
  const std::string b = document(R"("fileId":"g",)" + onPage(stroke("c", "2")));
  EXPECT_EQ(fold({a}), result(a, 0));
  // Neither text that is not JSON nor a bare number counts as unreadable, but their presence sends
  // the one good document through the loader.
  EXPECT_EQ(fold({a, "cut short", "7"}), result(call(quirela_ink_load, a), 0));
  // An object or array that is no ink document is counted and skipped, and the rest merge in list
  // order, so `fileId` comes from `a`.
  EXPECT_EQ(fold({a, "{}", b, "[]"}), result(merge(a, b), 2));
  EXPECT_EQ(fold({"{}"}), R"({"folded":null,"unreadable":1})");
  EXPECT_EQ(fold({}), R"({"folded":null,"unreadable":0})");
  EXPECT_FALSE(tryCall(quirela_ink_fold_generations, R"({"generations":[)" + a + "]}"));
}

TEST(InkSameContent, IgnoresBookkeepingOnly) {
  const std::string ink =
      R"("contentSha1":"s",)" + inBucket(stroke("a"), R"("basis":{"source":"x","uniqueChecked":true},)");
  // A changed `contentSha1` is ignored, but null against a value is not. A stroke at 1.001 differs
  // from one at 1, though merging compares only hundredths. Even an empty `readingState` counts as
  // a difference from none.
  const struct {
    std::string difference;
    bool same, sameApartFromAdditions;
  } cases[] = {
      {R"("updatedAt":"2021-01-01T00:00:00Z",)", true, true},
      {R"("fileId":"g",)" + inBucket(stroke("a")), true, true},
      {R"("contentSha1":"t",)" + inBucket(stroke("a")), true, true},
      {R"("contentSha1":null,)" + inBucket(stroke("a")), false, true},
      {R"("schema":4,)", false, true},
      {R"("paperCard":)" + paperCard("m") + ",", false, true},
      {R"("readingState":{},)", false, false},
      {R"("documentId":"d",)", false, false},
      {R"("tombstones":{"t":)" + longAgo + "},", false, false},
      {inBucket(stroke("a", "1.001")), false, false},
      {onPage(stroke("b")), false, false},
      {onNote(stroke("b")), false, false},
  };
  for (const auto& [difference, same, sameApartFromAdditions] : cases) {
    // `difference` goes before `ink`, so that its members override those of `ink`; a plain bucket
    // there also drops the `basis`.
    const std::string answer = call(quirela_ink_same_content, document(ink), document(difference + ink));
    EXPECT_EQ(jsonAt(answer, "sameContent") == "true", same) << difference;
    EXPECT_EQ(jsonAt(answer, "sameContentApartFromWhatThisBuildAdds") == "true", sameApartFromAdditions) << difference;
    EXPECT_EQ(call(quirela_ink_same_content, document(difference + ink), document(ink)), answer);
  }
}

}  // namespace
}  // namespace quirela::test
