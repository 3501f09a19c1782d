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

// Which clipboard tools the program may find, and how the test itself
// reaches the same clipboard.
class Desktop {
 public:
  enum class Kind { xclip, xsel, wayland };

  // With `programTools`, the program finds those tools alone.
  explicit Desktop(Kind kind,
                   const std::optional<std::vector<std::string>>& programTools = std::nullopt)
      : kind_(kind), compositor_(kind == Kind::wayland ? new Compositor(x_) : nullptr) {
    // A PATH with only the tools this kind may use, so that the order of
    // choice is tested, not the machine's set of packages.
    std::filesystem::create_directory(bin_ / "");
    const std::vector<std::string> tools =
        programTools          ? *programTools
        : kind == Kind::xclip ? std::vector<std::string>{"xclip", "xsel"}
        : kind == Kind::xsel  ? std::vector<std::string>{"xsel"}
                              : std::vector<std::string>{"wl-copy", "wl-paste", "xclip"};
    // wl-copy and wl-paste run cat themselves, and wl-copy removes its
    // buffer folder with rm.
    for (const std::string& tool : tools) {
      std::filesystem::create_symlink("/usr/bin/" + tool, bin_ / tool);
      if (::access(("/usr/bin/" + tool).c_str(), X_OK) != 0)
        missing_ = tool + " is not installed in /usr/bin";
    }
    // The test itself puts text there with xclip or wl-copy.
    if (::access("/usr/bin/xclip", X_OK) != 0) missing_ = "xclip is not installed in /usr/bin";
    for (const char* helper : {"cat", "rm", "sh"}) {
      std::filesystem::create_symlink(std::string("/bin/") + helper, bin_ / helper);
    }
  }

  // Makes the tool this kind reads the clipboard with run `readCommand` (a
  // shell command) before each read, and be itself otherwise.
  void replaceReads(const std::string& readCommand) const {
    const std::string tool = kind_ == Kind::xclip  ? "xclip"
                             : kind_ == Kind::xsel ? "xsel"
                                                   : "wl-paste";
    const std::string real = "/usr/bin/" + tool;
    std::filesystem::remove(bin_ / tool);
    bin_.write(tool,
               "#!/bin/sh\n"
               "case \" $* \" in\n"
               "  *\" -o \"*|*--no-newline*) " +
                   readCommand +
                   " ;;\n"
                   "esac\n"
                   "exec " +
                   real + " \"$@\"\n");
    ::chmod((bin_ / tool).c_str(), 0755);
  }

  // Why the clipboard cannot be had here, or "".
  std::string missing() const {
    if (!missing_.empty()) return missing_;
    if (!x_.running()) return "Xvfb did not start here, and the test needs an X server of its own";
    if (kind_ == Kind::wayland && !(compositor_ && compositor_->running()))
      return "weston did not start here, and the test needs a Wayland compositor of its own";
    return "";
  }

  std::vector<std::string> environment() const {
    // wl-copy keeps what it holds in a folder of its own (under TMPDIR where
    // it honours that): a private one is removed with the test.
    std::vector<std::string> env = {"DISPLAY=" + x_.display(), "PATH=" + bin_.path(),
                                    "TMPDIR=" + tmp_.path(), "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"};
    if (compositor_) {
      for (const std::string& entry : compositor_->environment()) env.push_back(entry);
    }
    return env;
  }

  // Puts UTF-8 text on the clipboard, as another program would.
  void put(const std::string& text, const std::string& type = "") const {
    RunOptions options;
    options.env = environment();
    options.input = text;
    options.discardOutput = true;
    if (kind_ == Kind::wayland) {
      options.program = "/usr/bin/wl-copy";
      if (!type.empty()) options.args = {"--type", type};
    } else {
      options.program = "/usr/bin/xclip";
      options.args = {"-selection", "clipboard", "-i"};
      if (!type.empty()) options.args.insert(options.args.end(), {"-t", type});
    }
    ASSERT_EQ(run(options).status, 0);
    // The tool's helper takes the clipboard a moment after the tool returns.
    for (int i = 0; i < 100 && getOnce(type) != text; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // The clipboard's text; with `expected`, read again for a while until it
  // matches, for a writer whose helper takes the clipboard a moment late.
  std::string get(const std::optional<std::string>& expected = std::nullopt) const {
    std::string text = getOnce();
    for (int i = 0; expected && text != *expected && i < 40; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      text = getOnce();
    }
    return text;
  }

  std::string getOnce(const std::string& type = "") const {
    RunOptions options;
    options.env = environment();
    if (kind_ == Kind::wayland) {
      options.program = "/usr/bin/wl-paste";
      options.args = {"--no-newline"};
      if (!type.empty()) options.args.insert(options.args.end(), {"--type", type});
    } else {
      options.program = "/usr/bin/xclip";
      options.args = {"-o", "-selection", "clipboard"};
      if (!type.empty()) options.args.insert(options.args.end(), {"-t", type});
    }
    return run(options).out;
  }

  RunResult cmdwrap(const TempFolder& folder, std::vector<std::string> args) const {
    RunOptions options;
    options.cwd = folder.path();
    options.args = std::move(args);
    options.env = environment();
    return run(options);
  }

  RunOptions options(const TempFolder& folder, std::vector<std::string> args) const {
    RunOptions options;
    options.cwd = folder.path();
    options.args = std::move(args);
    options.env = environment();
    return options;
  }

 private:
  Kind kind_;
  // Removed after the servers and the clients that end with them.
  TempFolder tmp_;
  TempFolder bin_;
  XServer x_;
  std::unique_ptr<Compositor> compositor_;
  std::string missing_;
};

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
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(desktop->get(scriptOfFreq), scriptOfFreq);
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

// Without a way to the clipboard the program says what is missing.
TEST(ClipboardMissing, NoDisplayOrNoTool) {
  TempFolder folder;
  TempFolder emptyBin;
  RunOptions options;
  options.cwd = folder.path();
  options.env = {"DISPLAY", "WAYLAND_DISPLAY"};
  RunResult result = run(options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(firstLine(result.err), reportLine(150, 521));
  EXPECT_NE(result.err.find("no desktop display"), std::string::npos) << result.err;

  folder.write("in.sps", "FREQ x.\r\n");
  options.env = {"DISPLAY=:99", "WAYLAND_DISPLAY", "PATH=" + emptyBin.path()};
  options.args = {"/Iin.sps"};
  result = run(options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(firstLine(result.err), reportLine(170, 521));
  EXPECT_NE(result.err.find("clipboard: this X11 session (DISPLAY is set, WAYLAND_DISPLAY is "
                            "not) needs xclip or xsel, and no clipboard tool is on PATH: install "
                            "xclip or xsel"),
            std::string::npos)
      << result.err;
}

// A session whose clipboard tool is missing, with other tools installed or
// none: the report names what the session needs and what was found.
struct MissingTool {
  const char* name;
  Desktop::Kind kind;
  std::vector<std::string> tools;  // on the program's PATH
  std::vector<std::string> env;    // the session's variables changed
  std::string reason;
};

void PrintTo(const MissingTool& c, std::ostream* out) { *out << c.name; }

class ClipboardToolMissing : public ::testing::TestWithParam<MissingTool> {};

TEST_P(ClipboardToolMissing, TheReportNamesWhatTheSessionNeedsAndWhatWasFound) {
  const MissingTool& c = GetParam();
  const Desktop desktop(c.kind, c.tools);
  if (const std::string missing = desktop.missing(); !missing.empty()) GTEST_SKIP() << missing;
  TempFolder folder;
  RunOptions options = desktop.options(folder, {});
  options.env.insert(options.env.end(), c.env.begin(), c.env.end());
  const RunResult result = run(options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(firstLine(result.err), reportLine(150, 521)) << result.err;
  EXPECT_EQ(result.err.substr(result.err.find('\n') + 1, c.reason.size() + 1), c.reason + "\n")
      << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, ClipboardToolMissing,
    ::testing::Values(
        MissingTool{"X11WithWlClipboard",
                    Desktop::Kind::xclip,
                    {"wl-copy", "wl-paste"},
                    {},
                    "clipboard: this X11 session (DISPLAY is set, WAYLAND_DISPLAY is not) needs "
                    "xclip or xsel; found only wl-paste and wl-copy (wl-clipboard, for Wayland "
                    "sessions): install xclip or xsel"},
        MissingTool{"X11WithNoTool",
                    Desktop::Kind::xclip,
                    {},
                    {},
                    "clipboard: this X11 session (DISPLAY is set, WAYLAND_DISPLAY is not) needs "
                    "xclip or xsel, and no clipboard tool is on PATH: install xclip or xsel"},
        MissingTool{"WaylandWithXclip",
                    Desktop::Kind::wayland,
                    {"xclip"},
                    {"DISPLAY"},
                    "clipboard: this Wayland session (WAYLAND_DISPLAY is set, DISPLAY is not) "
                    "needs wl-paste and wl-copy (wl-clipboard); found only xclip (for X11 "
                    "sessions): install wl-clipboard"},
        MissingTool{"WaylandAndXWithWlPasteAlone",
                    Desktop::Kind::wayland,
                    {"wl-paste"},
                    {},
                    "clipboard: this Wayland session (WAYLAND_DISPLAY and DISPLAY are set) needs "
                    "wl-paste and wl-copy (wl-clipboard), or xclip or xsel for its X display; "
                    "found only wl-paste without wl-copy: install wl-clipboard"}),
    [](const auto& info) { return std::string(info.param.name); });

// A display that is named but not there is reported as such, not as an
// empty clipboard.
TEST(ClipboardMissing, ADisplayThatIsNotThere) {
  TempFolder folder;
  TempFolder runtime;
  struct Case {
    std::vector<std::string> env;
    std::string message;
  };
  const Case cases[] = {
      {{"DISPLAY=:97", "WAYLAND_DISPLAY"}, "open display"},
      {{"DISPLAY", "WAYLAND_DISPLAY=cmdwrap-none", "XDG_RUNTIME_DIR=" + runtime.path()},
       "Failed to connect"},
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.cwd = folder.path();
    options.env = c.env;
    const RunResult result = run(options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(firstLine(result.err), reportLine(150, 521)) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

// A tool that takes the script but does not keep it: the run must not report
// success.
TEST(ClipboardMissing, AToolThatDoesNotKeepTheScript) {
  TempFolder folder;
  TempFolder bin;
  bin.write("xclip",
            "#!/bin/sh\n"
            "case \"$*\" in\n"
            "  *TARGETS*) echo UTF8_STRING ;;\n"
            "  *-o*) printf 'FREQ x.' ;;\n"
            "  *) cat > /dev/null ;;\n"
            "esac\n");
  ::chmod((bin / "xclip").c_str(), 0755);
  RunOptions options;
  options.cwd = folder.path();
  options.env = {"DISPLAY=:99", "WAYLAND_DISPLAY", "PATH=" + bin.path() + ":/usr/bin:/bin"};
  const RunResult result = run(options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(firstLine(result.err), reportLine(170, 521)) << result.err;
  EXPECT_NE(result.err.find("did not keep the script"), std::string::npos) << result.err;
}

// A clipboard tool that never answers: a frozen owner, or a Ctrl+C meanwhile.
class SlowTool : public ::testing::Test {
 protected:
  void SetUp() override {
    bin.write("xclip", "#!/bin/sh\nexec sleep 60\n");
    ::chmod((bin / "xclip").c_str(), 0755);
    options.cwd = folder.path();
    options.env = {"DISPLAY=:99", "WAYLAND_DISPLAY", "PATH=" + bin.path() + ":/usr/bin:/bin"};
  }
  TempFolder folder;
  TempFolder bin;
  RunOptions options;
};

TEST_F(SlowTool, IsKilledAtItsTimeLimit) {
  const auto start = std::chrono::steady_clock::now();
  const RunResult result = run(options);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("did not answer"), std::string::npos) << result.err;
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

TEST_F(SlowTool, CtrlCStopsTheRunWithThePause) {
  Terminal terminal(options);
  ASSERT_TRUE(terminal.waitForText(1, utf8("\x93\xfc\x97\xcd\x8c\xb3:")));
  std::this_thread::sleep_for(200ms);
  terminal.send("\x03");
  ASSERT_TRUE(terminal.waitUntil([&] { return terminal.mouseMode() != 0; }));
  bool shown = false;
  for (int row = 0; row < 24; ++row) {
    shown = shown || terminal.rowText(row) ==
                         "\xe4\xb8\xad\xe6\x96\xad\xe3\x81\x97\xe3\x81\xbe"
                         "\xe3\x81\x97\xe3\x81\x9f cmdwrap[150\xe8\xa1\x8c]";
  }
  EXPECT_TRUE(shown);
  terminal.send("x");
  EXPECT_EQ(terminal.wait(), 130);
  EXPECT_FALSE(terminal.altScreen());
}

TEST_F(SlowTool, HangupEndsTheRunAtOnce) {
  Terminal terminal(options);
  ASSERT_TRUE(terminal.waitForText(1, utf8("\x93\xfc\x97\xcd\x8c\xb3:")));
  terminal.signal(SIGTERM);
  EXPECT_EQ(terminal.wait(5s), 128 + SIGTERM);
  EXPECT_FALSE(terminal.altScreen());
}

}  // namespace
}  // namespace cmdwrap::e2e

namespace cmdwrap::e2e {
namespace {

// A clipboard tool that exits without reading its input: the script, larger
// than a pipe holds, cannot be written whole. That is a report, not the
// end of the program by SIGPIPE.
TEST(ClipboardToolGone, AToolThatReadsNothingIsReported) {
  TempFolder folder;
  TempFolder bin;
  bin.write("xclip", "#!/bin/sh\nexit 1\n");
  ::chmod((bin / "xclip").c_str(), 0755);
  std::string syntax;
  for (int i = 0; i < 400; ++i) syntax += std::string(1000, 'x') + "\r\n";  // a 400 KB script
  folder.write("in.sps", syntax);
  RunOptions options;
  options.cwd = folder.path();
  options.args = {"/Iin.sps"};
  options.env = {"DISPLAY=:99", "WAYLAND_DISPLAY", "PATH=" + bin.path() + ":/usr/bin:/bin"};
  const RunResult result = run(options);
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(firstLine(result.err), reportLine(170, 521)) << result.err;
  EXPECT_NE(result.err.find("xclip failed with exit status 1"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace cmdwrap::e2e
