// Stand-ins for the platform services in unit tests of the logic.
#pragma once

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "system/clipboard.h"
#include "system/display.h"
#include "system/files.h"

namespace cmdwrap::testing {

class FakeDisplay : public Display {
 public:
  explicit FakeDisplay(bool interactive = true) : interactive_(interactive) {}
  void present(const Screen&) override { ++presents; }
  void printed(std::string_view line, Stream stream) override {
    lines.emplace_back(std::string(line), stream);
  }
  bool interactive() const override { return interactive_; }
  void waitForKey() override { ++waits; }
  void beep() override { ++beeps; }
  void messageBox(const Screen&, std::string_view caption, std::string_view text) override {
    boxes.emplace_back(std::string(caption), std::string(text));
  }

  std::vector<std::pair<std::string, Stream>> lines;
  std::vector<std::pair<std::string, std::string>> boxes;
  int presents = 0;
  int waits = 0;
  int beeps = 0;

 private:
  bool interactive_;
};

// An input file held in memory, that can fail after a given number of bytes.
// Optionally it gives at most `readSize` bytes a read, ends early (as a file
// another program cut), or offers its bytes mapped.
class MemoryInput : public InputFile {
 public:
  explicit MemoryInput(std::string bytes, std::optional<std::size_t> failAt = std::nullopt)
      : bytes_(std::move(bytes)), failAt_(failAt) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::size_t read(char* buffer, std::size_t count) override {
    if (failAt_ && at_ >= *failAt_) {
      throw FileFailure(FileCause::io, "in.sps: Input/output error");
    }
    std::size_t n = std::min({count, readSize, bytes_.size() - at_});
    if (failAt_) n = std::min(n, *failAt_ - at_);
    if (endsAt) n = std::min(n, *endsAt - std::min(at_, *endsAt));
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return n;
  }
  std::optional<std::string_view> map() override {
    if (!mappable) return std::nullopt;
    return std::string_view(bytes_);
  }
  void checkMapped() override {
    ++mappedChecks;
    if (shortenedAfterChecks && mappedChecks > *shortenedAfterChecks) {
      throw FileFailure(FileCause::changed, "in.sps: input past end of file");
    }
  }

  std::size_t readSize = std::size_t(-1);
  std::optional<std::size_t> endsAt;  // read() gives nothing from here on
  bool mappable = false;
  // checkMapped() finds the file shorter once it has been called this often.
  std::optional<int> shortenedAfterChecks;
  int mappedChecks = 0;

 private:
  std::string bytes_;
  std::optional<std::size_t> failAt_;
  std::size_t at_ = 0;
};

// A file system of one input file; records what was asked of it.
class FakeFileSystem : public FileSystem {
 public:
  class Output : public OutputFile {
   public:
    void writeLine(std::string_view line) override { text += std::string(line) + "\r\n"; }
    void finish() override { ++finishes; }
    void close() override { ++closes; }
    std::string text;
    int finishes = 0;
    int closes = 0;
  };

  // The place of an output name: records the steps asked of it, and fails
  // the one given a failure.
  class Place : public OutputPlace {
   public:
    explicit Place(FakeFileSystem& files) : files_(files) {}
    bool exists() const override { return found; }
    void checkReplaceable() override { step("check"); }
    void createNew() override { step("create"); }
    void makeRoom(const std::function<std::uint64_t()>&) override { step("room"); }
    using OutputPlace::replace;
    OutputFile& replace(const std::function<void()>&) override {
      step("replace");
      return files_.outputFile();
    }
    bool found = false;
    std::vector<std::string> steps;
    std::optional<std::pair<std::string, FileFailure>> failure;

   private:
    void step(const std::string& name) {
      steps.push_back(name);
      if (failure && failure->first == name) throw failure->second;
    }
    FakeFileSystem& files_;
  };

  InputFile& openInput(const std::string& name) override {
    opened.push_back(name);
    if (openFailure) throw *openFailure;
    return input;
  }
  bool lookup(const std::string&) override { return false; }
  OutputPlace& findOutput(const std::string& name) override {
    found.push_back(name);
    return place;
  }
  void closeAll() override { ++closes; }
  // The file the place hands out.
  virtual OutputFile& outputFile() { return output; }

  MemoryInput input{""};
  Output output;
  Place place{*this};
  std::vector<std::string> found;
  std::optional<FileFailure> openFailure;
  std::vector<std::string> opened;
  int closes = 0;
};

class FakeClipboard : public Clipboard {
 public:
  bool hasText() override {
    if (failure) throw *failure;
    return text.has_value();
  }
  std::string readText() override { return text.value_or(""); }
  void writeText(std::string_view t, TextEncoding e) override {
    if (failure) throw *failure;
    written = std::string(t);
    writtenEncoding = e;
  }

  std::optional<std::string> text;
  std::optional<std::string> written;
  std::optional<TextEncoding> writtenEncoding;
  std::optional<ClipboardFailure> failure;
};

}  // namespace cmdwrap::testing
