// The file services on Windows, through the W functions. Names arrive in
// code page 932 and are converted strictly at this edge. The input is opened
// shared for reading and writing but not for deletion; the lookup uses the
// system's own wildcards and case rules (FindFirstFileW). A file this program
// holds open is recognised under any of its names (8.3 names, another case,
// ".\", a hard link) by its volume and file index, and is never deleted. A
// name that opens a device (con.sbs, NUL, \\.\...) is refused as a file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"

struct _BY_HANDLE_FILE_INFORMATION;  // windows.h's BY_HANDLE_FILE_INFORMATION

namespace cmdwrap::win32 {

// The cause a Win32 error code stands for; numberOf (file_errors.h) gives
// its error number.
FileCause causeOf(unsigned long error);

class Win32FileSystem final : public FileSystem {
 public:
  Win32FileSystem() = default;
  ~Win32FileSystem() override { closeAll(); }
  Win32FileSystem(const Win32FileSystem&) = delete;
  Win32FileSystem& operator=(const Win32FileSystem&) = delete;

  InputFile& openInput(const std::string& name) override;
  bool lookup(const std::string& pattern) override;
  void remove(const std::string& name) override;
  OutputFile& create(const std::string& name) override;
  void closeAll() override;

  // A file's identity: the serial number of its volume and its index there.
  struct Identity {
    unsigned long volume;
    unsigned long long index;
    bool operator==(const Identity&) const = default;
  };
  // The identity of the file GetFileInformationByHandle told of.
  static Identity identityFrom(const _BY_HANDLE_FILE_INFORMATION& info);

 private:
  bool isOpenHere(const Identity& identity) const;

  std::vector<std::unique_ptr<InputFile>> inputs_;
  std::vector<Identity> inputIdentities_;
  std::vector<std::unique_ptr<OutputFile>> outputs_;
};

}  // namespace cmdwrap::win32
