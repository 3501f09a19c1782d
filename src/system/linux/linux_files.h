// The file services on Linux. Names arrive in code page 932 and are found
// the way a desktop file system finds them (linux_names.h). A file this
// program holds open cannot be replaced, under any of its names. Locks
// (linux_locks.h) are taken on the files this program holds and looked for
// on the old output. The input is linux_input.h's; the output's entry and
// the new file, linux_output_entry.h's, under the script file's rules.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "script/temporary_names.h"
#include "system/files.h"

namespace cmdwrap::linux_system {

class LinuxFileSystem final : public FileSystem {
 public:
  // `random` gives the bytes of the temporary names.
  explicit LinuxFileSystem(RandomSource random = systemRandomBytes) : random_(std::move(random)) {}
  ~LinuxFileSystem() override { closeAll(); }
  LinuxFileSystem(const LinuxFileSystem&) = delete;
  LinuxFileSystem& operator=(const LinuxFileSystem&) = delete;

  InputFile& openInput(const std::string& name) override;
  bool lookup(const std::string& pattern) override;
  OutputPlace& findOutput(const std::string& name) override;
  void closeAll() override;

  // A file's identity: its device and inode.
  struct Identity {
    dev_t device;
    ino_t inode;
    bool operator==(const Identity&) const = default;
  };
  // Whether the file is one of this program's open inputs.
  bool isOpenHere(const Identity& identity) const;

  const RandomSource& random() const { return random_; }

 private:
  RandomSource random_;
  std::vector<std::unique_ptr<InputFile>> inputs_;
  std::vector<Identity> inputIdentities_;
  std::vector<std::unique_ptr<OutputPlace>> places_;
};

}  // namespace cmdwrap::linux_system
