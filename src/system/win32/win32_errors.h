// The Windows layer's translation of the system's errors (GetLastError)
// into the program's causes and reasons, and of names into the W functions'
// UTF-16 at this edge.
#pragma once

#include <string>

#include "errors/failure.h"

namespace cmdwrap::win32 {

// ERROR_NO_SUCH_DEVICE, which mingw-w64's headers lack.
constexpr unsigned long noSuchDevice = 433;

// The cause a Win32 error code stands for.
FileCause causeOf(unsigned long error);

// The system's reason for `error`. A special file that is no device of
// Windows (a socket, as Wine shows one) has no message of its own.
std::string reasonFor(unsigned long error);

// The failure `error` stands for, its reason the system's own (no name).
FileFailure failureOf(unsigned long error);

[[noreturn]] void fail(FileCause cause, const std::string& name, const std::string& why);
[[noreturn]] void failWith(unsigned long error, const std::string& name);

// The name as the W functions take it; throws FileFailure (badName) for one
// that is not code page 932 text.
std::wstring wideName(const std::string& name);

}  // namespace cmdwrap::win32
