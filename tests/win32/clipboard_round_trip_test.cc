// Clipboard text through the whole program and back, with the Windows
// build's conversions: taken in from Unicode exactly, split, made into a
// script and converted out, each line comes back in its command line with
// its quotes doubled. The seeds of the fuzz target that checks the same on
// Linux (clip_round_trip_fuzz), which cannot run here.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "clipboard/clipboard_transfer.h"
#include "script/script.h"
#include "system/interrupts.h"
#include "system/win32/text.h"
#include "system/win32/win32_clipboard.h"
#include "table/line_table.h"
#include "support/fakes.h"
#include "window/console.h"

namespace cmdwrap::win32 {
namespace {

// The script cmdwrap should make of these clipboard lines, in Unicode.
std::wstring expectedScript(const std::vector<std::wstring>& lines) {
  std::wstring script = L"Sub macrocompile()\r\nDim strCommand As String\r\n";
  for (const std::wstring& line : lines) {
    script += L"strCommand = strCommand + \"";
    for (const wchar_t c : line) {
      script += c == L'"'    ? L"\"\""
                : c == L'\r' ? L"\" & vbCr & \""
                : c == L'\n' ? L"\" & vbLf & \""
                             : std::wstring(1, c);
    }
    script += L"\" &vbCrLf\r\n";
  }
  return script + L"objSpssApp.ExecuteCommands strCommand , False\r\nEnd Sub\r\n";
}

TEST(ClipboardRoundTrip, EverySeedComesBackLineForLine) {
  const struct {
    const char* what;
    std::wstring text;
    std::vector<std::wstring> lines;
  } seeds[] = {
      {"half-width katakana that are valid UTF-8 as bytes",
       L"VALUE LABELS q1 1 \"\uff8a\uff72\" 2 \"\uff85\uff7c\".\r\n"
       L"VALUE LABELS q2 1 \"\uff84\uff73\uff8e\uff78\" 2 \"\uff8f\uff72 \uff83\uff7d\" 3 "
       L"\"\uff83\uff9e\uff70\uff80\".\r\n",
       {L"VALUE LABELS q1 1 \"\uff8a\uff72\" 2 \"\uff85\uff7c\".",
        L"VALUE LABELS q2 1 \"\uff84\uff73\uff8e\uff78\" 2 \"\uff8f\uff72 \uff83\uff7d\" 3 "
        L"\"\uff83\uff9e\uff70\uff80\"."}},
      {"kanji, the full-width tilde and the backslash",
       L"TITLE \"\u7537\u6027 \u5973\u6027 10\uff5e20 \\100\".",
       {L"TITLE \"\u7537\u6027 \u5973\u6027 10\uff5e20 \\100\"."}},
      {"a character of the NEC-selected IBM extensions",
       L"FREQ \u2170 \u7e8a.\r\n",
       {L"FREQ \u2170 \u7e8a."}},
      {"quotes, a lone CR and LF, an empty line",
       L"COMMENT \"\"x\"\".\r\nA\rB\nC\r\n\r\nD",
       {L"COMMENT \"\"x\"\".", L"A\rB\nC", L"", L"D"}},
  };
  for (const auto& seed : seeds) {
    auto table = std::make_unique<LineTable>();
    NoInterrupts interrupts;
    testing::FakeDisplay display(false);
    Console console(display);
    splitClipText(textFromClipboard(seed.text), *table, interrupts);
    convertLines(*table, console, interrupts);
    EXPECT_EQ(cp932ToWide(scriptText(*table)), expectedScript(seed.lines)) << seed.what;
  }
}

}  // namespace
}  // namespace cmdwrap::win32
