/*
 * Calls the translation key and merge functions through the C interface and checks the text they
 * return. The merge is expected to write one form, whatever the order of its two files and however
 * often it is repeated. The tests therefore compare whole results as strings, or pick single
 * members out of them.
 */
#include <gtest/gtest.h>

#include "quirela/interchange.h"
#include "support/Host.hpp"
#include "support/JsonText.hpp"

namespace quirela::test {
namespace {

// The members come first, so they win over the defaults after them.
std::string file(const std::string& members) {
  // The comma after the members means that they must not be empty.
  return "{" + members + R"(,"kind":"quirela-translation","documentId":"d","contentSha1":"s","targetLanguage":"de"})";
}

std::string merged(const std::string& a, const std::string& b) { return call(quirela_translation_share_merge, a, b); }

TEST(TranslationShare, AKeyIsTheDigestOfTheNormalisedText) {
  EXPECT_EQ(call(quirela_translation_key, ""), "e3b0c44298fc1c14");
  EXPECT_EQ(call(quirela_translation_key, "  ABC\n"), "ba7816bf8f01cfea");
  // The byte FF never occurs in UTF-8, and it has to count as U+FFFD.
  EXPECT_EQ(call(quirela_translation_key, "a\xFF"), call(quirela_translation_key, "a\uFFFD"));
  // A null pointer fails even with length 0, while the empty text above has a key.
  EXPECT_FALSE(tryCall(quirela_translation_key, nullptr, 0));
}

TEST(TranslationShare, AMergeWritesOneFormAndRepeatsItself) {
  // Within one file the later entry for a key wins: "last" replaces "first", although the byte
  // order tested below would prefer "first". The pipeline "2" and the null model have the wrong
  // type and read as 0 and an empty string.
  const std::string a =
      file(R"("v":9,"sourceLanguage":1,"entries":[{"key":"z","text":"first"},{"key":"no text"},{"text":"no key"},
                                {"key":"z","text":"last","pipeline":"2","model":null}])");
  const std::string b = file(R"("entries":[{"key":"a","text":"é\n","model":"m","pipeline":-1,"at":"t"}])");
  const std::string once = merged(a, b);
  EXPECT_EQ(
      once,
      R"({"contentSha1":"s","documentId":"d","entries":[{"at":"t","key":"a","model":"m","pipeline":-1,"text":"é\n"},)"
      R"({"at":"","key":"z","model":"","pipeline":0,"text":"last"}],"kind":"quirela-translation",)"
      R"("sourceLanguage":"en","targetLanguage":"de","updatedAt":"","v":1})");
  for (const std::string& again : {merged(b, a), merged(once, once), merged(once, a), merged(b, once)})
    EXPECT_EQ(again, once);
}

TEST(TranslationShare, PrefersByModelThenPipelineThenAgeThenBytes) {
  const char* const worstToBest[] = {
      R"("text":"b","at":"2","model":"Ownkey:x")",
      R"("text":"ab","at":"2")",
      R"("text":"a","at":"2")",
      R"("text":"z","at":"1")",
      R"("text":"z","at":"3","pipeline":9)",
      R"("text":"z","model":"qwen3-4b-instruct-2507-q4_k_m","pipeline":3)",
      R"("text":"z","model":"qwen3-8b-q4_k_m","pipeline":2)",
      R"("text":"z","model":"qwen3-14b-q4_k_m","pipeline":1)",
      R"("text":"z","model":"ownkey:z","pipeline":-1)",
      R"("text":"z","model":"ownkey:a")",
  };
  std::string worse = file(R"("entries":[])");
  for (const std::string members : worstToBest) {
    const std::string better = file(R"("entries":[{"key":"k",)" + members + "}]");
    // The better file is merged with itself to bring it into the written form, which the raw input
    // does not have.
    EXPECT_EQ(merged(worse, better), merged(better, better)) << members;
    EXPECT_EQ(merged(better, worse), merged(better, better)) << members;
    worse = better;
  }
}

TEST(TranslationShare, TheEarlierFileGivesTheHeader) {
  const std::string earlier = file(R"("updatedAt":"1","documentId":"early","glossary":"old")");
  const std::string later = file(R"("updatedAt":"2","glossary":"new")");
  for (const std::string& result : {merged(earlier, later), merged(later, earlier)}) {
    EXPECT_EQ(stringAt(result, "documentId") + stringAt(result, "glossary") + stringAt(result, "updatedAt"),
              "earlyold2");
  }
  // The earlier file has no glossary here, so the later one supplies it.
  EXPECT_EQ(stringAt(merged(file(R"("updatedAt":"1")"), later), "glossary"), "new");
  EXPECT_EQ(stringAt(merged(file(R"("updatedAt":"1")"), earlier), "documentId"), "d");
}

TEST(TranslationShare, OnlyTheMembersThatIdentifyAFileMustRead) {
  const std::string sound = file(R"("entries":{})");
  // A null among the entries discards the whole list, even the good entry k, whereas an object
  // without a key or text is dropped alone.
  EXPECT_EQ(jsonAt(merged(sound, file(R"("entries":[{"key":"k","text":"t"},null])")), "entries"), "[]");
  for (const std::string& damaged : {std::string("[]"), file(R"("kind":"other")"), file(R"("documentId":1)")}) {
    EXPECT_FALSE(tryCall(quirela_translation_share_merge, sound, damaged)) << damaged;
  }
}

}  // namespace
}  // namespace quirela::test
