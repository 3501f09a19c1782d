// Ctrl+C, hangup and termination reach the program's logic here: the logic
// calls checkpoint before each step, and the platform throws Interrupted
// (Ctrl+C, stop with the pause) or Terminated (end at once) when one came.
#pragma once

namespace cmdwrap {

class Interrupts {
 public:
  virtual ~Interrupts() = default;
  virtual void checkpoint(unsigned position) = 0;
};

// For callers that cannot be interrupted, such as unit tests.
class NoInterrupts : public Interrupts {
 public:
  void checkpoint(unsigned) override {}
};

}  // namespace cmdwrap
