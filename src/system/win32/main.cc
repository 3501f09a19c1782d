// Start-up on Windows: takes the command line as typed, opens the text
// window (the console, or plain lines when standard output is not one), runs
// the main sequence and closes the window again, whatever happened.
#include <windows.h>

#include <exception>
#include <memory>
#include <string>

#include "app/run.h"
#include "system/win32/command_line.h"
#include "system/win32/console_display.h"
#include "system/win32/ctrl_interrupts.h"
#include "system/win32/exit_status.h"
#include "system/win32/headless_display.h"
#include "system/win32/text.h"
#include "system/win32/win32_clipboard.h"
#include "system/win32/win32_files.h"
#include "text/text_encoding.h"
#include "window/console.h"

namespace {

std::unique_ptr<cmdwrap::Display> openWindow() {
  if (auto console = cmdwrap::win32::ConsoleDisplay::open()) return console;
  return std::make_unique<cmdwrap::win32::HeadlessDisplay>();
}

void reportStartFailure(const std::string& problem) {
  cmdwrap::win32::writeLine(cmdwrap::Stream::error, "cmdwrap: " + problem,
                            cmdwrap::win32::lineCodePage());
}

}  // namespace

int main() {
  using namespace cmdwrap;
  // Outlives the window and the files: a closing console waits for both.
  win32::CtrlInterrupts interrupts;
  Outcome outcome = Outcome::failure;
  // Whatever fails, even before the window is open, ends in one line on
  // standard error and status 1.
  try {
    const win32::ArgumentText arguments = win32::argumentText(::GetCommandLineW());
    const auto textValue = win32::environmentValue(textVariable);
    const TextChoice textChoice = cmdwrap::textChoice(textValue ? textValue->c_str() : nullptr);
    if (!arguments.text) {
      reportStartFailure(arguments.problem);
    } else if (!textChoice.problem.empty()) {
      reportStartFailure(textChoice.problem + "; nothing was done");
    } else {
      std::unique_ptr<Display> window = openWindow();
      Console console(*window);
      win32::Win32FileSystem files;
      win32::Win32Clipboard clipboard;
      Services services{console, files, clipboard, interrupts, textChoice.encoding};
      outcome = run(*arguments.text, services);
    }
  } catch (const Terminated& end) {
    outcome = end.outcome;
  } catch (const std::exception& error) {
    reportStartFailure(error.what());
    outcome = Outcome::failure;
  } catch (...) {
    reportStartFailure("the program failed for a reason it cannot name");
    outcome = Outcome::failure;
  }
  interrupts.finished();
  const unsigned long status = win32::exitStatusFor(outcome);
  // A clipboard read given up on may still wait for another program: the
  // process ends here, with its status, whatever that read does. The files
  // and the window are closed, and nothing is buffered.
  if (win32::readLeftBehind()) ::TerminateProcess(::GetCurrentProcess(), status);
  return static_cast<int>(status);
}
