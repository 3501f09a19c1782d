// What the harness's parts share about the processes they start.
#pragma once

#include <string>
#include <vector>

#include "harness.h"

namespace cmdwrap::e2e {

// The exit status of a process that ended with the wait status `raw`: its
// exit code, or 128 and the signal that ended it.
int statusOf(int raw);

// The strings as a null-ended array of pointers, for exec.
std::vector<char*> pointers(std::vector<std::string>& strings);

// A helper server's child: no terminal, no output, a session of its own.
void detachChild();

// What the child does between fork and exec: runs `options`.
[[noreturn]] void execChild(const RunOptions& options);

}  // namespace cmdwrap::e2e
