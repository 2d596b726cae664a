// Holds every export to the conventions that quirela.h opens with.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <limits>
#include <regex>
#include <set>

#include "host/SampleCall.hpp"
#include "host/WatchedBytes.hpp"
#include "support/Files.hpp"

namespace quirela::test {
namespace {

using enum Input::Takes;
using testing::Contains;
using testing::Not;

// The two sets must be equal, so an export without a sample fails here, and so does a sample whose
// function no header declares.
TEST(ExportFrame, EveryDeclaredFunctionHasASampleCallThatSucceeds) {
  std::set<std::string> declared;
  // The lookahead leaves out functions that return void. The return type has to be a single word
  // without spaces for \S+ to match it.
  const std::regex declaration(R"(QUIRELA_API (?!void )\S+ (quirela_\w+))");
  for (const std::string& path : filesIn(sourcePath("include/quirela"))) {
    // The match iterator keeps positions inside this string, so the text needs a name and must
    // outlive the loop.
    const std::string header = readFile(path);
    for (std::sregex_iterator match(header.begin(), header.end(), declaration), end; match != end; ++match) {
      declared.insert(match->str(1));
    }
  }

  std::set<std::string> sampled;
  const SampleHandles handles;
  for (const SampleCall& sample : sampleCalls()) {
    sampled.insert(sample.name);
    EXPECT_TRUE(sample.run(sample.words(handles))) << sample.name;
  }
  EXPECT_EQ(sampled, declared);
}

TEST(ExportFrame, ANullOutLengthFails) {
  const SampleHandles handles;
  for (const SampleCall& sample : sampleCalls()) {
    // std::get throws when the result holds another type, so calls that return no bytes have to be
    // passed over first.
    if (!sample.returnsBytes) continue;
    EXPECT_EQ(std::get<uint8_t*>(sample.invoke(sample.words(handles), false).value), nullptr) << sample.name;
  }
}

struct BadInput {
  const char* name;
  const void* pointer;
  int32_t count;
  // The strictest kind of input with which a call still succeeds when given this form. Kinds are
  // compared by their order in the enumeration, so that order carries meaning here.
  Input::Takes acceptedFrom;
};

TEST(ExportFrame, EachMissingEmptyOrGarbledInputFails) {
  // Aligned for double because the same bytes are also handed to inputs that are lists of numbers.
  // The 16 bytes before the terminator hold two doubles, so a count of 2 stays inside the array
  // even then.
  alignas(double) static constexpr char garbage[] = "\xFF\xFE\x80\xF1\xFF\xFF\xFF\xFF{\"\xC3\x28[[\x80\x80";
  const BadInput badInputs[] = {
      {"null", nullptr, 5, anythingOrNothing},
      {"null and empty", nullptr, 0, anythingOrNothing},
      {"negative", garbage, -1, anythingOrNothing},
      {"most negative", garbage, std::numeric_limits<int32_t>::min(), anythingOrNothing},
      {"empty", garbage, 0, anyText},
      {"garbage", garbage, 2, anyBytes},
  };

  const SampleHandles handles;
  for (const SampleCall& sample : sampleCalls()) {
    for (size_t argument = 0; argument < sample.arguments.size(); ++argument) {
      const auto* input = std::get_if<Input>(&sample.arguments[argument]);
      if (!input) continue;
      for (const BadInput& bad : badInputs) {
        // Fresh words for each form keep one argument bad at a time, so a failure can be put down
        // to it alone.
        std::vector<Word> words = sample.words(handles);
        // An input fills two words in a row, the pointer and then the count. position turns an
        // argument's index into that of its first word, as the two differ once an input comes
        // before.
        words[sample.position(argument)].pointer = bad.pointer;
        words[sample.position(argument) + 1].integer = bad.count;
        // Success is demanded as strictly as failure: an anyText input given the empty form must
        // succeed, since anyText >= anyText.
        EXPECT_EQ(sample.run(words).has_value(), input->takes >= bad.acceptedFrom)
            << sample.name << ", argument " << argument << ": " << bad.name;
      }
    }
  }
}

// Hands the chosen inputs of a call over in watched memory, in place of the sample's own bytes.
struct WatchedInputs {
  // Only the pointers in words are replaced; the counts stay, as the copy is made from the same
  // bytes. The object must live until the call has run, because words then points into it.
  WatchedInputs(const SampleCall& sample, std::vector<Word>& words, const std::function<bool(size_t)>& watches) {
    for (size_t argument = 0; argument < sample.arguments.size(); ++argument) {
      const auto* input = std::get_if<Input>(&sample.arguments[argument]);
      if (!input || !watches(argument)) continue;
      words[sample.position(argument)].pointer = bytes.emplace_back(input->bytes).data();
      arguments.push_back(argument);
    }
  }

  // The arguments that the call read.
  std::vector<size_t> read() const {
    std::vector<size_t> result;
    for (size_t i = 0; i < arguments.size(); ++i) {
      if (bytes[i].wasRead()) result.push_back(arguments[i]);
    }
    return result;
  }

  // A deque leaves its elements in place when it grows at the end, so the addresses already
  // written into words stay valid. A vector could move them.
  std::deque<WatchedBytes> bytes;
  // Filled in step with bytes: arguments[i] is the index of the argument whose copy is bytes[i].
  std::vector<size_t> arguments;
};

TEST(ExportFrame, ACallGivenAllItsInputsReadsEachOfThem) {
  const SampleHandles handles;
  for (const SampleCall& sample : sampleCalls()) {
    std::vector<Word> words = sample.words(handles);
    const WatchedInputs inputs(sample, words, [&](size_t) { return true; });
    EXPECT_TRUE(sample.run(words)) << sample.name;
    // Both lists run in ascending argument order, so plain equality shows that no input was left
    // unread.
    EXPECT_EQ(inputs.read(), inputs.arguments) << sample.name;
  }
}

// A host may pass a stale pointer beside a missing input: the call must fail before it reads anything. An input that
// a call may do without, or a list of numbers, is not read either when it is missing, whether or not the call fails.
TEST(ExportFrame, AMissingInputFailsBeforeAnyInputIsRead) {
  struct Missing {
    const char* name;
    bool nullPointer;
    int32_t count;
  };
  // The negative forms keep the watched pointer, so a call that follows it despite the bad count
  // is caught. The null form has a positive count, so the pointer alone marks the input as
  // missing.
  const Missing missingForms[] = {
      {"null", true, 1}, {"negative", false, -1}, {"most negative", false, std::numeric_limits<int32_t>::min()}};

  const SampleHandles handles;
  for (const SampleCall& sample : sampleCalls()) {
    for (size_t missing = 0; missing < sample.arguments.size(); ++missing) {
      const auto* input = std::get_if<Input>(&sample.arguments[missing]);
      if (!input) continue;
      const bool isRequired = input->takes != anythingOrNothing && !input->isNumberList;
      for (const Missing& form : missingForms) {
        std::vector<Word> words = sample.words(handles);
        const WatchedInputs inputs(sample, words, [](size_t) { return true; });
        // The watched copies are already in place, so this must come after them or the null would
        // be overwritten.
        if (form.nullPointer) words[sample.position(missing)].pointer = nullptr;
        words[sample.position(missing) + 1].integer = form.count;
        const Outcome outcome = sample.run(words);
        if (isRequired) {
          EXPECT_FALSE(outcome) << sample.name << ", argument " << missing << " " << form.name;
          EXPECT_EQ(inputs.read(), std::vector<size_t>())
              << sample.name << " read these beside its " << form.name << " argument " << missing;
        } else {
          EXPECT_THAT(inputs.read(), Not(Contains(missing)))
              << sample.name << " read its " << form.name << " argument " << missing;
        }
      }
    }
  }
}

// Where two inputs are documents, the first is read first, whatever order C++ would choose for arguments.
TEST(ExportFrame, AnInputThatDoesNotReadEndsTheCallBeforeTheLaterOnesAreRead) {
  static constexpr char garbage[] = "\xFF\xFE";
  const SampleHandles handles;
  for (const SampleCall& sample : sampleCalls()) {
    for (size_t spoilt = 0; spoilt < sample.arguments.size(); ++spoilt) {
      const auto* input = std::get_if<Input>(&sample.arguments[spoilt]);
      // Any bytes make a list of numbers, so a list cannot be spoilt.
      if (!input || input->takes != onlyValid || input->isNumberList) continue;
      std::vector<Word> words = sample.words(handles);
      // Inputs before the spoilt one are not watched, since they may rightly have been read by the
      // time the call fails.
      const WatchedInputs later(sample, words, [&](size_t argument) { return argument > spoilt; });
      // With no input behind the spoilt one there is no reading order to check.
      if (later.arguments.empty()) continue;
      words[sample.position(spoilt)].pointer = garbage;
      words[sample.position(spoilt) + 1].integer = 2;
      EXPECT_FALSE(sample.run(words)) << sample.name << ", argument " << spoilt;
      EXPECT_EQ(later.read(), std::vector<size_t>()) << sample.name << " read these after spoilt argument " << spoilt;
    }
  }
}

TEST(ExportFrame, ClosedAndInventedHandlesFail) {
  const SampleHandles handles;
  quirela_pdf_close(handles.pdf);
  quirela_lines_close(handles.lines);
  // Opened after the closing so that, if handle numbers were given out again, the closed ones
  // would now reach these live objects and the calls would wrongly succeed.
  const SampleHandles openedSince;

  for (const SampleCall& sample : sampleCalls()) {
    // takesHandle comes first because std::get throws if the first argument is no Resource.
    // Descriptors are left out: the two handles closed above are a PDF and its lines.
    if (!sample.takesHandle() || std::get<Resource>(sample.arguments[0]) == Resource::descriptor) continue;
    std::vector<Word> words = sample.words(handles);
    // The list is built once, before the body overwrites words[0], so its first entry keeps the
    // closed handle.
    for (const int64_t handle : {words[0].integer, int64_t{-1}, std::numeric_limits<int64_t>::max()}) {
      words[0].integer = handle;
      EXPECT_FALSE(sample.run(words)) << sample.name << " with handle " << handle;
    }
  }
}

}  // namespace
}  // namespace quirela::test
