// A fresh folder of its own for each test of the Linux file layer, as the
// working directory, and the steps those tests take in it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "system/linux/linux_files.h"

namespace cmdwrap::linux_system {

namespace fs = std::filesystem;

// Runs each test in a fresh folder of its own, as the working directory.
class LinuxFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/cmdwrap-files-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    previous_ = fs::current_path();
    fs::current_path(folder_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(folder_);
  }
  static void make(const std::string& path, const std::string& bytes = "x") {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The cause that refuses to replace what `name` finds.
  FileCause refusal(LinuxFileSystem& files, const std::string& name) {
    try {
      files.findOutput(name).checkReplaceable();
    } catch (const FileFailure& failure) {
      return failure.cause();
    }
    ADD_FAILURE() << name << " may be replaced";
    return FileCause::io;
  }
  // Writes `line` as the script into the place of `name`.
  static void replaceWith(LinuxFileSystem& files, const std::string& name,
                          const std::string& line) {
    OutputPlace& place = files.findOutput(name);
    place.checkReplaceable();
    place.createNew();
    OutputFile& out = place.replace();
    out.writeLine(line);
    out.finish();
    out.close();
  }
  // The entries of the folder, whatever they are.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path folder_;
  fs::path previous_;
};

}  // namespace cmdwrap::linux_system
