// The file reader on any bytes, through a file whose reads return random
// sizes and that can fail at a random byte. The lines must be those of a
// plain model of the line rules: CR or CR LF ends a line, a lone LF stays,
// NUL bytes are dropped, a final Ctrl-Z is not data, and a line over 32767
// bytes or a 2001st line is a run-time error.
//
// The input's last bytes choose the read sizes (and the failing byte); the
// rest is the file, so a syntax file given as a seed stays nearly whole.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/console.h"
#include "platform/interrupts.h"
#include "table/file_reader.h"
#include "table/line_table.h"
#include "unit/fakes.h"

namespace {

using cmdwrap::LineTable;
using cmdwrap::RuntimeError;

class RandomReads : public cmdwrap::InputFile {
 public:
  RandomReads(std::string bytes, std::vector<std::size_t> sizes, std::optional<std::size_t> failAt)
      : bytes_(std::move(bytes)), sizes_(std::move(sizes)), failAt_(failAt) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::size_t read(char* buffer, std::size_t count) override {
    if (failAt_ && at_ == *failAt_) {
      throw cmdwrap::FileFailure(cmdwrap::FileCause::io, "in.sps: Input/output error");
    }
    std::size_t n = std::min({count, sizes_[next_++ % sizes_.size()], bytes_.size() - at_});
    if (failAt_) n = std::min(n, *failAt_ - at_);
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  std::string bytes_;
  std::vector<std::size_t> sizes_;
  std::optional<std::size_t> failAt_;
  std::size_t at_ = 0;
  std::size_t next_ = 0;
};

class OneFile : public cmdwrap::testing::FakeFileSystem {
 public:
  explicit OneFile(RandomReads& file) : file_(file) {}
  cmdwrap::InputFile& openInput(const std::string& name) override {
    opened.push_back(name);
    return file_;
  }

 private:
  RandomReads& file_;
};

struct Expected {
  std::vector<std::string> lines;
  std::optional<int> error;  // the error number of the failure at 94
};

Expected modelLines(std::string_view bytes) {
  if (!bytes.empty() && bytes.back() == '\x1a') bytes.remove_suffix(1);
  Expected expected;
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (expected.lines.size() == LineTable::maxLines) {
      expected.error = cmdwrap::errnum::tableFull;
      return expected;
    }
    std::string line;
    while (at < bytes.size()) {
      const char byte = bytes[at++];
      if (byte == '\0') continue;
      if (byte == '\r') {
        if (at < bytes.size() && bytes[at] == '\n') ++at;
        break;
      }
      line += byte;
      if (line.size() > LineTable::maxLineBytes) {
        expected.error = cmdwrap::errnum::lineTooLong;
        return expected;
      }
    }
    expected.lines.push_back(std::move(line));
  }
  return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const auto control = provider.ConsumeIntegral<std::uint8_t>();
  std::vector<std::size_t> sizes;
  for (int k = 0; k <= (control & 7); ++k) {
    const auto code = provider.ConsumeIntegral<std::uint8_t>();
    sizes.push_back(code < 200 ? code + 1u : (code - 199u) * 2048u);
  }
  const bool failing = (control & 0xF8) == 0xF8;
  const auto failCode = failing ? provider.ConsumeIntegral<std::uint32_t>() : 0;
  std::string bytes = provider.ConsumeRemainingBytesAsString();
  std::optional<std::size_t> failAt;
  if (failing && !bytes.empty()) failAt = failCode % bytes.size();

  const Expected expected = modelLines(bytes);
  RandomReads file(std::move(bytes), sizes, failAt);
  OneFile files(file);
  cmdwrap::testing::FakeDisplay display(false);
  cmdwrap::Console console(display);
  cmdwrap::NoInterrupts interrupts;
  auto table = std::make_unique<LineTable>();

  std::optional<RuntimeError> error;
  try {
    cmdwrap::readInputFile(*table, "in.sps", "out.sbs", console, files, interrupts);
  } catch (const RuntimeError& e) {
    error = e;
  }
  FUZZ_CHECK(files.opened.size() == 1 && files.opened[0] == "in.sps");
  FUZZ_CHECK(display.lines.size() >= 2 && display.lines[0].first == "I:in.sps" &&
             display.lines[1].first == "O:out.sbs");

  const bool modelFails = expected.error.has_value();
  const bool sameFailure = modelFails && error &&
                           error->position() == cmdwrap::position::readLine &&
                           error->number() == *expected.error;
  if (failAt) {
    // Every byte is needed, so the read failure is reported, unless the
    // model's own failure came first.
    FUZZ_CHECK(error.has_value());
    const bool readFailure = error->number() == cmdwrap::errnum::ioError &&
                             (error->position() == cmdwrap::position::readLine ||
                              error->position() == cmdwrap::position::inputAtEnd);
    FUZZ_CHECK(readFailure || sameFailure);
    return 0;
  }
  if (modelFails) {
    FUZZ_CHECK(sameFailure);
    return 0;
  }
  FUZZ_CHECK(!error.has_value());
  FUZZ_CHECK(table->lineCount == expected.lines.size());
  for (std::size_t k = 1; k <= table->lineCount; ++k) {
    FUZZ_CHECK(table->sourceLines[k] == expected.lines[k - 1]);
  }
  return 0;
}
