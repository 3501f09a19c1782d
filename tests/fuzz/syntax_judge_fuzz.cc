// A syntax file whose text is known, to the clipboard. The input chooses a
// text of real words of both scripts and others (kana, kanji of both JIS
// levels, half-width katakana, Latin, Cyrillic, Greek and Vietnamese words,
// ASCII) with blanks or punctuation between them, lines of it, and the file's encoding (UTF-8, with
// or without a byte order mark, or code page 932 when it can hold the text).
// The run then puts exactly that text on the clipboard, or refuses because
// the bytes read as well both ways; a UTF-8 file that is no code page 932
// text is never refused, and no file is refused for a byte it holds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "clipboard/clipboard_transfer.h"
#include "fuzz/fuzz_check.h"
#include "window/console.h"
#include "text/cp932_unicode.h"
#include "errors/failure.h"
#include "system/interrupts.h"
#include "text/utf8.h"
#include "script/script.h"
#include "support/encoding_rows.h"
#include "support/script_text.h"
#include "table/line_table.h"
#include "support/fakes.h"

namespace {

using cmdwrap::fuzz::byteAt;

// Real words, both scripts and some others.
constexpr const char* words[] = {
    "男性",
    "女性",
    "秘書室",
    "週次",
    "集計",
    "はい",
    "いいえ",
    "アイニク",
    "データ",
    "ﾃﾞｰﾀ",
    "ﾊｲ",
    "ｲｲｴ",
    "ﾐｽ",
    "ﾃｶﾃｶ",
    "蟠渓",
    "闕如",
    "艷姿",
    "茫洋",
    "〜",
    "①",
    "Ⅱ",
    "ＡＢＣ",
    "café",
    "männlich",
    "Größe",
    "żona",
    "ämnar",
    "årsager",
    "átok",
    "âpres",
    "ähneln",
    "ábaco",
    "победа",
    "мужской",
    "о",
    "дд",
    "λόγος",
    "θ",
    "người",
    "Việt",
    "Nguyễn",
    "±",
    "°C",
    "€",
    "FREQ",
    "TITLE",
    "VALUE LABELS",
    "x",
    "q1",
    "1",
    "*",
    "GET FILE='a.sav'.",
};

// What stands between two words.
constexpr const char* separators[] = {" ", "\r\n", "\" ", "\".", " = ", ", ", "'", " 1 \""};

// The text the input describes, UTF-8: words of the list with a separator
// between them, lines separated by CR LF.
std::string textOf(std::string_view bytes) {
  std::string text;
  for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
    if (at != 0) text += separators[byteAt(bytes, at) % std::size(separators)];
    text += words[byteAt(bytes, at + 1) % std::size(words)];
  }
  return text;
}

std::string quotesDoubled(std::string_view text) {
  std::string out;
  for (const char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.empty()) return 0;
  const unsigned form = byteAt(input, 0) % 3;  // UTF-8, UTF-8 with a mark, code page 932
  const std::string text = textOf(input.substr(1));
  const std::vector<std::string> lines = cmdwrap::fuzz::linesOf(text);
  if (lines.empty() || lines.size() > cmdwrap::LineTable::maxLines) return 0;
  std::string file;
  if (form == 2) {
    const auto cp932 = cmdwrap::utf8ToCp932Exact(text);
    if (!cp932) return 0;
    file = *cp932;
  } else {
    file = (form == 1 ? "\xef\xbb\xbf" : "") + text;
  }

  auto table = std::make_unique<cmdwrap::LineTable>();
  cmdwrap::NoInterrupts interrupts;
  cmdwrap::testing::FakeDisplay display(false);
  cmdwrap::Console console(display);
  cmdwrap::testing::FakeClipboard clipboard;
  table->storage.reserve(file.size());
  std::size_t count = 0;
  for (std::string_view rest = file; !rest.empty();) {
    const std::size_t end = rest.find("\r\n");
    table->sourceLines[++count] = table->storage.keep(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
  }
  table->lineCount = count;
  cmdwrap::convertLines(*table, console, interrupts);
  try {
    cmdwrap::writeClipboardFromFile(*table, std::nullopt, console, clipboard, interrupts);
  } catch (const cmdwrap::RuntimeError& error) {
    // Never a byte: every byte of the file is its encoding's text.
    FUZZ_CHECK(error.number() == cmdwrap::errnum::clipboardUndecided);
    FUZZ_CHECK(!clipboard.written.has_value());
    // A refusal only where both readings are text, and never with a mark.
    FUZZ_CHECK(form != 1);
    FUZZ_CHECK(cmdwrap::utf8::isValid(file) && cmdwrap::cp932ToUtf8(file).has_value());
    return 0;
  }
  FUZZ_CHECK(clipboard.written.has_value() && clipboard.writtenEncoding.has_value());
  std::vector<std::string> literals;
  for (const std::string& line : lines) literals.push_back(quotesDoubled(line));
  const bool exact =
      cmdwrap::testing::clipboardText(*clipboard.written, *clipboard.writtenEncoding) ==
      cmdwrap::testing::scriptWith(literals);
  if (!exact)
    std::fprintf(stderr, "the text, in %s:\n%s\n", form == 2 ? "cp932" : "UTF-8", text.c_str());
  FUZZ_CHECK(exact);
  return 0;
}
