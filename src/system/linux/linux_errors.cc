/*
 * Sorts errno values into the causes the program tells apart and builds the reason text that goes
 * with them. The throwing helpers put the file's name in front of the reason, while failureOf
 * returns a failure without one. Callers pass the error number in, so they must save errno before
 * a later call can overwrite it.
 */
#include "system/linux/linux_errors.h"

#include <cerrno>
#include <cstring>

namespace cmdwrap::linux_system {

FileCause causeOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return FileCause::notFound;
    case EACCES:
    case EPERM:
    case EBUSY:
    case ETXTBSY:
      return FileCause::noAccess;
    case ENAMETOOLONG:
    case EILSEQ:
      return FileCause::badName;
    case EISDIR:
      return FileCause::isFolder;
    case EROFS:
      return FileCause::readOnly;
    case EEXIST:
      return FileCause::exists;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return FileCause::noSpace;
    case EOPNOTSUPP:
    case ENOSYS:
      return FileCause::unsupported;
    // Anything unlisted, such as EIO or EMFILE, ends here; the reason from describe still tells
    // such errors apart.
    default:
      return FileCause::io;
  }
}

std::string describe(int error) {
  return error == ENAMETOOLONG
             ? "a folder or file name in it is longer than the system allows (255 bytes)"
             : std::strerror(error);
}

FileFailure failureOf(int error) { return FileFailure(causeOf(error), describe(error)); }

void fail(int error, const std::string& name) {
  throw FileFailure(causeOf(error), name + ": " + describe(error));
}

void fail(FileCause cause, const std::string& name, const std::string& why) {
  throw FileFailure(cause, name + ": " + why);
}

// For EIO on a.txt and the question "another program uses it", the reason reads "a.txt: cannot
// tell whether another program uses it: Input/output error".
void failToTell(int error, const std::string& name, const char* question) {
  fail(causeOf(error), name,
       std::string("cannot tell whether ") + question + ": " + describe(error));
}

bool noLocksHere(int error) { return error == ENOLCK || error == EINVAL || error == EOPNOTSUPP; }

}  // namespace cmdwrap::linux_system
