#include "table/file_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "platform/cp932.h"
#include "platform/file_errors.h"

namespace cmdwrap {
namespace {

constexpr char cr = '\r';
constexpr char lf = '\n';
constexpr char nul = '\0';
constexpr char ctrlZ = '\x1a';

// The first CR or NUL byte of `block`, or npos: the two bytes the reader
// does not copy into a line. memchr keeps this at memory speed.
std::size_t findLineStop(std::string_view block) {
  const void* crAt = std::memchr(block.data(), cr, block.size());
  const std::size_t crOffset = crAt ? static_cast<const char*>(crAt) - block.data() : block.size();
  const void* nulAt = std::memchr(block.data(), nul, crOffset);
  if (nulAt) return static_cast<const char*>(nulAt) - block.data();
  return crAt ? crOffset : std::string_view::npos;
}

// The input file seen as a stream of bytes up to the size taken at opening,
// read in large blocks. Failures of the underlying read carry the position
// of the step that asked for the byte.
class ByteSource {
 public:
  explicit ByteSource(InputFile& file) : file_(file), remaining_(file.size()) {}

  // Bytes not yet consumed.
  std::uint64_t remaining() const { return remaining_ + (end_ - next_); }

  // The next byte without consuming it; the caller makes sure one is left.
  char peek(unsigned position) {
    if (next_ == end_) fill(position);
    return buffer_[next_];
  }
  void consume() { ++next_; }

  // The bytes buffered so far, from the next one on.
  std::string_view buffered() const {
    return std::string_view(buffer_.data() + next_, end_ - next_);
  }
  void consume(std::size_t count) { next_ += count; }

 private:
  void fill(unsigned position) {
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, buffer_.size()));
    const std::size_t got =
        inFileStep(FileStep::readInput, position, [&] { return file_.read(buffer_.data(), wanted); });
    // A file that shrank while it was read ends where its bytes end.
    if (got == 0) remaining_ = 0;
    remaining_ -= got;
    next_ = 0;
    end_ = got;
  }

  InputFile& file_;
  std::uint64_t remaining_;  // bytes of the file not yet buffered
  std::array<char, 1 << 16> buffer_{};
  std::size_t next_ = 0;
  std::size_t end_ = 0;
};

class LineReader {
 public:
  LineReader(InputFile& file, const std::string& name) : source_(file), name_(name) {}

  // The end-of-file test: every byte consumed, or only a final Ctrl-Z left.
  bool atEnd() {
    if (source_.remaining() != 1) return source_.remaining() == 0;
    const char last = source_.peek(position::inputAtEnd);
    // A file that shrank since it was opened has no byte left to look at.
    return source_.remaining() == 0 || last == ctrlZ;
  }

  void readLine(std::string& line, std::size_t lineNumber) {
    line.clear();
    while (source_.remaining() > 0) {
      const char first = source_.peek(position::readLine);  // makes sure bytes are buffered
      if (source_.remaining() == 1 && first == ctrlZ) return;
      std::string_view block = source_.buffered();
      // A final Ctrl-Z of the file is not data; it is left to the end-of-file test.
      if (block.size() == source_.remaining() && block.back() == ctrlZ) block.remove_suffix(1);
      const std::size_t stop = findLineStop(block);
      const std::string_view data = block.substr(0, stop);
      append(line, data, lineNumber);
      source_.consume(data.size());
      if (stop == std::string_view::npos) continue;
      const char byte = source_.peek(position::readLine);
      source_.consume();
      if (byte == nul) continue;
      // CR ends the line; an LF right after it belongs to it.
      if (source_.remaining() > 0 && source_.peek(position::readLine) == lf) source_.consume();
      return;
    }
  }

 private:
  void append(std::string& line, std::string_view data, std::size_t lineNumber) {
    if (line.size() + data.size() > LineTable::maxLineBytes) {
      throw RuntimeError(position::readLine, errnum::lineTooLong,
                         name_ + ": line " + std::to_string(lineNumber) + " is longer than " +
                             std::to_string(LineTable::maxLineBytes) + " bytes");
    }
    line.append(data);
  }

  ByteSource source_;
  const std::string& name_;
};

}  // namespace

void readInputFile(LineTable& table, const std::string& inputName, const std::string& outputName,
                   Console& console, FileSystem& files, Interrupts& interrupts) {
  console.printLine({"I:", inputName});
  console.printLine({"O:", outputName});
  interrupts.checkpoint(position::readInput);

  if (inputName.size() > LineTable::maxNameBytes || cp932::hasWildcard(inputName)) {
    throw RuntimeError(position::readInput, errnum::badFileName,
                       inputName + ": not a usable file name");
  }
  InputFile& file = inFileStep(FileStep::openInput, position::readInput,
                               [&]() -> InputFile& { return files.openInput(inputName); });

  LineReader reader(file, inputName);
  std::size_t k = 0;
  while (!reader.atEnd()) {
    interrupts.checkpoint(position::readLine);
    if (k == LineTable::maxLines) {
      throw RuntimeError(
          position::readLine, errnum::tableFull,
          inputName + ": more than " + std::to_string(LineTable::maxLines) + " lines");
    }
    ++k;
    reader.readLine(table.sourceLines[k], k);
  }
  table.lineCount = k;
}

}  // namespace cmdwrap
