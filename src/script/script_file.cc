#include "script/script_file.h"

#include <algorithm>
#include <array>
#include <utility>

namespace cmdwrap {
namespace {

constexpr char closingByte[] = "\x1a";
constexpr std::string_view lineEnd = "\r\n";

}  // namespace

ScriptFile::ScriptFile(std::string name, std::unique_ptr<OutputEntry> entry)
    : name_(std::move(name)), entry_(std::move(entry)) {}

ScriptFile::~ScriptFile() {
  if (state_ == State::created) entry_->removeNew();
  // The closing byte marks the end of the script, whatever ended the run.
  closeQuietly();
}

bool ScriptFile::exists() const { return entry_->exists(); }

void ScriptFile::checkReplaceable() {
  if (!entry_->exists()) return;
  checked_ = entry_->checkReplaceable();
}

void ScriptFile::createNew() {
  if (state_ != State::lookedUp) fail(FileCause::io, "the new file was already created");
  entry_->checkCreatable();
  if (const std::unique_ptr<LeftoverFolder> folder = entry_->leftoverFolder()) {
    removeLeftovers(*folder);
  }
  const RandomSource random = [&](std::span<unsigned char> bytes) { entry_->randomBytes(bytes); };
  makeTemporary(random, name_, [&](const std::string& name) {
    temporary_ = name;
    if (!entry_->createExclusive(name)) return false;
    state_ = State::created;
    // Nobody else can hold the new file yet; the lock tells later runs,
    // and other programs, that it is being written.
    entry_->lockNew();
    // A private old output stays private: the new file is made so before a
    // line is written into it.
    if (checked_) {
      try {
        entry_->keepAttributes();
      } catch (const FileFailure&) {
        entry_->removeNew();
        state_ = State::closed;
        throw;
      }
    }
    return true;
  });
}

OutputFile& ScriptFile::replace(const std::function<void()>& lastCheck) {
  if (state_ != State::created) fail(FileCause::io, "the new file was not created");
  // The entry the checks saw, or still none: a file another program put
  // there meanwhile is its, and stays.
  const bool replacing = entry_->exists();
  std::optional<EntryIdentity> now;
  try {
    now = entry_->identify();
  } catch (const FileFailure&) {
    entry_->removeNew();
    state_ = State::closed;
    throw;
  }
  if (now && !replacing) {
    discardAndFail(FileCause::exists, "another program made a file of that name meanwhile");
  }
  if (replacing && !checked_) discardAndFail(FileCause::io, "the old file was not checked");
  if (now && *now != *checked_) {
    discardAndFail(FileCause::inUse, "another program replaced the file meanwhile");
  }
  try {
    entry_->renameOver(replacing, lastCheck);
  } catch (const FileFailure& failure) {
    // A file system that cannot rename at all (and only that: never a
    // failure that may be a device's) gets the script another way.
    if (failure.cause() == FileCause::unsupported) {
      state_ = State::writtenAside;
      cannotRename_ = withoutName(failure.reason());
      return *this;
    }
    entry_->removeNew();
    state_ = State::closed;
    throw;
  } catch (...) {
    // A stop that came before the rename.
    entry_->removeNew();
    state_ = State::closed;
    throw;
  }
  state_ = State::inPlace;
  return *this;
}

bool ScriptFile::writing() const {
  return state_ == State::inPlace || state_ == State::writtenAside;
}

void ScriptFile::writeLine(std::string_view line) {
  if (!writing()) fail(FileCause::io, "the file is already closed");
  const std::array<std::string_view, 2> parts = {line, lineEnd};
  if (auto failure = entry_->writeAt(whole_, parts)) failWithWholeLines(*failure);
  whole_ += line.size() + lineEnd.size();
}

// Set aside as blocks of the file beyond its end: ext4, for one, then skips
// its reservation for every page written, which is most of a large
// script's time in the system. Done before the new file takes the old
// one's place, so that a full disk or a file size limit too low for the
// script stops the run with the old output as it was.
// The whole script's size, not a guess below it: room for less lets a disk
// with room for less than the script replace the old output with a cut one.
void ScriptFile::makeRoom(const std::function<std::uint64_t()>& scriptBytes) {
  if (state_ != State::created) fail(FileCause::io, "the new file was not created");
  const std::uint64_t bytes = scriptBytes();
  if (const std::optional<std::uint64_t> limit = entry_->fileSizeLimit()) {
    if (bytes > *limit) {
      discardAndFail(FileCause::noSpace, "the script (" + std::to_string(bytes) +
                                             " bytes) is larger than the file size limit (" +
                                             std::to_string(*limit) + " bytes)");
    }
  }
  const std::optional<FileFailure> failure = entry_->reserve(bytes);
  if (!failure) {
    reserved_ = bytes;
  } else if (failure->cause() == FileCause::noSpace) {
    discardAndFail(FileCause::noSpace, failure->reason() + " (no room for the script's " +
                                           std::to_string(bytes) + " bytes)");
  }
  // Any other failure: the room is found line by line instead.
}

void ScriptFile::finish() {
  if (!writing() || finished_) return;
  if (auto failure = writeClosingByte()) {
    fail(failure->cause(), failure->reason() + "; the closing Ctrl-Z could not be written");
  }
}

void ScriptFile::close() {
  if (!writing()) return;
  const std::optional<FileFailure> closing = finished_ ? std::nullopt : writeClosingByte();
  if (state_ == State::writtenAside) {
    if (closing) {
      discardAndFail(closing->cause(),
                     closing->reason() + "; the closing Ctrl-Z could not be written");
    }
    putInPlace();
    return;
  }
  state_ = State::closed;
  // The file is closed whatever the system answers; there is no second try.
  if (auto failure = entry_->close()) {
    fail(failure->cause(),
         failure->reason() + ": the file system did not confirm that it stored the script");
  }
  if (closing) {
    fail(closing->cause(), closing->reason() + "; the closing Ctrl-Z could not be written");
  }
}

[[noreturn]] void ScriptFile::fail(FileCause cause, const std::string& why) const {
  throw FileFailure(cause, name_ + ": " + why);
}

// A step before the rename that finds the entry not as it was: the new file
// goes again.
[[noreturn]] void ScriptFile::discardAndFail(FileCause cause, const std::string& why) {
  entry_->removeNew();
  state_ = State::closed;
  fail(cause, why);
}

// Writes the closing byte after the last whole line; its failure, or
// nothing.
std::optional<FileFailure> ScriptFile::writeClosingByte() {
  finished_ = true;
  const std::array<std::string_view, 1> parts = {std::string_view(closingByte, 1)};
  auto failure = entry_->writeAt(whole_, parts);
  giveBackRoom(failure ? whole_ : whole_ + 1);
  return failure;
}

// A script that ends short of the room set aside for it (a stopped or failed
// run's) gives the rest back: no block stays beyond its end. Room that
// cannot be given back only costs space, never the script.
void ScriptFile::giveBackRoom(std::uint64_t size) {
  if (reserved_ > size && !entry_->truncate(size)) reserved_ = size;
}

// The whole script stands in the new file under its temporary name, on a
// file system that cannot rename: the old entry is deleted, and a file of
// its name made and filled from the new one, which then goes. From the
// deletion on, the new file is the only whole copy of the script: it stays
// on every ending, and a failure names it.
void ScriptFile::putInPlace() {
  state_ = State::puttingInPlace;
  const bool replacing = entry_->exists();
  const auto step = [&](const auto& action) {
    try {
      return action();
    } catch (const FileFailure& failure) {
      failPuttingInPlace(failure.cause(), withoutName(failure.reason()));
    }
  };
  step([&] { entry_->keepNew(); });
  const std::optional<EntryIdentity> now = step([&] { return entry_->identify(); });
  if (now && (!replacing || *now != *checked_)) {
    failPuttingInPlace(FileCause::inUse, "another program put a file of that name there meanwhile");
  }
  if (now) step([&] { entry_->removeOld(); });
  step([&] { entry_->copyNewToEntry(); });
  entry_->removeNew();
  state_ = State::closed;
}

[[noreturn]] void ScriptFile::failPuttingInPlace(FileCause cause, const std::string& what) {
  state_ = State::closed;
  entry_->close();
  fail(cause, "the file system cannot rename a file (" + cannotRename_ + "), and " + what +
                  "; the whole script is in " + temporary_ + " beside it");
}

// A reason the system layer gave, without the name it starts with.
std::string ScriptFile::withoutName(const std::string& reason) const {
  const std::string prefix = name_ + ": ";
  return reason.rfind(prefix, 0) == 0 ? reason.substr(prefix.size()) : reason;
}

// Writes the closing byte unless it is written, and closes the file; the
// failure of the write, or nothing.
std::optional<FileFailure> ScriptFile::closeQuietly() {
  if (state_ == State::writtenAside) {
    // The old output is as it was: the new file is given up.
    entry_->removeNew();
    state_ = State::closed;
    return std::nullopt;
  }
  if (state_ != State::inPlace) return std::nullopt;
  std::optional<FileFailure> failure = finished_ ? std::nullopt : writeClosingByte();
  state_ = State::closed;
  entry_->close();
  return failure;
}

// A failed or short write: the file keeps its whole lines and its closing
// byte, and the failure says what became of it.
[[noreturn]] void ScriptFile::failWithWholeLines(const FileFailure& failure) {
  if (state_ == State::writtenAside) {
    discardAndFail(failure.cause(), failure.reason() + "; the old file is as it was");
  }
  std::string why = failure.reason();
  if (entry_->truncate(whole_)) why += "; the line written in part could not be removed";
  if (auto closing = closeQuietly()) {
    why += "; the closing Ctrl-Z could not be written either (" + closing->reason() + ")";
  }
  fail(failure.cause(), why);
}

}  // namespace cmdwrap
