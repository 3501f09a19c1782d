// Real syntax files from public projects: each converts, and the script,
// read back by undoing its quoting, gives the file's lines byte for byte.
// Files the line table cannot hold stop with their report and write nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "harness.h"
#include "support/script_text.h"

namespace cmdwrap::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t maxLines = 2000;
constexpr std::size_t maxLineBytes = 32767;

// The reader's rules, written out plainly: CR or CR LF ends a line, NUL is
// dropped, a final Ctrl-Z is no data.
std::vector<std::string> expectedLines(std::string bytes) {
  if (!bytes.empty() && bytes.back() == '\x1a') bytes.pop_back();
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    open = true;
    if (bytes[i] == '\r') {
      lines.push_back(line);
      line.clear();
      open = false;
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else if (bytes[i] != '\0') {
      line.push_back(bytes[i]);
    }
  }
  if (open) lines.push_back(line);
  return lines;
}

TEST(Corpus, EveryFileConvertsAndReadsBack) {
  const fs::path corpus = CMDWRAP_CORPUS;
  if (!fs::is_directory(corpus)) {
    GTEST_SKIP() << "the corpus of syntax files is optional and not here: CI has it in "
                    "../shared/corpus/files beside the checkout, where this test looks ("
                 << corpus.lexically_normal().string() << ")";
  }
  int converted = 0, refused = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(corpus)) {
    if (!entry.is_regular_file()) continue;
    const std::string bytes = readFile(entry.path());
    const std::vector<std::string> lines = expectedLines(bytes);
    TempFolder folder;
    folder.write("in.sps", bytes);
    RunOptions options;
    options.cwd = folder.path();
    options.args = {"/Iin.sps", "/Oout.sbs"};
    const RunResult result = run(options);
    const std::string name = entry.path().filename().string();

    // Which limit the file meets first, if any.
    std::optional<std::string> report;
    for (std::size_t k = 0; k < lines.size() && !report; ++k) {
      if (k == maxLines)
        report = reportLine(94, 9);
      else if (lines[k].size() > maxLineBytes)
        report = reportLine(94, 15);
    }
    if (report) {
      ++refused;
      EXPECT_EQ(result.status, 1) << name;
      EXPECT_EQ(firstLine(result.err), *report) << name;
      EXPECT_FALSE(folder.exists("out.sbs")) << name;
      continue;
    }
    ++converted;
    ASSERT_EQ(result.status, 0) << name << "\n" << result.err;
    const auto back = testing::linesOfScript(folder.read("out.sbs"));
    ASSERT_TRUE(back.has_value()) << name << ": the script is malformed";
    const std::vector<std::string> want = lines.empty() ? std::vector<std::string>{""} : lines;
    EXPECT_EQ(*back, want) << name;
    EXPECT_EQ(folder.read("in.sps"), bytes) << name;
  }
  EXPECT_GT(converted, 0);
  std::cout << converted << " files converted, " << refused << " refused\n";
}

}  // namespace
}  // namespace cmdwrap::e2e
