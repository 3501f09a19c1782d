// The Linux layer's translation of the system's errors (errno) into the
// program's causes and reasons.
#pragma once

#include <string>

#include "errors/failure.h"

namespace cmdwrap::linux_system {

// The cause `error` stands for.
FileCause causeOf(int error);

// The system's reason for `error`, in words a user understands.
std::string describe(int error);

// The failure `error` stands for, its reason the system's own (no name).
FileFailure failureOf(int error);

// Throws FileFailure for `error`, naming the file `name`.
[[noreturn]] void fail(int error, const std::string& name);
[[noreturn]] void fail(FileCause cause, const std::string& name, const std::string& why);

// A question about a file the system did not answer: never taken as "no".
[[noreturn]] void failToTell(int error, const std::string& name, const char* question);

// Whether `error` says the file system keeps no locks: then no program can
// hold one there either.
bool noLocksHere(int error);

}  // namespace cmdwrap::linux_system
