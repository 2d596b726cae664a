// Eight threads on the library at once. These tests say most under the thread sanitizer.

#include <gtest/gtest.h>

#include <barrier>
#include <thread>

#include "host/SampleCall.hpp"

namespace quirela::test {
namespace {

constexpr size_t threadCount = 8;

template <class Work>
void onEveryThread(const Work& work) {
  std::barrier start(threadCount);
  std::vector<std::jthread> threads;
  for (size_t thread = 0; thread < threadCount; ++thread) {
    threads.emplace_back([&, thread] {
      start.arrive_and_wait();
      work(thread);
    });
  }
}

// A pass shows the marks that another thread's pass has left.
bool dependsOnEarlierPasses(const SampleCall& sample) {
  return sample.name == "quirela_lines_call" || sample.name == "quirela_lines_call_f64" ||
         sample.name == "quirela_lines_call_rows" || sample.name == "quirela_lines_mark_pieces";
}

TEST(Threads, SharedAndSeparateHandlesAndDocumentCallsGiveWhatOneThreadGets) {
  const std::vector<SampleCall>& samples = sampleCalls();
  const SampleHandles shared;
  std::vector<std::vector<Outcome>> outcomes(threadCount);
  // The threads go first, so that they also race to build what the library makes on first use.
  onEveryThread([&](size_t thread) {
    const SampleHandles own;
    for (const SampleCall& sample : samples)
      outcomes[thread].push_back(sample.run(sample.words(thread % 4 ? shared : own)));
  });

  const SampleHandles alone;
  for (size_t i = 0; i < samples.size(); ++i) {
    const Outcome expected = samples[i].run(samples[i].words(alone));
    for (const auto& ofThread : outcomes) {
      ASSERT_TRUE(ofThread[i]) << samples[i].name;
      if (dependsOnEarlierPasses(samples[i])) continue;
      EXPECT_EQ(ofThread[i]->size(), expected->size()) << samples[i].name;
      EXPECT_TRUE(!samples[i].takesHandle() || ofThread[i] == expected) << samples[i].name;
    }
  }
}

TEST(Threads, ACallOnAHandleThatIsBeingClosedFinishesOrFails) {
  for (const SampleCall& sample : sampleCalls()) {
    if (!sample.takesHandle()) continue;
    const Outcome expected = sample.run(sample.words(SampleHandles()));
    const SampleHandles handles;
    onEveryThread([&](size_t thread) {
      const Outcome outcome = sample.run(sample.words(handles));
      EXPECT_TRUE(!outcome || outcome == expected || dependsOnEarlierPasses(sample)) << sample.name;
      if (thread != 0) return;
      quirela_pdf_close(handles.pdf);
      quirela_lines_close(handles.lines);
    });
  }
}

}  // namespace
}  // namespace quirela::test
