// The stored form of an ink document, and the edits that one device makes to it.

#include <functional>

#include "InkJson.hpp"
#include "ink/InkNeutralFormat.hpp"

namespace quirela::test {
namespace {

// Carries its own quotes, so that it can be spliced into JSON as a value. It is later than the
// stamps made while the tests run.
const std::string farAhead = R"("2999-01-01T00:00:00Z")";

// The age must lie from 0 up to a minute, so a date in the future fails as surely as an old one. A
// date that cannot be parsed makes `value()` throw, which fails the test too.
bool isStampedNow(const std::string& json, std::string_view path = "updatedAt") {
  const int64_t age = systemClock().now().milliseconds - parseDate(stringAt(json, path)).value().milliseconds;
  return age >= 0 && age < 60'000;
}

TEST(InkFormat, WritesWhatItReadInOneForm) {
  // Already in the form the library writes, with sorted keys and escaped slashes, so loading must
  // give it back byte for byte. The bucket and the fingerprint are the largest signed and unsigned
  // 64-bit numbers, which a detour through a double would change. Schema 7 is above the current 4
  // and stays as it is.
  const std::string full =
      R"({"contentSha1":"s","documentId":"a\/b","fileId":"é","notes":[],"paperCard":)" + paperCard("m") + "," +
      onPage(stroke("s")) + R"("reading":[{"anchorWidth":0.1,"basis":{"source":"x","uniqueChecked":false},"bucket":)" +
      R"(9223372036854775807,"identity":{"blockID":"b","fingerprint":18446744073709551615,"kind":"p","prefix120":"",)" +
      R"("sourcePage":1},"space":"row","strokes":[]}],"readingState":{"d":)" + readingState() +
      R"(},"schema":7,"tombstones":{"t":)" + longAgo + R"(},"updatedAt":)" + longAgo + "}";
  EXPECT_EQ(call(quirela_ink_load, full), full);
  // The fraction of a second, the unknown member, the null notes and the spaces leave no trace in
  // what is written.
  EXPECT_EQ(call(quirela_ink_load, document(R"( "updatedAt" : "2020-01-01T00:00:00.9Z", "new":1, "notes":null,)")),
            document());
  EXPECT_EQ(call(quirela_ink_schema),
            R"({"currentSchema":4,"schemaWithCard":3,"schemaWithNoteInk":4,"schemaWithoutCard":2})");
}

TEST(InkFormat, DropsOnlyDamageThatCostsNoPageInk) {
  // An empty paper card, a note without strokes and an incomplete basis are left out, and the
  // stroke in the bucket survives.
  EXPECT_EQ(call(quirela_ink_load, document(R"("paperCard":{},"notes":[{"note":"n"}],)" +
                                            inBucket(stroke("s"), R"("basis":{"source":"written"},)"))),
            call(quirela_ink_load, document(inBucket(stroke("s")))));
  // Each of these refuses the whole document instead. `1e999` is valid JSON grammar but too large
  // for a double, and a damaged identity is not forgiven as a damaged basis is.
  for (const std::string& damage : {std::string(R"("tombstones":null,)"), std::string(R"("readingState":{"d":{}},)"),
                                    std::string(R"("updatedAt":"yesterday",)"), onPage(stroke("s", "1e999")),
                                    onPage(stroke("s", "null")), inBucket("", R"("identity":{"blockID":"b"},)")}) {
    EXPECT_FALSE(tryCall(quirela_ink_load, document(damage))) << damage;
  }
  EXPECT_FALSE(tryCall(quirela_ink_load, ""));
  // The byte 0xFF cannot occur in UTF-8.
  EXPECT_FALSE(tryCall(quirela_ink_empty, "\xFF"));
}

TEST(InkFormat, AnUnreadableNoteOrNoteStrokeCostsOnlyItself) {
  const std::string badWidth = stroke("bad", "1", R"("width":"2",)");
  // Note `a` loses the stroke whose width is a string and keeps its other one. The entries with a
  // numeric name, without strokes, with an object for strokes and the bare string fall away whole,
  // which leaves `a` and `d`.
  const std::string damaged = R"("notes":[{"note":"a","strokes":[)" + badWidth + "," + stroke("kept") +
                              R"(]},{"note":7,"strokes":[)" + stroke("x") +
                              R"(]},{"note":"b"},{"note":"c","strokes":{}},"note",{"note":"d","strokes":[)" +
                              stroke("also") + "]}],";
  const std::string ink = call(quirela_ink_load, document(damaged));
  EXPECT_THAT(each(ink, "notes", "note"), ElementsAre("a", "d"));
  EXPECT_THAT(each(ink, "notes/0/strokes", "id"), ElementsAre("kept"));
  EXPECT_THAT(each(ink, "notes/1/strokes", "id"), ElementsAre("also"));

  // Saving another note keeps what could be read of this one.
  const std::string saved = call(quirela_ink_set_note_strokes, document(damaged), R"({"note":"d","erased":["also"]})");
  // Erasing the only stroke of `d` removes that note.
  EXPECT_THAT(each(saved, "notes", "note"), ElementsAre("a"));
  EXPECT_THAT(each(saved, "notes/0/strokes", "id"), ElementsAre("kept"));

  // When no note can be read, the member itself is absent, which `jsonAt` reports as an empty
  // string.
  EXPECT_EQ(jsonAt(call(quirela_ink_load, document(R"("notes":[{"note":"b"}],)")), "notes"), "");
  EXPECT_EQ(jsonAt(call(quirela_ink_load, document(R"("notes":{"note":"b"},)")), "notes"), "");
}

TEST(InkEditing, AddsAStrokeWithDefaultsAndKeepsPagesInOrder) {
  std::string ink = call(quirela_ink_empty, "f");
  // The pages arrive as 7, 2, 7 to show that they are kept sorted and that a second stroke joins
  // an existing page. Tool names are matched with their case, so `Pen` is unknown and becomes the
  // default `pen`.
  for (const char* params :
       {R"("pageIndex":7,"tool":"marker","zoteroKey":"K","documentId":"first",)",
        R"("pageIndex":2,"tool":"Pen","zoteroKey":"","documentId":"second",)", R"("pageIndex":7,)"}) {
    ink = call(quirela_ink_add_stroke, ink, "{" + (params + points()) + "}");
  }
  EXPECT_THAT(each(ink, "pdf", "pageIndex"), ElementsAre("2", "7"));
  // An empty Zotero key is not stored, so the stroke equals one that was written with defaults
  // throughout.
  EXPECT_EQ(jsonAt(ink, "pdf/0/strokes/0"), stroke(stringAt(ink, "pdf/0/strokes/0/id")));
  EXPECT_THAT(each(ink, "pdf/1/strokes", "tool"), ElementsAre("marker", "pen"));
  EXPECT_THAT(each(ink, "pdf/1/strokes", "zoteroKey"), ElementsAre("K", ""));
  // The document takes its id from the first call that names one; `second` comes too late.
  EXPECT_EQ(stringAt(ink, "documentId"), "first");
  EXPECT_TRUE(isStampedNow(call(quirela_ink_add_stroke, document(), R"({"pageIndex":0,)" + points() + "}")));

  EXPECT_FALSE(tryCall(quirela_ink_add_stroke, ink, R"({"pageIndex":-1,)" + points() + "}"));
  // The point is complete, but one point does not make a stroke here.
  EXPECT_FALSE(tryCall(quirela_ink_add_stroke, ink, R"({"pageIndex":0,"points":[{"p":1,"t":0,"x":1,"y":2}]})"));
  EXPECT_FALSE(tryCall(quirela_ink_add_stroke, ink, nullptr, 0));
}

TEST(InkEditing, FillsInOnlyWhatABucketLacks) {
  const auto add = [](const std::string& ink, const std::string& params) {
    return call(quirela_ink_add_reading_stroke, ink, "{" + params + points() + "}");
  };
  const std::string basis = R"({"source":"written","uniqueChecked":false})";
  // Damaged metadata must not cost the stroke: the identity and basis are ignored, while the
  // anchor width of 40 is taken.
  std::string ink = add(document(), R"("bucket":5,"identity":"damaged","basis":"damaged","anchorWidth":40,)");
  // Fills in the space, identity and basis that the bucket still lacks. The width of 30 is
  // ignored, since 40 is already held.
  ink = add(ink, R"("bucket":5,"space":"row","anchorWidth":30,"identity":)" + jsonString(identity("A")) +
                     R"(,"basis":)" + jsonString(basis) + ",");
  // Both the space and the identity are held by now, so this call adds its stroke and nothing
  // else.
  ink = add(ink, R"("bucket":5,"space":"text","identity":)" + jsonString(identity("B")) + ",");
  ink = add(ink, R"("bucket":3,"basis":)" + jsonString(basis) + ",");
  // Bucket 3 was added last but sorts first, so the first element of these lists is its own and
  // the second belongs to bucket 5.
  EXPECT_THAT(each(ink, "reading", "basis"), ElementsAre(basis, ""));
  EXPECT_THAT(each(ink, "reading", "identity"), ElementsAre("", identity("A")));
  EXPECT_THAT(each(ink, "reading", "space"), ElementsAre("", "row"));
  EXPECT_THAT(each(ink, "reading", "anchorWidth"), ElementsAre("", "40"));
  EXPECT_EQ(elementsAt(ink, "reading/1/strokes").size(), 3u);
  EXPECT_FALSE(tryCall(quirela_ink_add_reading_stroke, ink, R"({"bucket":-1,)" + points() + "}"));
}

TEST(InkEditing, RemovesFromPagesAndBucketsButNotFromNotes) {
  // The same id stands on a page, in a bucket and in a note, so one call shows which places it
  // reaches.
  const std::string before =
      document(onPage(stroke("a") + "," + stroke("b")) + inBucket(stroke("a")) + onNote(stroke("a")));
  const std::string ink = call(quirela_ink_remove_stroke, before, R"({"strokeId":"a"})");
  EXPECT_THAT(each(ink, "pdf/0/strokes", "id"), ElementsAre("b"));
  // The bucket goes with its last stroke. The list itself is written even when it is empty, unlike
  // the notes.
  EXPECT_EQ(jsonAt(ink, "reading"), "[]");
  EXPECT_THAT(each(ink, "notes/0/strokes", "id"), ElementsAre("a"));
  EXPECT_TRUE(isStampedNow(ink, "tombstones/a"));
}

TEST(InkEditing, SetsZoteroKeysOnPagesOnly) {
  const std::string keyed = R"("zoteroKey":"old",)";
  const std::string before =
      document(onPage(stroke("a", "1", keyed) + "," + stroke("b", "1", keyed) + "," + stroke("c", "1", keyed)) +
               inBucket(stroke("a")));
  // One stroke gets a new key, one is cleared with null, and `c` is not named and keeps the old
  // key. The bucket also has a stroke `a`, which must not pick up the key.
  const std::string ink = call(quirela_ink_set_zotero_keys, before, R"({"keys":{"a":"new","b":null}})");
  EXPECT_THAT(each(ink, "pdf/0/strokes", "zoteroKey"), ElementsAre("new", "", "old"));
  EXPECT_EQ(jsonAt(ink, "reading"), jsonAt(before, "reading"));
}

// Versions of one stroke end in the same twelve characters, and later ones sort after earlier ones.
void expectLaterVersion(const std::string& version, const std::string& of) {
  EXPECT_EQ(version.size(), of.size());
  EXPECT_EQ(version.substr(version.size() - 12), of.substr(of.size() - 12));
  // Versions have the same length and their leading characters carry the time, so comparing them
  // as text puts the later one last.
  EXPECT_GT(version, of);
}

std::string ulid() { return call(quirela_ulid); }

std::string merge(const std::string& a, const std::string& b) { return call(quirela_merge_ink_documents, a, b); }

// Two devices that erased one stroke may both bring it back by undoing the erase, and either may erase it again. The
// stroke stays one stroke: the version brought back last stays, unless it was erased itself.
using Add = uint8_t* (*)(const uint8_t*, int32_t, const uint8_t*, int32_t, int32_t*);

TEST(InkEditing, AStrokeBroughtBackOnTwoDevicesIsOneStrokeAndItsLastVersionDecides) {
  const struct {
    Add add;
    std::string place, strokes;
  } places[] = {{quirela_ink_add_stroke, R"("pageIndex":0,)", "pdf/0/strokes"},
                {quirela_ink_add_reading_stroke, R"("bucket":7,)", "reading/0/strokes"}};
  for (const auto& [add, place, strokes] : places) {
    SCOPED_TRACE(strokes);
    const auto ids = [&](const std::string& ink) { return each(ink, strokes, "id"); };
    const auto bringBack = [&](const std::string& ink, const std::string& id) {
      return call(add, ink, "{" + place + points() + R"(,"restores":")" + id + "\"}");
    };
    const auto erase = [](const std::string& ink, const std::string& id) {
      return call(quirela_ink_remove_stroke, ink, R"({"strokeId":")" + id + R"("})");
    };
    const std::string drawn = call(add, document(), "{" + place + points() + "}");
    const std::string first = ids(drawn).at(0);
    const std::string erased = erase(drawn, first);
    // Both devices start from the same erased document and know nothing of each other. Their
    // versions must still differ and be ordered, even if both calls fall within one millisecond.
    const std::string a = bringBack(erased, first);
    const std::string b = bringBack(erased, first);
    const std::string broughtBackByA = ids(a).at(0);
    const std::string broughtBackByB = ids(b).at(0);
    expectLaterVersion(broughtBackByA, first);
    expectLaterVersion(broughtBackByB, broughtBackByA);
    EXPECT_TRUE(isStampedNow(a, "tombstones/" + first));
    EXPECT_EQ(jsonAt(a, strokes + "/0/points"), jsonAt(drawn, strokes + "/0/points"));

    // Covers what the other device may hold: the stroke as drawn, the erase, its own version, or
    // that version erased again. In each case b's version remains, and the order of the merge
    // makes no difference.
    for (const std::string& other : {drawn, erased, a, erase(a, broughtBackByA)}) {
      EXPECT_THAT(ids(merge(other, b)), ElementsAre(broughtBackByB));
      EXPECT_EQ(merge(b, other), merge(other, b));
    }
    // Once the latest version is erased, an older one must not resurface, not even the one that
    // the other device still shows. Both lists are then empty.
    for (const std::string& other : {drawn, erased, a}) {
      const std::string merged = merge(other, erase(b, broughtBackByB));
      EXPECT_EQ(jsonAt(merged, "pdf") + jsonAt(merged, "reading"), "[][]");
    }
  }
}

// An undo that names a stroke the document still holds comes too late or too often: the held stroke stays as it is,
// with what changed since the host kept its copy, and the one sent is a stroke of its own.
TEST(InkEditing, BringingBackAStrokeThatIsHeldKeepsItAsItIs) {
  const std::string id = ulid();
  const std::string keyed = stroke(id, "1", R"("zoteroKey":"K",)");
  const struct {
    Add add;
    std::string place, held, strokes;
  } cases[] = {{quirela_ink_add_stroke, R"("pageIndex":0,)", document(onPage(keyed)), "pdf/0/strokes"},
               {quirela_ink_add_reading_stroke, R"("bucket":7,)",
                call(quirela_ink_rewrite_reading_bucket, document(inBucket(stroke(id))),
                     R"({"bucket":7,"space":"text","strokes":[)" + stroke(id, "5") + "]}"),
                "reading/0/strokes"},
               {quirela_ink_add_stroke, R"("pageIndex":0,)", document(onNote(stroke(id))), "notes/0/strokes"}};
  for (const auto& [add, place, held, strokes] : cases) {
    SCOPED_TRACE(strokes);
    // In the last case the id is held by a note while the undo aims at a page: the note's stroke
    // counts as held all the same.
    const std::string sent = call(add, held, "{" + place + points() + R"(,"restores":")" + id + "\"}");
    const std::string kept = jsonAt(call(quirela_ink_load, held), strokes + "/0");
    EXPECT_EQ(jsonAt(sent, strokes + "/0"), kept);
    // Nothing was replaced, so nothing may be buried; a tombstone for the held id would erase the
    // stroke in the next merge.
    EXPECT_EQ(jsonAt(sent, "tombstones"), "{}");
    for (const std::string& merged : {merge(held, sent), merge(sent, held)}) {
      EXPECT_EQ(jsonAt(merged, strokes + "/0"), kept);
    }
  }
  // Where it draws the same, a merge folds the one sent into the one held.
  const std::string twice =
      call(quirela_ink_add_stroke, cases[0].held, R"({"pageIndex":0,)" + points() + R"(,"restores":")" + id + "\"}");
  EXPECT_EQ(jsonAt(merge(twice, twice), "pdf"), jsonAt(call(quirela_ink_load, cases[0].held), "pdf"));
}

// Two devices erase one stroke and both undo it. By the time the second undo arrives, the stroke is back under a later
// version that changed since: on a page it was linked to a Zotero item, in a bucket rewritten for another layout. The
// second undo has nothing left to bring back and changes nothing, and what changed stays on every device.
TEST(InkEditing, AnUndoOfAnEraseThatIsUndoneAlreadyKeepsWhatChangedSince) {
  const std::string id = ulid();
  const auto erase = [&](const std::string& ink) {
    return call(quirela_ink_remove_stroke, ink, R"({"strokeId":")" + id + R"("})");
  };
  // `change` is what happens to the stroke after the first undo. It takes the id of the version
  // brought back, since the original id is buried by then.
  const struct {
    Add add;
    std::string place, strokes;
    std::function<std::string(const std::string&, const std::string&)> change;
  } cases[] = {{quirela_ink_add_stroke, R"("pageIndex":0,)", "pdf/0/strokes",
                [](const std::string& ink, const std::string& version) {
                  return call(quirela_ink_set_zotero_keys, ink, R"({"keys":{")" + version + R"(":"K"}})");
                }},
               {quirela_ink_add_reading_stroke, R"("bucket":7,)", "reading/0/strokes",
                [](const std::string& ink, const std::string& version) {
                  return call(quirela_ink_rewrite_reading_bucket, ink,
                              R"({"bucket":7,"space":"text","strokes":[)" + stroke(version, "5") + "]}");
                }}};
  for (const auto& [add, place, strokes, change] : cases) {
    SCOPED_TRACE(strokes);
    const std::string held = document(strokes.starts_with("pdf") ? onPage(stroke(id)) : inBucket(stroke(id)));
    const std::string undo = "{" + place + points() + R"(,"restores":")" + id + "\"}";
    const std::string broughtBack = call(add, erase(held), undo);
    const std::string changed = change(broughtBack, each(broughtBack, strokes, "id").at(0));
    const std::string kept = jsonAt(changed, strokes);
    // The state of the device that undoes second: it made the erase itself and has since received
    // the other device's later version.
    const std::string erasedHere = merge(erase(held), changed);
    const std::string undoneAgain = call(add, erasedHere, undo);
    // The whole document is compared, so the late undo may not even renew the date of the last
    // change.
    EXPECT_EQ(undoneAgain, erasedHere);
    EXPECT_EQ(jsonAt(undoneAgain, strokes), kept);
    for (const std::string& merged : {merge(changed, undoneAgain), merge(undoneAgain, changed)}) {
      EXPECT_EQ(jsonAt(merged, strokes), kept);
    }
  }
}

// Merges keep the copy of a stroke that has a Zotero key, so a device that clears or replaces a key must not lose to
// a copy that still has the old one, nor two devices that set keys to each other's copies.
TEST(InkEditing, AZoteroKeySetChangedOrClearedStaysSoAfterMerges) {
  const std::string id = ulid();
  const std::string other = ulid();
  // The stroke `id` stands on two pages at once, and `other` shares the first page with it.
  const std::string before = document(
      R"("pdf":[{"pageIndex":0,"strokes":[)" + stroke(id, "1", R"("zoteroKey":"old",)") + "," + stroke(other, "2") +
      R"(]},{"pageIndex":3,"strokes":[)" + stroke(id, "1", R"("zoteroKey":"old",)") + "]}],");
  const auto setKeys = [](const std::string& ink, const std::string& keys) {
    return call(quirela_ink_set_zotero_keys, ink, R"({"keys":{)" + keys + "}}");
  };
  const struct {
    std::string keys, changed, key;
  } cases[] = {{R"(")" + id + R"(":null)", id, ""},
               {R"(")" + id + R"(":"new")", id, "new"},
               {R"(")" + other + R"(":"new")", other, "new"}};
  // The key of the one stroke on the first page that is a version of `stroke`.
  const auto keyOf = [](const std::string& ink, const std::string& stroke) {
    std::vector<std::string> keys;
    for (const std::string& held : elementsAt(ink, "pdf/0/strokes")) {
      // A version is recognised by its last twelve characters, which do not change when the key
      // does.
      if (!stringAt(held, "id").ends_with(stroke.substr(stroke.size() - 12))) continue;
      keys.push_back(jsonAt(held, "zoteroKey").empty() ? "" : stringAt(held, "zoteroKey"));
    }
    // Two matches would mean that a merge kept the old version beside the new one.
    EXPECT_EQ(keys.size(), 1u);
    return keys.empty() ? "(none)" : keys.front();
  };
  for (const auto& [keys, changed, key] : cases) {
    SCOPED_TRACE(keys);
    const std::string ink = setKeys(before, keys);
    // `id` was written before `other` on the first page, which gives the positions 0 and 1.
    const std::string version = each(ink, "pdf/0/strokes", "id").at(changed == id ? 0 : 1);
    expectLaterVersion(version, changed);
    EXPECT_TRUE(isStampedNow(ink, "tombstones/" + changed));
    if (changed == id) {
      // Both copies must go on under the same new id, or a merge would take them for two strokes.
      EXPECT_THAT(each(ink, "pdf/1/strokes", "id"), ElementsAre(version));
    }
    for (const std::string& merged : {merge(ink, before), merge(before, ink)}) {
      // Merging the changed document with itself gives the normal form. Merging it with the old
      // document must give exactly that, so nothing of the old copy comes through.
      EXPECT_EQ(merged, merge(ink, ink));
      EXPECT_EQ(keyOf(merged, changed), key);
    }
    // A key set on a copy that never saw this change comes later still, and stays.
    const std::string elsewhere = setKeys(before, R"(")" + changed + R"(":"elsewhere")");
    EXPECT_EQ(keyOf(merge(ink, elsewhere), changed), "elsewhere");
    EXPECT_EQ(merge(elsewhere, ink), merge(ink, elsewhere));
  }
  // A key set again as it stands changes nothing.
  EXPECT_EQ(jsonAt(setKeys(before, R"(")" + id + R"(":"old")"), "pdf"), jsonAt(call(quirela_ink_load, before), "pdf"));
}

TEST(InkEditing, RewritesTheNamedStrokesOfABucket) {
  const std::string before = document(inBucket(stroke("a") + "," + stroke("b")));
  // Names `b` twice and a stroke that the bucket does not hold.
  const std::string strokes = stroke("b", "5") + "," + stroke("b", "6") + "," + stroke("unknown");
  const std::string ink = call(quirela_ink_rewrite_reading_bucket, before,
                               R"({"bucket":7,"space":"text","anchorWidth":-3,"strokes":[)" + strokes + "]}");
  // The first version sent for `b` counts, the unknown stroke is ignored, and `a`, which was not
  // named, stays. The negative width becomes 0. The rewritten stroke keeps its id, where a changed
  // note stroke would get a new one.
  EXPECT_EQ(jsonAt(ink, "reading/0"),
            R"({"anchorWidth":0,"bucket":7,"space":"text","strokes":[)" + stroke("a") + "," + stroke("b", "5") + "]}");
  // A bucket that the document does not hold is refused, not created.
  EXPECT_FALSE(tryCall(quirela_ink_rewrite_reading_bucket, before, R"({"bucket":8,"space":"text","strokes":[]})"));
}

TEST(NoteInk, AddsReplacesErasesAndAbsorbs) {
  // Sets up one conflict for each rule: `b` stands in both notes, and `e` has a tombstone dated
  // later than now.
  const std::string before = document(R"("tombstones":{"e":)" + farAhead + R"(},"notes":[{"note":"from","strokes":[)" +
                                      stroke("b", "9") + "," + stroke("a", "9") + R"(]},{"note":"é","strokes":[)" +
                                      stroke("b") + "," + stroke("c") + "," + stroke("d") + "]}],");
  // Sends `c` twice with different points, an erased stroke, a stroke without an id and a known
  // stroke without points.
  const std::string strokes = stroke("c", "5") + "," + stroke("c", "6") + "," + stroke("e") + "," + stroke("", "7") +
                              R"(,{"id":"b","points":[]})";
  const std::string ink =
      call(quirela_ink_set_note_strokes, before,
           R"({"note":"e\u0301","from":["from"],"erased":["d","e",""],"strokes":[)" + strokes + "]}");
  // The note is stored under the composed é and addressed with the decomposed one. Both name the
  // same note, and the note `from` is absorbed into it.
  EXPECT_EQ(elementsAt(ink, "notes").size(), 1u);
  // The changed stroke c goes on under a new id.
  EXPECT_THAT(each(ink, "notes/0/strokes", "id"), ElementsAre(testing::SizeIs(26), testing::SizeIs(26), "a", "b"));
  // Of the two `c` sent, the last counts, hence 6. Then come the new stroke with 7, the absorbed
  // `a` with 9, and `b` with 1: the note's own `b` wins over the absorbed one and is not touched
  // by the version without points.
  EXPECT_THAT(each(ink, "notes/0/strokes", "points/0/x"), ElementsAre("6", "7", "9", "1"));
  EXPECT_TRUE(isStampedNow(ink, "tombstones/c"));
  EXPECT_TRUE(isStampedNow(ink, "tombstones/d"));
  // An erase made now must not bring an existing later tombstone forward.
  EXPECT_EQ(jsonAt(ink, "tombstones/e"), farAhead);
  EXPECT_EQ(jsonAt(ink, "schema"), "4");
  EXPECT_FALSE(tryCall(quirela_ink_set_note_strokes, before, R"({"note":""})"));
}

// A note stroke of `count` points from `x`, as the host sends it, with its id unless that is empty.
std::string noteStroke(const std::string& id, int x, int count) {
  // The points run on from `x` in steps of 1, so the same `x` with a smaller count is the same
  // stroke with its end cut off.
  std::string points;
  for (int point = 0; point < count; ++point) {
    points += std::string(point ? "," : "") + R"({"p":1,"t":0,"x":)" + std::to_string(x + point) + R"(,"y":2})";
  }
  return "{" + (id.empty() ? "" : R"("id":")" + id + "\",") + R"("points":[)" + points + "]}";
}

std::string setNoteStroke(const std::string& ink, const std::string& sent, const std::string& erased = "") {
  return call(quirela_ink_set_note_strokes, ink,
              R"({"note":"n","erased":[)" + erased + R"(],"strokes":[)" + sent + "]}");
}

std::vector<std::string> noteIds(const std::string& ink) { return each(ink, "notes/0/strokes", "id"); }

TEST(NoteInk, APartlyErasedStrokeKeepsItsNewShapeInEveryMerge) {
  // Sent without an id, the stroke is given one by the library, which the test reads back.
  const std::string drawn = setNoteStroke(document(), noteStroke("", 10, 5));
  const std::string first = noteIds(drawn).at(0);
  const std::string trimmed = setNoteStroke(drawn, noteStroke(first, 10, 3));
  ASSERT_THAT(noteIds(trimmed), ElementsAre(testing::Ne(first)));
  const std::string second = noteIds(trimmed).at(0);
  // The first 14 of the 26 characters may change from version to version; the last 12 tie the
  // versions together.
  EXPECT_EQ(second.substr(14), first.substr(14));
  EXPECT_GT(second, first);
  EXPECT_TRUE(isStampedNow(trimmed, "tombstones/" + first));
  // Without the new id, a merge would face two shapes of one stroke and might return the five
  // points.
  for (const auto& [a, b] : {std::pair(drawn, trimmed), std::pair(trimmed, drawn)}) {
    const std::string merged = call(quirela_merge_ink_documents, a, b);
    EXPECT_THAT(noteIds(merged), ElementsAre(second));
    EXPECT_EQ(elementsAt(merged, "notes/0/strokes/0/points").size(), 3u);
  }

  // Two devices change the stroke without having seen each other's change: the later change stays.
  const std::string later = setNoteStroke(drawn, noteStroke(first, 10, 4));
  for (const auto& [a, b] : {std::pair(later, trimmed), std::pair(trimmed, later)}) {
    const std::string merged = call(quirela_merge_ink_documents, a, b);
    EXPECT_THAT(noteIds(merged), ElementsAre(noteIds(later).at(0)));
    EXPECT_EQ(elementsAt(merged, "notes/0/strokes/0/points").size(), 4u);
  }

  // Sent again as it stands, a stroke keeps its id.
  EXPECT_THAT(noteIds(setNoteStroke(trimmed, noteStroke(second, 10, 3))), ElementsAre(second));
}

// A stroke dated far ahead comes from a clock that is wrong or a file that lies. The changes made after it still end
// with the one made last, however many changes each device made, and one dated the last millisecond an id can hold
// can still be changed.
TEST(NoteInk, AStrokeDatedFarAheadLeavesTheLastChangeTheLast) {
  const std::string name = "EFGHJKMNPQRS";
  // The first ten characters of a ULID hold its time. The present sorts before this one, so a
  // changed stroke cannot simply take the current time: its version must come after the id it
  // replaces.
  const std::string farAheadStroke = "0XH219QD00ABCD" + name;  // 2999
  const std::string drawn = setNoteStroke(document(), noteStroke(farAheadStroke, 10, 5));
  const std::string once = setNoteStroke(drawn, noteStroke(farAheadStroke, 10, 4));
  // This device changes the stroke twice and the other once, but last. A version that did no more
  // than count the changes would let this one win.
  const std::string twice = setNoteStroke(once, noteStroke(noteIds(once).at(0), 10, 3));
  const std::string later = setNoteStroke(drawn, noteStroke(farAheadStroke, 20, 5));
  for (const auto& [a, b] : {std::pair(twice, later), std::pair(later, twice)}) {
    const std::string merged = merge(a, b);
    EXPECT_THAT(noteIds(merged), ElementsAre(noteIds(later).at(0)));
    EXPECT_EQ(jsonAt(merged, "notes/0/strokes/0/points"), jsonAt(later, "notes/0/strokes/0/points"));
  }

  // The 14 characters that may change are at their maximum, so no later version can be formed. The
  // change must still get a different id and win over the original in both orders.
  const std::string lastStroke = "7ZZZZZZZZZZZZZ" + name;
  const std::string last = setNoteStroke(document(), noteStroke(lastStroke, 10, 5));
  const std::string changed = setNoteStroke(last, noteStroke(lastStroke, 10, 4));
  ASSERT_THAT(noteIds(changed), ElementsAre(testing::Ne(lastStroke)));
  // The merge with itself shows that the changed stroke also survives where no other copy is
  // involved.
  for (const std::string& merged : {merge(changed, last), merge(last, changed), merge(changed, changed)}) {
    EXPECT_THAT(noteIds(merged), ElementsAre(noteIds(changed).at(0)));
    EXPECT_EQ(elementsAt(merged, "notes/0/strokes/0/points").size(), 4u);
  }
}

TEST(NoteInk, AnUndoneEraseBringsTheStrokeBackForGood) {
  const std::string drawn = setNoteStroke(document(), noteStroke("", 10, 5));
  const std::string id = noteIds(drawn).at(0);
  const std::string erased = setNoteStroke(drawn, "", "\"" + id + "\"");
  EXPECT_EQ(jsonAt(erased, "notes"), "");
  // The original id is buried by now, so the stroke can return only under a new one; kept under
  // the old id, it would be removed by the tombstone in the next merge.
  const std::string undone = setNoteStroke(erased, noteStroke(id, 10, 5));
  ASSERT_THAT(noteIds(undone), ElementsAre(testing::Ne(id)));

  // Neither the copy that never saw the erase nor the one that saw only the erase takes it away again.
  for (const std::string& other : {drawn, erased}) {
    for (const auto& [a, b] : {std::pair(undone, other), std::pair(other, undone)}) {
      const std::string merged = call(quirela_merge_ink_documents, a, b);
      EXPECT_THAT(noteIds(merged), ElementsAre(noteIds(undone).at(0)));
      EXPECT_EQ(jsonAt(merged, "notes/0/strokes/0/points"), jsonAt(undone, "notes/0/strokes/0/points"));
    }
  }

  // An id erased in the same call stays erased.
  EXPECT_EQ(jsonAt(setNoteStroke(drawn, noteStroke(id, 10, 5), "\"" + id + "\""), "notes"), "");
}

// A host that moves or copies a stroke sends it to the other note with its id. Kept under that id, the copy went with
// the original when that was erased: at once for a move, and in the next merge wherever the original was erased later.
TEST(NoteInk, AStrokeSentWithTheIdOfAnotherNotesOrAPagesStrokeIsOneOfItsOwn) {
  const std::string drawn = setNoteStroke(document(onPage(stroke("p"))), noteStroke("", 10, 5));
  const std::string id = noteIds(drawn).at(0);
  // Sends to the note `m` the stroke of note `n` twice, with 4 and then 5 points, and the page's
  // stroke `p` in between.
  const std::string copied = call(quirela_ink_set_note_strokes, drawn,
                                  R"({"note":"m","strokes":[)" + noteStroke(id, 10, 4) + "," + noteStroke("p", 1, 3) +
                                      "," + noteStroke(id, 10, 5) + "]}");
  const std::vector<std::string> copies = each(copied, "notes/0/strokes", "id");
  // Three strokes were sent but two ids, and both copies get ids of their own.
  ASSERT_EQ(copies.size(), 2u);
  for (const std::string& copy : copies) {
    EXPECT_NE(copy, id);
    EXPECT_NE(copy, "p");
  }
  // Of two sent with one id, the last counts.
  EXPECT_EQ(elementsAt(copied, "notes/0/strokes/0/points").size(), 5u);

  // Erases both originals, then merges with the document from before the copying, which still
  // holds them. The originals must stay away, and the copies must not be drawn along.
  const std::string moved = setNoteStroke(copied, "", "\"" + id + "\"");
  const std::string erasedPage = call(quirela_ink_remove_stroke, moved, R"({"strokeId":"p"})");
  for (const std::string& merged : {merge(erasedPage, drawn), merge(drawn, erasedPage)}) {
    EXPECT_THAT(each(merged, "notes", "note"), ElementsAre("m"));
    EXPECT_EQ(each(merged, "notes/0/strokes", "id"), copies);
    EXPECT_EQ(jsonAt(merged, "pdf"), "[]");
  }
}

TEST(NoteInk, IsRetiredWithTombstonesOrLeftOutWithoutATrace) {
  const std::string noted = R"("schema":4,)" + onNote(stroke("a"));
  const std::string keys = R"({"notes":["n"]})";
  // Retiring buries the strokes, so that other devices drop them in a merge as well.
  const std::string retired = call(quirela_ink_retire_notes, document(noted), keys);
  EXPECT_EQ(jsonAt(retired, "notes"), "");
  EXPECT_TRUE(isStampedNow(retired, "tombstones/a"));
  // Without a matching note the document comes back unchanged, its date included.
  EXPECT_EQ(call(quirela_ink_retire_notes, document(), keys), document());

  // Leaving notes out gives a document equal to one that never had them: no tombstone, and no
  // schema raised for note ink.
  EXPECT_EQ(call(quirela_ink_without_notes, document(noted), keys), document());
  const auto schemaWithout = [&](const std::string& extra) {
    // `extra` goes in front of `noted`, whose schema of 4 would otherwise be the one that counts.
    return jsonAt(call(quirela_ink_without_notes, document(extra + noted), keys), "schema");
  };
  // The schema falls only as far as the rest allows: a paper card still needs 3, and 5, newer than
  // the current schema, is left alone.
  EXPECT_EQ(schemaWithout(R"("paperCard":)" + paperCard("m") + ","), "3");
  EXPECT_EQ(schemaWithout(R"("schema":5,)"), "5");
}

TEST(PaperCard, TheLaterOneStaysAndATieGoesToTheSmallerText) {
  const auto kept = [](const std::string& first, const std::string& second) {
    const std::string ink =
        call(quirela_ink_set_paper_card, call(quirela_ink_set_paper_card, document(), first), second);
    EXPECT_EQ(jsonAt(ink, "schema"), "3");
    // The card carries its own date, and setting it does not renew that of the document.
    EXPECT_EQ(jsonAt(ink, "updatedAt"), longAgo);
    return stringAt(ink, "paperCard/modelID");
  };
  // The far later date wins although its card was set first. With equal dates `a` wins in both
  // orders, so two devices settle on the same card.
  EXPECT_EQ(kept(paperCard("z", farAhead), paperCard("a")), "z");
  EXPECT_EQ(kept(paperCard("z"), paperCard("a")), "a");
  EXPECT_EQ(kept(paperCard("a"), paperCard("z")), "a");
  EXPECT_FALSE(tryCall(quirela_ink_set_paper_card, document(), "{}"));
}

TEST(ReadingState, ReplacesTheDevicesOwnAndForgetsSilentDevices) {
  // The device's own state is dated far ahead, and the one that replaces it is older: a device's
  // word on itself counts without a comparison of dates.
  const std::string before = document(R"("schema":1,"readingState":{"old":)" + readingState() + R"(,"own":)" +
                                      readingState(R"("updatedAt":)" + farAhead + ",") + "},");
  EXPECT_EQ(call(quirela_ink_set_reading_state, before, R"({"deviceId":"own","state":)" + readingState() + "}"),
            call(quirela_ink_load, document(R"("readingState":{"own":)" + readingState() + "},")));

  InkNeutralDocument ink{.readingState =
                             ReadingStates{{"kept", {.updatedAt = {0}}}, {"dropped", {.updatedAt = {-1000}}}}};
  // The time given is 180 days in milliseconds. A state dated 0 is exactly that old and stays; the
  // one a second older goes.
  ink.setReadingState({}, "own", {15'552'000'000});
  EXPECT_TRUE(ink.readingState->contains("kept"));
  EXPECT_FALSE(ink.readingState->contains("dropped"));
}

TEST(ReadingState, FoldsTheProgressOfAllDevices) {
  const std::string later = R"("updatedAt":)" + farAhead + ",";
  const std::string marked = R"("markedReadAt":)" + longAgo + ",";
  // A state is given as what it adds to the default one, whose visited pages include 1, as the
  // third case shows: a local visit to page 2 folds to 1 and 2. In that case the page count of 0
  // is dropped as well.
  const struct {
    std::string stored, local, folded;
  } cases[] = {
      {R"("visitedPages":[3,1,3],"lastPageIndex":3,)" + marked, later + R"("visitedPages":[2],)",
       later + marked + R"("visitedPages":[1,2,3],"lastPageIndex":3,)"},
      {R"("lastPageIndex":3,)", R"("pageCount":12,"visitedPages":[5,2],)", R"("pageCount":12,"visitedPages":[5,2],)"},
      {"", later + R"("pageCount":0,"visitedPages":[2],)", later + R"("visitedPages":[1,2],)"},
      {R"("resetAt":)" + longAgo + ",", later + marked, R"("resetAt":)" + longAgo + ","},
      {R"("resetAt":"0001-01-01T00:00:00Z",)", later + R"("visitedPages":[2],)", later + R"("visitedPages":[1,2],)"},
      // The local state takes its turn before the device "d", and so wins the tie.
      {R"("lastPageIndex":3,)", R"("lastPageIndex":4,)", R"("lastPageIndex":4,)"},
  };
  const auto fold = [](const std::string& stored, const std::string& params) {
    return call(quirela_ink_fold_reading_state, document(R"("readingState":{"d":)" + readingState(stored) + "},"),
                params);
  };
  // The expected state goes through the same call with no local state, so both sides are in the
  // form the library writes. In the fourth case a stored reset shuts out a local state without
  // one, though that is dated later; in the fifth, a reset dated to the year 1 has no such effect
  // and both take part.
  for (const auto& [stored, local, folded] : cases) {
    EXPECT_EQ(fold(stored, R"({"local":)" + readingState(local) + "}"), fold(folded, "{}")) << stored << local;
  }
  EXPECT_EQ(fold("", "{}"), R"({"state":)" + readingState() + "}");
  // With no state stored and none sent there is nothing to fold, so the answer has no state at
  // all.
  EXPECT_EQ(call(quirela_ink_fold_reading_state, document(), "{}"), "{}");
}

}  // namespace
}  // namespace quirela::test
