/*
 * Detects the first read of some bytes by closing their pages to all access and catching the
 * SIGSEGV. The constructor maps, fills and closes the pages and claims a slot in a fixed table.
 * The handler finds the slot by the faulting address, sets its flag and opens the pages, so the
 * repeated read succeeds. The first watch installs the handler and the last one restores its
 * predecessor.
 */
#include "host/WatchedBytes.hpp"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <stdexcept>

namespace quirela::test {
namespace {

struct Watch {
  std::atomic<char*> begin = nullptr;
  std::atomic<size_t> size = 0;
  std::atomic<bool> read = false;
};

// The fault handler may look only at what is lock-free.
std::array<Watch, 16> watches;
size_t watchCount = 0;
struct sigaction previousAction;

void onFault(int, siginfo_t* info, void*) {
  char* const address = static_cast<char*>(info->si_addr);
  for (Watch& watch : watches) {
    char* const begin = watch.begin.load();
    if (begin == nullptr || address < begin || address >= begin + watch.size.load()) continue;
    watch.read.store(true);
    mprotect(begin, watch.size.load(), PROT_READ);
    return;
  }
  // Not ours: the faulting read runs again and meets the handler that was there before.
  sigaction(SIGSEGV, &previousAction, nullptr);
}

size_t pageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

}  // namespace

// Empty input still gets a page: with pages of 4096 bytes, 0 bytes map 4096 and 4096 bytes map
// 8192.
WatchedBytes::WatchedBytes(std::string_view bytes) : size_((bytes.size() / pageSize() + 1) * pageSize()) {
  pages_ = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages_ == MAP_FAILED) throw std::runtime_error("cannot map watched bytes");
  std::memcpy(pages_, bytes.data(), bytes.size());
  mprotect(pages_, size_, PROT_NONE);

  slot_ = 0;
  while (slot_ < watches.size() && watches[slot_].begin.load() != nullptr) ++slot_;
  if (slot_ == watches.size()) throw std::logic_error("too many watched inputs");
  watches[slot_].size.store(size_);
  watches[slot_].read.store(false);
  // Stored last, because a non-null begin is what makes the handler consider the slot.
  watches[slot_].begin.store(static_cast<char*>(pages_));

  if (watchCount++ == 0) {
    struct sigaction action {};
    action.sa_sigaction = onFault;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &previousAction);
  }
}

WatchedBytes::~WatchedBytes() {
  if (--watchCount == 0) sigaction(SIGSEGV, &previousAction, nullptr);
  watches[slot_].begin.store(nullptr);
  munmap(pages_, size_);
}

bool WatchedBytes::wasRead() const { return watches[slot_].read.load(); }

}  // namespace quirela::test
