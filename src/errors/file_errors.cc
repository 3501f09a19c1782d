/*
 * Turns the cause of a failed file or clipboard step into the error number shown to the user. Each
 * step has one table entry with the positions where it can fail, the causes that have a number of
 * their own, and a number for the remaining causes. fileError and stepError look the number up and
 * build the RuntimeError, which the caller throws.
 */
#include "errors/file_errors.h"

namespace cmdwrap {
namespace {

using C = FileCause;
namespace n = errnum;

// The positions describe the steps for readers of fileStepNumbers(); errorNumber does not look at
// them, and callers pass the position themselves.
constexpr unsigned openInputAt[] = {position::readInput};
constexpr unsigned readInputAt[] = {position::readInput, position::inputAtEnd, position::readLine};
constexpr unsigned checkInputAt[] = {position::readLine};
constexpr unsigned lookupOutputAt[] = {position::writeOutput};
constexpr unsigned deleteOutputAt[] = {position::deleteOutput};
constexpr unsigned createOutputAt[] = {position::createOutput};
constexpr unsigned writeOutputAt[] = {position::writeHead1, position::writeHead2,
                                      position::writeCommand, position::writeTail1,
                                      position::writeTail2};
constexpr unsigned writeClosingByteAt[] = {position::writeClosingByte};
// Closing has no position number of its own and is reported under that of writing a command.
constexpr unsigned closeFileAt[] = {position::writeCommand};
constexpr unsigned readClipboardAt[] = {position::readClipboard};
constexpr unsigned writeClipboardAt[] = {position::writeClipboard};

// A missing input gives pathNotFound (63), not fileNotFound (53). Causes left out, such as io, get
// the step's fallback.
constexpr CauseNumber openInputNumbers[] = {
    {C::notFound, n::pathNotFound}, {C::noAccess, n::accessDenied}, {C::inUse, n::accessDenied},
    {C::isFolder, n::accessDenied}, {C::badName, n::badFileName},   {C::ambiguous, n::badFileName},
};
constexpr CauseNumber checkInputNumbers[] = {{C::changed, n::inputPastEnd}};
constexpr CauseNumber lookupOutputNumbers[] = {{C::badName, n::badFileName},
                                               {C::ambiguous, n::badFileName}};
// Every reason not to touch the old output but these is "access denied":
// read-only, in use, not deletable, or not known to be safe.
constexpr CauseNumber deleteOutputNumbers[] = {
    {C::isFolder, n::pathNotFound}, {C::notFound, n::pathNotFound},
    {C::badName, n::pathNotFound},  {C::openHere, n::fileAlreadyOpen},
    {C::ambiguous, n::badFileName},
};
constexpr CauseNumber createOutputNumbers[] = {
    {C::notFound, n::pathNotFound},
    {C::isFolder, n::pathNotFound},
    {C::badName, n::badFileName},
    {C::noAccess, n::accessDenied},
    {C::inUse, n::accessDenied},
    {C::readOnly, n::accessDenied},
    {C::noSpace, n::diskFull},
    {C::exists, n::fileExists},
    {C::noTemporaryName, n::noTemporaryName},
};
// Shared by writing, the closing byte and closing the file, so a full disk gives 67 at each of
// them.
constexpr CauseNumber fullDisk[] = {{C::noSpace, n::diskFull}};
// A clipboard that cannot be reached, or fails, is "unavailable".
constexpr CauseNumber clipboardNumbers[] = {{C::unconvertible, n::clipboardFormat}};

// The last column is the fallback for causes without a row. Reading has no rows, so each cause
// there gives ioError (57), while an unlisted cause in deleting gives accessDenied (75).
constexpr FileStepNumbers table[] = {
    {FileStep::openInput, openInputAt, openInputNumbers, n::ioError},
    {FileStep::readInput, readInputAt, {}, n::ioError},
    {FileStep::checkInput, checkInputAt, checkInputNumbers, n::ioError},
    {FileStep::lookupOutput, lookupOutputAt, lookupOutputNumbers, n::ioError},
    {FileStep::deleteOutput, deleteOutputAt, deleteOutputNumbers, n::accessDenied},
    {FileStep::createOutput, createOutputAt, createOutputNumbers, n::ioError},
    {FileStep::writeOutput, writeOutputAt, fullDisk, n::ioError},
    {FileStep::writeClosingByte, writeClosingByteAt, fullDisk, n::ioError},
    {FileStep::closeFile, closeFileAt, fullDisk, n::ioError},
    {FileStep::readClipboard, readClipboardAt, clipboardNumbers, n::clipboardUnavailable},
    {FileStep::writeClipboard, writeClipboardAt, clipboardNumbers, n::clipboardUnavailable},
};

}  // namespace

// The table has static lifetime, so the span stays valid for the whole run.
std::span<const FileStepNumbers> fileStepNumbers() { return table; }

// Finds the step, then the cause within it: createOutput with noSpace gives 67 from its row;
// deleteOutput with inUse has no row and gives 75.
int errorNumber(FileStep step, FileCause cause) {
  for (const FileStepNumbers& entry : table) {
    if (entry.step != step) continue;
    for (const CauseNumber& row : entry.numbers) {
      if (row.cause == cause) return row.number;
    }
    return entry.otherNumber;
  }
  // Reached only for a step without an entry in the table; a new FileStep needs one to get numbers
  // of its own.
  return n::ioError;
}

RuntimeError fileError(FileStep step, unsigned position, const FileFailure& failure) {
  return stepError(step, position, failure.cause(), failure.reason());
}

// Takes cause and reason separately, so that failures other than FileFailure, such as
// ClipboardFailure, can use the same table.
RuntimeError stepError(FileStep step, unsigned position, FileCause cause, std::string reason) {
  return RuntimeError(position, errorNumber(step, cause), std::move(reason));
}

}  // namespace cmdwrap
