// The file reader on any bytes, through a file that is either read, in
// reads of random sizes, or mapped, and that may fail or be cut short by
// another program. The lines must be those of a plain model of the line
// rules: CR or CR LF ends a line, a lone LF stays, NUL bytes are dropped, a
// final Ctrl-Z is not data, and a line over 32767 bytes or a 2001st line is a
// run-time error. The model also says which step meets a byte that cannot be
// read: the end-of-file test (92) or the reading of a line (94); a file that
// ends before its size is always a failure of reading the lines. A read that
// succeeds is then made into a script, checked line by line against the
// model's lines and against scriptSize; a mapped file cut meanwhile stops it
// before the first command line made after the cut.
//
// The input's last bytes choose the reading (the rest, from its start, is
// the file, so that a syntax file given as a seed stays nearly whole). From
// the end:
//   the control byte: bits 0-2 the number of read sizes, less one; bit 3 the
//   file offers its bytes mapped; bits 4-7 15 a read fails at a byte (a read
//   file) or the file is cut at a byte (a mapped one), 14 the file is cut at
//   a byte, anything else it stays whole;
//   a byte for each read size;
//   for a failure or a cut, 4 bytes for the byte it happens at, and for the
//   cut of a mapped file one more for the check that finds it.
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
#include "fuzz/script_check.h"
#include "script/script.h"
#include "system/interrupts.h"
#include "table/file_reader.h"
#include "table/line_table.h"
#include "support/fakes.h"
#include "window/console.h"

namespace {

using cmdwrap::FileCause;
using cmdwrap::FileFailure;
using cmdwrap::LineTable;
using cmdwrap::RuntimeError;
namespace errnum = cmdwrap::errnum;
namespace position = cmdwrap::position;

// The file. A read one gives its bytes in reads of the sizes given, in
// turn; a read at `failAt` fails, and at `cutAt` it ends (another program
// cut the file there). A mapped one is cut at `cutAt` when checkMapped is
// called for the `cutAtCheck`-th time (0: before it is read): the bytes it
// lost read as NUL bytes from then on, as a system's mapping gives them.
class FuzzedInput : public cmdwrap::InputFile {
 public:
  FuzzedInput(std::string bytes, std::vector<std::size_t> sizes, bool mapped)
      : bytes_(std::move(bytes)), size_(bytes_.size()), sizes_(std::move(sizes)), mapped_(mapped) {}
  std::optional<std::size_t> failAt;
  std::optional<std::size_t> cutAt;
  unsigned cutAtCheck = 0;

  std::uint64_t size() const override { return size_; }
  std::size_t read(char* buffer, std::size_t count) override {
    FUZZ_CHECK(!mappedNow_);
    if (failAt && at_ == *failAt) {
      throw FileFailure(FileCause::io, "in.sps: Input/output error");
    }
    const std::size_t end = std::min({failAt.value_or(size_), cutAt.value_or(size_)});
    const std::size_t n = std::min({count, sizes_[next_++ % sizes_.size()], end - at_});
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return n;
  }
  std::optional<std::string_view> map() override {
    if (!mapped_) return std::nullopt;
    mappedNow_ = true;
    if (cutAt && cutAtCheck == 0) cut();
    return std::string_view(bytes_);
  }
  void checkMapped() override {
    if (!mappedNow_) return;
    ++checks_;
    if (cutAt && checks_ == cutAtCheck) cut();
    if (cut_) {
      throw FileFailure(FileCause::changed, "in.sps: it has become shorter");
    }
  }

 private:
  void cut() {
    std::fill(bytes_.begin() + static_cast<std::ptrdiff_t>(*cutAt), bytes_.end(), '\0');
    cut_ = true;
  }

  std::string bytes_;
  std::size_t size_;  // taken when it was opened
  std::vector<std::size_t> sizes_;
  bool mapped_;
  bool mappedNow_ = false;
  bool cut_ = false;
  unsigned checks_ = 0;
  std::size_t at_ = 0;
  std::size_t next_ = 0;
};

class OneFile : public cmdwrap::testing::FakeFileSystem {
 public:
  explicit OneFile(FuzzedInput& file) : file_(file) {}
  cmdwrap::InputFile& openInput(const std::string& name) override {
    opened.push_back(name);
    return file_;
  }

 private:
  FuzzedInput& file_;
};

struct Failure {
  unsigned position;
  int number;
};

struct Expected {
  std::vector<std::string> lines;
  std::optional<Failure> failure;
};

// The lines of `bytes`, of which only the first `available` can be had: the
// step that needs a byte past them fails with `missing`, at its position, or
// at that of reading a line when the file ended (`missing` inputPastEnd).
Expected modelLines(std::string_view bytes, std::size_t available, int missing) {
  Expected expected;
  const std::size_t size = bytes.size();
  std::size_t at = 0;
  const auto have = [&](std::size_t offset, unsigned step) {
    if (offset < available) return true;
    if (missing == errnum::inputPastEnd) step = position::readLine;
    expected.failure = Failure{step, missing};
    return false;
  };
  for (;;) {
    // The end-of-file test looks at a last byte, to see whether it is a Ctrl-Z.
    if (at == size) return expected;
    if (at + 1 == size) {
      if (!have(at, position::inputAtEnd)) return expected;
      if (bytes[at] == '\x1a') return expected;
    }
    if (expected.lines.size() == LineTable::maxLines) {
      expected.failure = Failure{position::readLine, errnum::tableFull};
      return expected;
    }
    std::string line;
    while (at < size) {
      if (!have(at, position::readLine)) return expected;
      const char byte = bytes[at];
      if (byte == '\x1a' && at + 1 == size) break;
      ++at;
      if (byte == '\0') continue;
      if (byte == '\r') {
        if (at < size) {
          if (!have(at, position::readLine)) return expected;
          if (bytes[at] == '\n') ++at;
        }
        break;
      }
      line += byte;
      if (line.size() > LineTable::maxLineBytes) {
        expected.failure = Failure{position::readLine, errnum::lineTooLong};
        return expected;
      }
    }
    expected.lines.push_back(std::move(line));
  }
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
  const bool mapped = (control & 8) != 0;
  const int mode = control >> 4;
  const bool failing = mode == 15 && !mapped;
  const bool cutting = mode == 14 || (mode == 15 && mapped);
  const auto code = failing || cutting ? provider.ConsumeIntegral<std::uint32_t>() : 0u;
  const unsigned cutAtCheck = cutting && mapped ? provider.ConsumeIntegral<std::uint8_t>() % 8 : 0;
  std::string bytes = provider.ConsumeRemainingBytesAsString();
  const std::size_t at = bytes.empty() ? 0 : code % bytes.size();

  FuzzedInput file(bytes, sizes, mapped);
  Expected expected;
  // After the script's command lines up to this one, a mapped input is
  // found cut.
  std::size_t commandLines = static_cast<std::size_t>(-1);
  if (bytes.empty() || (!failing && !cutting)) {
    expected = modelLines(bytes, bytes.size(), 0);
  } else if (failing) {
    file.failAt = at;
    expected = modelLines(bytes, at, errnum::ioError);
  } else if (!mapped) {
    file.cutAt = at;
    expected = modelLines(bytes, at, errnum::inputPastEnd);
  } else {
    file.cutAt = at;
    file.cutAtCheck = cutAtCheck;
    std::string seen = bytes;
    if (cutAtCheck == 0)
      std::fill(seen.begin() + static_cast<std::ptrdiff_t>(at), seen.end(), '\0');
    expected = modelLines(seen, seen.size(), 0);
    // The check after the reading is the first; the one before each command
    // line follows.
    if (!expected.failure && cutAtCheck <= 1) {
      expected.failure = Failure{position::readLine, errnum::inputPastEnd};
    }
    if (cutAtCheck >= 2) commandLines = cutAtCheck - 2;
  }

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

  if (expected.failure) {
    FUZZ_CHECK(error.has_value());
    FUZZ_CHECK(error->position() == expected.failure->position);
    FUZZ_CHECK(error->number() == expected.failure->number);
    return 0;
  }
  FUZZ_CHECK(!error.has_value());
  FUZZ_CHECK(table->lineCount == expected.lines.size());
  for (std::size_t k = 1; k <= table->lineCount; ++k) {
    FUZZ_CHECK(table->sourceLines[k] == expected.lines[k - 1]);
  }
  FUZZ_CHECK((table->mappedInput != nullptr) == mapped);

  cmdwrap::convertLines(*table, console, interrupts);
  cmdwrap::fuzz::checkScript(*table, cmdwrap::fuzz::emitScript(*table), expected.lines,
                             commandLines);
  return 0;
}
