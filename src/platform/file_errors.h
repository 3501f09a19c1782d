// The one translation from the cause of a failed file operation to the error
// number the run-time error report shows for the step that failed. Each step
// names its position once, where it calls the file service.
#pragma once

#include <utility>

#include "platform/failure.h"

namespace cmdwrap {

enum class FileStep {
  openInput,     // opening the input file
  readInput,     // reading it, and the end-of-file test's byte ahead
  lookupOutput,  // looking the output name up
  deleteOutput,  // deleting the old output file
  createOutput,  // creating the new one
  writeOutput,   // writing a line of the script
  closeOutput,   // the closing Ctrl-Z
};

int errorNumber(FileStep step, const FileFailure& failure);

// The error number a platform gives a FileFailure of `cause`, which the
// steps report where the cause alone does not decide it.
int numberOf(FileCause cause);

// The run-time error for `failure` in `step`, reported at `position`.
RuntimeError fileError(FileStep step, unsigned position, const FileFailure& failure);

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
