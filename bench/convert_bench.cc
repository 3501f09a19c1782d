// Reading and converting, in memory: the typical 12-line file and the
// largest input the line table holds (2000 lines of 32767 bytes). The file is
// read through read(), not mapped, so that its lines are copied into the
// table; each command line is made as the writer would make it.
#include <benchmark/benchmark.h>

#include <cstring>

#include "script/script.h"
#include "system/interrupts.h"
#include "table/file_reader.h"
#include "window/console.h"

namespace {

using namespace cmdwrap;

// Output and waiting are stubbed out, so the timings hold no display work; interactive() answers
// false because nobody is there to press a key.
class NullDisplay : public Display {
 public:
  void present(const Screen&) override {}
  void printed(std::string_view, Stream) override {}
  bool interactive() const override { return false; }
  void waitForKey() override {}
  void beep() override {}
  void messageBox(const Screen&, std::string_view, std::string_view) override {}
};

class MemoryFile : public InputFile {
 public:
  // Keeps a reference, not a copy: the string must outlive this object.
  explicit MemoryFile(const std::string& bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::size_t read(char* buffer, std::size_t count) override {
    // at_ never passes the end, so the subtraction cannot wrap; once all bytes are handed out, n
    // is 0 and stays 0.
    const std::size_t n = std::min(count, bytes_.size() - at_);
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  const std::string& bytes_;
  std::size_t at_ = 0;
};

class OneFile : public FileSystem {
 public:
  explicit OneFile(const std::string& bytes) : file_(bytes) {}
  InputFile& openInput(const std::string&) override { return file_; }
  bool lookup(const std::string&) override { return false; }
  OutputPlace& findOutput(const std::string&) override { throw std::logic_error("not used"); }
  void closeAll() override {}

 private:
  MemoryFile file_;
};

// Each line is the 24-byte pattern repeated and cut to length: for 40 bytes, two copies make 48
// and the last 8 are dropped, so a line may end inside a quoted label.
std::string syntax(std::size_t lines, std::size_t bytesPerLine) {
  std::string line;
  const std::string_view pattern = "VALUE LABELS x \"a\" \"b\". ";
  while (line.size() < bytesPerLine) line += pattern;
  line.resize(bytesPerLine);
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) text += line + "\r\n";
  return text;
}

void readAndConvert(benchmark::State& state, std::size_t lines, std::size_t bytesPerLine) {
  const std::string bytes = syntax(lines, bytesPerLine);
  NullDisplay display;
  NoInterrupts interrupts;
  for (auto _ : state) {
    Console console(display);
    // Made anew for each iteration, because MemoryFile has no way back to its start and a second
    // reading would find no bytes.
    OneFile files(bytes);
    LineTable table;
    readInputFile(table, "in.sps", "out.sbs", console, files, interrupts);
    convertLines(table, console, interrupts);
    std::size_t bytes = 0;
    // Summing the lengths makes the loop visit each script line; DoNotOptimize then keeps the
    // compiler from dropping the sum.
    forEachScriptLine(table, [&](std::string_view line, unsigned) { bytes += line.size(); });
    benchmark::DoNotOptimize(bytes);
  }
  // Here `bytes` is the input string again, not the counter inside the loop. The rate is thus in
  // input bytes, CR LF included: 12 * 42 = 504 per iteration for the typical file.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_Typical(benchmark::State& state) { readAndConvert(state, 12, 40); }
void BM_Largest(benchmark::State& state) { readAndConvert(state, 2000, 32767); }

BENCHMARK(BM_Typical);
BENCHMARK(BM_Largest)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
