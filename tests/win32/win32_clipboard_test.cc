// The Windows clipboard's conversions, and its promise to return at once
// when a Ctrl+C or a closing console comes. Nothing here touches the
// clipboard's content: the desktop tests (desktop.sh) do that under Xvfb.
#include "system/win32/win32_clipboard.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "errors/failure.h"
#include "system/win32/ctrl_interrupts.h"

namespace cmdwrap::win32 {
namespace {

using Cause = ClipboardFailure::Cause;

TEST(Win32Clipboard, TheScriptGoesAsUnicode) {
  using enum TextEncoding;
  const struct {
    const char* what;
    std::string script;
    TextEncoding encoding;
    std::wstring text;
  } cases[] = {
      {"ASCII", "FREQ x.\r\n", cp932, L"FREQ x.\r\n"},
      {"code page 932", "FREQ \x93\xfa\x96{ \xb6\xc5.\r\n", cp932,
       L"FREQ \u65e5\u672c \uff76\uff85.\r\n"},
      // ﾊｲ and ﾅｼ, whose bytes are also UTF-8 (ʲ, ż): the encoding named decides.
      {"half-width katakana", "\"\xca\xb2\" \"\xc5\xbc\"", cp932,
       L"\"\uff8a\uff72\" \"\uff85\uff7c\""},
      {"the same bytes as UTF-8", "\"\xca\xb2\" \"\xc5\xbc\"", utf8, L"\"\u02b2\" \"\u017c\""},
      {"a quote and a yen sign of code page 932", "\"\\\"", cp932, L"\"\\\""},
      {"UTF-8 from a UTF-8 syntax file", "FREQ \xe6\x97\xa5\xe6\x9c\xac caf\xc3\xa9 \xe2\x82\xac.",
       utf8, L"FREQ \u65e5\u672c caf\u00e9 \u20ac."},
      {"UTF-8 beyond the first plane", "\xf0\x9f\x98\x80", utf8, L"\U0001F600"},
      {"nothing", "", cp932, L""},
      {"nothing as UTF-8", "", utf8, L""},
  };
  for (const auto& c : cases) EXPECT_EQ(clipboardTextOf(c.script, c.encoding), c.text) << c.what;
}

TEST(Win32Clipboard, AScriptThatIsNotItsEncodingIsRefused) {
  const struct {
    std::string script;
    TextEncoding encoding;
    const char* named;
  } cases[] = {
      {"\x81", TextEncoding::cp932, "not code page 932"},
      {"a\x81\x7f", TextEncoding::cp932, "not code page 932"},
      {"\xa0\xe0", TextEncoding::cp932, "not code page 932"},
      {"\x93\xfa\x96{", TextEncoding::utf8, "not UTF-8"},
  };
  for (const auto& c : cases) {
    try {
      clipboardTextOf(c.script, c.encoding);
      ADD_FAILURE() << "converted: " << c.script;
    } catch (const ClipboardFailure& failure) {
      EXPECT_EQ(failure.cause(), Cause::unconvertible);
      EXPECT_NE(failure.reason().find(c.named), std::string::npos) << failure.reason();
    }
  }
}

TEST(Win32Clipboard, TextIsReadUpToItsFirstNulInCodePage932) {
  const struct {
    const char* what;
    std::wstring text;
    std::string expected;
  } cases[] = {
      {"ASCII with CR LF", L"FREQ x.\r\nTITLE \"y\".\r\n", "FREQ x.\r\nTITLE \"y\".\r\n"},
      {"Japanese", L"\u65e5\u672c\u8a9e \uff76\uff85 ABC", "\x93\xfa\x96{\x8c\xea \xb6\xc5 ABC"},
      {"up to the first NUL", std::wstring(L"ab\0cd", 5), "ab"},
      {"lone CR and LF stay", L"a\rb\nc", "a\rb\nc"},
      {"empty", L"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(textFromClipboard(c.text), c.expected) << c.what;
}

TEST(Win32Clipboard, ACharacterCodePage932CannotHoldIsNamed) {
  const struct {
    std::wstring text;
    const char* named;
  } cases[] = {
      {L"caf\u00e9", "U+00E9"},
      {L"ok \u65e5 \u20ac \u00e9", "U+20AC"},  // the first one
      {L"\u00a5100", "U+00A5"},                // would come back as a backslash
      {L"x\U0001F600", "U+1F600"},
      {std::wstring(1, wchar_t(0xD800)) + L"a", "U+D800"},  // half of a pair
  };
  for (const auto& c : cases) {
    try {
      textFromClipboard(c.text);
      ADD_FAILURE() << "converted: " << c.named;
    } catch (const ClipboardFailure& failure) {
      EXPECT_EQ(failure.cause(), Cause::unconvertible);
      EXPECT_NE(failure.reason().find(std::string("the character ") + c.named), std::string::npos)
          << failure.reason();
    }
  }
}

// A Ctrl+C that came before or during the call: the call returns at once
// with a failure, and the next checkpoint stops the program.
TEST(Win32Clipboard, ACtrlCMakesTheCallReturnAtOnce) {
  CtrlInterrupts interrupts;
  ASSERT_TRUE(onConsoleEvent(CTRL_C_EVENT));
  Win32Clipboard clipboard;
  for (int call = 0; call < 2; ++call) {
    try {
      call == 0 ? static_cast<void>(clipboard.hasText()) : static_cast<void>(clipboard.readText());
      ADD_FAILURE() << "the call " << call << " waited for the clipboard";
    } catch (const ClipboardFailure& failure) {
      EXPECT_EQ(failure.cause(), Cause::unreachable);
    }
  }
  EXPECT_THROW(interrupts.checkpoint(150), Interrupted);
}

TEST(Win32Clipboard, AClosingConsoleMakesTheCallReturnAtOnce) {
  CtrlInterrupts interrupts;
  interrupts.finished();  // the handler need not wait for this test
  ASSERT_TRUE(onConsoleEvent(CTRL_CLOSE_EVENT));
  Win32Clipboard clipboard;
  EXPECT_THROW(clipboard.hasText(), ClipboardFailure);
  EXPECT_THROW(interrupts.checkpoint(150), Terminated);
}

}  // namespace
}  // namespace cmdwrap::win32
