// Syntax from the clipboard and the script to it. The reader splits the
// clipboard text at CR LF pairs into the line table; the writer puts the
// whole script on the clipboard. Both throw RuntimeError on failure.
#pragma once

#include <optional>
#include <string_view>

#include "system/clipboard.h"
#include "system/interrupts.h"
#include "table/line_table.h"
#include "text/text_encoding.h"
#include "window/console.h"

namespace cmdwrap {

// Splits `clipText` into sourceLines at CR LF pairs that start a character;
// a final CR LF gives no empty last line. Throws RuntimeError at the 2001st
// line.
void splitClipText(std::string_view clipText, LineTable& table, Interrupts& interrupts);

// Thrown by readClipboard after the no-text message box was closed.
struct NoClipboardText {};

void readClipboard(LineTable& table, Console& console, Clipboard& clipboard,
                   Interrupts& interrupts);

// The script as one text, every line followed by CR LF.
std::string scriptText(const LineTable& table);

// The syntax lines as one text, every line followed by CR LF: the bytes of
// the syntax file that judgeSyntax judges.
std::string syntaxText(const LineTable& table);

// Puts the script on the clipboard; `encoding` is that of the syntax lines,
// and so of the script's bytes.
void writeClipboard(const LineTable& table, TextEncoding encoding, Console& console,
                    Clipboard& clipboard, Interrupts& interrupts);

// The same for syntax lines from a file, whose bytes judgeSyntax judges
// first (with the user's choice, `chosen`). A text it cannot tell, or with a
// byte that fits no reading, stops the run with a RuntimeError before the
// clipboard is touched; a UTF-8 byte order mark at the start of the file
// does not reach the clipboard.
void writeClipboardFromFile(const LineTable& table, std::optional<TextEncoding> chosen,
                            Console& console, Clipboard& clipboard, Interrupts& interrupts);

}  // namespace cmdwrap
