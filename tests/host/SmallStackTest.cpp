// Whatever the input nests, the library fits the stack of a phone's background thread.

#include <gtest/gtest.h>
#include <pthread.h>

#include "host/SampleCall.hpp"
#include "quirela/quirela.h"
#include "support/Files.hpp"
#include "support/PdfBuilder.hpp"
#include "support/Strings.hpp"

namespace quirela::test {
namespace {

// Hands `work` to the new thread by address, which works because pthread_join keeps this function
// from returning before the thread has finished. A failed ASSERT here leaves this function alone,
// not the test that called it.
void onSmallStack(std::function<void()> work) {
  constexpr size_t stackBytes = 512 * 1024;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, stackBytes), 0);
  // pthread_create takes a plain function pointer, and a lambda converts to one as long as it
  // captures nothing, so the work travels through the void pointer.
  const auto start = [](void* function) -> void* {
    (*static_cast<std::function<void()>*>(function))();
    return nullptr;
  };
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attributes, start, &work), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

std::string nested(std::string_view opening, const std::string& core, std::string_view closing, int depth) {
  return repeated(opening, depth) + core + repeated(closing, depth);
}

int32_t readablePages(const std::string& file) {
  return readFirstPages(ScopedPdf(callPlain(quirela_pdf_open, file)), 20);
}

// Adds objects of which each refers to the next, and returns a reference to the first.
template <class Link>
std::string addChain(PdfBuilder& pdf, const Link& link) {
  constexpr int length = 3000;
  // Relies on object numbers being handed out in sequence, so `link` must not add objects itself.
  // With 10 as the first number, object 10 refers to 11, object 3009 to 3010, and 3010 is the null
  // that ends the chain.
  const int first = pdf.nextNumber();
  for (int i = 1; i <= length; ++i) pdf.add(link(ref(first + i)));
  pdf.add("null");
  return ref(first);
}

TEST(SmallStack, APdfThatNestsEverything) {
  PdfBuilder pdf;
  const auto dictionaries = [&](const std::string& before, const std::string& after) {
    return addChain(pdf, [&](const std::string& next) { return "<<" + before + next + after + ">>"; });
  };
  const std::string arrays = nested("[", "", "]", 100'000);
  // The Length is itself a reference to the next stream, so resolving the first one can lead down
  // the whole chain.
  const std::string lengths =
      addChain(pdf, [](const std::string& next) { return "<</Length " + next + ">>\nstream\nq\nendstream"; });
  const std::string cmaps = addChain(pdf, [](const std::string& next) { return streamObject("/UseCMap " + next, ""); });
  const std::string font =
      "<</Subtype/Type0/Encoding " + cmaps + "/DescendantFonts[" + dictionaries("/DescendantFonts[", "]") + "]>>";
  const std::string forms = addChain(pdf, [&](const std::string& next) {
    return streamObject("/Subtype/Form/BBox[0 0 9 9]/Resources<</XObject<</X " + next + ">>/Font<</F " + font + ">>>>",
                        "/X Do BT /F 9 Tf (ab) Tj ET " + nested("[", "", "]", 200) + " TJ");
  });
  pdf.addPage("/X Do " + nested("q /P BMC ", arrays, " EMC Q", 10'000), "/Resources<</XObject<</X " + forms + ">>>>");
  pdf.addPage("", "/Contents " + lengths + "/Annots " + ref(pdf.add(arrays)));
  const std::string file = pdf.build("/StructTreeRoot<</K " + dictionaries("/S/P/K[", "]") + ">>" +  //
                                     "/Outlines " + dictionaries("/Title(t)/First ", "") +           //
                                     "/Names<</Dests " + dictionaries("/Kids[", "]") + ">>");
  // Replaces the page tree after `file` was built, so `file` keeps its two pages while the build
  // on the small stack gets 3000 nested tree nodes. No page count is expected of that second
  // document; reading it must just come to an end.
  pdf.set(PdfBuilder::pageTree, "<</Type/Pages/Kids[" + dictionaries("/Type/Pages/Kids[", "]") + "]>>");

  onSmallStack([&] {
    EXPECT_EQ(readablePages(file), 2);
    readablePages(pdf.build());
  });
}

TEST(SmallStack, TheOddFilesOfTheCorpus) {
  const std::vector<std::string> paths = corpusFiles("odd");
  // GTEST_SKIP returns from the function it stands in, so it has to come before the lambda.
  if (paths.empty()) GTEST_SKIP() << "QUIRELA_CORPUS is not set";
  onSmallStack([&] {
    int32_t pagesRead = 0;
    for (const std::string& path : paths) pagesRead += readablePages(readFile(path));
    EXPECT_GT(pagesRead, 0);
  });
}

TEST(SmallStack, EveryJsonObjectWithADeepUnknownMember) {
  const SampleHandles handles;
  onSmallStack([&] {
    for (const SampleCall& sample : sampleCalls()) {
      for (size_t argument = 0; argument < sample.arguments.size(); ++argument) {
        const auto* input = std::get_if<Input>(&sample.arguments[argument]);
        // The new member is put in front of an existing one with a comma between them, so an empty
        // object does not qualify.
        if (!input || input->takes != Input::Takes::onlyValid || !input->bytes.starts_with("{\"")) continue;
        for (const int depth : {500, 100'000}) {
          // Dropping the old opening brace turns `{"a":1}` into `{"unknown":[[]],"a":1}`, here
          // with 500 or 100,000 brackets.
          const std::string deep = R"({"unknown":)" + nested("[", "", "]", depth) + "," + input->bytes.substr(1);
          std::vector<Word> words = sample.words(handles);
          words[sample.position(argument)].pointer = deep.data();
          // An input takes two words, pointer and then length, and both must describe `deep`,
          // which lives until the call has run.
          words[sample.position(argument) + 1].integer = static_cast<int64_t>(deep.size());
          EXPECT_EQ(sample.run(words).has_value(), depth == 500) << sample.name << " at depth " << depth;
        }
      }
    }
  });
}

TEST(SmallStack, TheDeepestOutlineThatJsonAllows) {
  // An outline entry opens an object and its children array, so 254 of them make 508 levels; the
  // model and its outline array bring that to 510.
  const std::string model =
      R"({"fileId":"f","schemaVersion":1,"source":"model","builtAt":"2025-01-01T00:00:00Z","blocks":[],)"
      R"("citationMentions":[],"outline":[)" +
      nested(R"({"id":"n","title":"t","level":1,"blockIds":[],"children":[)", "", "]}", 254) + "]}";
  onSmallStack([&] {
    EXPECT_TRUE(tryCall(quirela_reading_prepare, model));
    EXPECT_TRUE(tryCall(quirela_reading_audit, model, ""));
  });
}

}  // namespace
}  // namespace quirela::test
