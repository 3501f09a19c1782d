// The Ctrl handler, with the test playing the system: it calls the handler
// as the system would, on a thread of its own. And the exit statuses.
#include "system/win32/ctrl_interrupts.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "errors/failure.h"
#include "system/win32/exit_status.h"

namespace cmdwrap::win32 {
namespace {

TEST(CtrlInterrupts, CtrlCAndCtrlBreakStopAtTheNextCheckpoint) {
  CtrlInterrupts interrupts(false);
  for (const DWORD event : {CTRL_C_EVENT, CTRL_BREAK_EVENT}) {
    interrupts.checkpoint(90);  // nothing pending
    EXPECT_TRUE(onConsoleEvent(event));
    try {
      interrupts.checkpoint(28);
      ADD_FAILURE() << "no stop after event " << event;
    } catch (const Interrupted& stop) {
      EXPECT_EQ(stop.position, 28u);
    }
    interrupts.checkpoint(30);  // once per event
  }
}

TEST(CtrlInterrupts, ACtrlCDisabledWhenTheProgramStartedStaysDisabled) {
  CtrlInterrupts interrupts(true);
  // Taken, so that the system's own handler does not end the program, and
  // nothing more.
  EXPECT_TRUE(onConsoleEvent(CTRL_C_EVENT));
  interrupts.checkpoint(28);
  EXPECT_FALSE(takeInterrupt());
  // Ctrl+Break cannot be disabled: it stops the run as always.
  EXPECT_TRUE(onConsoleEvent(CTRL_BREAK_EVENT));
  EXPECT_THROW(interrupts.checkpoint(28), Interrupted);
}

TEST(CtrlInterrupts, WhetherCtrlCIsDisabledIsReadFromTheProcess) {
  const bool before = ctrlCDisabled();
  ASSERT_TRUE(::SetConsoleCtrlHandler(nullptr, TRUE));
  EXPECT_TRUE(ctrlCDisabled());
  ASSERT_TRUE(::SetConsoleCtrlHandler(nullptr, FALSE));
  EXPECT_FALSE(ctrlCDisabled());
  ::SetConsoleCtrlHandler(nullptr, before);
}

TEST(CtrlInterrupts, AClosingWindowEndsTheProgramAndWaitsForIt) {
  CtrlInterrupts interrupts;
  std::atomic<bool> returned{false};
  std::promise<void> handlerReturned;
  std::thread system([&] {
    EXPECT_TRUE(onConsoleEvent(CTRL_CLOSE_EVENT));
    returned = true;
    handlerReturned.set_value();
  });
  // The main thread learns of it at its next checkpoint, or from the event.
  EXPECT_EQ(::WaitForSingleObject(consoleEventHandle(), 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(windowClosing());
  try {
    interrupts.checkpoint(28);
    ADD_FAILURE() << "no ending";
  } catch (const Terminated& end) {
    EXPECT_EQ(end.outcome, Outcome::windowClosed);
  }
  // The handler holds the process until the files are closed: waited for
  // until a deadline, it does not return.
  EXPECT_EQ(handlerReturned.get_future().wait_for(std::chrono::milliseconds(200)),
            std::future_status::timeout);
  EXPECT_FALSE(returned);
  interrupts.finished();
  system.join();
  EXPECT_TRUE(returned);
}

TEST(CtrlInterrupts, LogoffAndShutdownEndItToo) {
  for (const DWORD event : {CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT}) {
    CtrlInterrupts interrupts;
    interrupts.finished();  // the main thread is already done: no wait
    EXPECT_TRUE(onConsoleEvent(event));
    EXPECT_THROW(interrupts.checkpoint(21), Terminated) << event;
  }
}

TEST(CtrlInterrupts, OtherEventsAreLeftToTheSystem) {
  CtrlInterrupts interrupts;
  EXPECT_FALSE(onConsoleEvent(1234));
  interrupts.checkpoint(28);
}

TEST(ExitStatus, OfEachOutcome) {
  EXPECT_EQ(exitStatusFor(Outcome::success), 0u);
  EXPECT_EQ(exitStatusFor(Outcome::failure), 1u);
  EXPECT_EQ(exitStatusFor(Outcome::interrupted), 130u);
  EXPECT_EQ(exitStatusFor(Outcome::windowClosed), 0xC000013Au);
}

}  // namespace
}  // namespace cmdwrap::win32
