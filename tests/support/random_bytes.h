// Random sources for the tests of temporary names, whose names are then
// known ahead.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <string>

#include "system/files.h"
#include "script/temporary_names.h"

namespace cmdwrap::testing {

// The same bytes for every name.
inline void sameBytes(std::span<unsigned char> bytes) { std::fill(bytes.begin(), bytes.end(), 7); }

// Counting bytes: the first name is that of the bytes 0 to 9, the next that
// of 10 to 19, and so on. Copies count on together.
struct CountingBytes {
  std::shared_ptr<unsigned char> next = std::make_shared<unsigned char>(0);
  void operator()(std::span<unsigned char> bytes) const {
    for (unsigned char& byte : bytes) byte = (*next)++;
  }
};

// The name CountingBytes gives the `n`th time, counting from 0.
inline std::string nameNumber(unsigned n) {
  std::array<unsigned char, temporaryNameBytes> bytes{};
  for (unsigned i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(n * 10 + i);
  return temporaryName(bytes);
}

// The name sameBytes gives.
inline std::string sameBytesName() {
  std::array<unsigned char, temporaryNameBytes> bytes{};
  sameBytes(bytes);
  return temporaryName(bytes);
}

// The report when every temporary name beside `output` is taken.
inline std::string noTemporaryNameReason(const std::string& output) {
  return output +
         ": no temporary file can be made in the output's folder: all 100 names tried were "
         "taken by other files or links";
}

// Making the new file of `place`, the place of `output`, fails with that
// report.
inline void expectNoTemporaryName(OutputPlace& place, const std::string& output) {
  place.checkReplaceable();
  try {
    place.createNew();
    ADD_FAILURE() << "a temporary file was made";
  } catch (const FileFailure& failure) {
    EXPECT_EQ(failure.cause(), FileCause::noTemporaryName);
    EXPECT_EQ(failure.reason(), noTemporaryNameReason(output));
  }
}

}  // namespace cmdwrap::testing
