#include "platform/Buffer.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define QUIRELA_ADDRESS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUIRELA_ADDRESS_SANITIZED 1
#endif
#endif
#if defined(QUIRELA_ADDRESS_SANITIZED)
#include <sanitizer/asan_interface.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/SpentList.hpp"
#include "platform/json/Writer.hpp"

namespace quirela {
namespace {

#if defined(QUIRELA_ADDRESS_SANITIZED)
constexpr bool isAddressSanitized = true;
bool isPoisoned(const void* byte) { return __asan_address_is_poisoned(byte) != 0; }
bool holdsPoison(void* start, size_t size) { return __asan_region_is_poisoned(start, size) != nullptr; }
#else
constexpr bool isAddressSanitized = false;
bool isPoisoned(const void* /*byte*/) { return false; }
bool holdsPoison(void* /*start*/, size_t /*size*/) { return false; }
#endif

// Takes every mapping that the process may still make but `spared`, one page each, with protections alternating so
// that the system cannot merge neighbours.
void exhaustMappings(size_t spared = 0) {
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  std::array<void*, 64> last{};
  for (size_t each = 0;; ++each) {
    void* const mapped = mmap(nullptr, page, each % 2 == 0 ? PROT_READ : PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) break;
    last[each % last.size()] = mapped;
  }
  for (size_t each = 0; each < spared && each < last.size(); ++each) munmap(last[each], page);
}

// A process out of mappings or of addresses, as a 32-bit host or one that maps much may be, may still have room in its
// heap; a buffer of a size that is otherwise mapped comes from there rather than failing the call.
TEST(Buffer, ComesFromTheHeapWhereTheSystemRefusesAMapping) {
  if (isAddressSanitized) GTEST_SKIP() << "under the address sanitizer every buffer comes from the heap";
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // Room that the heap has kept from earlier work, as a host's heap has.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    void* volatile kept = std::malloc(size_t{12} << 20);
    std::free(kept);
    exhaustMappings();
    int failures = 0;
    for (const size_t size : {size_t{200} << 10, size_t{1} << 20, size_t{3} << 20}) {
      try {
        Buffer<char> buffer = makeBuffer<char>(size);
        std::memset(buffer.get(), 'x', size);
        failures += buffer[size - 1] == 'x' ? 0 : 1;
      } catch (const std::bad_alloc&) {
        ++failures;
      }
    }
    _exit(failures);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Whether the byte is one that the buffer gave back: under the address sanitizer, whose buffers keep their pages,
// one that it poisoned.
bool isReleased(const unsigned char* byte, uintptr_t pageStart, size_t page, uintptr_t from, uintptr_t to) {
  if (isAddressSanitized) return isPoisoned(byte);
  return pageStart >= from && pageStart + page <= to;
}

// The pages wholly within the stretch go back to the system; every byte outside them stays as written, and so does
// what stands before the buffer, which freeing it reads. Under the address sanitizer the same bytes, as a mapped
// buffer lays its pages, are poisoned instead, and filling the buffer anew makes them readable again.
TEST(Buffer, GivesBackOnlyThePagesWhollyWithinAStretch) {
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t size = size_t{5} << 20;
  const std::vector<std::pair<size_t, size_t>> stretches = {
      {0, 3 * page + 5}, {1, page + 1}, {page - 1, 2 * page}, {7, 7}, {page + 3, 2 * page - 3}, {0, size},
  };
  for (const auto& [from, to] : stretches) {
    Buffer<unsigned char> buffer = makeBuffer<unsigned char>(size);
    for (size_t at = 0; at < size; ++at) buffer[at] = static_cast<unsigned char>(1 + at % 251);
    releaseBufferPages(buffer.get(), from, to);
    // A mapped buffer starts past its header, this far into a page.
    const auto start =
        isAddressSanitized ? uintptr_t{alignof(std::max_align_t)} : reinterpret_cast<uintptr_t>(buffer.get());
    const auto released = [&](size_t at) {
      return isReleased(&buffer[at], (start + at) / page * page, page, start + from, start + to);
    };
    size_t kept = 0;
    for (size_t at = 0; at < size; ++at) {
      if (!released(at)) {
        ASSERT_EQ(buffer[at], static_cast<unsigned char>(1 + at % 251)) << from << " " << to << " at " << at;
        ++kept;
      } else if (isAddressSanitized) {
        const uintptr_t pageStart = (start + at) / page * page;
        ASSERT_TRUE(pageStart >= start + from && pageStart + page <= start + to) << from << " " << to << " at " << at;
      }
    }
    if (isAddressSanitized) {
      const size_t wholePages = (start + to) / page - (start + from + page - 1) / page;
      EXPECT_EQ(size - kept, from < to && wholePages > 0 ? wholePages * page : 0) << from << " " << to;
      reuseBuffer(buffer.get());
      EXPECT_FALSE(holdsPoison(buffer.get(), size)) << from << " " << to;
    } else if (released(to / 2)) {
      // A page given back reads as zeros when next touched. Whether it is resident says nothing sure: the system may
      // fold it back into a huge page at any moment.
      EXPECT_EQ(buffer[to / 2], 0) << from << " " << to;
    }
    EXPECT_GE(kept, size - (to - from)) << from << " " << to;
  }
}

// Whether every page of the stretch is mapped, by whomever.
bool isMapped(std::span<char> pages) {
  std::vector<unsigned char> resident(pages.size() / static_cast<size_t>(sysconf(_SC_PAGESIZE)) + 1);
  return mincore(pages.data(), pages.size(), resident.data()) == 0;
}

// Fresh pages where nothing is mapped; false where something is.
bool mapWhereNothingIs(std::span<char> at) {
  void* const mapped =
      mmap(at.data(), at.size(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (mapped == MAP_FAILED) return false;
  if (mapped != at.data()) {
    munmap(mapped, at.size());
    return false;
  }
  return true;
}

// A block of the host's own where nothing is mapped, filled so that losing it shows; null where something is mapped.
char* mapAnothersBlock(std::span<char> at) {
  if (!mapWhereNothingIs(at)) return nullptr;
  std::memset(at.data(), 'h', at.size());
  return at.data();
}

// The mappings that the process holds.
size_t mappingCount() {
  const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (maps < 0) return 0;
  size_t lines = 0;
  std::array<char, 4096> chunk{};
  for (ssize_t read = 0; (read = ::read(maps, chunk.data(), chunk.size())) > 0;)
    lines += static_cast<size_t>(std::count(chunk.begin(), chunk.begin() + read, '\n'));
  close(maps);
  return lines;
}

// A text written in place of a list of records that it lets go takes the very pages that the records held: past what
// is written, its buffer holds the records' bytes rather than fresh zeros, until the text is done, when the pages that
// it has not reached go back.
TEST(Buffer, GivesATextThePagesOfTheRecordsThatItReplaces) {
  using Block = std::array<unsigned char, 1000>;
  constexpr unsigned char recordByte = 0xA5;
  Block filled;
  filled.fill(recordByte);
  SpentList<Block>::List list(6'000, filled);  // huge pages and small ones
  json::Writer writer;
  std::string expected = "[";
  const char* ahead = nullptr;
  {
    const PageTaker taker = writer.reserveTakingPages(size_t{16} << 20);
    SpentList<Block> spent(std::move(list));
    writer.beginArray();
    for (int64_t number = 0; const Block* block = spent.next(); ++number) {
      writer.integer(number);
      expected += (number == 0 ? "" : ",") + std::to_string(number);
      spent.letGo(*block);
    }
    ahead = std::string_view(writer).data() + std::string_view(writer).size() + (size_t{4} << 20);
    // Where the system cannot move pages and keep their stretch mapped, none move, and the text takes fresh ones.
    if (systemPageMoves() != nullptr) {
      EXPECT_EQ(static_cast<unsigned char>(*ahead), recordByte);
      // The records' pages are gone, but not their addresses, which nothing else can take before the list frees them.
      const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
      const auto records = reinterpret_cast<uintptr_t>(spent.records().data()) / page * page;
      EXPECT_TRUE(isMapped({reinterpret_cast<char*>(records), size_t{5} << 20}));
    }
  }
  writer.endArray();
  EXPECT_EQ(std::string_view(writer), expected + "]");
  if (systemPageMoves() != nullptr) {
    EXPECT_EQ(*ahead, 0);
  }
}

// A way that the system may refuse to move pages into a text, and what becomes of the room that they were to fill.
struct Refusal {
  enum class Another { mapsNothing, mapsIntoTheHole, mapsIntoTheHoleOnceItCan };

  const char* name;
  PageMoves::Move says;
  bool unmapsTheRoom;
  bool refusesFreshPages;  // as at the process's limit of mappings
  Another another;         // another thread of the host
  bool textKeepsItsBuffer;
};

class RefusingPageMoves final : public PageMoves {
 public:
  explicit RefusingPageMoves(const Refusal& refusal) : refusal_(refusal) {}

  Move move(char* /*from*/, size_t length, char* to) noexcept override {
    room = {to, length};
    if (refusal_.unmapsTheRoom) munmap(to, length);
    if (refusal_.another == Refusal::Another::mapsIntoTheHole) anothers = mapAnothersBlock(room);
    return refusal_.says;
  }
  bool fill(char* at, size_t length) noexcept override {
    // Not the system's own fill, which would turn the system's moves off for the process where it fails.
    if (!refusal_.refusesFreshPages) return mapWhereNothingIs({at, length});
    if (refusal_.another == Refusal::Another::mapsIntoTheHoleOnceItCan) anothers = mapAnothersBlock(room);
    return false;
  }

  std::span<char> room;
  char* anothers = nullptr;

 private:
  const Refusal& refusal_;
};

// Where the system refuses to move pages, they go back instead, and the text stays whole past the room that they were
// to fill. Where that room may have become a hole that another mapping has taken, or may take, the text's buffer gives
// it up: freeing the text leaves whatever is mapped there whole.
TEST(Buffer, KeepsATextWholeAndUnmapsOnlyItsOwnPagesWhereTheSystemRefusesToMoveThem) {
  if (isAddressSanitized) GTEST_SKIP() << "under the address sanitizer buffers keep their pages";
  if (systemPageMoves() == nullptr) GTEST_SKIP() << "the system moves no pages";
  using Move = PageMoves::Move;
  using enum Refusal::Another;
  const std::vector<Refusal> refusals = {
      {"before unmapping the room", Move::refusedLeavingTheRoom, false, false, mapsNothing, true},
      {"without saying that it kept the room", Move::refusedPerhapsUnmappingTheRoom, false, false, mapsNothing, false},
      {"after unmapping the room, which fresh pages fill", Move::refusedPerhapsUnmappingTheRoom, true, false,
       mapsNothing, true},
      {"after unmapping the room, which another mapping takes", Move::refusedPerhapsUnmappingTheRoom, true, false,
       mapsIntoTheHole, false},
      {"after unmapping the room, out of mappings", Move::refusedPerhapsUnmappingTheRoom, true, true,
       mapsIntoTheHoleOnceItCan, false},
  };
  const size_t size = size_t{4} << 20;
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    RefusingPageMoves moves(refusal);
    Buffer<char> records = makeBuffer<char>(size);
    std::memset(records.get(), 'r', size);
    char* anothers = nullptr;
    {
      json::Writer writer;
      std::string expected;
      {
        const PageTaker taker = writer.reserveTakingPages(size_t{8} << 20, &moves);
        const char* const firstBuffer = std::string_view(writer).data();
        writer.beginArray();
        const auto writeSome = [&](size_t count) {
          for (size_t item = 0; item < count; ++item) {
            const std::string text(1000, static_cast<char>('a' + item % 26));
            writer.string(TextView(text));
            expected += (expected.empty() ? "[\"" : ",\"") + text + "\"";
          }
        };
        writeSome(10);
        giveBackPagesForGood(records.get(), 0, size / 2);
        writeSome(3'000);
        giveBackPagesForGood(records.get(), size / 2, size);
        writeSome(3'000);
        writer.endArray();
        EXPECT_EQ(std::string_view(writer).data() == firstBuffer, refusal.textKeepsItsBuffer);
      }
      EXPECT_EQ(std::string_view(writer), expected + "]");
      ASSERT_FALSE(moves.room.empty());
      anothers = moves.anothers;
      EXPECT_EQ(anothers != nullptr, refusal.another != mapsNothing);
    }
    if (anothers != nullptr) {
      const bool stays = isMapped(moves.room);
      EXPECT_TRUE(stays);
      if (stays) {
        EXPECT_EQ(std::string_view(anothers, moves.room.size()), std::string(moves.room.size(), 'h'));
      }
    }
    // Another's block, or the room that the text gave up although the system had kept it.
    if (!refusal.textKeepsItsBuffer) munmap(moves.room.data(), moves.room.size());
  }
}

// At the process's limit of mappings the system itself refuses to move pages, or to fill their room again, as the
// headroom shrinks: the text stays whole at every headroom, or the call fails as out of memory. Call after call near
// the limit, what a text and its records leave mapped once freed stays where the first calls left it, rather than
// growing until calls fail that would have had room.
TEST(Buffer, KeepsATextWholeThatTakesPagesAtTheLimitOfMappings) {
  if (isAddressSanitized) GTEST_SKIP() << "under the address sanitizer buffers keep their pages";
  if (systemPageMoves() == nullptr) GTEST_SKIP() << "the system moves no pages";
  enum Exit { done, broken, leaking };
  constexpr int calls = 8;
  // The host's own mappings, made and freed around each call, so that each call starts as near the limit.
  constexpr size_t hostsMappings = 40;
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  for (size_t spared = 0; spared <= 12; ++spared) {
    SCOPED_TRACE(spared);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      const size_t size = size_t{4} << 20;
      std::string expected;
      expected.reserve(size_t{8} << 20);
      exhaustMappings(spared + hostsMappings);
      // The room that the first refusal gives up stays mapped for the process, given up in the first call or, as
      // the heap has grown, in the next.
      size_t keptByTheFirstCall = 0;
      for (int call = 0; call < calls; ++call) {
        std::vector<void*> hosts;
        for (size_t each = 0; each < hostsMappings; ++each) {
          void* const mapped =
              mmap(nullptr, page, each % 2 == 0 ? PROT_NONE : PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
          if (mapped != MAP_FAILED) hosts.push_back(mapped);
        }
        expected.clear();
        bool whole = false;
        try {
          Buffer<char> records = makeBuffer<char>(size);
          std::memset(records.get(), 'r', size);
          json::Writer writer;
          const PageTaker taker = writer.reserveTakingPages(size_t{8} << 20);
          writer.beginArray();
          for (size_t item = 0; item < 6'000; ++item) {
            if (item % 1'000 == 10)
              giveBackPagesForGood(records.get(), (item / 1'000) * size / 6, (item / 1'000 + 1) * size / 6);
            const std::string text(1000, static_cast<char>('a' + item % 26));
            writer.string(TextView(text));
            expected += (expected.empty() ? "[\"" : ",\"") + text + "\"";
          }
          writer.endArray();
          whole = std::string_view(writer) == expected + "]";
        } catch (const std::bad_alloc&) {
          whole = true;
        }
        for (void* const mapped : hosts) munmap(mapped, page);
        if (!whole) _exit(broken);
        const size_t kept = mappingCount();
        if (call == 0) keptByTheFirstCall = kept;
        if (kept > keptByTheFirstCall + 1) _exit(leaking);
      }
      _exit(done);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), done) << (WEXITSTATUS(status) == broken ? "a text broken" : "mappings lost");
  }
}

// Asks the system to gather a huge page now, as it may at any moment of its own accord (from Linux 6.1; the C
// library's headers do not yet name the advice).
constexpr int gatherIntoAHugePage = 25;

// How many of the pages of `size` bytes at `start` are resident.
size_t residentPages(void* start, size_t size) {
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident(size / page);
  if (mincore(start, size, resident.data()) != 0) return SIZE_MAX;
  size_t count = 0;
  for (const unsigned char each : resident) count += each & 1;
  return count;
}

// The system may gather the pages of a huge page into a whole huge page again at any moment, here asked of it at once:
// pages that a buffer gave back from a huge page that it still uses in part stay given back, rather than coming back
// as zeros that count against the call that gave them.
TEST(Buffer, PagesGivenBackStayGoneWhenTheSystemGathersHugePages) {
  if (isAddressSanitized) GTEST_SKIP() << "under the address sanitizer every buffer comes from the heap";
  constexpr size_t hugePage = size_t{2} << 20;
  const size_t size = 4 * hugePage;
  const auto secondHugePage = [&](const Buffer<unsigned char>& buffer) {
    // A buffer of this size starts on a huge page, past its header.
    return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(buffer.get()) & ~(hugePage - 1)) + hugePage);
  };
  const auto filled = [&] {
    Buffer<unsigned char> buffer = makeBuffer<unsigned char>(size);
    std::memset(buffer.get(), 'x', size);
    return buffer;
  };
  // Half of the second huge page given back behind the system's back, and then gathered again.
  const Buffer<unsigned char> unadvised = filled();
  char* const half = secondHugePage(unadvised) + hugePage / 2;
  ASSERT_EQ(madvise(half, hugePage / 2, MADV_DONTNEED), 0);
  if (madvise(secondHugePage(unadvised), hugePage, gatherIntoAHugePage) != 0 ||
      residentPages(half, hugePage / 2) == 0) {
    GTEST_SKIP() << "the system does not gather huge pages here";
  }

  using GiveBack = void (*)(void*, size_t, size_t) noexcept;
  for (const auto& [name, giveBack] : {std::pair<const char*, GiveBack>{"for now", releaseBufferPages},
                                       std::pair<const char*, GiveBack>{"for good", giveBackPagesForGood}}) {
    const Buffer<unsigned char> buffer = filled();
    char* const second = secondHugePage(buffer);
    const auto from = static_cast<size_t>(second + hugePage / 2 - reinterpret_cast<char*>(buffer.get()));
    giveBack(buffer.get(), from, from + hugePage / 2);
    static_cast<void>(madvise(second, hugePage, gatherIntoAHugePage));
    EXPECT_EQ(residentPages(second + hugePage / 2, hugePage / 2), 0U) << name;
    EXPECT_EQ(residentPages(second, hugePage / 2), hugePage / 2 / static_cast<size_t>(sysconf(_SC_PAGESIZE))) << name;
    EXPECT_EQ(buffer[from - 1], 'x') << name;
  }
}

}  // namespace
}  // namespace quirela
