// The built program without a terminal: fixtures in, exact bytes out, the
// exit status, and the error report on standard error.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "harness.h"
#include "headless_failures.h"
#include "support/script_text.h"

namespace cmdwrap::e2e {
namespace {

// Runs the built program inside `folder`, so names in `args` are relative to it. Standard input is
// /dev/null and both outputs are pipes, as RunOptions has them by default.
RunResult cmdwrap(const TempFolder& folder, std::vector<std::string> args) {
  RunOptions options;
  options.args = std::move(args);
  options.cwd = folder.path();
  return run(options);
}

TEST(Headless, TheTypicalRun) {
  TempFolder folder;
  folder.write("weekly.sps", fixture("weekly.sps"));
  const RunResult result = cmdwrap(folder, {"/Iweekly.sps", "/Oweekly.sbs"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // Compared whole, not searched, so an extra line, a missing blank or a changed byte fails the
  // test.
  EXPECT_EQ(result.out,
            "I:weekly.sps\n"
            "O:weekly.sbs\n"
            " 12  \xe8\xa1\x8c\xe3\x82\x92scripts \xe5\xbd\xa2\xe5\xbc\x8f\xe3\x81\xab\xe3\x81\x97"
            "\xe3\x81\xa6\xe3\x81\x84\xe3\x81\xbe\xe3\x81\x99\xef\xbc\x81\n"
            "\xe5\x87\xba\xe5\x8a\x9b\xe5\x85\x88:weekly.sbs\n");
  const std::string script = folder.read("weekly.sbs");
  EXPECT_EQ(script, fixture("weekly.sbs"));
  // The script is 16 lines and then the byte 0x1A, the old DOS end-of-file mark, with no line end
  // after it. These two checks also hold the fixture itself to that form, as the script was just
  // compared with it.
  EXPECT_EQ(std::count(script.begin(), script.end(), '\n'), 16);
  EXPECT_EQ(script.back(), '\x1a');
  // The input must come through the run untouched.
  EXPECT_EQ(folder.read("weekly.sps"), fixture("weekly.sps"));
}

// Names are matched without regard to case even on a file system that tells cases apart, and a
// name split over two arguments is put together again with a blank: "my" and "weekly.sps" find "My
// Weekly.SPS".
TEST(Headless, OptionOrderCaseAndBlanksInNames) {
  TempFolder folder;
  folder.write("My Weekly.SPS", fixture("weekly.sps"));
  folder.write("out.sbs", "old script, longer than nothing at all");
  // Both orders, the name with a blank, and an existing output replaced.
  for (const auto& args : {std::vector<std::string>{"/I", "my", "weekly.sps", "/OOut.SBS"},
                           std::vector<std::string>{"/oout.sbs", "/i", "My Weekly.sps"}}) {
    const RunResult result = cmdwrap(folder, args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(folder.read("out.sbs"), fixture("weekly.sbs"));
  }
  // The output typed as Out.SBS has to land in the existing out.sbs. A second file under the typed
  // spelling would mean the match without regard to case had failed.
  EXPECT_FALSE(folder.exists("Out.SBS"));
}

TEST(Headless, JapaneseNamesTypedInUtf8) {
  TempFolder folder;
  // The name and the text are both Japanese, so the name's way through code page 932 and the
  // content's way past it are tested in one run.
  folder.write("\xe9\x80\xb1\xe6\xac\xa1.sps", "FREQ \xe5\xa3\xb2\xe4\xb8\x8a.\r\n");  // 週次.sps
  const RunResult result =
      cmdwrap(folder, {"/I\xe9\x80\xb1\xe6\xac\xa1.sps", "/O\xe7\xb5\x90\xe6\x9e\x9c.sbs"});
  EXPECT_EQ(result.status, 0) << result.err;
  // File contents pass byte for byte: the UTF-8 bytes of the syntax stay.
  EXPECT_NE(folder.read("\xe7\xb5\x90\xe6\x9e\x9c.sbs").find("\"FREQ \xe5\xa3\xb2\xe4\xb8\x8a.\""),
            std::string::npos);
  // The name is shown in UTF-8 again, just as it was typed.
  EXPECT_EQ(firstLine(result.out), "I:\xe9\x80\xb1\xe6\xac\xa1.sps");
}

// A question mark asks for the usage even beside a complete /I option. The program has no terminal
// to wait on; if it waited all the same, run() would kill it after 60 seconds and the status would
// be 137, not 0.
TEST(Headless, UsageNeverWaitsWithoutATerminal) {
  TempFolder folder;
  const RunResult result = cmdwrap(folder, {"/Iweekly.sps", "?"});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("cmdwrap.exe \xe4\xbd\xbf\xe7\x94\xa8\xe6\xb3\x95"), std::string::npos);
  EXPECT_NE(result.out.find("\xe4\xb8\xad\xe6\x96\xad\xe3\x81\x97\xe3\x81\xbe\xe3\x81\x97\xe3\x81"
                            "\x9f cmdwrap[125\xe8\xa1\x8c]"),
            std::string::npos);
  // One line per row of the window: the usage fills rows 0 to 13, row 14 is
  // empty, and the notice of row 15 is the last line.
  std::vector<std::string> lines;
  std::istringstream in(result.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // An ASSERT, because the checks below index up to lines[15] and would read past the end of a
  // shorter vector.
  ASSERT_EQ(lines.size(), 16u) << result.out;
  // rfind with position 0 tries only the very start, so this is a test for a prefix.
  EXPECT_EQ(lines[13].rfind("\xe4\xbe\x8b\xef\xbc\x95: gridpage.exe  ?", 0), 0u);  // 例５
  EXPECT_EQ(lines[14], "");
  EXPECT_EQ(lines[15].rfind("\xe4\xb8\xad\xe6\x96\xad", 0), 0u);
  EXPECT_FALSE(folder.exists("weekly.sps"));
}

// A name is accepted only if it survives the way to code page 932 and back. The cases are
// characters that come back as another one, a character the code page lacks, and bytes that are
// not UTF-8. Otherwise the program could work on a file other than the one typed.
TEST(Headless, ANameCodePage932CannotGiveBackIsRefused) {
  TempFolder folder;
  folder.write("in.sps", "x\r\n");
  // The first case names this existing file as its output, so a run that went ahead would replace
  // or lose it.
  folder.write("\xc2\xa5x.sbs", "old");  // ¥x.sbs
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  // The malformed names fail in different ways: 0xFF never occurs in UTF-8, 0x95 cannot begin a
  // character, 0xC3 lacks its second byte before the dot, 0xC0 0xAF is an overlong form, and 0xED
  // 0xA0 0x80 would be a surrogate. Raw code page 932 bytes, as in the 0x95 0x5C case, are thus
  // refused too.
  const Case cases[] = {
      {{"/Iin.sps", "/O\xc2\xa5x.sbs"}, "U+00A5, which code page 932 turns into U+005C"},
      {{"/Iin.sps", "/O\xe2\x80\xbe.sbs"}, "U+203E, which code page 932 turns into U+007E"},
      {{"/Iin.sps", "/O\xe3\x80\x9c.sbs"}, "U+301C, which code page 932 turns into U+FF5E"},
      {{"/Iin.sps", "/O\xe2\x80\x94.sbs"}, "U+2014, which code page 932 turns into U+2015"},
      {{"/Iin.sps", "/O\xe2\x88\x92.sbs"}, "U+2212, which code page 932 turns into U+FF0D"},
      {{"/Iin.sps", "/O\xc2\xa2.sbs"}, "U+00A2, which code page 932 turns into U+FFE0"},
      {{"/Icaf\xc3\xa9.sps", "/Oout.sbs"}, "U+00E9, which code page 932 cannot hold"},
      {{"/Iin.sps", "/O\xff.sbs"}, "the byte 0xFF, which is not UTF-8"},
      {{"/Iin.sps", "/O\x95\x5c.sbs"}, "the byte 0x95, which is not UTF-8"},
      {{"/Iin.sps", "/Oo\xc3.sbs"}, "the byte 0xC3, which is not UTF-8"},
      {{"/Iin.sps", "/O\xc0\xaf.sbs"}, "the bytes 0xC0 0xAF, which are not UTF-8"},
      {{"/Iin.sps", "/O\xed\xa0\x80.sbs"}, "the bytes 0xED 0xA0 0x80, which are not UTF-8"},
  };
  for (const Case& c : cases) {
    const RunResult result = cmdwrap(folder, c.args);
    EXPECT_EQ(result.status, 1) << c.says;
    // Nothing on standard output: the refusal comes before the lines that name the input and the
    // output.
    EXPECT_EQ(result.out, "") << c.says;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("nothing was done"), std::string::npos) << result.err;
  }
  // Nothing was deleted or created.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    names.push_back(entry.path().filename());
  // A directory is listed in no fixed order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  // The folder holds just the two files written at the start, so none of the refused runs left an
  // output or a temporary file.
  EXPECT_EQ(names, (std::vector<std::string>{"in.sps", "\xc2\xa5x.sbs"}));
  EXPECT_EQ(folder.read("\xc2\xa5x.sbs"), "old");
}

// The check of the names applies to what follows /I and /O. The same kinds of characters and bytes
// in a stray argument leave the run and its output as they would be without it.
TEST(Headless, TextOutsideTheNamesCannotStopTheRun) {
  TempFolder folder;
  folder.write("in.sps", "x\r\n");
  for (const auto& args : {std::vector<std::string>{"caf\xc3\xa9", "/Iin.sps", "/Oout.sbs"},
                           std::vector<std::string>{"\xff\xc2\xa5", "/Iin.sps", "/Oout.sbs"}}) {
    const RunResult result = cmdwrap(folder, args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(folder.read("out.sbs"), testing::scriptWith({"x"}) + "\x1a");
  }
  // A question mark shows the usage text, whatever else the line holds.
  EXPECT_EQ(cmdwrap(folder, {"/O\xff.sbs", "?"}).status, 0);
}

TEST(Headless, LineEndsTheReaderKeeps) {
  TempFolder folder;
  // LF alone does not end a line for the reader, so these two lines are one line to it, with two
  // LF characters inside.
  folder.write("unix.sps", "GET FILE=\"a.sav\".\nFREQ x.\n");
  const RunResult result = cmdwrap(folder, {"/Iunix.sps", "/Oout.sbs"});
  EXPECT_EQ(result.status, 0);
  // Each LF closes the string literal, adds vbLf and opens a new literal, and quotes in the text
  // are doubled: "a.sav" becomes ""a.sav"". The text ends in LF, so the last piece opens a literal
  // that stays empty.
  EXPECT_EQ(
      folder.read("out.sbs"),
      testing::scriptWith({"GET FILE=\"\"a.sav\"\".\" & vbLf & \"FREQ x.\" & vbLf & \""}) + "\x1a");
  // An empty input is no error: it gives the script of one empty line.
  folder.write("empty.sps", "");
  EXPECT_EQ(cmdwrap(folder, {"/Iempty.sps", "/Oempty.sbs"}).status, 0);
  EXPECT_EQ(folder.read("empty.sbs"), testing::scriptWith({""}) + "\x1a");
}

// A syntax file as a Linux editor writes it, larger than a line may be: the
// report says that its lines end in LF and how to convert them.
TEST(Headless, ALargeFileWithLfLineEndsIsReportedAsSuch) {
  TempFolder folder;
  std::string unix;
  // Counting from 10000 keeps the numbers at five digits, so the lines are equally long: 24
  // characters and the LF make 25 bytes, and 1520 of them 38000, above the limit of 32767 for one
  // line.
  for (int i = 0; i < 1520; ++i) unix += "FREQ VARIABLES=var" + std::to_string(10000 + i) + ".\n";
  folder.write("unix.sps", unix);  // 38 KB of 25-byte lines
  const RunResult result = cmdwrap(folder, {"/Iunix.sps", "/Oout.sbs"});
  EXPECT_EQ(result.status, 1);
  // The same position and number as for any other line that is too long (see the table of failures
  // below); only the second line of the report tells of the LF.
  EXPECT_EQ(firstLine(result.err), reportLine(94, 15)) << result.err;
  EXPECT_EQ(firstLine(result.err.substr(result.err.find('\n') + 1)),
            "unix.sps: line 1 is longer than 32767 bytes: the file's lines end in LF, and only CR "
            "LF or CR ends a line here; convert its line ends to CR LF first (unix2dos, "
            "sed 's/$/\\r/', or an editor's Windows line ends)")
      << result.err;
  // The input is refused before an output comes into being.
  EXPECT_FALSE(folder.exists("out.sbs"));

  // Converted as the report says, it is 1520 lines.
  std::string dos;
  // Puts a CR before each LF and copies the rest. The text now falls into 1520 lines, which stays
  // under the 2001 that are refused.
  for (const char c : unix) dos += c == '\n' ? std::string("\r\n") : std::string(1, c);
  folder.write("dos.sps", dos);
  const RunResult converted = cmdwrap(folder, {"/Idos.sps", "/Oout.sbs"});
  EXPECT_EQ(converted.status, 0) << converted.err;
  // The count of lines appears on standard output, followed by two blanks.
  EXPECT_NE(converted.out.find("1520  "), std::string::npos) << converted.out;
}

// One folder serves the whole table. That works because a failed run must leave the files as they
// were, which is checked after each case, so the next one starts from the same state.
TEST_F(HeadlessFailures, EachFailureHasItsPositionAndNumber) {
  std::string lines2001;
  for (int i = 0; i < 2001; ++i) lines2001 += "FREQ x.\r\n";
  // One byte more than the 32767 a line may have, and no line end in the whole file.
  folder.write("long.sps", std::string(32768, 'x'));
  folder.write("many.sps", lines2001);
  // This file gets mode 0444 below. Mode bits do not stop root from writing, so when the tests run
  // as root the refusal has to come from the program's own look at the mode.
  folder.write("ro.sbs", "read-only");
  ::chmod((folder / "ro.sbs").c_str(), 0444);
  ::link((folder / "in.sps").c_str(), (folder / "hard.sbs").c_str());
  ::symlink("in.sps", (folder / "soft.sbs").c_str());
  // One byte above the 260 a name may have; the "/I" or "/O" in front is not part of the name.
  const std::string longName(261, 'n');
  // Names of 256 letters and a four-byte ending are 260 bytes, which the program's own limit
  // allows, but Linux file systems commonly take 255 bytes for one name. So such an output is
  // reported at 24 with 55, while one of 261 bytes is stopped earlier, at 19 with 5. The links
  // show that input and output are compared as files and not by name.
  const Failure failures[] = {
      {"no such input", {"/Inone.sps", "/Oold.sbs"}, 90, 63},
      {"no such folder", {"/Inodir/in.sps", "/Oold.sbs"}, 90, 63},
      {"input is a folder", {"/Ifolder.sbs", "/Oold.sbs"}, 90, 75},
      {"wildcard input", {"/Ii*.sps", "/Oold.sbs"}, 90, 55},
      {"input name too long", {"/I" + longName, "/Oold.sbs"}, 90, 55},
      {"line too long", {"/Ilong.sps", "/Oold.sbs"}, 94, 15},
      {"2001 lines", {"/Imany.sps", "/Oold.sbs"}, 94, 9},
      {"output name too long", {"/Iin.sps", "/O" + longName}, 19, 5},
      {"output is a folder", {"/Iin.sps", "/Ofolder.sbs"}, 21, 63},
      {"wildcard output that matches", {"/Iin.sps", "/O*.sbs"}, 21, 63},
      {"output is the input", {"/Iin.sps", "/Oin.sps"}, 21, 52},
      {"input in another case", {"/Iin.sps", "/OIN.SPS"}, 21, 52},
      {"hard link to the input", {"/Iin.sps", "/Ohard.sbs"}, 21, 52},
      {"symbolic link to the input", {"/Iin.sps", "/Osoft.sbs"}, 21, 52},
      {"read-only output", {"/Iin.sps", "/Oro.sbs"}, 21, 75},
      {"wildcard output without a match", {"/Iin.sps", "/Ox*.zzz"}, 24, 55},
      {"no folder for the output", {"/Iin.sps", "/Onodir/out.sbs"}, 24, 63},
      {"a file used as a folder", {"/Iin.sps/x.sps", "/Oold.sbs"}, 90, 63},
      {"an output through a file", {"/Iin.sps", "/Oin.sps/x.sbs"}, 24, 63},
      {"an output name ending in a slash", {"/Iin.sps", "/Oold.sbs/"}, 24, 63},
      {"an input name longer than the system allows",
       {"/I" + std::string(256, 'n') + ".sps", "/Oold.sbs"},
       90,
       55},
      {"an output name longer than the system allows",
       {"/Iin.sps", "/O" + std::string(256, 'n') + ".sbs"},
       24,
       55},
  };
  for (const Failure& f : failures) {
    const RunResult result = cmdwrap(folder, f.args);
    // Checks the status, both report lines and that the input is unchanged; f.name tells which row
    // failed.
    expectReport(result, f.position, f.number, f.name);
    EXPECT_EQ(folder.read("old.sbs"), "old") << f.name;
  }
  EXPECT_EQ(folder.read("ro.sbs"), "read-only");
  // The missing folder of an output must not be created on the way to the failure.
  EXPECT_FALSE(folder.exists("nodir"));
}

TEST_F(HeadlessFailures, ReasonsSayWhatIsWrongWithTheName) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  // A slash at the end asks for a folder, and in.sps is a file. The second name has 256 bytes:
  // within the 260 allowed for the whole, but too long for a single name in a folder.
  const Case cases[] = {
      {{"/Iin.sps", "/Oin.sps/"}, "in.sps/: the name ends in \"/\", but what it names is a file"},
      {{"/Iin.sps", "/O" + std::string(256, 'n')},
       std::string(256, 'n') + ": a folder or file name in it is longer than the system allows"},
  };
  for (const Case& c : cases) {
    const RunResult result = cmdwrap(folder, c.args);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
  }
}

// Names of exactly 260 bytes are used; only longer ones are refused.
TEST_F(HeadlessFailures, NamesOfExactly260BytesWork) {
  // Folders of 50 bytes each, then a file name to make up 260 bytes.
  std::string path;
  for (int i = 0; i < 4; ++i) {
    path += std::string(49, static_cast<char>('a' + i)) + "/";
    // Made one level per round, since create_directory makes only the last folder of a path and
    // needs the one above it.
    std::filesystem::create_directory(folder / path);
  }
  // The four folders take 4 * 50 = 200 bytes, so 260 - 200 - 4 = 56 letters and the four bytes of
  // ".sps" fill the name to exactly 260.
  const std::string input = path + std::string(260 - path.size() - 4, 'i') + ".sps";
  const std::string output = path + std::string(260 - path.size() - 4, 'o') + ".sbs";
  ASSERT_EQ(input.size(), 260u);
  ASSERT_EQ(output.size(), 260u);
  folder.write(input, fixture("weekly.sps"));
  folder.write(output, "an old script");
  const RunResult result = cmdwrap(folder, {"/I" + input, "/O" + output});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(folder.read(output), fixture("weekly.sbs"));
  // One more byte is one too many, for either name.
  const RunResult longer = cmdwrap(folder, {"/I" + input + "x", "/O" + output});
  EXPECT_EQ(firstLine(longer.err), reportLine(90, 55));
  const RunResult longerOut = cmdwrap(folder, {"/I" + input, "/O" + output + "x"});
  EXPECT_EQ(firstLine(longerOut.err), reportLine(19, 5));
}

TEST_F(HeadlessFailures, NoAccessAsAnUnprivilegedUser) {
  // A shell that does nothing but exit shows whether rights can be dropped here. If giving up root
  // fails, the child leaves with 125 and the test is skipped.
  RunOptions probe;
  probe.program = "/bin/sh";
  probe.args = {"-c", "exit 0"};
  probe.unprivileged = true;
  if (run(probe).status != 0)
    GTEST_SKIP() << "this test runs the program as user 65534 (nobody), which needs root, "
                    "and the tests do not run as root here";
  TempFolder tools;
  // A copy in a folder of its own, because nobody may be unable to reach the build folder.
  const std::optional<std::string> program = programForNobody(tools);
  if (!program) GTEST_SKIP() << nobodyCannotReach(tools);

  // Given mode 0 below, so that a user without root's rights cannot read it.
  folder.write("secret.sps", "x\r\n");
  ::chmod((folder / "secret.sps").c_str(), 0);
  std::filesystem::create_directory(folder / "locked");
  ::chmod((folder / "locked").c_str(), 0555);
  RunOptions options;
  options.program = *program;
  options.cwd = folder.path();
  options.unprivileged = true;
  options.args = {"/Isecret.sps", "/Oout.sbs"};
  expectReport(run(options), 90, 75, "unreadable input");
  // A folder the user may not write in.
  options.args = {"/Iin.sps", "/Olocked/out.sbs"};
  // 24 is the place where a new output is created, as for a missing folder, and 75 is the number
  // for refused access, as with the unreadable input.
  expectReport(run(options), 24, 75, "folder without write access");
  // Another user's file in a sticky folder: the checks pass, but the system
  // refuses the rename, and the new file is removed again.
  std::filesystem::create_directory(folder / "sticky");
  ::chmod((folder / "sticky").c_str(), 01777);
  // Mode 0666, set below, lets others write the file's content. The sticky bit still reserves
  // renaming over it to root and to the owner of the file or of the folder.
  folder.write("sticky/theirs.sbs", "theirs");
  ::chmod((folder / "sticky/theirs.sbs").c_str(), 0666);
  // Only when the tests run as root does the file belong to somebody other than the user the
  // program runs as; otherwise the rename would be allowed.
  if (::geteuid() == 0) {
    options.args = {"/Iin.sps", "/Osticky/theirs.sbs"};
    expectReport(run(options), 21, 75, "another user's file in a sticky folder");
    EXPECT_EQ(folder.read("sticky/theirs.sbs"), "theirs");
    // One entry, the old file itself: the new file written beside it is gone again.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "sticky"),
                            std::filesystem::directory_iterator()),
              1);
  }
  // And the same copy converts what it may read.
  options.args = {"/Iin.sps", "/Oout.sbs"};
  // Shows that the reports above came from the rights on the files and not from the copy or the
  // change of user. The output can be created because TempFolder opens its folder to everyone.
  const RunResult result = run(options);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(folder.read("out.sbs"), fixture("weekly.sbs"));
}

// A file that reports a size of 0 but has content is refused with a report,
// not read as empty; an empty file is still an empty input.
TEST(Headless, AFileThatReportsSize0ButHoldsDataIsRefused) {
  const std::string status = "/proc/self/status";
  struct stat info;
  // The test needs a file that really behaves like this, so its size and its content are both
  // looked at first.
  if (::stat(status.c_str(), &info) != 0 || info.st_size != 0 || readFile(status).empty()) {
    GTEST_SKIP() << "this system has no file that reports size 0 yet holds data (" << status
                 << " has, where /proc is mounted)";
  }
  TempFolder folder;
  const RunResult result = cmdwrap(folder, {"/I" + status, "/Oout.sbs"});
  EXPECT_EQ(result.status, 1);
  // A number of its own, 57, told apart from a missing input (63) and from refused access (75) at
  // the same position.
  EXPECT_EQ(firstLine(result.err), reportLine(90, 57)) << result.err;
  EXPECT_NE(result.err.find("reports a size of 0 bytes"), std::string::npos) << result.err;
  EXPECT_FALSE(folder.exists("out.sbs"));
}

// Whatever the system lacks at start-up, here the conversion modules of the
// C library (hidden in a private mount namespace, as in a slim container),
// the program either works or ends with one line on standard error and
// status 1: never with an exception nobody caught.
TEST(Headless, AStartWithoutTheSystemsConversionModulesEndsInAReport) {
  if (::access("/usr/bin/unshare", X_OK) != 0)
    GTEST_SKIP() << "unshare is not installed (package util-linux), and the test hides the C "
                    "library's conversion modules with it";
  std::string modules;
  for (const char* folder :
       {"/usr/lib/x86_64-linux-gnu/gconv", "/usr/lib/aarch64-linux-gnu/gconv",
        "/usr/lib/i386-linux-gnu/gconv", "/usr/lib64/gconv", "/usr/lib/gconv"}) {
    struct stat info;
    // The first folder that exists is kept, since the later ones are no longer tried once
    // `modules` is set.
    if (modules.empty() && ::stat(folder, &info) == 0 && S_ISDIR(info.st_mode)) modules = folder;
  }
  if (modules.empty())
    GTEST_SKIP() << "the C library here has no folder of conversion modules (gconv) to hide";
  // With sh -c the argument after the command becomes $0, here the folder to hide. An empty tmpfs
  // mounted over it hides its files without changing them.
  const std::string hide = "mount -t tmpfs tmpfs \"$0\"";
  // A mount namespace of its own as root, else in a user namespace.
  std::vector<std::string> unshare;
  // "-m" alone needs root; "-r" first makes the user root within a new user namespace. Private
  // propagation keeps the mount from showing outside.
  for (const std::vector<std::string>& flags : {std::vector<std::string>{"-m"}, {"-r", "-m"}}) {
    RunOptions probe;
    probe.program = "/usr/bin/unshare";
    probe.args = flags;
    probe.args.insert(probe.args.end(), {"--propagation", "private", "sh", "-c", hide, modules});
    // Keeps the arguments of the first attempt that worked. The last two are the shell command and
    // the folder, and the loop below relies on that order.
    if (unshare.empty() && run(probe).status == 0) unshare = probe.args;
  }
  if (unshare.empty())
    GTEST_SKIP() << "no private mount namespace here, neither as root nor in a user namespace "
                    "(a chroot, or a container without CAP_SYS_ADMIN): the test cannot hide the "
                    "conversion modules";
  TempFolder folder;
  folder.write("weekly.sps", fixture("weekly.sps"));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"/Iweekly.sps", "/Oweekly.sbs"}, {"?"}}) {
    RunOptions options;
    options.program = "/usr/bin/unshare";
    options.cwd = folder.path();
    options.args = unshare;
    options.args.back() = modules;
    // Replaces the shell command just before the folder: after the mount, the shell hands over to
    // the program. The arguments added next become $1 and onwards, so "$@" is the program and its
    // options, and through exec the status seen is the program's own.
    options.args[options.args.size() - 2] = hide + " && exec \"$@\"";
    options.args.push_back(binary());
    options.args.insert(options.args.end(), args.begin(), args.end());
    const RunResult result = run(options);
    // An exception nobody caught would abort the program, and its status would be 128 + 6 = 134.
    EXPECT_TRUE(result.status == 0 || result.status == 1)
        << args.front() << ": " << result.status << " " << result.err;
    if (result.status == 1) {
      // This start-up message begins with "cmdwrap: ", unlike the numbered reports, which begin
      // with "cmdwrap [". Exactly one line end means no second line follows it.
      EXPECT_EQ(result.err.rfind("cmdwrap: ", 0), 0u) << result.err;
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
  }
}

}  // namespace
}  // namespace cmdwrap::e2e
