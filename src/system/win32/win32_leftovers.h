// The output's folder on Windows as the removal of the temporary files that
// earlier runs left behind sees it (script/temporary_names.h makes the
// choices): its entries as the folder's listing tells of them, each opened
// with no sharing at all, so that the open fails while any other handle
// holds it (a run that writes its temporary file holds it), and deleted on
// that handle.
#pragma once

#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "script/temporary_names.h"
#include "system/win32/file_handles.h"

namespace cmdwrap::win32 {

class Win32LeftoverFolder : public LeftoverFolder {
 public:
  // `folder` ends in its separator.
  explicit Win32LeftoverFolder(std::wstring folder) : folder_(std::move(folder)) {}

  std::vector<std::string> entries() override;
  std::optional<EntryFacts> look(const std::string& name) override;
  EntryLock lock(const std::string& name) override;
  void remove(const std::string&) override { discard(held_); }
  void release() override { held_.reset(); }

 private:
  std::wstring folder_;  // with its final separator
  std::map<std::string, WIN32_FIND_DATAW> found_;
  Handle held_;
};

}  // namespace cmdwrap::win32
