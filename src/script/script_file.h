// The script file's rules, the same on every system: how the new file takes
// the old output's place, and how the script is written into it. It is the
// OutputPlace an output name found and, once in place, the OutputFile the
// lines go to; the system calls beneath are an OutputEntry's.
//
// The replace protocol, step by step, and what an ending at each step
// leaves (doc/linux.md and doc/windows.md give the user's table):
//
//   looked up     the name is resolved once; nothing made yet.
//   checked       the old entry may be replaced; its identity is kept.
//                 Any ending: the old output as it was, nothing made.
//   created       (the leftovers of earlier runs removed first: see
//                 temporary_names.h) the new file exists, empty, under a temporary name beside
//                 the old one (a random name no other user can guess, tried
//                 exclusively, up to temporaryTries names), locked,
//                 registered for removal,
//                 with the old file's permissions (or attributes), and
//                 room for the script set aside.
//                 Any ending but a kill: the temporary file removed, the old
//                 output as it was. A kill leaves the temporary file.
//   checked again the name still leads to the entry checked (or still to
//                 none); otherwise the temporary file is removed and the
//                 run stops, the other program's file kept.
//   in place      one rename puts the new file over the old entry. From
//                 here the old output is gone; every ending but a kill
//                 leaves the whole lines written so far, cut back after a
//                 partial line, and the closing Ctrl-Z, with no room set
//                 aside beyond it. A kill leaves what was written.
//   closed        the whole script and its closing Ctrl-Z.
//
// Where the file system cannot rename at all (the rename is not supported,
// never a failure that may be a device's), the step "in place" becomes:
//   written aside the lines go into the new file under its temporary name,
//                 the old output as it was; any ending removes the new file.
//   putting in place, once the script is whole: the entry checked again, the
//                 old entry deleted, a file of its name made and filled from
//                 the new file, which then goes. The one case where the old
//                 output is gone before the new one stands: any ending from
//                 here leaves the new file, whole, and a failure names it.
//
// Why the new file takes the old one's place before the first line is
// written: the report's positions for deleting the old output (21) and
// creating the new one (24) come before those of the lines (25-31), and a
// failure of either must leave the old output as it was. A file that is
// in place when the first line is written can only fail at a line, with
// the lines so far kept.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "script/temporary_names.h"
#include "system/files.h"
#include "system/output_entry.h"

namespace cmdwrap {

class ScriptFile final : public OutputPlace, public OutputFile {
 public:
  // `name` is the output's name as given, for the reports.
  ScriptFile(std::string name, std::unique_ptr<OutputEntry> entry);
  // A file in place gets its closing Ctrl-Z and is closed; a new file not
  // yet in place is removed.
  ~ScriptFile() override;
  ScriptFile(const ScriptFile&) = delete;
  ScriptFile& operator=(const ScriptFile&) = delete;

  bool exists() const override;
  void checkReplaceable() override;
  void createNew() override;
  using OutputPlace::replace;
  OutputFile& replace(const std::function<void()>& lastCheck) override;

  void makeRoom(const std::function<std::uint64_t()>& scriptBytes) override;

  void writeLine(std::string_view line) override;
  void finish() override;
  void close() override;

 private:
  enum class State { lookedUp, created, inPlace, writtenAside, puttingInPlace, closed };

  [[noreturn]] void fail(FileCause cause, const std::string& why) const;
  [[noreturn]] void discardAndFail(FileCause cause, const std::string& why);
  std::optional<FileFailure> writeClosingByte();
  void giveBackRoom(std::uint64_t size);
  std::optional<FileFailure> closeQuietly();
  [[noreturn]] void failWithWholeLines(const FileFailure& failure);
  bool writing() const;
  void putInPlace();
  [[noreturn]] void failPuttingInPlace(FileCause cause, const std::string& what);
  std::string withoutName(const std::string& reason) const;

  std::string name_;
  std::unique_ptr<OutputEntry> entry_;
  State state_ = State::lookedUp;
  std::optional<EntryIdentity> checked_;  // the old entry, as checked
  std::string temporary_;                 // the new file's temporary name
  std::string cannotRename_;              // why the rename was refused, when it was
  std::uint64_t whole_ = 0;               // bytes of the whole lines written
  std::uint64_t reserved_ = 0;            // bytes set aside by makeRoom()
  bool finished_ = false;                 // the closing byte was written (or tried)
};

}  // namespace cmdwrap
