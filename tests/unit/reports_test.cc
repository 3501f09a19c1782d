// Every report the program can give is documented: in the README's table of
// errors and in the man page, each pair of position and error number with
// its cause. The pairs come from the program's own tables (reports.h), which
// in turn are held against every report the sources raise by name.
#include "platform/reports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace cmdwrap {
namespace {

namespace fs = std::filesystem;

const fs::path source = CMDWRAP_SOURCE_DIR;

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A row of documentation: the positions ("90", "92, 94", "25-31", "any")
// and the error numbers ("57", "57, 67") it is for.
struct Row {
  std::string positions;
  std::string numbers;
};

std::vector<std::string> items(const std::string& list) {
  std::vector<std::string> parts;
  std::stringstream in(std::regex_replace(list, std::regex(","), " "));
  for (std::string part; in >> part;) parts.push_back(part);
  return parts;
}

bool covers(const Row& row, const Report& report) {
  bool position = false;
  for (const std::string& item : items(row.positions)) {
    const std::size_t dash = item.find('-');
    if (item == "any") {
      position = position || report.position == anyPosition;
    } else if (dash != std::string::npos) {
      position = position || (report.position != anyPosition &&
                              report.position >= std::stoul(item.substr(0, dash)) &&
                              report.position <= std::stoul(item.substr(dash + 1)));
    } else {
      position = position || report.position == std::stoul(item);
    }
  }
  bool number = false;
  for (const std::string& item : items(row.numbers)) {
    number = number || std::to_string(report.number) == item;
  }
  return position && number;
}

// The rows of the README's table under "## Errors".
std::vector<Row> readmeRows() {
  std::vector<Row> rows;
  std::istringstream in(readText(source / "README.md"));
  bool inTable = false;
  const std::regex row(R"(^\|\s*([^|]*?)\s*\|\s*([^|]*?)\s*\|.*)");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("| position | error |", 0) == 0) {
      inTable = true;
      continue;
    }
    if (!inTable) continue;
    if (line.empty() || line[0] != '|') break;
    std::smatch cells;
    if (std::regex_match(line, cells, row) && cells[1].str().find("---") == std::string::npos) {
      rows.push_back({cells[1], cells[2]});
    }
  }
  return rows;
}

// The entries of the man page's DIAGNOSTICS: ".B 90 63", ".B 25\-31 67",
// ".BI any " 7"", after a ".TP".
std::vector<Row> manRows() {
  std::vector<Row> rows;
  std::istringstream in(readText(source / "doc" / "cmdwrap.1"));
  bool inDiagnostics = false;
  bool afterTp = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(".SH", 0) == 0) inDiagnostics = line == ".SH DIAGNOSTICS";
    if (!inDiagnostics) continue;
    if (afterTp) {
      line = std::regex_replace(line, std::regex(R"(^\.B[IR]? |"|\\)"), "");
      std::istringstream words(line);
      std::string positions, numbers, word;
      words >> positions;
      while (words >> word) numbers += word + " ";
      rows.push_back({positions, numbers});
    }
    afterTp = line.rfind(".TP", 0) == 0;
  }
  return rows;
}

TEST(Reports, EveryReportIsInTheReadmeAndTheManPage) {
  const std::vector<Row> readme = readmeRows();
  const std::vector<Row> man = manRows();
  ASSERT_GT(readme.size(), 10u) << "no table of errors in README.md";
  ASSERT_GT(man.size(), 10u) << "no diagnostics in doc/cmdwrap.1";
  for (const Report& report : everyReport()) {
    const std::string pair = std::to_string(report.position) + "/" + std::to_string(report.number);
    EXPECT_TRUE(std::any_of(readme.begin(), readme.end(),
                            [&](const Row& row) { return covers(row, report); }))
        << pair << " is missing from the README's table of errors";
    EXPECT_TRUE(std::any_of(man.begin(), man.end(),
                            [&](const Row& row) { return covers(row, report); }))
        << pair << " is missing from the man page's DIAGNOSTICS";
  }
}

// The numbers of the names in failure.h: "constexpr unsigned readInput = 90;".
std::map<std::string, long> constants() {
  std::map<std::string, long> values;
  const std::string header = readText(source / "src" / "platform" / "failure.h");
  const std::regex constant(R"(constexpr (?:unsigned|int) (\w+) = (\d+);)");
  for (std::sregex_iterator it(header.begin(), header.end(), constant), end; it != end; ++it) {
    values[(*it)[1]] = std::stol((*it)[2]);
  }
  return values;
}

TEST(Reports, EveryReportTheSourcesRaiseByNameIsListed) {
  const std::map<std::string, long> values = constants();
  ASSERT_TRUE(values.count("readInput") && values.count("outOfMemory"));
  const std::vector<Report> reports = everyReport();
  // RuntimeError(position::name, errnum::name, ...), or of the step that ran.
  const std::regex raised(
      R"(RuntimeError\(\s*(?:position::(\w+)|[\w.]+current)\s*,\s*errnum::(\w+))");
  int found = 0;
  for (const auto& entry : fs::recursive_directory_iterator(source / "src")) {
    if (entry.path().extension() != ".cc") continue;
    const std::string text = readText(entry.path());
    for (std::sregex_iterator it(text.begin(), text.end(), raised), end; it != end; ++it) {
      ++found;
      const std::string position = (*it)[1];
      const Report report{position.empty() ? anyPosition
                                           : static_cast<unsigned>(values.at(position)),
                          static_cast<int>(values.at((*it)[2]))};
      EXPECT_NE(std::find(reports.begin(), reports.end(), report), reports.end())
          << entry.path().filename() << ": " << it->str() << " is not in everyReport()";
    }
  }
  EXPECT_GT(found, 5);
}

}  // namespace
}  // namespace cmdwrap
