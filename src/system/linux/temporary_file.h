// The registry of the one temporary file the program is making: the new
// output, until it is renamed into its place. Whoever made it removes it on
// every ending the program sees (its destructor runs on failures, Ctrl+C,
// hangup, SIGTERM and the other signals the program handles alike); while it
// is registered, a signal that would end the program at once (SIGABRT, and
// any other whose default is to end a process and that nothing handles)
// removes it first, then ends the program as the signal would have. Only a
// kill (SIGKILL) or a crash leaves it behind.
#pragma once

#include <signal.h>

#include <string>

namespace cmdwrap::linux_system {

// Blocks every signal that can be blocked while it lives, so that making or
// renaming the temporary file and registering or forgetting it happen as one.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_;  // the mask before
};

// Registers `path` (a system path) as the temporary file; replaces an earlier
// one. Call it with the signals held, right after the file was created.
void registerTemporary(const std::string& path);

// Forgets the temporary file: it was renamed into place or removed.
void forgetTemporary();

}  // namespace cmdwrap::linux_system
