// The desktop clipboard for real: a private X server with xclip and xsel,
// and a Wayland compositor nested in it with wl-copy and wl-paste.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "desktop.h"
#include "harness.h"
#include "support/encoding_rows.h"
#include "support/script_text.h"

namespace cmdwrap::e2e {
namespace {

using namespace std::chrono_literals;

// A script as it is on the Linux clipboard: its lines end in LF, as those of
// every text a Linux program puts there.
std::string lfEnds(const std::string& text) {
  std::string out;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text.compare(at, 2, "\r\n") != 0) out += text[at];
  }
  return out;
}
std::string clipboardScript(const std::vector<std::string>& literals) {
  return lfEnds(testing::scriptWith(literals));
}

const std::string scriptOfFreq = clipboardScript({"FREQ \"\"x\"\".", "EXECUTE."});
const std::string syntaxOfFreq = "FREQ \"x\".\r\nEXECUTE.";
const std::string boxCaption =
    "scripts\xe3\x81\xab\xe6\x9b\xbf\xe3\x81\x88\xe3\x82\x8b";  // scriptsに替える

class Clipboard : public ::testing::TestWithParam<Desktop::Kind> {
 protected:
  void SetUp() override {
    desktop = std::make_unique<Desktop>(GetParam());
    if (const std::string missing = desktop->missing(); !missing.empty()) GTEST_SKIP() << missing;
  }
  std::unique_ptr<Desktop> desktop;
  TempFolder folder;
};

TEST_P(Clipboard, NoOptionsReplacesTheSyntaxByItsScript) {
  desktop->put(syntaxOfFreq);
  const RunResult result = desktop->cmdwrap(folder, {});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(desktop->get(scriptOfFreq), scriptOfFreq);
  EXPECT_EQ(result.out,
            "\xe5\x85\xa5\xe5\x8a\x9b\xe5\x85\x83:\xe3\x82\xaf\xe3\x83\xaa\xe3\x83\x83\xe3\x83\x97"
            "\xe3\x83\x9c\xe3\x83\xbc\xe3\x83\x89\n"
            " 2  \xe8\xa1\x8c\xe3\x82\x92scripts \xe5\xbd\xa2\xe5\xbc\x8f\xe3\x81\xab\xe3\x81\x97"
            "\xe3\x81\xa6\xe3\x81\x84\xe3\x81\xbe\xe3\x81\x99\xef\xbc\x81\n"
            "\xe5\x87\xba\xe5\x8a\x9b\xe5\x85\x88:\xe3\x82\xaf\xe3\x83\xaa\xe3\x83\x83\xe3\x83\x97"
            "\xe3\x83\x9c\xe3\x83\xbc\xe3\x83\x89\n");
}

TEST_P(Clipboard, MixedDirections) {
  folder.write("in.sps", syntaxOfFreq);
  desktop->put("left alone");
  RunResult result = desktop->cmdwrap(folder, {"/Iin.sps"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(desktop->get(scriptOfFreq), scriptOfFreq);

  desktop->put("FREQ y.\r\n");
  result = desktop->cmdwrap(folder, {"/Oout.sbs"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(folder.read("out.sbs"), testing::scriptWith({"FREQ y."}) + "\x1a");
  EXPECT_EQ(desktop->get(), "FREQ y.\r\n");
}

TEST_P(Clipboard, JapaneseTextComesBackAsTheSameUtf8) {
  // 売上 and ＝, whose code-page-932 bytes 0x81 0x81 are both in the lead range.
  desktop->put("VARIABLE LABELS sales \"\xe5\xa3\xb2\xe4\xb8\x8a\".\r\n\xef\xbc\x9d\r\nB");
  const RunResult result = desktop->cmdwrap(folder, {});
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string script = clipboardScript(
      {"VARIABLE LABELS sales \"\"\xe5\xa3\xb2\xe4\xb8\x8a\"\".", "\xef\xbc\x9d", "B"});
  EXPECT_EQ(desktop->get(script), script);
}

// Half-width katakana are single bytes in code page 932 (ﾊｲ is 0xCA 0xB2),
// and such pairs are often valid UTF-8 too (ʲ): text that came from the
// clipboard goes back as code page 932 whatever its bytes look like.
TEST_P(Clipboard, HalfWidthKatakanaComeBackExactly) {
  const std::string hai = "\xef\xbe\x8a\xef\xbd\xb2", nashi = "\xef\xbe\x85\xef\xbd\xbc";
  const std::string tohoku = "\xef\xbe\x84\xef\xbd\xb3\xef\xbe\x8e\xef\xbd\xb8";  // ﾄｳﾎｸ
  desktop->put("VALUE LABELS q1 1 \"" + hai + "\" 2 \"" + nashi + "\".\r\nTITLE \"" + tohoku +
               "\".");
  const RunResult result = desktop->cmdwrap(folder, {});
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string script =
      clipboardScript({"VALUE LABELS q1 1 \"\"" + hai + "\"\" 2 \"\"" + nashi + "\"\".",
                       "TITLE \"\"" + tohoku + "\"\"."});
  EXPECT_EQ(desktop->get(script), script);
}

// Reading a large script back takes longer than the 5 seconds a call gets
// otherwise: the limit grows with the script (by a second for every MiB).
// Here a tool that takes 3 seconds more for every read, more than the 2.5
// seconds one read gets where the limit is 5 seconds, and the largest
// script (66 MB), whose limit is 67 seconds, of which one read gets 64.5.
TEST_P(Clipboard, AReadBackOfALargeScriptMayTakeLonger) {
  desktop->replaceReads("/bin/sleep 3");
  const std::vector<std::string> lines(2000, std::string(32767, 'x'));
  std::string syntax;
  for (const std::string& line : lines) syntax += line + "\r\n";
  folder.write("large.sps", syntax);
  const RunResult result = desktop->cmdwrap(folder, {"/Ilarge.sps"});
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string script = clipboardScript(lines);
  EXPECT_TRUE(desktop->get(script) == script);  // not shown: 41 MB
}

// A read-back that never answers: the script is on the clipboard, and the
// report says what is known, not that the script could not be put there.
TEST_P(Clipboard, AReadBackThatDoesNotAnswerIsReportedAsSuch) {
  desktop->replaceReads("exec /bin/sleep 600");
  folder.write("in.sps", syntaxOfFreq);
  const RunResult result = desktop->cmdwrap(folder, {"/Iin.sps"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(firstLine(result.err), reportLine(170, 521)) << result.err;
  EXPECT_NE(result.err.find("the script was handed to the clipboard, but reading it back did not "
                            "answer within 5 seconds"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(desktop->get(scriptOfFreq), scriptOfFreq);
}

// A read-back that hangs once (a read that asked the program the tool was
// taking the clipboard over from) is not the last word: the next one, within
// the same time limit, finds the script.
TEST_P(Clipboard, AReadBackThatHangsOnceIsTriedAgain) {
  desktop->replaceReads("[ -e \"$0.hung\" ] || { : >\"$0.hung\"; exec /bin/sleep 600; }");
  folder.write("in.sps", syntaxOfFreq);
  const RunResult result = desktop->cmdwrap(folder, {"/Iin.sps"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(desktop->get(scriptOfFreq), scriptOfFreq);
}

// xsel serves the clipboard from a process that ends on any X error: xsel
// 1.2.1 does when a reader that took the last part of a large text has
// closed its window at once. The one serving the script ending so is
// started again, and the run succeeds with the script on the clipboard.
TEST(ClipboardXsel, AServingXselThatEndsOnAnXErrorIsStartedAgain) {
  const Desktop desktop(Desktop::Kind::xsel);
  if (const std::string missing = desktop.missing(); !missing.empty()) GTEST_SKIP() << missing;
  desktop.replaceWrites(
      "[ -e \"$0.ended\" ] || { : >\"$0.ended\"; cat >/dev/null; "
      "echo 'xsel: BadWindow (invalid Window parameter)' >&2; exit 1; }");
  TempFolder folder;
  folder.write("in.sps", syntaxOfFreq);
  const RunResult result = desktop.cmdwrap(folder, {"/Iin.sps"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(desktop.get(scriptOfFreq), scriptOfFreq);
}

// Linux programs end the lines they put on the clipboard in LF: three lines
// copied from an editor are three lines of syntax, and the script pasted
// back ends its lines in LF as well.
TEST_P(Clipboard, LinesCopiedFromALinuxEditorAreLinesAndTheScriptEndsItsLinesInLf) {
  desktop->put("FREQ a.\nFREQ \"b\".\nEXECUTE.\n");
  const RunResult result = desktop->cmdwrap(folder, {});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("\n 3  \xe8\xa1\x8c"), std::string::npos) << result.out;  // 3 行
  const std::string script =
      "Sub macrocompile()\n"
      "Dim strCommand As String\n"
      "strCommand = strCommand + \"FREQ a.\" &vbCrLf\n"
      "strCommand = strCommand + \"FREQ \"\"b\"\".\" &vbCrLf\n"
      "strCommand = strCommand + \"EXECUTE.\" &vbCrLf\n"
      "objSpssApp.ExecuteCommands strCommand , False\n"
      "End Sub\n";
  EXPECT_EQ(desktop->get(script), script);

  // A script file keeps the CR LF line ends of the script.
  desktop->put("FREQ a.\nEXECUTE.");
  const RunResult toFile = desktop->cmdwrap(folder, {"/Oout.sbs"});
  EXPECT_EQ(toFile.status, 0) << toFile.err;
  EXPECT_EQ(folder.read("out.sbs"), testing::scriptWith({"FREQ a.", "EXECUTE."}) + "\x1a");
}

// Text a Windows program put there (through Wine, say) keeps its CR LF
// line ends, mixed ones are lines too, and a lone CR stays in its line.
TEST_P(Clipboard, CrLfAndMixedLineEndsAndALoneCr) {
  desktop->put("a\r\nb\nc\rd\r\n\ne");
  const RunResult result = desktop->cmdwrap(folder, {});
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string script = clipboardScript({"a", "b", "c\" & vbCr & \"d", "", "e"});
  EXPECT_EQ(desktop->get(script), script);
}

// A block larger than a line may be (32767 bytes) is lines of their own size.
TEST_P(Clipboard, ALargeBlockFromALinuxEditor) {
  std::string text;
  std::vector<std::string> lines;
  for (int i = 0; i < 2000; ++i) {
    lines.push_back("FREQ VARIABLES=v" + std::to_string(10000 + i) + ".");
    text += lines.back() + "\n";
  }
  desktop->put(text);
  const RunResult result = desktop->cmdwrap(folder, {});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("2000  \xe8\xa1\x8c"), std::string::npos) << result.out;
  const std::string script = clipboardScript(lines);
  EXPECT_EQ(desktop->get(script), script);
  // One line more is one too many.
  desktop->put(text + "EXECUTE.\n");
  const RunResult tooMany = desktop->cmdwrap(folder, {});
  EXPECT_EQ(tooMany.status, 1);
  EXPECT_EQ(firstLine(tooMany.err), reportLine(167, 9));
  EXPECT_EQ(desktop->get(), text + "EXECUTE.\n");
}

TEST_P(Clipboard, TheScriptStaysAfterTheProgramAndItsTerminalAreGone) {
  desktop->put(syntaxOfFreq);
  {
    Terminal terminal(desktop->options(folder, {}));
    EXPECT_EQ(terminal.wait(), 0);
  }
  ASSERT_EQ(desktop->get(scriptOfFreq), scriptOfFreq);
  // Nothing that ended with the program and its terminal takes the script
  // away: waited for until a deadline, it never happens.
  const auto deadline = std::chrono::steady_clock::now() + 200ms;
  bool lost = false;
  while (!lost && std::chrono::steady_clock::now() < deadline) {
    lost = desktop->getOnce() != scriptOfFreq;
  }
  EXPECT_FALSE(lost);
}

TEST_P(Clipboard, AnEmptyClipboardIsReported) {
  if (GetParam() == Desktop::Kind::wayland) {
    desktop->put("");
  }
  const RunResult result = desktop->cmdwrap(folder, {"/Oout.sbs"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(
      firstLine(result.err),
      boxCaption + ": クリップボードにテキストが入ってません。ファイル名の指定は /Iファイル名");
  EXPECT_FALSE(folder.exists("out.sbs"));
}

TEST_P(Clipboard, AnImageIsNoText) {
  desktop->put("\x89PNG\r\n\x1a\n", "image/png");
  const RunResult result = desktop->cmdwrap(folder, {});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(firstLine(result.err).rfind(boxCaption, 0), 0u) << result.err;
  EXPECT_EQ(desktop->get().substr(0, 4), "\x89PNG");
}

TEST_P(Clipboard, MoreThan2000LinesChangeNothing) {
  std::string lines;
  for (int i = 0; i < 2001; ++i) lines += "FREQ x.\r\n";
  desktop->put(lines);
  const RunResult result = desktop->cmdwrap(folder, {});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(firstLine(result.err), reportLine(167, 9));
  EXPECT_EQ(desktop->get(), lines);
}

TEST_P(Clipboard, TextCodePage932CannotHoldStopsTheRun) {
  desktop->put("FREQ caf\xc3\xa9.\r\n");
  const RunResult result = desktop->cmdwrap(folder, {"/Oout.sbs"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(firstLine(result.err), reportLine(150, 460));
  EXPECT_NE(result.err.find("U+00E9"), std::string::npos) << result.err;
  EXPECT_FALSE(folder.exists("out.sbs"));
  // The other way: file bytes that are no code-page-932 text.
  folder.write("latin1.sps", "FREQ caf\xe9.\r\n");
  desktop->put("left alone");
  const RunResult out = desktop->cmdwrap(folder, {"/Ilatin1.sps"});
  EXPECT_EQ(out.status, 1);
  EXPECT_EQ(firstLine(out.err), reportLine(170, 460));
  EXPECT_EQ(desktop->get(), "left alone");
}

TEST_P(Clipboard, TextCodePage932WouldChangeStopsTheRunAndChangesNothing) {
  // TITLE "価格¥100〜200 −5 — ‾ ¢£¬ ‖". : each of ¥ 〜 − — ‾ ¢ £ ¬ ‖ has a
  // look-alike in code page 932 that other converters put in its place.
  const std::string text =
      "TITLE \"\xe4\xbe\xa1\xe6\xa0\xbc\xc2\xa5"
      "100\xe3\x80\x9c"
      "200 \xe2\x88\x92"
      "5 "
      "\xe2\x80\x94 \xe2\x80\xbe \xc2\xa2\xc2\xa3\xc2\xac \xe2\x80\x96\".";
  desktop->put(text);
  const RunResult result = desktop->cmdwrap(folder, {});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(firstLine(result.err), reportLine(150, 460));
  EXPECT_NE(result.err.find("U+00A5, which code page 932 turns into U+005C"), std::string::npos)
      << result.err;
  EXPECT_EQ(desktop->get(), text);
  const RunResult toFile = desktop->cmdwrap(folder, {"/Oout.sbs"});
  EXPECT_EQ(toFile.status, 1);
  EXPECT_FALSE(folder.exists("out.sbs"));
  EXPECT_EQ(desktop->get(), text);
}

TEST_P(Clipboard, AUtf8SyntaxFileArrivesAsTheSameUtf8) {
  // "FREQ 日本." and words that code page 932 cannot hold, from a UTF-8 file.
  const std::string lines[] = {"FREQ \xe6\x97\xa5\xe6\x9c\xac.",
                               "TITLE \"caf\xc3\xa9 \xe2\x82\xac\"."};
  folder.write("utf8.sps", lines[0] + "\r\n" + lines[1] + "\r\n");
  const RunResult result = desktop->cmdwrap(folder, {"/Iutf8.sps"});
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string expected =
      clipboardScript({lines[0], "TITLE \"\"caf\xc3\xa9 \xe2\x82\xac\"\"."});
  EXPECT_EQ(desktop->get(expected), expected);
}

std::string quotesDoubled(const std::string& text) {
  std::string out;
  for (const char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out;
}

// Each text whose encoding must be told (support/encoding_rows.h), alone in
// its file and among ASCII commands, reaches the clipboard as it was.
TEST_P(Clipboard, ASyntaxFilesEncodingIsJudgedSoThatItsTextArrivesUnchanged) {
  for (const auto& row : testing::encodingRows) {
    const std::string bytes = testing::fileBytes(row);
    const std::string text = quotesDoubled(row.text);
    const struct {
      std::string file;
      std::vector<std::string> literals;
    } forms[] = {
        {bytes + "\r\n", {text}},
        {"GET FILE='survey.sav'.\r\nVALUE LABELS q1 1 " + bytes + ".\r\nEXECUTE.\r\n",
         {"GET FILE='survey.sav'.", "VALUE LABELS q1 1 " + text + ".", "EXECUTE."}},
    };
    for (const auto& form : forms) {
      folder.write("row.sps", form.file);
      const RunResult result = desktop->cmdwrap(folder, {"/Irow.sps"});
      EXPECT_EQ(result.status, 0) << row.text << ": " << result.err;
      const std::string expected = clipboardScript(form.literals);
      EXPECT_EQ(desktop->get(expected), expected) << row.text;
    }
  }
}

// The hard rows (support/encoding_rows.h) on the real clipboard: the text
// as written, without a byte order mark; or, for a text that reads as well
// both ways, the run refused before the clipboard was touched.
TEST_P(Clipboard, HardRowsArriveAsWrittenOrAreRefused) {
  for (const auto& row : testing::hardRows) {
    folder.write("row.sps", testing::hardFile(row));
    desktop->put("left alone");
    const RunResult result = desktop->cmdwrap(folder, {"/Irow.sps"});
    if (row.refused) {
      EXPECT_EQ(result.status, 1) << row.what;
      EXPECT_EQ(firstLine(result.err), reportLine(170, 461)) << row.what;
      EXPECT_NE(result.err.find("line 2 of the syntax reads as UTF-8 and as code page 932 alike"),
                std::string::npos)
          << result.err;
      EXPECT_NE(result.err.find("set CMDWRAP_TEXT to utf-8 or cp932"), std::string::npos);
      EXPECT_EQ(desktop->get(), "left alone") << row.what;
      continue;
    }
    EXPECT_EQ(result.status, 0) << row.what << ": " << result.err;
    const std::string expected = clipboardScript(
        {"GET FILE='survey.sav'.", quotesDoubled(row.text), "FREQUENCIES VARIABLES=q1."});
    EXPECT_EQ(desktop->get(expected), expected) << row.what;
  }
}

// The refused byte is named with its line, and nothing reaches the clipboard;
// with /O the same bytes pass to the file.
TEST_P(Clipboard, AByteThatFitsNeitherReadingIsNamed) {
  const struct {
    std::string file;
    const char* named;
  } cases[] = {
      {"FREQ x.\r\nTITLE \"\x85\x40\".\r\n",
       "line 2 of the syntax holds the bytes 0x85 0x40, which are neither code page 932 text nor "
       "UTF-8"},
      {"TITLE \"x\x81\r\nFREQ x.\r\n",
       "line 1 of the syntax holds the byte 0x81, which is neither code page 932 text nor UTF-8"},
      {"\xef\xbb\xbf"
       "FREQ x.\r\nTITLE \"\x93\xfa\x96{\".\r\n",
       "line 2 of the syntax holds the byte 0x93, which is not UTF-8, though the file starts with "
       "a UTF-8 byte order mark"},
  };
  for (const auto& c : cases) {
    folder.write("bad.sps", c.file);
    desktop->put("left alone");
    const RunResult result = desktop->cmdwrap(folder, {"/Ibad.sps"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(firstLine(result.err), reportLine(170, 460));
    EXPECT_NE(result.err.find(c.named), std::string::npos) << result.err;
    EXPECT_EQ(desktop->get(), "left alone");
    const RunResult toFile = desktop->cmdwrap(folder, {"/Ibad.sps", "/Obad.sbs"});
    EXPECT_EQ(toFile.status, 0) << toFile.err;
  }
  // With /O a byte order mark stays inside the first command line's string.
  folder.write("marked.sps",
               "\xef\xbb\xbf"
               "FREQ x.\r\n");
  EXPECT_EQ(desktop->cmdwrap(folder, {"/Imarked.sps", "/Omarked.sbs"}).status, 0);
  EXPECT_EQ(folder.read("marked.sbs"), testing::scriptWith({"\xef\xbb\xbf"
                                                            "FREQ x."}) +
                                           "\x1a");
}

TEST_P(Clipboard, CmdwrapTextChoosesHowASyntaxFileIsRead) {
  const struct {
    const char* choice;
    std::string file;
    std::string literal;
  } cases[] = {
      // "ﾊｲ" in code page 932 read as UTF-8: ʲ.
      {"utf-8", "\"\xca\xb2\"", "\"\"\xca\xb2\"\""},
      // "männlich" in UTF-8 read as code page 932: ﾃ､ for ä.
      {"cp932", "\"m\xc3\xa4nnlich\"", "\"\"m\xef\xbe\x83\xef\xbd\xa4nnlich\"\""},
  };
  for (const auto& c : cases) {
    folder.write("row.sps", c.file + "\r\n");
    RunOptions options = desktop->options(folder, {"/Irow.sps"});
    options.env.push_back(std::string("CMDWRAP_TEXT=") + c.choice);
    const RunResult result = run(options);
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string expected = clipboardScript({c.literal});
    EXPECT_EQ(desktop->get(expected), expected) << c.choice;
  }
}

TEST_P(Clipboard, TheMessageBoxInTheTerminal) {
  Terminal terminal(desktop->options(folder, {}));
  ASSERT_TRUE(terminal.waitUntil([&] { return terminal.mouseMode() != 0; }));
  EXPECT_EQ(terminal.rowText(1), utf8("\x93\xfc\x97\xcd\x8c\xb3:\x83N\x83\x8a\x83"
                                      "b\x83v\x83{\x81[\x83h"));
  int captionRow = -1, buttonRow = -1;
  for (int row = 0; row < 24; ++row) {
    if (terminal.rowText(row).find(boxCaption) != std::string::npos) captionRow = row;
    if (terminal.rowText(row).find("[  OK  ]") != std::string::npos) buttonRow = row;
  }
  ASSERT_GE(captionRow, 0);
  ASSERT_GT(buttonRow, captionRow);
  EXPECT_NE(terminal.rowText(captionRow + 2).find("(i)"), std::string::npos);
  EXPECT_NE(terminal.rowText(captionRow + 2).find("/I"), std::string::npos);
  EXPECT_EQ(terminal.bells(), 1);
  // A click on the button closes it.
  const int column = static_cast<int>(terminal.rowText(buttonRow).find("[  OK  ]")) + 3;
  terminal.send("\x1b[<0;" + std::to_string(column + 1) + ";" + std::to_string(buttonRow + 1) +
                "M");
  EXPECT_EQ(terminal.wait(), 1);
  EXPECT_EQ(terminal.bells(), 1);
  EXPECT_FALSE(terminal.altScreen());
}

INSTANTIATE_TEST_SUITE_P(Tools, Clipboard,
                         ::testing::Values(Desktop::Kind::xclip, Desktop::Kind::xsel,
                                           Desktop::Kind::wayland),
                         [](const auto& info) {
                           switch (info.param) {
                             case Desktop::Kind::xclip:
                               return std::string("xclip");
                             case Desktop::Kind::xsel:
                               return std::string("xsel");
                             default:
                               return std::string("wayland");
                           }
                         });

}  // namespace
}  // namespace cmdwrap::e2e
