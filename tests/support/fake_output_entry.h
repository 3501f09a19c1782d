// A folder in memory and the script file's primitives on it, for the unit
// tests of the script file: every call recorded, any one of them failing
// on demand.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "script/script_file.h"
#include "support/random_bytes.h"

namespace cmdwrap::testing {

// A folder in memory and the primitives on it, for the output "out.sbs".
// Every call is recorded; any one of them can be made to fail.
struct Folder {
  std::map<std::string, std::string> files;       // name -> bytes
  std::map<std::string, EntryIdentity> identity;  // name -> the file it is
  std::vector<std::string> calls;
  // The primitive that fails, and how: a thrown failure for the steps that
  // throw, a returned one for the others.
  std::map<std::string, FileFailure> failures;
  // A write that fails first writes this many of its bytes (never all).
  std::size_t partialBytes = 0;
  // Each failure happens once, then the call works again.
  bool failOnce = false;
  std::uint64_t reserved = 0;
  bool reserveSupported = true;
  std::optional<std::uint64_t> sizeLimit;
  RandomSource random = CountingBytes{};
  std::uint64_t nextIndex = 100;

  void make(const std::string& name, const std::string& bytes) {
    files[name] = bytes;
    identity[name] = {1, nextIndex++};
  }
};

class FakeEntry : public OutputEntry {
 public:
  explicit FakeEntry(Folder& folder) : folder_(folder), found_(folder.files.count("out.sbs") > 0) {}

  bool exists() const override { return found_; }
  EntryIdentity checkReplaceable() override {
    step("checkReplaceable");
    return folder_.identity.at("out.sbs");
  }
  void checkCreatable() override { step("checkCreatable"); }
  bool createExclusive(const std::string& name) override {
    step("createExclusive " + name);
    if (folder_.files.count(name)) return false;
    folder_.make(name, "");
    temporary_ = name;
    open_ = true;
    return true;
  }
  void lockNew() override { step("lockNew"); }
  void keepAttributes() override { step("keepAttributes"); }
  std::optional<EntryIdentity> identify() override {
    step("identify");
    const auto found = folder_.identity.find("out.sbs");
    if (found == folder_.identity.end()) return std::nullopt;
    return found->second;
  }
  void renameOver(bool replacing, const std::function<void()>& lastCheck) override {
    if (lastCheck) lastCheck();
    step(replacing ? "renameOver replacing" : "renameOver");
    folder_.files["out.sbs"] = folder_.files.at(temporary_);
    folder_.identity["out.sbs"] = folder_.identity.at(temporary_);
    folder_.files.erase(temporary_);
    folder_.identity.erase(temporary_);
    temporary_ = "out.sbs";
  }
  void removeNew() override {
    folder_.calls.push_back("removeNew");
    if (temporary_.empty()) return;
    folder_.files.erase(temporary_);
    folder_.identity.erase(temporary_);
    temporary_.clear();
    open_ = false;
  }
  std::optional<FileFailure> writeAt(std::uint64_t offset,
                                     std::span<const std::string_view> parts) override {
    std::string bytes;
    for (const std::string_view part : parts) bytes += part;
    folder_.calls.push_back("writeAt " + std::to_string(offset));
    if (!open_) return FileFailure(FileCause::io, "closed");
    const auto failure = returned("writeAt");
    if (failure) bytes.resize(std::min(bytes.size() - 1, folder_.partialBytes));
    std::string& file = folder_.files.at(temporary_);
    if (file.size() < offset + bytes.size()) file.resize(offset + bytes.size());
    file.replace(offset, bytes.size(), bytes);
    return failure;
  }
  std::optional<FileFailure> truncate(std::uint64_t size) override {
    folder_.calls.push_back("truncate " + std::to_string(size));
    if (auto failure = returned("truncate")) return failure;
    folder_.files.at(temporary_).resize(size);
    folder_.reserved = std::min(folder_.reserved, size);
    return std::nullopt;
  }
  std::optional<FileFailure> reserve(std::uint64_t bytes) override {
    folder_.calls.push_back("reserve " + std::to_string(bytes));
    if (!folder_.reserveSupported) return FileFailure(FileCause::unsupported, "not here");
    if (auto failure = returned("reserve")) return failure;
    folder_.reserved = bytes;
    return std::nullopt;
  }
  std::optional<FileFailure> close() override {
    folder_.calls.push_back("close");
    open_ = false;
    return returned("close");
  }
  std::optional<std::uint64_t> fileSizeLimit() override { return folder_.sizeLimit; }
  void keepNew() override { step("keepNew"); }
  void removeOld() override {
    step("removeOld");
    folder_.files.erase("out.sbs");
    folder_.identity.erase("out.sbs");
  }
  void copyNewToEntry() override {
    step("copyNewToEntry");
    if (folder_.files.count("out.sbs")) {
      throw FileFailure(FileCause::exists, "out.sbs: File exists");
    }
    folder_.make("out.sbs", folder_.files.at(temporary_));
  }
  void randomBytes(std::span<unsigned char> bytes) override { folder_.random(bytes); }
  std::unique_ptr<LeftoverFolder> leftoverFolder() override { return nullptr; }

 private:
  void step(const std::string& call) {
    folder_.calls.push_back(call);
    const std::string name = call.substr(0, call.find(' '));
    if (const auto failure = folder_.failures.find(name); failure != folder_.failures.end()) {
      throw failure->second;
    }
  }
  std::optional<FileFailure> returned(const std::string& name) {
    const auto found = folder_.failures.find(name);
    if (found == folder_.failures.end()) return std::nullopt;
    const FileFailure failure = found->second;
    if (folder_.failOnce) folder_.failures.erase(found);
    return failure;
  }

  Folder& folder_;
  bool found_;
  std::string temporary_;
  bool open_ = false;
};

inline std::unique_ptr<ScriptFile> scriptFile(Folder& folder) {
  return std::make_unique<ScriptFile>("out.sbs", std::make_unique<FakeEntry>(folder));
}

// Checks, creates and puts the new file in place.
inline OutputFile& inPlace(ScriptFile& file) {
  file.checkReplaceable();
  file.createNew();
  return file.replace();
}

inline std::vector<std::string> names(const Folder& folder) {
  std::vector<std::string> result;
  for (const auto& [name, bytes] : folder.files) result.push_back(name);
  return result;
}

}  // namespace cmdwrap::testing
