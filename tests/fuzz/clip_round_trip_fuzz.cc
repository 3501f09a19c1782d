// Clipboard text through the whole program, and the judge of a syntax
// file's encoding:
// - the input read as code page 932 text is text the clipboard can hold
//   (as UTF-8); taken in exactly, split, made into a script and converted
//   out, it gives back its lines, each in its command line with its quotes
//   doubled;
// - one of the texts judgeSyntax must tell (support/encoding_rows.h),
//   put anywhere among the input's bytes made ASCII, reaches the clipboard
//   unchanged, or is refused as undecided;
// - on any bytes judgeSyntax says UTF-8 only for UTF-8.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "clipboard/clipboard_transfer.h"
#include "fuzz/fuzz_check.h"
#include "script/script.h"
#include "support/encoding_rows.h"
#include "support/script_text.h"
#include "system/interrupts.h"
#include "table/line_table.h"
#include "text/cp932_unicode.h"
#include "text/text_encoding.h"
#include "text/utf8.h"
#include "support/fakes.h"
#include "window/console.h"

namespace {

void roundTrip(std::string_view bytes) {
  const auto clipboard = cmdwrap::cp932ToUtf8(bytes);
  // Empty text is no text: the program says so in its message box.
  if (!clipboard || clipboard->empty()) return;
  const std::vector<std::string> lines = cmdwrap::fuzz::linesOf(*clipboard);
  if (lines.size() > cmdwrap::LineTable::maxLines) return;
  const auto taken = cmdwrap::utf8ToCp932Exact(*clipboard);
  FUZZ_CHECK(taken.has_value());
  auto table = std::make_unique<cmdwrap::LineTable>();
  cmdwrap::NoInterrupts interrupts;
  cmdwrap::testing::FakeDisplay display(false);
  cmdwrap::Console console(display);
  cmdwrap::splitClipText(*taken, *table, interrupts);
  cmdwrap::convertLines(*table, console, interrupts);
  const auto out = cmdwrap::cp932ToUtf8(cmdwrap::scriptText(*table));
  FUZZ_CHECK(out.has_value());
  const auto back = cmdwrap::testing::linesOfScript(*out + "\x1a");
  FUZZ_CHECK(back.has_value());
  FUZZ_CHECK(*back == lines);
}

void rowAmongAscii(std::string_view bytes) {
  if (bytes.size() < 2) return;
  const auto& rows = cmdwrap::testing::encodingRows;
  const auto& row = rows[cmdwrap::fuzz::byteAt(bytes, 0) % std::size(rows)];
  std::string context(bytes.substr(2));
  for (char& c : context) c = static_cast<char>(c & 0x7F);
  const std::size_t at = cmdwrap::fuzz::byteAt(bytes, 1) % (context.size() + 1);
  const std::string file =
      context.substr(0, at) + cmdwrap::testing::fileBytes(row) + context.substr(at);
  const std::string expected = context.substr(0, at) + row.text + context.substr(at);
  const cmdwrap::SyntaxJudgement judgement = cmdwrap::judgeSyntax(file);
  if (judgement.verdict == cmdwrap::SyntaxJudgement::Verdict::undecided) return;
  FUZZ_CHECK(judgement.verdict == cmdwrap::SyntaxJudgement::Verdict::decided);
  FUZZ_CHECK(cmdwrap::testing::clipboardText(file, judgement.encoding) == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  roundTrip(bytes);
  rowAmongAscii(bytes);
  const cmdwrap::SyntaxJudgement judgement = cmdwrap::judgeSyntax(bytes);
  if (judgement.verdict == cmdwrap::SyntaxJudgement::Verdict::decided &&
      judgement.encoding == cmdwrap::TextEncoding::utf8) {
    FUZZ_CHECK(cmdwrap::utf8::isValid(bytes.substr(judgement.markLength)));
  }
  return 0;
}
