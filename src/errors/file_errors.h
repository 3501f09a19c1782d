// The one translation from the cause of a failed file operation to the error
// number the run-time error report shows for the step that failed, kept as a
// table: for each step the positions it is reported at, the causes with a
// number of their own, and the number of every other cause. Each step names
// its position once, where it calls the file service.
#pragma once

#include <span>
#include <string>
#include <utility>

#include "errors/failure.h"

namespace cmdwrap {

enum class FileStep {
  openInput,         // opening the input file
  readInput,         // reading it, and the end-of-file test's byte ahead
  checkInput,        // the checks that it is still whole and unchanged
  lookupOutput,      // resolving the output name
  deleteOutput,      // the checks of the old output file, and putting the new one in its place
  createOutput,      // creating the new file (and putting it in place when there was no old one)
  writeOutput,       // writing a line of the script
  writeClosingByte,  // the closing Ctrl-Z
  closeFile,         // closing the output file, reported with the command lines it may have lost
  readClipboard,     // taking the clipboard's text
  writeClipboard,    // putting the script on the clipboard
};

struct CauseNumber {
  FileCause cause;
  int number;
};

struct FileStepNumbers {
  FileStep step;
  std::span<const unsigned> positions;   // where the program reports this step
  std::span<const CauseNumber> numbers;  // causes with a number of their own
  int otherNumber;                       // the number of every other cause
};

// The table itself, one entry per step.
std::span<const FileStepNumbers> fileStepNumbers();

int errorNumber(FileStep step, FileCause cause);

// The run-time error for `failure` in `step`, reported at `position`.
RuntimeError fileError(FileStep step, unsigned position, const FileFailure& failure);

// The run-time error for a clipboard failure of `cause` with `reason`.
RuntimeError stepError(FileStep step, unsigned position, FileCause cause, std::string reason);

// Runs `action`; a FileFailure it throws becomes the run-time error of `step`
// at `position`.
template <typename Action>
decltype(auto) inFileStep(FileStep step, unsigned position, Action&& action) {
  try {
    return std::forward<Action>(action)();
  } catch (const FileFailure& failure) {
    throw fileError(step, position, failure);
  }
}

}  // namespace cmdwrap
