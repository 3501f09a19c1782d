// The exit status of cmdwrap.exe for each way a run can end: 0, 1 and 130
// as on the other platforms, and for a closed console window (or the end of
// the session) the status Windows itself gives a console program that ends
// that way, STATUS_CONTROL_C_EXIT, whichever of the two ends the process.
#pragma once

#include "errors/failure.h"

namespace cmdwrap::win32 {

constexpr unsigned long closedWindowStatus = 0xC000013AUL;  // STATUS_CONTROL_C_EXIT

constexpr unsigned long exitStatusFor(Outcome outcome) {
  switch (outcome) {
    case Outcome::success:
      return 0;
    case Outcome::failure:
      return 1;
    case Outcome::interrupted:
      return 130;
    case Outcome::hangup:
    case Outcome::terminate:
    case Outcome::windowClosed:
      break;
  }
  return closedWindowStatus;
}

}  // namespace cmdwrap::win32
