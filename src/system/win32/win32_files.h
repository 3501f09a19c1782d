// The file services on Windows, through the W functions. Names arrive in
// code page 932 and are converted strictly at this edge. A name finds its
// entry once (file_names.h): by the system's lookup, which also knows 8.3
// names, and, where a folder may hold names that differ only in case, by
// every entry that answers to it, several of which make the name ambiguous.
// The input is opened shared for reading and writing but not for deletion.
// A file this program holds open is recognised under any of its names (8.3
// names, another case, ".\", a hard link) by its volume and file index, and
// is never replaced. A name that opens a device (con.sbs, NUL, \\.\...) is
// refused as a file.
//
// The old output is replaced in one step: it is first opened for deletion
// with no sharing, so that a handle any other program holds, whatever its
// sharing, shows it in use; the new file is made under a temporary name in
// the output's folder (.cmdwrap-PID-N.tmp) and renamed over the old entry on its
// handle, which the system refuses while any handle to the old entry is
// open (attributes-only ones included). Nothing is ever deleted while
// another handle could keep it waiting to be deleted.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "system/files.h"
#include "script/temporary_names.h"

struct _BY_HANDLE_FILE_INFORMATION;  // windows.h's BY_HANDLE_FILE_INFORMATION

namespace cmdwrap::win32 {

// The cause a Win32 error code stands for.
FileCause causeOf(unsigned long error);

class Win32FileSystem final : public FileSystem {
 public:
  // `random` gives the bytes of the temporary names.
  explicit Win32FileSystem(RandomSource random = systemRandomBytes) : random_(std::move(random)) {}
  ~Win32FileSystem() override { closeAll(); }
  Win32FileSystem(const Win32FileSystem&) = delete;
  Win32FileSystem& operator=(const Win32FileSystem&) = delete;

  InputFile& openInput(const std::string& name) override;
  bool lookup(const std::string& pattern) override;
  OutputPlace& findOutput(const std::string& name) override;
  void closeAll() override;

  // A file's identity: the serial number of its volume and its index there.
  struct Identity {
    unsigned long volume;
    unsigned long long index;
    bool operator==(const Identity&) const = default;
  };
  // The identity of the file GetFileInformationByHandle told of.
  static Identity identityFrom(const _BY_HANDLE_FILE_INFORMATION& info);

  // Whether `identity` is a file this program has open as its input.
  bool isOpenHere(const Identity& identity) const;

  const RandomSource& random() const { return random_; }

 private:
  RandomSource random_;
  std::vector<std::unique_ptr<InputFile>> inputs_;
  std::vector<Identity> inputIdentities_;
  std::vector<std::unique_ptr<OutputPlace>> places_;
};

}  // namespace cmdwrap::win32
