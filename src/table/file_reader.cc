#include "table/file_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "errors/file_errors.h"
#include "text/cp932.h"
#include "text/machine_words.h"

namespace cmdwrap {
namespace {

constexpr char cr = '\r';
constexpr char lf = '\n';
constexpr char ctrlZ = '\x1a';

// The file is taken in blocks: windows of its mapped bytes, or what one read
// gives. Stops are looked for once a block, so that no input, however long
// its lines or its runs of NUL bytes, keeps them waiting.
constexpr std::size_t blockBytes = std::size_t{1} << 20;

// The most bytes the lines of a file can hold in all.
constexpr std::uint64_t tableBytes = std::uint64_t{LineTable::maxLines} * LineTable::maxLineBytes;

// The largest file whose lines can all be read without a NUL byte: every line
// full, each with CR LF, and a closing Ctrl-Z. Files up to this size are
// mapped; a larger one is mostly NUL bytes, read through a buffer so that the
// memory used stays that of the lines.
constexpr std::uint64_t largestMappedFile =
    std::uint64_t{LineTable::maxLines} * (LineTable::maxLineBytes + 2) + 1;

// Copies the bytes of [in, end) that are not NUL to `out` and returns the end
// of the copy, which is never longer than the input. Runs of NUL bytes are
// skipped eight at a time, words without one copied whole, and mixed words
// (text in UTF-16, say) byte by byte without a branch, all at memory speed.
char* copyWithoutNuls(const char* in, const char* end, char* out) {
  using namespace machine_words;
  while (end - in >= static_cast<std::ptrdiff_t>(wordBytes)) {
    const Word word = load(in);
    if (word == 0) {
      in += wordBytes;
    } else if (bytesEqual(word, '\0') == 0) {
      store(out, word);
      out += wordBytes;
      in += wordBytes;
    } else {
      for (const char* stop = in + wordBytes; in < stop; ++in) {
        *out = *in;
        out += *in != '\0';
      }
    }
  }
  for (; in < end; ++in) {
    *out = *in;
    out += *in != '\0';
  }
  return out;
}

// The input file as a stream of blocks, up to the size taken when it was
// opened: views of its mapped bytes, or bytes read into a buffer.
class ByteSource {
 public:
  ByteSource(InputFile& file, const std::string& name, Interrupts& interrupts)
      : file_(file), name_(name), interrupts_(interrupts), unread_(file.size()) {
    if (unread_ <= largestMappedFile) {
      if (const std::optional<std::string_view> bytes = file.map()) {
        mapped_ = true;
        next_ = end_ = bytes->data();
      }
    }
  }

  // Whether the blocks are views of the mapped file, valid until it is
  // closed; a read block is valid until the next one is taken.
  bool mapped() const { return mapped_; }

  // Bytes not yet consumed.
  std::uint64_t remaining() const { return unread_ + static_cast<std::uint64_t>(end_ - next_); }

  // The bytes of the current block not yet consumed; when they are used up,
  // the next block's (a stop, or a failure to read it, at `position`). Empty
  // only when no byte is left.
  std::string_view block(unsigned position) {
    if (next_ == end_ && unread_ > 0) take(position);
    return std::string_view(next_, static_cast<std::size_t>(end_ - next_));
  }
  void consume(std::size_t count) { next_ += count; }

 private:
  void take(unsigned position) {
    interrupts_.checkpoint(position);
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(unread_, blockBytes));
    if (mapped_) {
      end_ = next_ + wanted;
      unread_ -= wanted;
      return;
    }
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(wanted);
    const std::size_t got = inFileStep(FileStep::readInput, position,
                                       [&] { return file_.read(buffer_.get(), wanted); });
    if (got == 0) {
      // The file is shorter than it was when it was opened: another program
      // cut it while it was read. What is left would be a script cut short.
      throw RuntimeError(position::readLine, errnum::inputPastEnd,
                         name_ + ": input past end of file: it ended " + std::to_string(unread_) +
                             " bytes before the size it had when it was opened");
    }
    next_ = buffer_.get();
    end_ = next_ + got;
    unread_ -= got;
  }

  InputFile& file_;
  const std::string& name_;
  Interrupts& interrupts_;
  std::uint64_t unread_;  // bytes of the file not yet in a block
  bool mapped_ = false;
  std::unique_ptr<char[]> buffer_;
  const char* next_ = nullptr;
  const char* end_ = nullptr;
};

class LineReader {
 public:
  // Room for the bytes of every line the table can hold, and for a block's
  // worth past the line that is found too long; never more than the file
  // has. Only the part written is ever touched.
  LineReader(ByteSource& source, LineStorage& storage, std::uint64_t fileSize,
             const std::string& name)
      : source_(source), storage_(storage), name_(name) {
    storage_.reserve(static_cast<std::size_t>(std::min(fileSize, tableBytes + blockBytes)));
  }

  // The end-of-file test: every byte consumed, or only a final Ctrl-Z left.
  bool atEnd() {
    if (source_.remaining() != 1) return source_.remaining() == 0;
    return source_.block(position::inputAtEnd).front() == ctrlZ;
  }

  // Reads the next line, which ends at a CR (with an LF right after it) or at
  // the end of the file.
  std::string_view readLine(std::size_t lineNumber) {
    lineNumber_ = lineNumber;
    line_ = std::string_view();
    inStorage_ = false;
    while (source_.remaining() > 0) {
      std::string_view block = source_.block(position::readLine);
      // A final Ctrl-Z of the file is not data; it is left to the end-of-file test.
      if (block.size() == source_.remaining() && block.back() == ctrlZ) {
        block.remove_suffix(1);
        if (block.empty()) break;
      }
      const void* crAt = std::memchr(block.data(), cr, block.size());
      const std::size_t dataSize =
          crAt ? static_cast<std::size_t>(static_cast<const char*>(crAt) - block.data())
               : block.size();
      append(block.substr(0, dataSize));
      source_.consume(dataSize);
      if (crAt == nullptr) continue;
      source_.consume(1);
      if (source_.remaining() > 0 && source_.block(position::readLine).front() == lf) {
        source_.consume(1);
      }
      break;
    }
    return line_;
  }

 private:
  // Adds the bytes of `data` to the line, NUL bytes left out. A mapped line
  // stays a view of the file while it has none: the blocks of a mapped file
  // follow each other there, so that the view only grows. Other lines are
  // copied into the storage.
  void append(std::string_view data) {
    if (data.empty()) return;
    const bool nuls = std::memchr(data.data(), '\0', data.size()) != nullptr;
    if (source_.mapped() && !inStorage_ && !nuls) {
      line_ =
          std::string_view(line_.empty() ? data.data() : line_.data(), line_.size() + data.size());
    } else {
      if (!inStorage_) line_ = storage_.keep(line_);
      inStorage_ = true;
      char* const out = storage_.room(data.size());
      const char* const end = data.data() + data.size();
      char* const copyEnd =
          nuls ? copyWithoutNuls(data.data(), end, out) : std::copy(data.data(), end, out);
      storage_.commit(static_cast<std::size_t>(copyEnd - out));
      line_ =
          std::string_view(line_.data(), line_.size() + static_cast<std::size_t>(copyEnd - out));
    }
    if (line_.size() > LineTable::maxLineBytes) {
      std::string reason = name_ + ": line " + std::to_string(lineNumber_) + " is longer than " +
                           std::to_string(LineTable::maxLineBytes) + " bytes";
      // No CR came before, and LF bytes are in it: the lines of a file
      // written on Linux.
      if (lineNumber_ == 1 && line_.find(lf) != std::string_view::npos) {
        reason +=
            ": the file's lines end in LF, and only CR LF or CR ends a line here; convert its "
            "line ends to CR LF first (unix2dos, sed 's/$/\\r/', or an editor's Windows line "
            "ends)";
      }
      throw RuntimeError(position::readLine, errnum::lineTooLong, reason);
    }
  }

  ByteSource& source_;
  LineStorage& storage_;
  const std::string& name_;
  std::size_t lineNumber_ = 0;
  std::string_view line_;   // the line read so far
  bool inStorage_ = false;  // whether line_ lies in storage_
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

  // The size taken at opening is what is read. A file that reports none but
  // gives bytes all the same (the files of /proc, say) would read as empty:
  // it is refused, not taken as an empty input.
  if (file.size() == 0) {
    char byte;
    if (inFileStep(FileStep::readInput, position::readInput, [&] { return file.read(&byte, 1); }) !=
        0) {
      throw RuntimeError(position::readInput, errnum::ioError,
                         inputName +
                             ": the file reports a size of 0 bytes but holds data; "
                             "copy it to an ordinary file first");
    }
  }
  ByteSource source(file, inputName, interrupts);
  LineReader reader(source, table.storage, file.size(), inputName);
  table.inputFile = &file;
  if (source.mapped()) table.mappedInput = &file;
  std::size_t k = 0;
  while (!reader.atEnd()) {
    interrupts.checkpoint(position::readLine);
    if (k == LineTable::maxLines) {
      throw RuntimeError(
          position::readLine, errnum::tableFull,
          inputName + ": more than " + std::to_string(LineTable::maxLines) + " lines");
    }
    ++k;
    table.sourceLines[k] = reader.readLine(k);
  }
  // Bytes another program cut off a mapped file read as NUL bytes; the file's
  // size says whether that happened.
  if (source.mapped()) {
    inFileStep(FileStep::checkInput, position::readLine, [&] { file.checkMapped(); });
  }
  table.lineCount = k;
}

}  // namespace cmdwrap
