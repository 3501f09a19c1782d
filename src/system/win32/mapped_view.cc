#include "system/win32/mapped_view.h"

#include <limits>

namespace cmdwrap::win32 {
namespace {

// Exception handlers are process-wide, and so is what this one guards.
char* volatile guardedBegin = nullptr;
std::size_t guardedLength = 0;
volatile LONG viewLost = 0;

LONG CALLBACK onInPageError(EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
  char* const begin = guardedBegin;
  if (record.ExceptionCode != EXCEPTION_IN_PAGE_ERROR || begin == nullptr ||
      record.NumberParameters < 2) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  char* const at = reinterpret_cast<char*>(record.ExceptionInformation[1]);
  if (at < begin || at >= begin + guardedLength) return EXCEPTION_CONTINUE_SEARCH;
  // A view cannot be replaced in part: the whole of it becomes zero pages at
  // the same address, so that the read that faulted, and every later one,
  // goes on. The bytes read before stay valid where they were copied; a view
  // of them that is used again reads zeros, and lost() makes the caller
  // stop before it writes them.
  if (!::UnmapViewOfFile(begin)) return EXCEPTION_CONTINUE_SEARCH;
  if (::VirtualAlloc(begin, guardedLength, MEM_RESERVE | MEM_COMMIT, PAGE_READONLY) != begin) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  viewLost = 1;
  return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

std::unique_ptr<MappedView> MappedView::map(HANDLE file, std::uint64_t size) {
  if (size == 0 || size > std::numeric_limits<std::size_t>::max() / 2 || guardedBegin != nullptr) {
    return nullptr;
  }
  const std::size_t bytes = static_cast<std::size_t>(size);
  // A read-only section never makes the file longer: one larger than the
  // file is now is refused, and the reader then reads the file instead.
  const HANDLE section = ::CreateFileMappingW(file, nullptr, PAGE_READONLY,
                                             static_cast<DWORD>(size >> 32),
                                             static_cast<DWORD>(size), nullptr);
  if (section == nullptr) return nullptr;
  void* const at = ::MapViewOfFile(section, FILE_MAP_READ, 0, 0, bytes);
  // The view keeps the section alive.
  ::CloseHandle(section);
  if (at == nullptr) return nullptr;
  MEMORY_BASIC_INFORMATION region{};
  ::VirtualQuery(at, &region, sizeof region);
  guardedLength = region.RegionSize > bytes ? region.RegionSize : bytes;
  viewLost = 0;
  void* const handler = ::AddVectoredExceptionHandler(1, onInPageError);
  if (handler == nullptr) {
    ::UnmapViewOfFile(at);
    return nullptr;
  }
  guardedBegin = static_cast<char*>(at);
  return std::unique_ptr<MappedView>(new MappedView(static_cast<char*>(at), bytes, handler));
}

MappedView::~MappedView() {
  guardedBegin = nullptr;
  ::RemoveVectoredExceptionHandler(handler_);
  if (viewLost != 0) {
    ::VirtualFree(begin_, 0, MEM_RELEASE);
  } else {
    ::UnmapViewOfFile(begin_);
  }
}

bool MappedView::lost() const { return viewLost != 0; }

}  // namespace cmdwrap::win32
