// The Console on a random sequence of cursor moves, colours, printed lines
// of random items (texts and numbers), pauses, error reports, beeps and message boxes. After
// every step, and at every moment the display is asked to show the screen,
// nothing lies outside the 80x24 window: the cursor is inside, no cell holds
// a CR or LF, and every double-byte character is whole (a lead cell with a
// lead byte, then its trail cell). And every cell, the cursor and the lines
// given to the display are those of a plain model of the window fed the same
// texts: the items printed, the pause notice and the error report.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "support/window_texts.h"
#include "system/display.h"
#include "window/console.h"
#include "window/screen.h"

namespace {

using cmdwrap::Screen;

void checkScreen(const Screen& screen) {
  FUZZ_CHECK(screen.column() >= 0 && screen.column() < Screen::columns);
  FUZZ_CHECK(screen.row() >= 0 && screen.row() < Screen::rows);
  for (int row = 0; row < Screen::rows; ++row) {
    for (int column = 0; column < Screen::columns; ++column) {
      const Screen::Cell& cell = screen.cell(column, row);
      switch (cell.part) {
        case Screen::Part::single:
          FUZZ_CHECK(cell.byte != '\r' && cell.byte != '\n');
          break;
        case Screen::Part::lead:
          FUZZ_CHECK(cmdwrap::fuzz::isLead(cell.byte));
          FUZZ_CHECK(column + 1 < Screen::columns &&
                     screen.cell(column + 1, row).part == Screen::Part::trail);
          break;
        case Screen::Part::trail:
          FUZZ_CHECK(column > 0 && screen.cell(column - 1, row).part == Screen::Part::lead);
          break;
        default:
          FUZZ_CHECK(!"a cell is single, lead or trail");
      }
    }
  }
}

class CheckingDisplay : public cmdwrap::Display {
 public:
  explicit CheckingDisplay(bool interactive) : interactive_(interactive) {}
  void present(const Screen& screen) override {
    checkScreen(screen);
    presented = screen;
  }
  void printed(std::string_view line, cmdwrap::Stream stream) override {
    lines.emplace_back(std::string(line), stream);
  }
  bool interactive() const override { return interactive_; }
  void waitForKey() override {
    ++waits;
    atWait = presented;
  }
  void beep() override {}
  void messageBox(const Screen& screen, std::string_view, std::string_view) override {
    checkScreen(screen);
  }

  std::vector<std::pair<std::string, cmdwrap::Stream>> lines;
  int waits = 0;
  Screen presented;  // as last shown
  Screen atWait;     // as shown when the last key wait began

 private:
  bool interactive_;
};

// The window as a plain model: rows of cells, the top one dropped when the
// text runs past the last row.
class PlainWindow {
 public:
  struct Cell {
    unsigned char byte = ' ';
    unsigned char color = Screen::white;
    Screen::Part part = Screen::Part::single;
  };
  using Row = std::array<Cell, Screen::columns>;

  PlainWindow() : rows_(Screen::rows) {}

  void locate(int column, int row) {
    column_ = std::clamp(column, 0, Screen::columns - 1);
    row_ = std::clamp(row, 0, Screen::rows - 1);
  }
  void setColor(unsigned char color) { color_ = color; }

  void write(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
      if (text[at] == '\r') {
        column_ = 0;
        at += 1;
      } else if (text[at] == '\n') {
        down();
        at += 1;
      } else {
        const std::size_t length = cmdwrap::fuzz::charLengthAt(text, at);
        put(text.substr(at, length));
        at += length;
      }
    }
  }

  // An item that does not fit on the rest of a row that has text starts on
  // the next one.
  void printItem(std::string_view item) {
    if (column_ > 0 && column_ + item.size() > Screen::columns) write("\r\n");
    write(item);
  }

  void check(const Screen& screen) const {
    FUZZ_CHECK(screen.column() == column_ && screen.row() == row_);
    for (int row = 0; row < Screen::rows; ++row) {
      for (int column = 0; column < Screen::columns; ++column) {
        const Cell& cell = rows_[row][column];
        const Screen::Cell& shown = screen.cell(column, row);
        FUZZ_CHECK(shown.byte == cell.byte && shown.color == cell.color && shown.part == cell.part);
      }
    }
  }

 private:
  void down() {
    if (row_ + 1 < Screen::rows) {
      ++row_;
      return;
    }
    rows_.pop_front();
    Row blank;
    for (Cell& cell : blank) cell.color = color_;
    rows_.push_back(blank);
  }

  // A character of one or two bytes; one that does not fit on the row goes
  // to the start of the next, and a full row moves the cursor down.
  void put(std::string_view character) {
    const int width = static_cast<int>(character.size());
    if (column_ + width > Screen::columns) {
      column_ = 0;
      down();
    }
    Row& row = rows_[row_];
    for (int k = 0; k < width; ++k) {
      // What is left of a double-byte character written over becomes a blank.
      Cell& cell = row[column_ + k];
      if (cell.part == Screen::Part::lead) row[column_ + k + 1] = Cell{' ', cell.color};
      if (cell.part == Screen::Part::trail) row[column_ + k - 1] = Cell{' ', cell.color};
    }
    for (int k = 0; k < width; ++k) {
      Screen::Part part = Screen::Part::single;
      if (width == 2) part = k == 0 ? Screen::Part::lead : Screen::Part::trail;
      row[column_ + k] = Cell{static_cast<unsigned char>(character[k]), color_, part};
    }
    column_ += width;
    if (column_ == Screen::columns) {
      column_ = 0;
      down();
    }
  }

  std::deque<Row> rows_;
  int column_ = 0;
  int row_ = 0;
  unsigned char color_ = Screen::white;
};

using cmdwrap::testing::errorWord;
using cmdwrap::testing::keyPrompt;
using cmdwrap::testing::lineWord;
using cmdwrap::testing::pauseNotice;

// The end of a pause or an error report in the model: the key prompt and
// the wait, when there is one, and the line end. The screen shown when the
// wait began must be the model's then.
void endReport(PlainWindow& window, const CheckingDisplay& display, int waitsBefore) {
  if (display.interactive()) {
    window.write("\r\n");
    window.write(keyPrompt);
    FUZZ_CHECK(display.waits == waitsBefore + 1);
    window.check(display.atWait);
  } else {
    FUZZ_CHECK(display.waits == waitsBefore);
  }
  window.write("\r\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using cmdwrap::Stream;
  FuzzedDataProvider provider(data, size);
  CheckingDisplay display(provider.ConsumeBool());
  cmdwrap::Console console(display);
  const Screen& screen = console.screen();
  PlainWindow window;
  while (provider.remaining_bytes() > 0) {
    const int waitsBefore = display.waits;
    const std::size_t linesBefore = display.lines.size();
    switch (provider.ConsumeIntegralInRange(0, 6)) {
      case 0: {
        const int column = provider.ConsumeIntegralInRange(-3, Screen::columns + 3);
        const int row = provider.ConsumeIntegralInRange(-3, Screen::rows + 3);
        console.locate(column, row);
        window.locate(column, row);
        break;
      }
      case 1: {
        const auto color = provider.ConsumeIntegral<std::uint8_t>();
        console.setColor(color);
        window.setColor(color);
        break;
      }
      case 2: {
        std::vector<std::string> items;
        const int count = provider.ConsumeIntegralInRange(0, 4);
        for (int k = 0; k < count; ++k) {
          items.push_back(provider.ConsumeBool()
                              ? cmdwrap::numberItem(provider.ConsumeIntegral<long long>())
                              : provider.ConsumeRandomLengthString(120));
        }
        items.resize(4);
        switch (count) {
          case 0:
            console.printLine({});
            break;
          case 1:
            console.printLine({items[0]});
            break;
          case 2:
            console.printLine({items[0], items[1]});
            break;
          case 3:
            console.printLine({items[0], items[1], items[2]});
            break;
          default:
            console.printLine({items[0], items[1], items[2], items[3]});
        }
        for (int k = 0; k < count; ++k) window.printItem(items[k]);
        window.write("\r\n");
        FUZZ_CHECK(display.lines.size() == linesBefore + 1);
        FUZZ_CHECK(display.lines.back().first == items[0] + items[1] + items[2] + items[3] &&
                   display.lines.back().second == Stream::status);
        window.check(display.presented);
        break;
      }
      case 3: {
        const auto position = provider.ConsumeIntegral<unsigned>();
        console.pause(position);
        const std::string notice = std::string(pauseNotice) + " cmdwrap[" +
                                   std::to_string(position) + std::string(lineWord) + "]";
        window.write("\r\n");
        window.write(notice);
        window.write(" ");
        endReport(window, display, waitsBefore);
        FUZZ_CHECK(display.lines.size() == linesBefore + 2);
        FUZZ_CHECK(display.lines[linesBefore] == std::pair(std::string(), Stream::status));
        FUZZ_CHECK(display.lines[linesBefore + 1] == std::pair(notice, Stream::status));
        break;
      }
      case 4: {
        const auto position = provider.ConsumeIntegral<unsigned>();
        const auto number = provider.ConsumeIntegral<int>();
        const std::string reason = provider.ConsumeRandomLengthString(200);
        console.reportError(cmdwrap::RuntimeError(position, number, reason));
        const std::string report = "cmdwrap [" + std::to_string(position) + std::string(lineWord) +
                                   "]:" + std::string(errorWord) + "[" + std::to_string(number) +
                                   "]";
        window.write("\r\n");
        window.write(report);
        if (!reason.empty()) {
          window.write("\r\n");
          window.write(reason);
        }
        endReport(window, display, waitsBefore);
        FUZZ_CHECK(display.lines.size() == linesBefore + (reason.empty() ? 1 : 2));
        FUZZ_CHECK(display.lines[linesBefore] == std::pair(report, Stream::error));
        if (!reason.empty()) {
          FUZZ_CHECK(display.lines[linesBefore + 1] == std::pair(reason, Stream::error));
        }
        break;
      }
      case 5:
        console.beep();
        break;
      default: {
        const std::string caption = provider.ConsumeRandomLengthString(40);
        console.messageBox(caption, provider.ConsumeRandomLengthString(200));
      }
    }
    checkScreen(screen);
    window.check(screen);
  }
  return 0;
}
