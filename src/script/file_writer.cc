#include "script/file_writer.h"

#include "errors/file_errors.h"
#include "script/script.h"
#include "text/cp932.h"

namespace cmdwrap {
namespace {

constexpr std::string_view outputLabel = "\x8fo\x97\xcd\x90\xe6:";  // 出力先:

// A name with wildcards is never replaced: one that matches something stops
// where the old output would be deleted, one that matches nothing where the
// new file would be created.
[[noreturn]] void refuseWildcards(const std::string& name, FileSystem& files,
                                  Interrupts& interrupts) {
  if (inFileStep(FileStep::lookupOutput, position::writeOutput,
                 [&] { return files.lookup(name); })) {
    interrupts.checkpoint(position::deleteOutput);
    throw RuntimeError(position::deleteOutput, errnum::pathNotFound,
                       name + ": a name with wildcards cannot be deleted");
  }
  interrupts.checkpoint(position::createOutput);
  throw RuntimeError(position::createOutput, errnum::badFileName,
                     name + ": no file matches the wildcards");
}

// Makes the new file and puts it in the place of whatever the name found.
// The old output stays as it was until the new file stands ready in its
// place; a failure before that leaves it untouched.
OutputFile& replaceOldFile(const LineTable& table, const std::string& name, FileSystem& files,
                           Interrupts& interrupts) {
  interrupts.checkpoint(position::writeOutput);
  if (name.size() > LineTable::maxNameBytes) {
    throw RuntimeError(
        position::writeOutput, errnum::nameTooLong,
        name + ": the name is longer than " + std::to_string(LineTable::maxNameBytes) + " bytes");
  }
  if (cp932::hasWildcard(name)) refuseWildcards(name, files, interrupts);
  OutputPlace& place = inFileStep(FileStep::lookupOutput, position::writeOutput,
                                  [&]() -> OutputPlace& { return files.findOutput(name); });
  const bool replacing = place.exists();
  if (replacing) {
    interrupts.checkpoint(position::deleteOutput);
    inFileStep(FileStep::deleteOutput, position::deleteOutput, [&] { place.checkReplaceable(); });
  }
  interrupts.checkpoint(position::createOutput);
  inFileStep(FileStep::createOutput, position::createOutput, [&] { place.createNew(); });
  // A stop that came while the new file was made ends the run here, and one
  // that comes before the rename ends it there: the old output as it was,
  // the new file removed.
  interrupts.checkpoint(position::createOutput);
  inFileStep(FileStep::createOutput, position::createOutput, [&] {
    // With the closing Ctrl-Z.
    place.makeRoom([&] { return std::uint64_t(scriptSize(table)) + 1; });
  });
  const unsigned renaming = replacing ? position::deleteOutput : position::createOutput;
  interrupts.checkpoint(renaming);
  // Taking the old output's place is where the old file goes away. A stop
  // that came while the name was looked at again is seen at the rename.
  const auto lastCheck = [&] { interrupts.checkpoint(renaming); };
  return replacing ? inFileStep(FileStep::deleteOutput, position::deleteOutput,
                                [&]() -> OutputFile& { return place.replace(lastCheck); })
                   : inFileStep(FileStep::createOutput, position::createOutput,
                                [&]() -> OutputFile& { return place.replace(lastCheck); });
}

}  // namespace

void writeScriptFile(const LineTable& table, const std::string& outputName, Console& console,
                     FileSystem& files, Interrupts& interrupts) {
  console.locate(0, 2);
  console.setColor(Screen::white);
  console.printLine({outputLabel, outputName});

  OutputFile& file = replaceOldFile(table, outputName, files, interrupts);
  forEachScriptLine(table, [&](std::string_view line, unsigned position) {
    interrupts.checkpoint(position);
    inFileStep(FileStep::writeOutput, position, [&] { file.writeLine(line); });
  });
  // The closing Ctrl-Z belongs to a whole script: one that cannot be written
  // is a failure of its own.
  inFileStep(FileStep::writeClosingByte, position::writeClosingByte, [&] { file.finish(); });
  // A file system that stores the data late says so when the file is
  // closed: the command lines may then be lost.
  inFileStep(FileStep::closeFile, position::writeCommand, [&] { file.close(); });
}

}  // namespace cmdwrap
