// The Windows clipboard's conversions, and its promise to return at once
// when a Ctrl+C or a closing console comes. Nothing here touches the
// clipboard's content: the desktop tests (desktop.sh) do that under Xvfb.
#include "system/win32/win32_clipboard.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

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

constexpr DWORD testLimitMs = 300;
constexpr DWORD capMs = 10000;

// An event of the test's own, closed at the end.
class Event {
 public:
  Event() : handle_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~Event() { ::CloseHandle(handle_); }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  void set() { ::SetEvent(handle_); }
  // Whether it was set within `ms`: the cap that keeps a faulty call from
  // hanging the test.
  bool waitFor(DWORD ms) { return ::WaitForSingleObject(handle_, ms) == WAIT_OBJECT_0; }

 private:
  HANDLE handle_;
};

// What a call's work saw: it started, it was told to give up, it ended.
// Shared with the work, which may outlive the call.
struct Seen {
  Event started, ended, release;
  std::atomic<bool> toldToGiveUp{false};
};

// Work that waits, as a read waits for a slow owner, until it is told to
// give up or released; with `stopsWhenTold` it then stops at its safe point,
// else it goes on waiting until released.
std::function<void(const GiveUp&)> waitingWork(const std::shared_ptr<Seen>& seen,
                                               bool stopsWhenTold) {
  return [seen, stopsWhenTold](const GiveUp& givenUp) {
    seen->started.set();
    // Polled, as the call's safe points read it; capped.
    const ULONGLONG end = ::GetTickCount64() + 2 * capMs;
    while (::GetTickCount64() < end && !seen->release.waitFor(0)) {
      if (givenUp.load()) {
        seen->toldToGiveUp = true;
        if (stopsWhenTold) break;
      }
      ::Sleep(1);
    }
    seen->ended.set();
  };
}

// The failure a call given up on throws, and its reason.
std::string failureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const ClipboardFailure& failure) {
    EXPECT_EQ(failure.cause(), Cause::unreachable);
    return failure.reason();
  }
  ADD_FAILURE() << "the call was not given up";
  return "";
}

// A read whose owner does not answer is given up at the limit: the call
// returns with the failure while the read still waits.
TEST(Win32ClipboardCalls, AReadThatDoesNotAnswerIsGivenUpAtTheLimit) {
  CtrlInterrupts interrupts;
  const auto seen = std::make_shared<Seen>();
  Event returned;
  std::string reason;
  std::thread caller([&] {
    reason = failureOf([&] { runPromptly(waitingWork(seen, false), CallKind::read, testLimitMs); });
    returned.set();
  });
  const bool inTime = returned.waitFor(capMs);
  EXPECT_TRUE(inTime) << "the read was waited for past its limit";
  EXPECT_FALSE(seen->ended.waitFor(0)) << "the read was waited for until it ended";
  EXPECT_TRUE(readLeftBehind());
  seen->release.set();
  caller.join();
  EXPECT_NE(reason.find("did not answer within"), std::string::npos) << reason;
  EXPECT_TRUE(seen->ended.waitFor(capMs));
}

// A Ctrl+C while a read waits ends the wait at once, long before the limit.
TEST(Win32ClipboardCalls, ACtrlCEndsTheWaitOfAReadAtOnce) {
  CtrlInterrupts interrupts;
  const auto seen = std::make_shared<Seen>();
  Event returned;
  std::thread caller([&] {
    failureOf([&] { runPromptly(waitingWork(seen, false), CallKind::read, INFINITE); });
    returned.set();
  });
  ASSERT_TRUE(seen->started.waitFor(capMs));
  ASSERT_TRUE(onConsoleEvent(CTRL_C_EVENT));
  EXPECT_TRUE(returned.waitFor(capMs)) << "the Ctrl+C did not end the wait";
  seen->release.set();
  caller.join();
  EXPECT_TRUE(seen->ended.waitFor(capMs));
  EXPECT_THROW(interrupts.checkpoint(150), Interrupted);
}

// Every call given up on is told so, on a time limit and on a Ctrl+C alike,
// so that it stops at its next safe point with the clipboard as it was; a
// write is waited for until it has.
TEST(Win32ClipboardCalls, ACallGivenUpOnIsToldSo) {
  for (const CallKind kind : {CallKind::read, CallKind::write}) {
    for (const bool ctrlC : {false, true}) {
      const char* what = ctrlC ? "on a Ctrl+C" : "on the time limit";
      CtrlInterrupts interrupts;
      const auto seen = std::make_shared<Seen>();
      // The work here stops by returning: a write given up on then counts
      // as done, a read as given up.
      std::thread caller([&] {
        try {
          runPromptly(waitingWork(seen, true), kind, ctrlC ? INFINITE : testLimitMs);
        } catch (const ClipboardFailure&) {
        }
      });
      ASSERT_TRUE(seen->started.waitFor(capMs)) << what;
      if (ctrlC) {
        ASSERT_TRUE(onConsoleEvent(CTRL_C_EVENT));
      }
      const bool ended = seen->ended.waitFor(capMs);
      EXPECT_TRUE(ended) << what;
      EXPECT_TRUE(seen->toldToGiveUp.load()) << what;
      seen->release.set();
      caller.join();
      if (ctrlC) {
        EXPECT_THROW(interrupts.checkpoint(150), Interrupted);
      }
    }
  }
}

// A call that ends within the limit is done.
TEST(Win32ClipboardCalls, ACallThatAnswersIsDone) {
  CtrlInterrupts interrupts;
  for (const CallKind kind : {CallKind::read, CallKind::write}) {
    bool ran = false;
    runPromptly([&](const GiveUp& givenUp) { ran = !givenUp.load(); }, kind, capMs);
    EXPECT_TRUE(ran);
  }
}

}  // namespace
}  // namespace cmdwrap::win32
