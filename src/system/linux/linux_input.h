// The input file on Linux: read, or mapped from the system's cache, and
// held against what it was when it was opened.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "system/files.h"
#include "system/linux/mapped_file.h"

namespace cmdwrap::linux_system {

// Why a mapped input is not what was read from it, or nothing: `pagesLost`
// when pages of it could not be mapped (a SIGBUS was taken), its size now
// and when it was opened, and `rereadError`, the system's error on reading
// the first lost page again (0 when it could be read). A file that became
// shorter was cut ("made it shorter"); a page that cannot be read now is a
// read error with the system's reason; one that reads again now was changed.
std::optional<FileFailure> mappedInputFailure(const std::string& name, bool pagesLost,
                                              std::uint64_t sizeNow, std::uint64_t sizeAtOpen,
                                              int rereadError);

// Why an input is not the file that was opened, as it was then, or nothing:
// `before` as it was taken when it was opened, `now` from the open file, and
// `byName` what its name leads to now (nothing when it leads to no file).
std::optional<FileFailure> inputChange(const std::string& name, const struct stat& before,
                                       const struct stat& now,
                                       const std::optional<struct stat>& byName);

// An input file open as `fd` (which it closes), `opened` its state then.
class LinuxInput : public InputFile {
 public:
  LinuxInput(int fd, const struct stat& opened, std::string name, std::string path);
  ~LinuxInput() override;
  LinuxInput(const LinuxInput&) = delete;
  LinuxInput& operator=(const LinuxInput&) = delete;

  std::uint64_t size() const override;
  std::size_t read(char* buffer, std::size_t count) override;
  std::optional<std::string_view> map() override;
  void checkMapped() override;
  void checkUnchanged() override;

 private:
  int fd_;
  struct stat opened_;
  std::string name_;
  std::string path_;
  std::unique_ptr<MappedFile> mapping_;
};

}  // namespace cmdwrap::linux_system
