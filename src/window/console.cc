/*
 * Sends what is printed along two paths: the Screen model gets the characters and cursor movement,
 * and the Display gets the same text line by line through printed, marked as status or error.
 * present then hands the model to the display. After a pause or an error report a key is awaited
 * only when the display is interactive; otherwise the line just ends.
 */
#include "window/console.h"

#include <string>

namespace cmdwrap {
namespace {

constexpr std::string_view programName = "cmdwrap";
// Split because f is a hex digit, which the escape before it would otherwise swallow; keyPrompt is
// split before its C for the same reason.
constexpr std::string_view pauseNotice =
    "\x92\x86\x92"
    "f\x82\xb5\x82\xdc\x82\xb5\x82\xbd";  // 中断しました
constexpr std::string_view keyPrompt =    // 任意のキーを押してください
    "\x94"
    "C\x88\xd3\x82\xcc\x83L\x81[\x82\xf0\x89\x9f\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2";
constexpr std::string_view lineWord = "\x8ds";                // 行
constexpr std::string_view errorWord = "\x83G\x83\x89\x81[";  // エラー

// "%s %s[%u行]" and "%s [%u行]:エラー[%d]".
std::string pauseLine(unsigned position) {
  std::string line(pauseNotice);
  line += ' ';
  line += programName;
  line += '[' + std::to_string(position);
  line += lineWord;
  line += ']';
  return line;
}

std::string errorLine(const RuntimeError& error) {
  std::string line(programName);
  line += " [" + std::to_string(error.position());
  line += lineWord;
  line += "]:";
  line += errorWord;
  line += '[' + std::to_string(error.number()) + ']';
  return line;
}

}  // namespace

std::string numberItem(long long value) {
  std::string item(1, value < 0 ? '-' : ' ');
  // The magnitude in unsigned arithmetic, which also holds that of the
  // smallest long long.
  const auto magnitude = static_cast<unsigned long long>(value);
  // For the smallest long long, magnitude is 2^63 and 0 - 2^63 wraps to 2^63 again, so its digits
  // come out right.
  item += std::to_string(value < 0 ? 0 - magnitude : magnitude);
  item += ' ';
  return item;
}

void Console::printLine(std::initializer_list<std::string_view> items) {
  std::string line;
  for (std::string_view item : items) {
    // Items go in one by one because printItem may start a new row before one that does not fit;
    // the line given to the display has no such break.
    screen_.printItem(item);
    line += item;
  }
  screen_.newLine();
  display_.printed(line, Stream::status);
  display_.present(screen_);
}

void Console::waitForKey() {
  screen_.write("\r\n");
  screen_.write(keyPrompt);
  // Presented before the wait blocks, so that the prompt is visible while the key is awaited.
  display_.present(screen_);
  display_.waitForKey();
  screen_.newLine();
  display_.present(screen_);
}

void Console::pause(unsigned position) {
  const std::string notice = pauseLine(position);
  screen_.write("\r\n");
  display_.printed("", Stream::status);  // the row that CR LF leaves empty
  screen_.write(notice);
  screen_.write(" ");
  display_.printed(notice, Stream::status);
  if (display_.interactive()) {
    waitForKey();
  } else {
    screen_.newLine();
  }
}

void Console::reportError(const RuntimeError& error) {
  const std::string report = errorLine(error);
  screen_.write("\r\n");
  screen_.write(report);
  display_.printed(report, Stream::error);
  if (!error.reason().empty()) {
    screen_.write("\r\n");
    screen_.write(error.reason());
    display_.printed(error.reason(), Stream::error);
  }
  if (display_.interactive()) {
    waitForKey();
  } else {
    screen_.newLine();
  }
}

void Console::messageBox(std::string_view caption, std::string_view text) {
  display_.present(screen_);
  display_.messageBox(screen_, caption, text);
}

}  // namespace cmdwrap
