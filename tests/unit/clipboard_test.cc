/*
 * Checks how clipboard text becomes numbered lines, how those lines are converted into a script
 * and written back, and when a syntax file's lines are refused on the way. The split tests work on
 * a bare line table. The others share a fixture whose table goes through the steps in order: it is
 * filled by reading the clipboard or by hand, converted, then written, with the fakes recording
 * what reached the screen and the clipboard.
 */
#include <gtest/gtest.h>

#include <vector>

#include "clipboard/clipboard_transfer.h"
#include "script/script.h"
#include "support/fakes.h"

namespace cmdwrap {
namespace {

using Lines = std::vector<std::string>;

// Lines sit in the table from slot 1, so the copy skips slot 0 and takes lineCount entries. It
// makes strings of its own, since the table goes away on return.
Lines split(std::string_view text) {
  LineTable table;
  NoInterrupts interrupts;
  splitClipText(text, table, interrupts);
  return Lines(table.sourceLines.begin() + 1, table.sourceLines.begin() + 1 + table.lineCount);
}

TEST(ClipboardSplit, OnlyCrLfAtACharacterStartSeparatesLines) {
  struct Case {
    std::string_view text;
    Lines lines;
  };
  // A closing CR LF ends the last line without opening another: "A\r\nB\r\n" gives two lines,
  // while "A\r\n\r\n" gives "A" and an empty one.
  const Case cases[] = {
      {"one line", {"one line"}},
      {"\r\n", {""}},
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\r\n\r\n", {"A", ""}},
      {"a\nb\nc\n", {"a\nb\nc\n"}},
      {"a\rb", {"a\rb"}},
      {"A\r\r\nB", {"A\r", "B"}},
      // A lead byte right before CR takes the CR along: no break there.
      {"A\x81\r\nB", {"A\x81\r\nB"}},
      // One double-byte character (two lead-range bytes) before CR LF.
      {"A\x81\x81\r\nB", {"A\x81\x81", "B"}},
      {"\x93\xfa\x96\x7b\r\nx", {"\x93\xfa\x96\x7b", "x"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split(c.text), c.lines) << ::testing::PrintToString(c.text);
}

TEST(ClipboardSplit, The2001stLineEndsTheProgram) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "l\r\n";
  EXPECT_EQ(split(text).size(), 2000u);
  text += "l";
  try {
    split(text);
    ADD_FAILURE() << "no run-time error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.position(), 167u);
    EXPECT_EQ(error.number(), 9);
  }
}

class ClipboardTransferTest : public ::testing::Test {
 protected:
  // Must stay ahead of the console, which is constructed from it; members are initialized in the
  // order they are declared.
  testing::FakeDisplay display;
  Console console{display};
  testing::FakeClipboard clipboard;
  NoInterrupts interrupts;
  LineTable table;
};

TEST_F(ClipboardTransferTest, NoTextShowsTheMessageBoxAndEnds) {
  // Without a value the fake's hasText() is false; with "" it is true and readText() gives
  // nothing. Both must end the same way.
  for (std::optional<std::string> text :
       {std::optional<std::string>(), std::optional<std::string>("")}) {
    // Both rounds use one fixture, so without these resets the second would count two boxes and
    // two beeps.
    display.boxes.clear();
    display.beeps = 0;
    clipboard.text = text;
    EXPECT_THROW(readClipboard(table, console, clipboard, interrupts), NoClipboardText);
    ASSERT_EQ(display.boxes.size(), 1u);
    EXPECT_EQ(display.boxes[0].first, "scripts\x82\xc9\x91\xd6\x82\xa6\x82\xe9");
    EXPECT_EQ(display.boxes[0].second.size(), 71u);
    EXPECT_EQ(display.beeps, 1);
  }
  // The literal is split before "b" because b is a hex digit and would otherwise be taken into the
  // \x83 escape.
  EXPECT_EQ(console.screen().rowText(1),
            "\x93\xfc\x97\xcd\x8c\xb3:\x83N\x83\x8a\x83"
            "b\x83v\x83{\x81[\x83h");
}

TEST_F(ClipboardTransferTest, AnUnreachableClipboardIsARunTimeError) {
  // The fake throws this from hasText() and writeText() but not from readText(). It stays set for
  // both calls below, which differ in the position reported: 150 for reading, 170 for writing.
  clipboard.failure = ClipboardFailure(ClipboardFailure::Cause::unreachable, "clipboard: no tool");
  try {
    readClipboard(table, console, clipboard, interrupts);
    ADD_FAILURE();
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.position(), 150u);
    EXPECT_EQ(error.number(), 521);
    EXPECT_EQ(error.reason(), "clipboard: no tool");
  }
  try {
    writeClipboard(table, TextEncoding::cp932, console, clipboard, interrupts);
    ADD_FAILURE();
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.position(), 170u);
  }
  EXPECT_TRUE(display.boxes.empty());
}

TEST_F(ClipboardTransferTest, TheScriptReplacesTheSyntax) {
  clipboard.text = "FREQ \"x\".\r\nEXECUTE.";
  readClipboard(table, console, clipboard, interrupts);
  convertLines(table, console, interrupts);
  writeClipboard(table, TextEncoding::cp932, console, clipboard, interrupts);
  EXPECT_EQ(clipboard.written,
            "Sub macrocompile()\r\n"
            "Dim strCommand As String\r\n"
            "strCommand = strCommand + \"FREQ \"\"x\"\".\" &vbCrLf\r\n"
            "strCommand = strCommand + \"EXECUTE.\" &vbCrLf\r\n"
            "objSpssApp.ExecuteCommands strCommand , False\r\n"
            "End Sub\r\n");
  EXPECT_EQ(console.screen().rowText(2),
            "\x8fo\x97\xcd\x90\xe6:\x83N\x83\x8a\x83"
            "b\x83v\x83{\x81[\x83h");
}

// A syntax file's lines, as the file reader leaves them, judged on their
// way to the clipboard.
class SyntaxToClipboardTest : public ClipboardTransferTest {
 protected:
  // Can be called again within a test: a shorter list leaves old entries in the later slots, but
  // lineCount then ends before them.
  void fill(const Lines& lines) {
    table.storage.reserve(4096);
    for (std::size_t k = 0; k < lines.size(); ++k) {
      table.sourceLines[k + 1] = table.storage.keep(lines[k]);
    }
    table.lineCount = lines.size();
    convertLines(table, console, interrupts);
  }
  // FAIL() cannot be used in a function that returns a value, so a missing refusal is recorded and
  // a dummy error returned.
  RuntimeError refusal(std::optional<TextEncoding> chosen = std::nullopt) {
    try {
      writeClipboardFromFile(table, chosen, console, clipboard, interrupts);
    } catch (const RuntimeError& error) {
      return error;
    }
    ADD_FAILURE() << "no refusal";
    return RuntimeError(0, 0, "");
  }
};

TEST_F(SyntaxToClipboardTest, AByteOrderMarkDoesNotReachTheClipboard) {
  fill({"\xef\xbb\xbfGET FILE='a.sav'.", "TITLE \"\xc3\xa9t\xc3\xa9\"."});
  writeClipboardFromFile(table, std::nullopt, console, clipboard, interrupts);
  // An ASSERT, because the checks below dereference the optional.
  ASSERT_TRUE(clipboard.written.has_value());
  EXPECT_EQ(clipboard.writtenEncoding, TextEncoding::utf8);
  EXPECT_EQ(clipboard.written->find("\xef\xbb\xbf"), std::string::npos);
  EXPECT_NE(clipboard.written->find("\"GET FILE='a.sav'.\" &vbCrLf"), std::string::npos);
}

TEST_F(SyntaxToClipboardTest, ATextThatReadsAlikeBothWaysIsRefusedBeforeTheClipboard) {
  // As UTF-8, D0 BE is one letter, U+043E; in code page 932 each byte is a half-width katakana.
  fill({"GET FILE='a.sav'.", "TITLE \"\xd0\xbe\"."});  // о, or ﾐｾ
  const RuntimeError error = refusal();
  EXPECT_EQ(error.position(), 170u);
  EXPECT_EQ(error.number(), 461);
  EXPECT_EQ(error.reason(),
            "clipboard: line 2 of the syntax reads as UTF-8 and as code page 932 alike, and "
            "cmdwrap cannot tell which the file is; nothing was put on the clipboard; set "
            "CMDWRAP_TEXT to utf-8 or cp932 to say it");
  EXPECT_FALSE(clipboard.written.has_value());
  // The user's choice decides.
  writeClipboardFromFile(table, TextEncoding::cp932, console, clipboard, interrupts);
  // The refused table is written without being filled again, so only the given encoding makes the
  // difference.
  EXPECT_EQ(clipboard.writtenEncoding, TextEncoding::cp932);
}

TEST_F(SyntaxToClipboardTest, AByteThatFitsNeitherReadingIsNamedWithItsLine) {
  // 0x85 is a lead byte in code page 932, so its trail byte is named with it; in UTF-8 it cannot
  // start a character.
  fill({"GET FILE='a.sav'.", "FREQ x.", "TITLE \"\x85\x40\"."});
  RuntimeError error = refusal();
  EXPECT_EQ(error.position(), 170u);
  EXPECT_EQ(error.number(), 460);
  EXPECT_EQ(error.reason(),
            "clipboard: line 3 of the syntax holds the bytes 0x85 0x40, which are neither code "
            "page 932 text nor UTF-8; nothing was put on the clipboard");
  // The quote after 0x81 is no trail byte, so 0x81 is named alone.
  fill({"TITLE \"x\x81\"", "FREQ x."});
  EXPECT_EQ(refusal().reason(),
            "clipboard: line 1 of the syntax holds the byte 0x81, which is neither code page 932 "
            "text nor UTF-8; nothing was put on the clipboard");
  fill({"\xef\xbb\xbfGET FILE='a.sav'.", "TITLE \"\x92\x6a\x90\xab\"."});
  EXPECT_EQ(refusal().reason(),
            "clipboard: line 2 of the syntax holds the byte 0x92, which is not UTF-8, though the "
            "file starts with a UTF-8 byte order mark; nothing was put on the clipboard");
  fill({"TITLE \"\xa0\"."});
  EXPECT_EQ(refusal(TextEncoding::cp932).reason(),
            "clipboard: line 1 of the syntax holds the byte 0xA0, which is not code page 932 text "
            "(CMDWRAP_TEXT is cp932); nothing was put on the clipboard");
  EXPECT_FALSE(clipboard.written.has_value());
}

}  // namespace
}  // namespace cmdwrap
