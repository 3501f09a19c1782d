// The output's folder on Linux as the removal of the temporary files that
// earlier runs left behind sees it (script/temporary_names.h makes the
// choices): entries looked at with lstat, opened without following a link
// and without waiting, and locked the way a run locks its temporary file.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "script/temporary_names.h"

namespace cmdwrap::linux_system {

class LinuxLeftoverFolder : public LeftoverFolder {
 public:
  // `folder` is a system path, "" for the current folder.
  explicit LinuxLeftoverFolder(std::string folder) : folder_(std::move(folder)) {}
  ~LinuxLeftoverFolder() override { release(); }
  LinuxLeftoverFolder(const LinuxLeftoverFolder&) = delete;
  LinuxLeftoverFolder& operator=(const LinuxLeftoverFolder&) = delete;

  std::vector<std::string> entries() override;
  std::optional<EntryFacts> look(const std::string& name) override;
  EntryLock lock(const std::string& name) override;
  void remove(const std::string& name) override;
  void release() override;

 private:
  std::string folder_;
  struct stat seen_ {};
  int fd_ = -1;
};

}  // namespace cmdwrap::linux_system
