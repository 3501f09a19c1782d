// Fills the line table from the input file: prints the I: and O: status
// lines, opens the file and reads it line by line. Lines end at CR or CR LF;
// a lone LF stays in its line, NUL bytes are dropped, and a Ctrl-Z that is the
// last byte of the file ends the input. The file is read up to the size it
// had when it was opened; one that ends sooner is a read failure (94,
// inputPastEnd). A file that can be mapped (InputFile::map) is, and its lines
// are views of it; other lines are copied into the table's storage. Stops are
// looked for before each line and each block of 1 MiB. Throws RuntimeError on
// every failure (the file stays open in `files` until the program ends).
#pragma once

#include <string>

#include "system/files.h"
#include "system/interrupts.h"
#include "table/line_table.h"
#include "window/console.h"

namespace cmdwrap {

void readInputFile(LineTable& table, const std::string& inputName, const std::string& outputName,
                   Console& console, FileSystem& files, Interrupts& interrupts);

}  // namespace cmdwrap
