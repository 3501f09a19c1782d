// The program's main sequence: parse the command line, read the input from a
// file or the clipboard, convert, write the output to a file or the
// clipboard, beep. Every ending closes the files; the result says how the
// run ended, and the platform turns it into its exit status.
#pragma once

#include <optional>
#include <string_view>

#include "errors/failure.h"
#include "system/clipboard.h"
#include "system/files.h"
#include "system/interrupts.h"
#include "text/text_encoding.h"
#include "window/console.h"

namespace cmdwrap {

struct Services {
  Console& console;
  FileSystem& files;
  Clipboard& clipboard;
  Interrupts& interrupts;
  // How syntax files are read when the user chose it (CMDWRAP_TEXT, read at
  // start-up); else judgeSyntax judges.
  std::optional<TextEncoding> syntaxChoice = std::nullopt;
};

// `argumentText` is the command line after the program's name, in code page
// 932.
Outcome run(std::string_view argumentText, Services& services);

}  // namespace cmdwrap
