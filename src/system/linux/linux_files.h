// The file services on Linux. Names arrive in code page 932 and are
// found the way a desktop file system finds them: a path component is matched
// ignoring ASCII case, comparing names as code page 932, and a name that
// several entries of a folder match apart from case is refused rather than
// guessed. A file this program holds open cannot be replaced, under any of
// its names. Locks: open-file-description locks (fcntl) and flock(2) locks,
// taken on the files this program holds and looked for on the old output.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "system/files.h"
#include "script/temporary_names.h"

namespace cmdwrap::linux_system {

// A code-page-932 name resolved into a system path (UTF-8): each component
// is the entry of its folder that matches it apart from ASCII case (its exact
// spelling when the folder cannot be listed); components that do not exist
// are taken as they are. `ambiguity`, when not empty, is the reason to refuse
// the name: several entries of a folder match one component.
struct ResolvedName {
  std::string path;
  std::string ambiguity;
};

// Throws FileFailure (badName) for a name that has no UTF-8 spelling.
ResolvedName resolveName(const std::string& name);

// The system path of a name; throws FileFailure (badName, or ambiguous when
// several entries match it).
std::string systemPath(const std::string& name);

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
  // Takes over a new output file.
  OutputFile& adoptOutput(std::unique_ptr<OutputFile> file);

  const RandomSource& random() const { return random_; }

 private:
  RandomSource random_;
  std::vector<std::unique_ptr<InputFile>> inputs_;
  std::vector<Identity> inputIdentities_;
  std::vector<std::unique_ptr<OutputFile>> outputs_;
  std::vector<std::unique_ptr<OutputPlace>> places_;
};

}  // namespace cmdwrap::linux_system
