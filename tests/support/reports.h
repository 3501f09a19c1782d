// Every position and error number pair the program's error report can show,
// for the documentation to be held against: the reports the steps raise
// themselves, and those the file steps give the causes of file failures
// (file_errors.h), on any platform.
#pragma once

#include <vector>

namespace cmdwrap {

struct Report {
  unsigned position;  // anyPosition for a report of whatever step ran
  int number;
  bool operator==(const Report&) const = default;
};

constexpr unsigned anyPosition = 0;

std::vector<Report> everyReport();

}  // namespace cmdwrap
