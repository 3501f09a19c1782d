#include "app/command_line.h"

#include <array>
#include <optional>

#include "text/cp932.h"

namespace cmdwrap {
namespace {

constexpr std::string_view inputOption = "/i";
constexpr std::string_view outputOption = "/o";
constexpr std::string_view usageOption = "?";
constexpr std::size_t optionLength = 2;
constexpr auto npos = std::string_view::npos;

// Where the names lie in the trimmed, lower-cased argument text: each from
// the end of its option to the other option or the end, blanks included.
struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool holds(std::size_t at) const { return at >= begin && at < end; }
};
struct Layout {
  std::string text;
  bool showUsage = false;
  std::optional<Span> input;
  std::optional<Span> output;
};

Layout layOut(std::string_view argumentText) {
  Layout layout;
  layout.text = cp932::lowerAscii(cp932::trimBlanks(argumentText));
  const std::string_view text = layout.text;
  if (text.empty()) return layout;

  const std::size_t i = cp932::findAtCharStart(text, inputOption);
  const std::size_t o = cp932::findAtCharStart(text, outputOption);
  if (cp932::findAtCharStart(text, usageOption) != npos) {
    layout.showUsage = true;
    return layout;
  }
  if (i != npos) layout.input = Span{i + optionLength, o != npos && o > i ? o : text.size()};
  if (o != npos) layout.output = Span{o + optionLength, i != npos && i > o ? i : text.size()};
  return layout;
}

std::string nameIn(const Layout& layout, const std::optional<Span>& span) {
  if (!span) return {};
  return cp932::trimBlanks(
      std::string_view(layout.text).substr(span->begin, span->end - span->begin));
}

struct UsageLine {
  int color;
  std::string_view text;
};

constexpr std::array<UsageLine, 14> usageLines = {{
    {Screen::yellow, ""},
    {Screen::yellow,  // cmdwrap.exe 使用法    r.xant 2001/05/21  dev 2000/06/01
     "cmdwrap.exe \x8eg\x97p\x96@    r.xant 2001/05/21  dev 2000/06/01"},
    {Screen::white, ""},
    {Screen::white,  // spss の syntax を scripts 形式にします。
     "spss \x82\xcc syntax \x82\xf0 scripts \x8c`\x8e\xae\x82\xc9\x82\xb5\x82\xdc\x82\xb7\x81"
     "B"},
    {Screen::white, ""},
    {Screen::white,  // 入力ファイル指定 /I入力ファイル名
     "\x93\xfc\x97\xcd\x83t\x83@\x83"
     "C\x83\x8b\x8ew\x92\xe8 /I\x93\xfc\x97\xcd\x83t\x83@\x83"
     "C"
     "\x83\x8b\x96\xbc"},
    {Screen::white,  // 出力ファイル指定 /O出力ファイル名
     "\x8fo\x97\xcd\x83t\x83@\x83"
     "C\x83\x8b\x8ew\x92\xe8 /O\x8fo\x97\xcd\x83t\x83@\x83"
     "C"
     "\x83\x8b\x96\xbc"},
    {Screen::white,  // 指定がなければそれぞれクリップボード
     "\x8ew\x92\xe8\x82\xaa\x82\xc8\x82\xaf\x82\xea\x82\xce\x82\xbb\x82\xea\x82\xbc\x82\xea\x83N"
     "\x83\x8a\x83"
     "b\x83v\x83{\x81[\x83h"},
    {Screen::white, ""},
    {Screen::white,  // 例１: gridpage.exe  /Iinput.dat /Ooutput.dat
     "\x97\xe1\x82P: gridpage.exe  /Iinput.dat /Ooutput.dat"},
    {Screen::white,  // 例２: gridpage.exe  /Iinput.dat     input.datから入力，クリップボードに出力
     "\x97\xe1\x82Q: gridpage.exe  /Iinput.dat     input.dat\x82\xa9\x82\xe7\x93\xfc\x97\xcd\x81"
     "C\x83N\x83\x8a\x83"
     "b\x83v\x83{\x81[\x83h\x82\xc9\x8fo\x97\xcd"},
    {Screen::white,  // 例３: gridpage.exe  /Ooutput.dat   クリップボードから入力，output.datに出力
     "\x97\xe1\x82R: gridpage.exe  /Ooutput.dat   \x83N\x83\x8a\x83"
     "b\x83v\x83{\x81[\x83h\x82"
     "\xa9\x82\xe7\x93\xfc\x97\xcd\x81"
     "Coutput.dat\x82\xc9\x8fo\x97\xcd"},
    {Screen::white,  // 例４: gridpage.exe                 クリップボード入出力
     "\x97\xe1\x82S: gridpage.exe                 \x83N\x83\x8a\x83"
     "b\x83v\x83{\x81[\x83h\x93"
     "\xfc\x8fo\x97\xcd"},
    {Screen::white,  // 例５: gridpage.exe  ?   この出力
     "\x97\xe1\x82T: gridpage.exe  ?   \x82\xb1\x82\xcc\x8fo\x97\xcd"},
}};

}  // namespace

CommandLine parseCommandLine(std::string_view argumentText) {
  const Layout layout = layOut(argumentText);
  CommandLine result;
  result.showUsage = layout.showUsage;
  result.inputName = nameIn(layout, layout.input);
  result.outputName = nameIn(layout, layout.output);
  return result;
}

std::optional<std::size_t> firstMarkInNames(std::string_view argumentText) {
  // The marks are no blanks and no option letters: the text parses as it
  // would with any other character in their place, and trimming keeps them.
  // A mark lies in a name when it lies between the name's option and its end.
  const Layout layout = layOut(argumentText);
  if (layout.showUsage) return std::nullopt;
  const std::string_view text = layout.text;
  std::size_t k = 0;
  for (std::size_t at = 0; at < text.size(); at += cp932::charLength(text, at)) {
    if (text[at] != cp932::unconvertibleMark) continue;
    if ((layout.input && layout.input->holds(at)) || (layout.output && layout.output->holds(at))) {
      return k;
    }
    ++k;
  }
  return std::nullopt;
}

void showUsage(Console& console) {
  console.locate(0, 0);
  for (const UsageLine& line : usageLines) {
    console.setColor(line.color);
    console.printLine({line.text});
  }
}

}  // namespace cmdwrap
