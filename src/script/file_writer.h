// Writes the script to the file named `outputName`: prints the status line,
// deletes an existing file of that name, creates it anew and writes the
// script line by line. The file stays open in `files` and gets its closing
// Ctrl-Z when the program ends. Throws RuntimeError on every failure.
#pragma once

#include <string>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/interrupts.h"
#include "table/line_table.h"

namespace cmdwrap {

void writeScriptFile(const LineTable& table, const std::string& outputName, Console& console,
                     FileSystem& files, Interrupts& interrupts);

}  // namespace cmdwrap
