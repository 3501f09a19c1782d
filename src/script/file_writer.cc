#include "script/file_writer.h"

#include "platform/cp932.h"
#include "script/script.h"

namespace cmdwrap {
namespace {

constexpr std::string_view outputLabel = "\x8fo\x97\xcd\x90\xe6:";  // 出力先:

int deleteErrorNumber(const FileFailure& failure) {
  switch (failure.cause()) {
    case FileCause::isFolder:
    case FileCause::notFound:
    case FileCause::badName:
      return errnum::pathNotFound;
    case FileCause::openHere:
      return errnum::fileAlreadyOpen;
    default:
      return errnum::accessDenied;
  }
}

int createErrorNumber(const FileFailure& failure) {
  switch (failure.cause()) {
    case FileCause::notFound:
    case FileCause::isFolder:
      return errnum::pathNotFound;
    case FileCause::badName:
      return errnum::badFileName;
    case FileCause::noAccess:
    case FileCause::readOnly:
      return errnum::accessDenied;
    case FileCause::noSpace:
      return errnum::diskFull;
    default:
      return failure.number();
  }
}

// Makes way for the new file: deletes whatever file matches the name.
void removeOldFile(const std::string& name, FileSystem& files, Interrupts& interrupts) {
  interrupts.checkpoint(position::writeOutput);
  if (name.size() > LineTable::maxNameBytes) {
    throw RuntimeError(
        position::writeOutput, errnum::nameTooLong,
        name + ": the name is longer than " + std::to_string(LineTable::maxNameBytes) + " bytes");
  }
  bool found = false;
  try {
    found = files.lookup(name);
  } catch (const FileFailure& failure) {
    throw RuntimeError(position::writeOutput, failure.number(), failure.reason());
  }
  if (!found) return;
  interrupts.checkpoint(position::deleteOutput);
  if (cp932::hasWildcard(name)) {
    throw RuntimeError(position::deleteOutput, errnum::pathNotFound,
                       name + ": a name with wildcards cannot be deleted");
  }
  try {
    files.remove(name);
  } catch (const FileFailure& failure) {
    throw RuntimeError(position::deleteOutput, deleteErrorNumber(failure), failure.reason());
  }
}

OutputFile& createNewFile(const std::string& name, FileSystem& files, Interrupts& interrupts) {
  interrupts.checkpoint(position::createOutput);
  if (cp932::hasWildcard(name)) {
    throw RuntimeError(position::createOutput, errnum::badFileName,
                       name + ": no file matches the wildcards");
  }
  try {
    return files.create(name);
  } catch (const FileFailure& failure) {
    throw RuntimeError(position::createOutput, createErrorNumber(failure), failure.reason());
  }
}

}  // namespace

void writeScriptFile(const LineTable& table, const std::string& outputName, Console& console,
                     FileSystem& files, Interrupts& interrupts) {
  console.locate(0, 2);
  console.setColor(Screen::white);
  console.printLine({outputLabel, outputName});

  removeOldFile(outputName, files, interrupts);
  OutputFile& file = createNewFile(outputName, files, interrupts);
  forEachScriptLine(table, [&](std::string_view line, unsigned position) {
    interrupts.checkpoint(position);
    try {
      file.writeLine(line);
    } catch (const FileFailure& failure) {
      throw RuntimeError(
          position, failure.cause() == FileCause::noSpace ? errnum::diskFull : failure.number(),
          failure.reason());
    }
  });
}

}  // namespace cmdwrap
