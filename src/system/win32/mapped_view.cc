#include "system/win32/mapped_view.h"

#include <limits>

namespace cmdwrap::win32 {
namespace {

// Exception handlers are process-wide, and so is what this one guards.
char* volatile guardedBegin = nullptr;
std::size_t guardedLength = 0;
volatile LONG viewLost = 0;
std::size_t volatile firstLostAt = 0;
volatile LONG firstLostStatus = 0;

// ExceptionInformation[0] of an access violation that was a read.
constexpr ULONG_PTR readAccess = 0;

LONG CALLBACK onFailedRead(EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
  char* const begin = guardedBegin;
  if (begin == nullptr || !isFailedReadOfView(record, begin, guardedLength)) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  char* const at = reinterpret_cast<char*>(record.ExceptionInformation[1]);
  // A view cannot be replaced in part: the whole of it becomes zero pages at
  // the same address, so that the read that faulted, and every later one,
  // goes on. The bytes read before stay valid where they were copied; a view
  // of them that is used again reads zeros, and lost() makes the caller
  // stop before it writes them.
  if (!::UnmapViewOfFile(begin)) return EXCEPTION_CONTINUE_SEARCH;
  if (::VirtualAlloc(begin, guardedLength, MEM_RESERVE | MEM_COMMIT, PAGE_READONLY) != begin) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  if (viewLost == 0) {
    firstLostAt = static_cast<std::size_t>(at - begin);
    firstLostStatus =
        record.ExceptionCode == EXCEPTION_IN_PAGE_ERROR && record.NumberParameters >= 3
            ? static_cast<LONG>(record.ExceptionInformation[2])
            : 0;
  }
  viewLost = 1;
  return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

bool isFailedReadOfView(const EXCEPTION_RECORD& record, const char* begin, std::size_t length) {
  if (record.NumberParameters < 2) return false;
  if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION) {
    if (record.ExceptionInformation[0] != readAccess) return false;
  } else if (record.ExceptionCode != EXCEPTION_IN_PAGE_ERROR) {
    return false;
  }
  const auto at = record.ExceptionInformation[1];
  const auto first = reinterpret_cast<ULONG_PTR>(begin);
  return at >= first && at - first < length;
}

std::unique_ptr<MappedView> MappedView::map(HANDLE file, std::uint64_t size) {
  if (size == 0 || size > std::numeric_limits<std::size_t>::max() / 2 || guardedBegin != nullptr) {
    return nullptr;
  }
  const std::size_t bytes = static_cast<std::size_t>(size);
  // A read-only section never makes the file longer: one larger than the
  // file is now is refused, and the reader then reads the file instead.
  const HANDLE section =
      ::CreateFileMappingW(file, nullptr, PAGE_READONLY, static_cast<DWORD>(size >> 32),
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
  firstLostAt = 0;
  firstLostStatus = 0;
  void* const handler = ::AddVectoredExceptionHandler(1, onFailedRead);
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

std::uint64_t MappedView::firstLost() const { return firstLostAt; }

long MappedView::lostStatus() const { return firstLostStatus; }

}  // namespace cmdwrap::win32
