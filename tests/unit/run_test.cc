#include "app/run.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/fakes.h"
#include "support/script_text.h"

namespace cmdwrap {
namespace {

// Stops the program at one position, the way a Ctrl+C or a signal would.
class StopAt : public Interrupts {
 public:
  StopAt(unsigned position, std::optional<Outcome> ending) : position_(position), ending_(ending) {}
  void checkpoint(unsigned position) override {
    if (position != position_) return;
    if (!ending_) throw Interrupted{position};
    throw Terminated{*ending_};
  }

 private:
  unsigned position_;
  std::optional<Outcome> ending_;
};

class RunTest : public ::testing::Test {
 protected:
  Outcome runWith(std::string_view arguments, Interrupts& interrupts,
                  std::optional<TextEncoding> syntaxChoice = std::nullopt) {
    Services services{console, files, clipboard, interrupts, syntaxChoice};
    return run(arguments, services);
  }
  testing::FakeDisplay display;
  Console console{display};
  testing::FakeFileSystem files;
  testing::FakeClipboard clipboard;
};

TEST_F(RunTest, EveryEndingClosesTheFiles) {
  struct Case {
    unsigned position;
    std::optional<Outcome> ending;  // none: a Ctrl+C
    Outcome outcome;
  };
  const Case cases[] = {
      {0, std::nullopt, Outcome::success},       // no stop: the normal end
      {94, std::nullopt, Outcome::interrupted},  // Ctrl+C while reading
      {28, std::nullopt, Outcome::interrupted},  // Ctrl+C while writing the command lines
      {28, Outcome::terminate, Outcome::terminate},
      {31, Outcome::hangup, Outcome::hangup},  // before the last line
      {26, Outcome::windowClosed, Outcome::windowClosed},
  };
  for (const Case& c : cases) {
    files.input = testing::MemoryInput("FREQ x.\r\n");
    files.closes = 0;
    display.waits = 0;
    StopAt stop(c.position, c.ending);
    EXPECT_EQ(runWith("/iin.sps /oout.sbs", stop), c.outcome) << c.position;
    EXPECT_EQ(files.closes, 1) << c.position;
    // A Ctrl+C shows the pause notice with the step's position, then waits.
    if (c.outcome == Outcome::interrupted) {
      EXPECT_EQ(display.waits, 1);
      EXPECT_EQ(display.lines.back().first,
                "\x92\x86\x92"
                "f\x82\xb5\x82\xdc\x82\xb5\x82\xbd cmdwrap[" +
                    std::to_string(c.position) + "\x8ds]");
    }
  }
}

TEST_F(RunTest, TheMainSequence) {
  files.input = testing::MemoryInput("FREQ \"x\".");
  NoInterrupts none;
  EXPECT_EQ(runWith("/IIN.SPS /OOUT.SBS", none), Outcome::success);
  EXPECT_EQ(files.output.closes, 1);
  EXPECT_EQ(files.opened, std::vector<std::string>{"in.sps"});
  EXPECT_EQ(files.output.text, testing::scriptWith({"FREQ \"\"x\"\"."}));
  EXPECT_EQ(display.beeps, 1);
}

TEST_F(RunTest, UsageDoesNotBeepOrRead) {
  NoInterrupts none;
  EXPECT_EQ(runWith("/Iin.sps ?", none), Outcome::success);
  EXPECT_TRUE(files.opened.empty());
  EXPECT_EQ(display.beeps, 0);
  EXPECT_EQ(display.waits, 1);
}

TEST_F(RunTest, TheClipboardsSyntaxGoesBackAsAScript) {
  NoInterrupts none;
  clipboard.text = "FREQ x.";
  EXPECT_EQ(runWith("", none), Outcome::success);
  EXPECT_EQ(clipboard.written, testing::scriptWith({"FREQ x."}));
}

// An empty clipboard: the message box, one beep, nothing written, a failure.
TEST_F(RunTest, AnEmptyClipboardShowsTheMessageBoxAndWritesNothing) {
  NoInterrupts none;
  clipboard.text.reset();
  EXPECT_EQ(runWith("/Oout.sbs", none), Outcome::failure);
  EXPECT_EQ(display.beeps, 1);
  EXPECT_EQ(display.boxes.size(), 1u);
  EXPECT_TRUE(files.output.text.empty());
  EXPECT_FALSE(clipboard.written.has_value());
}

// Clipboard text was converted to code page 932 by the program itself, so its
// script goes back as code page 932 whatever its bytes look like; only a
// syntax file's bytes are judged, by judgeSyntax.
TEST_F(RunTest, TheScriptGoesToTheClipboardInTheEncodingOfItsSyntax) {
  const std::string kana = "VALUE LABELS q1 1 \"\xca\xb2\" 2 \"\xc5\xbc\".";  // ﾊｲ, ﾅｼ
  const std::string utf8 = "FREQ \xe6\x97\xa5\xe6\x9c\xac.";                  // 日本 in UTF-8
  struct Case {
    const char* arguments;
    std::string syntax;
    TextEncoding encoding;
    std::optional<TextEncoding> choice = std::nullopt;  // the user's, CMDWRAP_TEXT
  };
  const Case cases[] = {
      {"", kana, TextEncoding::cp932},
      {"", utf8, TextEncoding::cp932},
      {"/Iin.sps", kana, TextEncoding::cp932},
      {"/Iin.sps", utf8, TextEncoding::utf8},
      // The user's choice is for syntax files only.
      {"/Iin.sps", kana, TextEncoding::utf8, TextEncoding::utf8},
      {"/Iin.sps", utf8, TextEncoding::cp932, TextEncoding::cp932},
      {"", kana, TextEncoding::cp932, TextEncoding::utf8},
  };
  for (const Case& c : cases) {
    NoInterrupts none;
    clipboard.text = c.syntax;
    files.input = testing::MemoryInput(c.syntax);
    clipboard.writtenEncoding.reset();
    EXPECT_EQ(runWith(c.arguments, none, c.choice), Outcome::success) << c.arguments << c.syntax;
    EXPECT_EQ(clipboard.writtenEncoding, c.encoding) << c.arguments << c.syntax;
  }
}

TEST_F(RunTest, ARunTimeErrorIsReportedAndFails) {
  files.openFailure = FileFailure(FileCause::notFound, "in.sps: No such file or directory");
  NoInterrupts none;
  EXPECT_EQ(runWith("/Iin.sps /Oout.sbs", none), Outcome::failure);
  EXPECT_EQ(display.lines[2].second, Stream::error);
  EXPECT_EQ(display.beeps, 0);
  EXPECT_EQ(files.closes, 1);
}

}  // namespace
}  // namespace cmdwrap

namespace cmdwrap {
namespace {

// A clipboard whose text cannot be held in memory.
class HugeClipboard : public testing::FakeClipboard {
 public:
  bool hasText() override { return true; }
  std::string readText() override { throw std::bad_alloc(); }
};

TEST(RunOutOfMemory, IsARunTimeErrorAtTheStep) {
  testing::FakeDisplay display;
  Console console(display);
  testing::FakeFileSystem files;
  HugeClipboard clipboard;
  NoInterrupts none;
  Services services{console, files, clipboard, none};
  EXPECT_EQ(run("", services), Outcome::failure);
  ASSERT_GE(display.lines.size(), 2u);
  EXPECT_EQ(display.lines[display.lines.size() - 2].first,
            "cmdwrap [150\x8ds]:\x83G\x83\x89\x81[[7]");
  EXPECT_EQ(files.closes, 1);
}

}  // namespace
}  // namespace cmdwrap
