// Writes the script to the file named `outputName`: prints the status line,
// checks what the name finds, creates the new file under a temporary name and
// puts it in the old one's place, writes the script line by line, its closing
// Ctrl-Z, and closes it. Throws RuntimeError on every failure; a failure
// before the new file is in place leaves the old one as it was. A file left
// open by a failure gets its closing Ctrl-Z when `files` closes it.
#pragma once

#include <string>

#include "system/files.h"
#include "system/interrupts.h"
#include "table/line_table.h"
#include "window/console.h"

namespace cmdwrap {

void writeScriptFile(const LineTable& table, const std::string& outputName, Console& console,
                     FileSystem& files, Interrupts& interrupts);

}  // namespace cmdwrap
