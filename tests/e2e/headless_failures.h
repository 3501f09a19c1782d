// The fixture of the tests of every failure of reading and writing without
// a terminal: a folder with an input and an old output, and the check of a
// report.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace cmdwrap::e2e {

// Every failure of reading and writing: its report, and nothing lost.
struct Failure {
  std::string name;
  std::vector<std::string> args;
  unsigned position;
  int number;
};

class HeadlessFailures : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.write("in.sps", fixture("weekly.sps"));
    folder.write("old.sbs", "old");
    std::filesystem::create_directory(folder / "Folder.sbs");
  }
  void expectReport(const RunResult& result, unsigned position, int number,
                    const std::string& what) {
    EXPECT_EQ(result.status, 1) << what;
    EXPECT_EQ(firstLine(result.err), reportLine(position, number)) << what << "\n" << result.err;
    // The second line names the file and the cause.
    EXPECT_NE(result.err.find('\n'), result.err.size() - 1) << what << ": no reason line";
    EXPECT_EQ(folder.read("in.sps"), fixture("weekly.sps")) << what;
  }
  TempFolder folder;
};

}  // namespace cmdwrap::e2e
