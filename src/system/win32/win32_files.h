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
// The input is win32_input.h's; the output's entry and the new file,
// win32_output_entry.h's, under the script file's rules.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "script/temporary_names.h"
#include "system/files.h"
#include "system/output_entry.h"
#include "system/win32/win32_errors.h"

struct _BY_HANDLE_FILE_INFORMATION;  // windows.h's BY_HANDLE_FILE_INFORMATION

namespace cmdwrap::win32 {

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
  using Identity = EntryIdentity;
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
