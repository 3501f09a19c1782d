#include "script/file_writer.h"

#include "platform/cp932.h"
#include "platform/file_errors.h"
#include "script/script.h"

namespace cmdwrap {
namespace {

constexpr std::string_view outputLabel = "\x8fo\x97\xcd\x90\xe6:";  // 出力先:

// Makes way for the new file: deletes whatever file matches the name.
void removeOldFile(const std::string& name, FileSystem& files, Interrupts& interrupts) {
  interrupts.checkpoint(position::writeOutput);
  if (name.size() > LineTable::maxNameBytes) {
    throw RuntimeError(
        position::writeOutput, errnum::nameTooLong,
        name + ": the name is longer than " + std::to_string(LineTable::maxNameBytes) + " bytes");
  }
  if (!inFileStep(FileStep::lookupOutput, position::writeOutput,
                  [&] { return files.lookup(name); })) {
    return;
  }
  interrupts.checkpoint(position::deleteOutput);
  if (cp932::hasWildcard(name)) {
    throw RuntimeError(position::deleteOutput, errnum::pathNotFound,
                       name + ": a name with wildcards cannot be deleted");
  }
  inFileStep(FileStep::deleteOutput, position::deleteOutput, [&] { files.remove(name); });
}

OutputFile& createNewFile(const std::string& name, FileSystem& files, Interrupts& interrupts) {
  interrupts.checkpoint(position::createOutput);
  if (cp932::hasWildcard(name)) {
    throw RuntimeError(position::createOutput, errnum::badFileName,
                       name + ": no file matches the wildcards");
  }
  return inFileStep(FileStep::createOutput, position::createOutput,
                    [&]() -> OutputFile& { return files.create(name); });
}

}  // namespace

void writeScriptFile(const LineTable& table, const std::string& outputName, Console& console,
                     FileSystem& files, Interrupts& interrupts) {
  console.locate(0, 2);
  console.setColor(Screen::white);
  console.printLine({outputLabel, outputName});

  removeOldFile(outputName, files, interrupts);
  OutputFile& file = createNewFile(outputName, files, interrupts);
  file.reserve(leastScriptSize(table) + 1);  // with the closing Ctrl-Z
  forEachScriptLine(table, [&](std::string_view line, unsigned position) {
    interrupts.checkpoint(position);
    inFileStep(FileStep::writeOutput, position, [&] { file.writeLine(line); });
  });
  // The closing Ctrl-Z belongs to a whole script: one that cannot be written
  // is a failure of its own.
  inFileStep(FileStep::closeOutput, position::closeOutput, [&] { file.close(); });
}

}  // namespace cmdwrap
