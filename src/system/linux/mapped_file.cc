#include "system/linux/mapped_file.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <limits>

namespace cmdwrap::linux_system {
namespace {

// Signal handlers are process-wide, and so is what this one guards.
char* volatile guardedBegin = nullptr;
std::size_t guardedLength = 0;
std::uintptr_t pageSize = 0;
volatile sig_atomic_t pagesLost = 0;
std::size_t volatile firstLostPage = 0;  // its offset in the file
struct sigaction previousAction {};

void onBusError(int signal, siginfo_t* info, void*) {
  char* const at = static_cast<char*>(info->si_addr);
  char* const begin = guardedBegin;
  if (info->si_code > 0 && begin != nullptr && at >= begin && at < begin + guardedLength) {
    // The file ends before this page now. Zero pages from here to the end of
    // the mapping let the read that faulted, and every later one, go on.
    char* const page =
        reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(at) & ~(pageSize - 1));
    const std::size_t rest = guardedLength - static_cast<std::size_t>(page - begin);
    if (::mmap(page, rest, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
        MAP_FAILED) {
      if (pagesLost == 0) firstLostPage = static_cast<std::size_t>(page - begin);
      pagesLost = 1;
      return;
    }
  }
  // Not the mapping's: the handling there was before takes over, when the
  // faulting access runs again, or at once for a SIGBUS that was sent.
  ::sigaction(signal, &previousAction, nullptr);
  if (info->si_code <= 0) ::raise(signal);
}

}  // namespace

std::unique_ptr<MappedFile> MappedFile::map(int fd, std::uint64_t size) {
  if (size == 0 || size > std::numeric_limits<std::size_t>::max() / 2 || guardedBegin != nullptr) {
    return nullptr;
  }
  pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t bytes = static_cast<std::size_t>(size);
  const std::size_t length = (bytes + pageSize - 1) & ~(pageSize - 1);
  void* const at = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
  if (at == MAP_FAILED) return nullptr;
  guardedLength = length;
  pagesLost = 0;
  guardedBegin = static_cast<char*>(at);
  struct sigaction action {};
  action.sa_sigaction = onBusError;
  sigemptyset(&action.sa_mask);
  // SA_NODEFER: a second fault, on a page the first one did not cover, is
  // handled the same way.
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  if (::sigaction(SIGBUS, &action, &previousAction) != 0) {
    guardedBegin = nullptr;
    ::munmap(at, length);
    return nullptr;
  }
  return std::unique_ptr<MappedFile>(new MappedFile(static_cast<char*>(at), bytes, length));
}

MappedFile::~MappedFile() {
  guardedBegin = nullptr;
  ::sigaction(SIGBUS, &previousAction, nullptr);
  ::munmap(begin_, length_);
}

bool MappedFile::lost() const { return pagesLost != 0; }

std::uint64_t MappedFile::firstLost() const { return firstLostPage; }

}  // namespace cmdwrap::linux_system
