// Start-up on Linux: takes the command line, opens the text window (the
// terminal, or plain lines when standard output is not one or is a dumb
// terminal), runs the main sequence and closes the window again, whatever
// happened.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/run.h"
#include "system/linux/headless_display.h"
#include "system/linux/linux_files.h"
#include "system/linux/signals.h"
#include "system/linux/terminal_display.h"
#include "system/linux/tool_clipboard.h"
#include "text/cp932_unicode.h"
#include "text/text_encoding.h"
#include "window/console.h"

namespace {

// The arguments as one text, the way a desktop command line holds them.
std::string argumentText(int argc, char** argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    text += argv[i];
  }
  return text;
}

// Whether the terminal is known to understand cursor movement, colours and
// the alternate screen: a dumb one, or one of no type at all, gets plain
// lines as without a terminal.
bool drawableTerminal() {
  const char* type = std::getenv("TERM");
  return type != nullptr && *type != '\0' && std::strcmp(type, "dumb") != 0;
}

// Whether the terminal `fd` belongs to a job other than this program's: a
// program started in the background (or put there) must neither take the
// terminal's modes nor read its keys, or the system stops it. A terminal
// that is not the program's controlling terminal belongs to no job.
bool inBackground(int fd) {
  const pid_t foreground = ::tcgetpgrp(fd);
  return foreground >= 0 && foreground != ::getpgrp();
}

// The text window: the terminal when standard output is one and this
// program's job has it, with keys read from the terminal device itself.
std::unique_ptr<cmdwrap::Display> openWindow(int& keyFd) {
  if (::isatty(STDOUT_FILENO) && drawableTerminal() && !inBackground(STDOUT_FILENO)) {
    keyFd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (keyFd < 0 && ::isatty(STDIN_FILENO)) keyFd = ::dup(STDIN_FILENO);
    if (keyFd >= 0 && inBackground(keyFd)) {
      ::close(keyFd);
      keyFd = -1;
    }
    if (keyFd >= 0)
      return std::make_unique<cmdwrap::linux_system::TerminalDisplay>(keyFd, STDOUT_FILENO);
  }
  return std::make_unique<cmdwrap::linux_system::HeadlessDisplay>();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace cmdwrap;
  linux_system::installSignalHandlers();
  Outcome outcome = Outcome::failure;
  int keyFd = -1;
  // Whatever fails, even before the window is open, ends in one line on
  // standard error and status 1.
  try {
    // A character that code page 932 cannot give back unchanged matters only
    // where it would be part of a file name.
    std::vector<std::string> problems;
    const std::string text =
        utf8ToCp932Marking(argumentText(argc, argv), cp932::unconvertibleMark, problems);
    if (const auto bad = firstMarkInNames(text)) {
      std::fprintf(stderr, "cmdwrap: a file name on the command line holds %s; nothing was done\n",
                   problems[*bad].c_str());
      return linux_system::exitStatusFor(Outcome::failure);
    }
    const TextChoice textChoice = cmdwrap::textChoice(std::getenv(textVariable));
    if (!textChoice.problem.empty()) {
      std::fprintf(stderr, "cmdwrap: %s; nothing was done\n", textChoice.problem.c_str());
      return linux_system::exitStatusFor(Outcome::failure);
    }
    std::unique_ptr<Display> window = openWindow(keyFd);
    Console console(*window);
    linux_system::LinuxFileSystem files;
    linux_system::ToolClipboard clipboard;
    linux_system::SignalInterrupts interrupts;
    Services services{console, files, clipboard, interrupts, textChoice.encoding};
    outcome = run(text, services);
  } catch (const Terminated& end) {
    outcome = end.outcome;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "cmdwrap: %s\n", error.what());
    outcome = Outcome::failure;
  } catch (...) {
    std::fprintf(stderr, "cmdwrap: the program failed for a reason it cannot name\n");
    outcome = Outcome::failure;
  }
  if (keyFd >= 0) ::close(keyFd);
  return linux_system::exitStatusFor(outcome);
}
