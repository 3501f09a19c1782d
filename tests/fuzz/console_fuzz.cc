// The Console on a random sequence of cursor moves, colours, printed lines
// of random items (texts and numbers), pauses, error reports, beeps and message boxes. After
// every step, and at every moment the display is asked to show the screen,
// nothing lies outside the 80x24 window: the cursor is inside, no cell holds
// a CR or LF, and every double-byte character is whole (a lead cell with a
// lead byte, then its trail cell).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/screen.h"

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
  void present(const Screen& screen) override { checkScreen(screen); }
  void printed(std::string_view line, cmdwrap::Stream) override { lastLine = std::string(line); }
  bool interactive() const override { return interactive_; }
  void waitForKey() override { ++waits; }
  void beep() override {}
  void messageBox(const Screen& screen, std::string_view, std::string_view) override {
    checkScreen(screen);
  }

  std::string lastLine;
  int waits = 0;

 private:
  bool interactive_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  CheckingDisplay display(provider.ConsumeBool());
  cmdwrap::Console console(display);
  const Screen& screen = console.screen();
  while (provider.remaining_bytes() > 0) {
    const int waitsBefore = display.waits;
    switch (provider.ConsumeIntegralInRange(0, 6)) {
      case 0: {
        const int column = provider.ConsumeIntegralInRange(-3, Screen::columns + 3);
        const int row = provider.ConsumeIntegralInRange(-3, Screen::rows + 3);
        console.locate(column, row);
        FUZZ_CHECK(screen.column() == std::clamp(column, 0, Screen::columns - 1));
        FUZZ_CHECK(screen.row() == std::clamp(row, 0, Screen::rows - 1));
        break;
      }
      case 1: {
        const auto color = provider.ConsumeIntegral<std::uint8_t>();
        console.setColor(color);
        FUZZ_CHECK(screen.color() == color);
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
        FUZZ_CHECK(display.lastLine == items[0] + items[1] + items[2] + items[3]);
        FUZZ_CHECK(screen.column() == 0);
        break;
      }
      case 3:
        console.pause(provider.ConsumeIntegral<unsigned>());
        FUZZ_CHECK(display.waits == waitsBefore + (display.interactive() ? 1 : 0));
        FUZZ_CHECK(screen.column() == 0);
        break;
      case 4: {
        const auto position = provider.ConsumeIntegral<unsigned>();
        const auto number = provider.ConsumeIntegral<int>();
        console.reportError(
            cmdwrap::RuntimeError(position, number, provider.ConsumeRandomLengthString(200)));
        FUZZ_CHECK(display.waits == waitsBefore + (display.interactive() ? 1 : 0));
        FUZZ_CHECK(screen.column() == 0);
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
  }
  return 0;
}
