// Every report the program can give is documented: in the README's table of
// errors and in the man page, each pair of position and error number with
// its cause. The pairs come from the program's own tables (reports.h), which
// in turn are held against every report the sources raise by name.
#include "support/reports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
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

// The words of a text, blanks and commas between them.
std::vector<std::string> items(std::string list) {
  std::replace(list.begin(), list.end(), ',', ' ');
  std::vector<std::string> parts;
  std::stringstream in(list);
  for (std::string part; in >> part;) parts.push_back(part);
  return parts;
}

// The cell of a table row from `at` to the next "|", trimmed; `at` moves past it.
std::string cell(const std::string& line, std::size_t& at) {
  const std::size_t end = line.find('|', at);
  std::string text = line.substr(at, end - at);
  at = end == std::string::npos ? end : end + 1;
  const std::size_t first = text.find_first_not_of(' ');
  const std::size_t last = text.find_last_not_of(' ');
  return first == std::string::npos ? "" : text.substr(first, last - first + 1);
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
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("| position | error |", 0) == 0) {
      inTable = true;
      continue;
    }
    if (!inTable) continue;
    if (line.empty() || line[0] != '|') break;
    std::size_t at = 1;
    const std::string positions = cell(line, at);
    const std::string numbers = cell(line, at);
    if (positions.find("---") == std::string::npos) rows.push_back({positions, numbers});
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
      // The macro, the quotes and the escapes ("25\-31") away.
      line = line.substr(line.find(' ') + 1);
      line.erase(
          std::remove_if(line.begin(), line.end(), [](char c) { return c == '"' || c == '\\'; }),
          line.end());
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
    EXPECT_TRUE(
        std::any_of(man.begin(), man.end(), [&](const Row& row) { return covers(row, report); }))
        << pair << " is missing from the man page's DIAGNOSTICS";
  }
}

// The numbers of the names in failure.h: "constexpr unsigned readInput = 90;".
std::map<std::string, long> constants() {
  std::map<std::string, long> values;
  std::istringstream in(readText(source / "src" / "errors" / "failure.h"));
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string constexprWord, type, name, equals;
    long value;
    if (words >> constexprWord >> type >> name >> equals >> value && constexprWord == "constexpr" &&
        equals == "=") {
      values[name] = value;
    }
  }
  return values;
}

// The word of letters and digits at `at`.
std::string wordAt(const std::string& text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() &&
         (std::isalnum(static_cast<unsigned char>(text[end])) != 0 || text[end] == '_')) {
    ++end;
  }
  return text.substr(at, end - at);
}

TEST(Reports, EveryReportTheSourcesRaiseByNameIsListed) {
  const std::map<std::string, long> values = constants();
  ASSERT_TRUE(values.count("readInput") && values.count("outOfMemory"));
  const std::vector<Report> reports = everyReport();
  // RuntimeError(position::name, errnum::name, ...), or of the step that
  // ran (steps.current).
  int found = 0;
  for (const auto& entry : fs::recursive_directory_iterator(source / "src")) {
    if (entry.path().extension() != ".cc") continue;
    const std::string text = readText(entry.path());
    for (std::size_t at = text.find("RuntimeError("); at != std::string::npos;
         at = text.find("RuntimeError(", at + 1)) {
      std::size_t arg = text.find_first_not_of(" \n", at + 13);
      const std::size_t comma = text.find(',', arg);
      const std::size_t errnumAt = text.find_first_not_of(" \n", comma + 1);
      if (comma == std::string::npos || text.compare(errnumAt, 8, "errnum::") != 0) continue;
      const std::string first = text.substr(arg, comma - arg);
      unsigned position = anyPosition;
      if (first.rfind("position::", 0) == 0) {
        position = static_cast<unsigned>(values.at(wordAt(text, arg + 10)));
      } else if (first.find("current") == std::string::npos) {
        continue;
      }
      ++found;
      const Report report{position, static_cast<int>(values.at(wordAt(text, errnumAt + 8)))};
      EXPECT_NE(std::find(reports.begin(), reports.end(), report), reports.end())
          << entry.path().filename() << ": " << text.substr(at, errnumAt + 20 - at)
          << " is not in everyReport()";
    }
  }
  EXPECT_GT(found, 5);
}

}  // namespace
}  // namespace cmdwrap
