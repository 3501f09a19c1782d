// The program's main sequence: parse the command line, read the input from a
// file or the clipboard, convert, write the output to a file or the
// clipboard, beep. Every ending closes the files; the result is the exit
// status.
#pragma once

#include <string_view>

#include "platform/clipboard.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/interrupts.h"

namespace cmdwrap {

namespace exitStatus {
constexpr int success = 0;        // the script was written, or the usage text shown
constexpr int failure = 1;        // a run-time error report, or no text to convert
constexpr int interrupted = 130;  // stopped with Ctrl+C
constexpr int signalBase = 128;   // ended by a hangup or termination signal
}  // namespace exitStatus

struct Services {
  Console& console;
  FileSystem& files;
  Clipboard& clipboard;
  Interrupts& interrupts;
};

// `argumentText` is the command line after the program's name, in code page
// 932.
int run(std::string_view argumentText, Services& services);

}  // namespace cmdwrap
