/*
 * Moves text between the clipboard and the line table. On the way in, the text is split into
 * numbered source lines; on the way out, the script is built from the same table as one string and
 * handed over with its encoding. Lines that came from a file are first joined again and judged,
 * and a text without a clear encoding ends in a refusal that names the line. Checkpoints surround
 * the clipboard calls, so that a stop asked for by the user comes before an error report.
 */
#include "clipboard/clipboard_transfer.h"

#include "errors/failure.h"
#include "errors/file_errors.h"
#include "script/script.h"
#include "text/cp932.h"

namespace cmdwrap {
namespace {

// A hex escape takes in all hex digits that follow it, so these literals are split wherever the
// next byte is a letter such as b, C or e: \x83 followed directly by b would be read as one
// escape.
constexpr std::string_view inputLabel =  // 入力元:クリップボード
    "\x93\xfc\x97\xcd\x8c\xb3:\x83N\x83\x8a\x83"
    "b\x83v\x83{\x81[\x83h";
constexpr std::string_view outputLabel =  // 出力先:クリップボード
    "\x8fo\x97\xcd\x90\xe6:\x83N\x83\x8a\x83"
    "b\x83v\x83{\x81[\x83h";
constexpr std::string_view boxCaption =
    "scripts\x82\xc9\x91\xd6\x82\xa6\x82\xe9";  // scriptsに替える
constexpr std::string_view
    boxText =  // クリップボードにテキストが入ってません。ファイル名の指定は /Iファイル名
    "\x83N\x83\x8a\x83"
    "b\x83v\x83{\x81[\x83h\x82\xc9\x83"
    "e\x83L\x83X\x83g\x82\xaa\x93\xfc\x82\xc1"
    "\x82\xc4\x82\xdc\x82\xb9\x82\xf1\x81"
    "B\x83t\x83@\x83"
    "C\x83\x8b\x96\xbc\x82\xcc\x8ew\x92\xe8"
    "\x82\xcd /I\x83t\x83@\x83"
    "C\x83\x8b\x96\xbc";
constexpr std::string_view crlf = "\r\n";

}  // namespace

void splitClipText(std::string_view clipText, LineTable& table, Interrupts& interrupts) {
  // The kept lines together are never longer than clipText, since only the CR LF pairs are left
  // out.
  table.storage.reserve(clipText.size());
  std::size_t k = 0;
  while (!clipText.empty()) {
    interrupts.checkpoint(position::clipboardLine);
    // Tested only while text remains, so exactly maxLines lines pass, with or without a final CR
    // LF. The throw leaves lineCount unset.
    if (k == LineTable::maxLines) {
      throw RuntimeError(position::clipboardLine, errnum::tableFull,
                         "clipboard: more than " + std::to_string(LineTable::maxLines) + " lines");
    }
    // Raised before it is used: lines are numbered from 1 and entry 0 is not filled here.
    ++k;
    // Without a further CR LF, end is npos and substr takes the whole rest as the last line.
    // "A\r\n\r\nB" gives three lines, the second empty; "A\r\n" gives one.
    const std::size_t end = cp932::findAtCharStart(clipText, crlf);
    table.sourceLines[k] = table.storage.keep(clipText.substr(0, end));
    clipText = end == std::string_view::npos ? std::string_view() : clipText.substr(end + 2);
  }
  table.lineCount = k;
}

void readClipboard(LineTable& table, Console& console, Clipboard& clipboard,
                   Interrupts& interrupts) {
  console.locate(0, 1);
  console.printLine({inputLabel});
  interrupts.checkpoint(position::readClipboard);
  std::string clipText;
  try {
    if (clipboard.hasText()) clipText = clipboard.readText();
  } catch (const ClipboardFailure& failure) {
    // A pending Ctrl+C wins over the failure: the checkpoint may leave by its own exception before
    // the error is thrown.
    interrupts.checkpoint(position::readClipboard);
    throw stepError(FileStep::readClipboard, position::readClipboard, failure.cause(),
                    failure.reason());
  }
  // A Ctrl+C while the clipboard was being read stops the program here.
  interrupts.checkpoint(position::readClipboard);
  // A clipboard without text and one with an empty text both arrive here, because clipText stays
  // empty when hasText() is false.
  if (clipText.empty()) {
    console.beep();
    console.messageBox(boxCaption, boxText);
    // Tells run() to end with a failure but no error report, as the message box has already told
    // the user.
    throw NoClipboardText{};
  }
  splitClipText(clipText, table, interrupts);
}

std::string scriptText(const LineTable& table) {
  std::string text;
  text.reserve(scriptSize(table));
  forEachScriptLine(table, [&](std::string_view line, unsigned) {
    text += line;
    text += crlf;
  });
  return text;
}

// Adds up the sizes first, with 2 for each CR LF, so that the string is allocated once: the lines
// "ab" and "" need 4 + 2 = 6 bytes.
std::string syntaxText(const LineTable& table) {
  std::size_t size = 0;
  for (std::size_t k = 1; k <= table.lineCount; ++k) size += table.sourceLines[k].size() + 2;
  std::string text;
  text.reserve(size);
  for (std::size_t k = 1; k <= table.lineCount; ++k) {
    text += table.sourceLines[k];
    text += crlf;
  }
  return text;
}

namespace {

std::string hexBytes(std::string_view bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out = bytes.size() == 1 ? "the byte" : "the bytes";
  for (const char c : bytes) {
    // char may be signed; without the cast a byte such as 0x8E could be negative and index outside
    // `digits`. As unsigned it splits into 8 and 14, giving "8E".
    const auto byte = static_cast<unsigned char>(c);
    out += " 0x";
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
  }
  return out;
}

// The syntax line (counted from 1) that holds offset `at` of syntaxText.
std::size_t lineAt(std::string_view text, std::size_t at) {
  std::size_t line = 1;
  for (std::size_t end = text.find(crlf); end != std::string_view::npos && end < at;
       end = text.find(crlf, end + 2)) {
    ++line;
  }
  return line;
}

// Why a syntax file's text cannot go to the clipboard, in plain ASCII.
std::string refusalOf(const SyntaxJudgement& judgement, std::string_view text,
                      std::optional<TextEncoding> chosen) {
  const std::string where =
      "clipboard: line " + std::to_string(lineAt(text, judgement.at)) + " of the syntax ";
  const std::string nothing = "; nothing was put on the clipboard";
  // Handled first because no single byte is at fault here: the message gives only the line and how
  // to settle the question.
  if (judgement.verdict == SyntaxJudgement::Verdict::undecided) {
    return where + "reads as UTF-8 and as code page 932 alike, and cmdwrap cannot tell which " +
           "the file is" + nothing + "; set " + textVariable + " to utf-8 or cp932 to say it";
  }
  const std::string bytes = hexBytes(text.substr(judgement.at, judgement.length));
  const std::string verb = judgement.length > 1 ? "are" : "is";
  // With a choice made, only that encoding was asked for, so the message names it and the setting
  // behind it instead of both encodings.
  if (chosen) {
    return where + "holds " + bytes + ", which " + verb + " not " +
           (*chosen == TextEncoding::utf8 ? "UTF-8" : "code page 932") + " text (" + textVariable +
           " is " + (*chosen == TextEncoding::utf8 ? "utf-8" : "cp932") + ")" + nothing;
  }
  if (text.substr(0, 3) == "\xef\xbb\xbf") {
    return where + "holds " + bytes + ", which " + verb +
           " not UTF-8, though the file starts with a UTF-8 byte order mark" + nothing;
  }
  return where + "holds " + bytes + ", which " + verb + " neither code page 932 text nor UTF-8" +
         nothing;
}

void putOnClipboard(std::string_view clipText, TextEncoding encoding, Clipboard& clipboard,
                    Interrupts& interrupts) {
  try {
    clipboard.writeText(clipText, encoding);
  } catch (const ClipboardFailure& failure) {
    interrupts.checkpoint(position::writeClipboard);
    throw stepError(FileStep::writeClipboard, position::writeClipboard, failure.cause(),
                    failure.reason());
  }
}

// Shared start of both writers. Its checkpoint comes before any text is built or judged, so a stop
// here leaves the clipboard as it was.
void showOutput(Console& console, Interrupts& interrupts) {
  console.locate(0, 2);
  console.printLine({outputLabel});
  interrupts.checkpoint(position::writeClipboard);
}

}  // namespace

// Judges nothing: the caller must know the encoding of the table's lines, as run() does for text
// that came from the clipboard.
void writeClipboard(const LineTable& table, TextEncoding encoding, Console& console,
                    Clipboard& clipboard, Interrupts& interrupts) {
  showOutput(console, interrupts);
  putOnClipboard(scriptText(table), encoding, clipboard, interrupts);
}

void writeClipboardFromFile(const LineTable& table, std::optional<TextEncoding> chosen,
                            Console& console, Clipboard& clipboard, Interrupts& interrupts) {
  showOutput(console, interrupts);
  // The judgement's offsets count in this text, not in the script, so refusalOf must be given the
  // same string.
  const std::string syntax = syntaxText(table);
  const SyntaxJudgement judgement = judgeSyntax(syntax, chosen);
  if (judgement.verdict != SyntaxJudgement::Verdict::decided) {
    throw RuntimeError(position::writeClipboard,
                       judgement.verdict == SyntaxJudgement::Verdict::undecided
                           ? errnum::clipboardUndecided
                           : errnum::clipboardFormat,
                       refusalOf(judgement, syntax, chosen));
  }
  std::string clipText = scriptText(table);
  // The mark starts the first syntax line, and so is the first of its bytes
  // in the script, whose head lines are ASCII.
  if (judgement.markLength != 0) {
    // Only the first occurrence is cut. If the mark were not found, erase would get npos and throw
    // std::out_of_range, so this relies on the script carrying the first syntax line's opening
    // bytes.
    clipText.erase(clipText.find(syntax.substr(0, judgement.markLength)), judgement.markLength);
  }
  putOnClipboard(clipText, judgement.encoding, clipboard, interrupts);
}

}  // namespace cmdwrap
