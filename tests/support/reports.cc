#include "support/reports.h"

#include <algorithm>

#include "errors/failure.h"
#include "errors/file_errors.h"

namespace cmdwrap {
namespace {

namespace p = position;
namespace n = errnum;

// The reports the steps make themselves, each kind once.
constexpr Report ownReports[] = {
    {p::readInput, n::badFileName},      // wildcards, or a name too long
    {p::readLine, n::lineTooLong},       //
    {p::readLine, n::tableFull},         //
    {p::readLine, n::inputPastEnd},      // a file read through a buffer ended early
    {p::writeOutput, n::nameTooLong},    //
    {p::deleteOutput, n::pathNotFound},  // wildcards that match something
    {p::createOutput, n::badFileName},   // wildcards that match nothing
    {p::clipboardLine, n::tableFull},    //
    {anyPosition, n::outOfMemory},
};

void add(std::vector<Report>& reports, Report report) {
  if (std::find(reports.begin(), reports.end(), report) == reports.end()) {
    reports.push_back(report);
  }
}

}  // namespace

std::vector<Report> everyReport() {
  std::vector<Report> reports(std::begin(ownReports), std::end(ownReports));
  for (const FileStepNumbers& step : fileStepNumbers()) {
    for (const unsigned position : step.positions) {
      for (const CauseNumber& row : step.numbers) add(reports, {position, row.number});
      add(reports, {position, step.otherNumber});
    }
  }
  return reports;
}

}  // namespace cmdwrap
