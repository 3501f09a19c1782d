/*
 * Serves the bytes of one open input and detects when the file changed underneath the reader. The
 * state taken at opening is the fixed reference: size() reports it, the mapping is made with it,
 * and both checks compare a fresh fstat against it. The two free functions only decide which
 * failure fits the facts, while the class methods gather those facts and throw.
 */
#include "system/linux/linux_input.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "system/linux/linux_errors.h"

namespace cmdwrap::linux_system {
namespace {

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

std::optional<FileFailure> mappedInputFailure(const std::string& name, bool pagesLost,
                                              std::uint64_t sizeNow, std::uint64_t sizeAtOpen,
                                              int rereadError) {
  // Tested first, because a cut file loses pages too: opened at 10000 bytes and now at 4000, it is
  // reported as shorter whatever pagesLost and rereadError say.
  if (sizeNow < sizeAtOpen) {
    return FileFailure(
        FileCause::changed,
        name + ": input past end of file: another program made it shorter while it was read");
  }
  if (!pagesLost) return std::nullopt;
  if (rereadError != 0) {
    return FileFailure(causeOf(rereadError),
                       name + ": " + describe(rereadError) + " (a part of it could not be read)");
  }
  // Reached when a page was lost although the size is no smaller and the page reads again, as
  // after a cut that was filled up again.
  return FileFailure(FileCause::changed, name + ": the input changed while it was read");
}

std::optional<FileFailure> inputChange(const std::string& name, const struct stat& before,
                                       const struct stat& now,
                                       const std::optional<struct stat>& byName) {
  if (now.st_size < before.st_size) {
    return FileFailure(
        FileCause::changed,
        name + ": input past end of file: another program made it shorter while it was read");
  }
  // A file replaced under its name changes too (its link count, and so its
  // change time): the name says most.
  std::string how;
  // The order picks the most telling reason: the name first, then growth, then the times. A file
  // that went from 100 to 120 bytes also has new times, but is reported as "it grew from 100 to
  // 120 bytes".
  if (!byName) {
    how = "; its name leads to no file now";
  } else if (byName->st_dev != before.st_dev || byName->st_ino != before.st_ino) {
    how = "; its name leads to another file now";
  } else if (now.st_size > before.st_size) {
    how = "; it grew from " + std::to_string(before.st_size) + " to " +
          std::to_string(now.st_size) + " bytes";
  } else if (!sameTime(now.st_mtim, before.st_mtim) || !sameTime(now.st_ctim, before.st_ctim)) {
    how = "; another program wrote it";
  } else {
    return std::nullopt;
  }
  return FileFailure(FileCause::changed, name + ": the input changed while it was read" + how);
}

LinuxInput::LinuxInput(int fd, const struct stat& opened, std::string name, std::string path)
    : fd_(fd), opened_(opened), name_(std::move(name)), path_(std::move(path)) {}

LinuxInput::~LinuxInput() { ::close(fd_); }

std::uint64_t LinuxInput::size() const { return static_cast<std::uint64_t>(opened_.st_size); }

std::size_t LinuxInput::read(char* buffer, std::size_t count) {
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, count);
    // A short read is passed on as it is, so callers must loop until they get 0. Only a read
    // interrupted by a signal is repeated here.
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) fail(errno, name_);
  }
}

// Mapped rather than read: the pages of the system's cache become the
// lines, with no copy and no new memory for them.
std::optional<std::string_view> LinuxInput::map() {
  // An existing mapping is reused, so repeated calls give the same view; after a failed attempt
  // the next call tries again.
  if (!mapping_) mapping_ = MappedFile::map(fd_, size());
  if (!mapping_) return std::nullopt;
  return mapping_->bytes();
}

void LinuxInput::checkMapped() {
  if (!mapping_) return;
  struct stat now;
  if (::fstat(fd_, &now) != 0) fail(errno, name_);
  int rereadError = 0;
  if (mapping_->lost()) {
    // The page that was lost, read again, says whether it is gone or unreadable.
    char byte;
    // pread leaves the file position alone, so read() is not disturbed. Past the end of the file
    // it returns 0, which is no error: rereadError stays 0 and the size comparison decides.
    if (::pread(fd_, &byte, 1, static_cast<off_t>(mapping_->firstLost())) < 0) {
      rereadError = errno;
    }
  }
  if (auto failure = mappedInputFailure(
          name_, mapping_->lost(), static_cast<std::uint64_t>(now.st_size), size(), rereadError)) {
    throw *failure;
  }
}

void LinuxInput::checkUnchanged() {
  struct stat now;
  // fstat describes the file that was opened even if its name has since been removed or given to
  // another file; the name is looked up separately below.
  if (::fstat(fd_, &now) != 0) fail(errno, name_);
  std::optional<struct stat> byName;
  struct stat info;
  // stat follows links as the open did, so a link is compared by its target. A missing file or
  // folder leaves byName empty, which inputChange reports as a change; other errors leave the
  // question open and throw.
  if (::stat(path_.c_str(), &info) == 0) {
    byName = info;
  } else if (errno != ENOENT && errno != ENOTDIR) {
    failToTell(errno, name_, "the input changed while it was read");
  }
  if (auto failure = inputChange(name_, opened_, now, byName)) throw *failure;
}

}  // namespace cmdwrap::linux_system
