// The file services on POSIX. Names arrive in code page 932 and are found the
// way a desktop file system finds them: a path component without an exact
// match is matched ignoring ASCII case, comparing names as code page 932. A
// file this program holds open cannot be deleted, under any of its names.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"

namespace cmdwrap::posix {

// The system path (UTF-8) for a code-page-932 name, each component matched
// as described above; components that do not exist are taken as they are.
// Throws FileFailure (badName) for a name that has no UTF-8 spelling.
std::string systemPath(const std::string& name);

class PosixFileSystem final : public FileSystem {
 public:
  PosixFileSystem() = default;
  ~PosixFileSystem() override { closeAll(); }
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

  InputFile& openInput(const std::string& name) override;
  bool lookup(const std::string& pattern) override;
  OutputPlace& findOutput(const std::string& name) override;
  void closeAll() override;

  void remove(const std::string& name);
  OutputFile& create(const std::string& name);

 private:
  struct Identity {
    dev_t device;
    ino_t inode;
  };
  bool isOpenHere(const std::optional<Identity>& identity) const;

  std::vector<std::unique_ptr<InputFile>> inputs_;
  std::vector<Identity> inputIdentities_;
  std::vector<std::unique_ptr<OutputFile>> outputs_;
  std::vector<std::unique_ptr<OutputPlace>> places_;
};

}  // namespace cmdwrap::posix
