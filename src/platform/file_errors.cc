/*
 * Turns the cause of a failed file operation, together with the step it failed in, into the number
 * of a run-time error. A step's own choice comes first; a cause the step does not single out keeps
 * the number the FileFailure already carries. numberOf derives a number from the cause alone, for
 * code that throws such a failure.
 */
#include "platform/file_errors.h"

namespace cmdwrap {

int errorNumber(FileStep step, const FileFailure& failure) {
  const FileCause cause = failure.cause();
  // The same cause can give different numbers: isFolder is accessDenied when opening the input but
  // pathNotFound when deleting or creating the output.
  switch (step) {
    case FileStep::openInput:
      switch (cause) {
        case FileCause::notFound:
          return errnum::pathNotFound;
        case FileCause::noAccess:
        case FileCause::inUse:
        case FileCause::isFolder:
          return errnum::accessDenied;
        case FileCause::badName:
          return errnum::badFileName;
        default:
          break;
      }
      break;
    case FileStep::deleteOutput:
      switch (cause) {
        case FileCause::isFolder:
        case FileCause::notFound:
        case FileCause::badName:
          return errnum::pathNotFound;
        case FileCause::openHere:
          return errnum::fileAlreadyOpen;
        default:
          // Returns for all remaining causes, so a delete never falls back on the failure's own
          // number and the case needs no break.
          return errnum::accessDenied;
      }
    case FileStep::createOutput:
      switch (cause) {
        case FileCause::notFound:
        case FileCause::isFolder:
          return errnum::pathNotFound;
        case FileCause::badName:
          return errnum::badFileName;
        case FileCause::noAccess:
        case FileCause::inUse:
        case FileCause::readOnly:
          return errnum::accessDenied;
        case FileCause::noSpace:
          return errnum::diskFull;
        default:
          break;
      }
      break;
    case FileStep::writeOutput:
    case FileStep::closeOutput:
      if (cause == FileCause::noSpace) return errnum::diskFull;
      break;
    case FileStep::readInput:
    case FileStep::lookupOutput:
      break;
  }
  // This number can differ from numberOf(cause): an input that shrank while mapped has cause io
  // but carries inputPastEnd, where numberOf would give ioError.
  return failure.number();
}

int numberOf(FileCause cause) {
  switch (cause) {
    case FileCause::notFound:
      return errnum::fileNotFound;
    case FileCause::noAccess:
    case FileCause::inUse:
    case FileCause::readOnly:
    case FileCause::isFolder:
      return errnum::accessDenied;
    case FileCause::badName:
      return errnum::badFileName;
    case FileCause::openHere:
      return errnum::fileAlreadyOpen;
    case FileCause::noSpace:
      return errnum::diskFull;
    case FileCause::exists:
      return errnum::fileExists;
    case FileCause::io:
      break;
  }
  return errnum::ioError;
}

RuntimeError fileError(FileStep step, unsigned position, const FileFailure& failure) {
  return RuntimeError(position, errorNumber(step, failure), failure.reason());
}

}  // namespace cmdwrap
