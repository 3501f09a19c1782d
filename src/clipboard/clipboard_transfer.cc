#include "clipboard/clipboard_transfer.h"

#include "errors/failure.h"
#include "errors/file_errors.h"
#include "script/script.h"
#include "text/cp932.h"

namespace cmdwrap {
namespace {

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
  table.storage.reserve(clipText.size());
  std::size_t k = 0;
  while (!clipText.empty()) {
    interrupts.checkpoint(position::clipboardLine);
    if (k == LineTable::maxLines) {
      throw RuntimeError(position::clipboardLine, errnum::tableFull,
                         "clipboard: more than " + std::to_string(LineTable::maxLines) + " lines");
    }
    ++k;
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
    interrupts.checkpoint(position::readClipboard);
    throw stepError(FileStep::readClipboard, position::readClipboard, failure.cause(),
                    failure.reason());
  }
  // A Ctrl+C while the clipboard was being read stops the program here.
  interrupts.checkpoint(position::readClipboard);
  if (clipText.empty()) {
    console.beep();
    console.messageBox(boxCaption, boxText);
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

void writeClipboard(const LineTable& table, TextEncoding encoding, Console& console,
                    Clipboard& clipboard, Interrupts& interrupts) {
  console.locate(0, 2);
  console.printLine({outputLabel});
  interrupts.checkpoint(position::writeClipboard);
  const std::string clipText = scriptText(table);
  try {
    clipboard.writeText(clipText, encoding);
  } catch (const ClipboardFailure& failure) {
    interrupts.checkpoint(position::writeClipboard);
    throw stepError(FileStep::writeClipboard, position::writeClipboard, failure.cause(),
                    failure.reason());
  }
}

}  // namespace cmdwrap
