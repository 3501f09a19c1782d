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
  OutputPlace& findOutput(const std::string& name) override;
  void closeAll() override;

  // Interim, until the output is replaced in one step on Windows too: the
  // place findOutput gives composes these two as the program did before.
  // Its checkReplaceable deletes the old file after the checks (it should
  // change nothing), createNew creates the file under the output's own name
  // (not a temporary one), and replace only hands it over.
  // Deletes the file `name`; refused for a folder and for a file this
  // program holds open.
  void remove(const std::string& name);
  // Creates `name` as a new file; fails when a file of that name exists.
  OutputFile& create(const std::string& name);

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
  std::vector<std::unique_ptr<OutputPlace>> places_;
};

}  // namespace cmdwrap::win32
