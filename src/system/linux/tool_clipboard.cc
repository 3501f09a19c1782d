#include "system/linux/tool_clipboard.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "system/linux/process.h"
#include "text/cp932_unicode.h"
#include "text/line_ends.h"
#include "text/utf8.h"

namespace cmdwrap::linux_system {
namespace {

constexpr int toolTimeoutMs = 5000;

// The calls that carry the whole script (the write and the reading back) get
// one second more for every MiB of it. Reading back the largest script
// (2000 lines of 32767 half-width katakana: 197 MB of UTF-8) took xsel 6 s,
// xclip 1 s and wl-paste 0.4 s on an idle machine, and xsel took over a
// minute for a third of it on a busy one; the limit is then 192 s.
constexpr std::size_t bytesPerExtraSecond = std::size_t{1} << 20;

int scriptTimeoutMs(std::size_t bytes) {
  return toolTimeoutMs + static_cast<int>(bytes / bytesPerExtraSecond) * 1000;
}

std::string seconds(int ms) { return std::to_string(ms / 1000) + " seconds"; }

bool hasEnv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

[[noreturn]] void unreachable(const std::string& why) {
  throw ClipboardFailure(ClipboardFailure::Cause::unreachable, "clipboard: " + why);
}

// The first text type in a list of X targets or Wayland MIME types, the
// UTF-8 ones first.
std::optional<std::string> pickTextTarget(const std::string& list) {
  static constexpr const char* preferred[] = {"UTF8_STRING", "text/plain;charset=utf-8",
                                              "text/plain", "STRING", "TEXT"};
  std::vector<std::string> offered;
  std::istringstream lines(list);
  for (std::string line; std::getline(lines, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    offered.push_back(line);
  }
  for (const char* want : preferred) {
    for (const std::string& target : offered) {
      if (target == want) return target;
    }
  }
  return std::nullopt;
}

// STRING is ISO 8859-1 by definition.
std::string latin1ToUtf8(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// The tools' messages are shown in the window; keep them to plain ASCII,
// which reads the same in code page 932.
std::string asciiOnly(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
  }
  return text;
}

// `late`, when given, is the failure for a tool killed at its time limit.
ToolRun runOrFail(const std::vector<std::string>& argv, const ToolOptions& options,
                  const std::string& late = "") {
  ToolRun run = runTool(argv, options);
  if (!run.started) unreachable(argv[0] + " could not be run");
  if (run.timedOut)
    unreachable(late.empty() ? argv[0] + " did not answer within " + seconds(options.timeoutMs)
                             : late);
  // A tool that cannot reach its display fails like one that finds no
  // text; only its message tells the two apart.
  if (run.exitCode != 0 && (run.errors.find("open display") != std::string::npos ||
                            run.errors.find("Failed to connect") != std::string::npos)) {
    std::string message = run.errors.substr(0, run.errors.find('\n'));
    unreachable(argv[0] + ": " + asciiOnly(message));
  }
  return run;
}

// xsel serves the clipboard from a process that exits on any X error, and
// xsel 1.2.1 sends text over 4000 bytes in parts: a reader that ends as it
// has the last part (xsel -o, xclip -o, this program's own reading back)
// can leave it writing to a window that is gone, and the clipboard empty.
// So the script is served by `xsel -n` (no detaching) under a shell that
// holds the text and starts it again when it ended on an X error (status 1
// and a message naming the error, "xsel: BadWindow ..."), ten times at
// most, while no other program owns the clipboard. Anything else ends it:
// status 0 is another program taking the clipboard, a lost connection is
// the display ending. The shell reads its input whole and leaves the loop
// in the background, so the tool returns like `xsel -i` does; it needs
// nothing from PATH but xsel.
constexpr const char* xselKeeper =
    "text=$(/bin/cat && echo .) || exit 1\n"
    "text=${text%.}\n"
    "exec </dev/null\n"
    "(\n"
    "  restarts=0\n"
    "  while :; do\n"
    "    error=$(printf %s \"$text\" | xsel -n -b -i 2>&1 >/dev/null)\n"
    "    [ $? -eq 1 ] && [ $restarts -lt 10 ] || exit 0\n"
    "    case $error in *Bad*) ;; *) exit 0 ;; esac\n"
    "    owner=$(xsel -b -o -t 5000) && [ -z \"$owner\" ] || exit 0\n"
    "    restarts=$((restarts + 1))\n"
    "  done\n"
    ") &\n";

// Why no tool can reach the clipboard of this session: what it needs, what
// was found instead, and what to install.
std::string missingTool(bool wayland, bool x11) {
  std::string reason = "clipboard: ";
  if (wayland && x11) {
    reason +=
        "this Wayland session (WAYLAND_DISPLAY and DISPLAY are set) needs wl-paste and "
        "wl-copy (wl-clipboard), or xclip or xsel for its X display";
  } else if (wayland) {
    reason +=
        "this Wayland session (WAYLAND_DISPLAY is set, DISPLAY is not) needs wl-paste and "
        "wl-copy (wl-clipboard)";
  } else {
    reason += "this X11 session (DISPLAY is set, WAYLAND_DISPLAY is not) needs xclip or xsel";
  }
  const bool wlPaste = onPath("wl-paste"), wlCopy = onPath("wl-copy");
  const bool xclip = onPath("xclip"), xsel = onPath("xsel");
  std::vector<std::string> found;
  if (wlPaste && wlCopy) {
    found.emplace_back("wl-paste and wl-copy (wl-clipboard, for Wayland sessions)");
  } else if (wlPaste || wlCopy) {
    found.emplace_back(wlPaste ? "wl-paste without wl-copy" : "wl-copy without wl-paste");
  }
  if (xclip && xsel) {
    found.emplace_back("xclip and xsel (for X11 sessions)");
  } else if (xclip || xsel) {
    found.emplace_back(std::string(xclip ? "xclip" : "xsel") + " (for X11 sessions)");
  }
  if (found.empty()) {
    reason += ", and no clipboard tool is on PATH";
  } else {
    reason += "; found only " + found[0];
    if (found.size() > 1) reason += " and " + found[1];
  }
  return reason + (wayland ? ": install wl-clipboard" : ": install xclip or xsel");
}

}  // namespace

ToolClipboard::Tools ToolClipboard::tools() {
  if (tools_) return *tools_;
  const bool wayland = hasEnv("WAYLAND_DISPLAY"), x11 = hasEnv("DISPLAY");
  if (wayland && onPath("wl-paste") && onPath("wl-copy")) {
    tools_ = Tools::wayland;
  } else if (x11 && onPath("xclip")) {
    tools_ = Tools::xclip;
  } else if (x11 && onPath("xsel")) {
    tools_ = Tools::xsel;
  } else if (!wayland && !x11) {
    unreachable("no desktop display (neither WAYLAND_DISPLAY nor DISPLAY is set)");
  } else {
    throw ClipboardFailure(ClipboardFailure::Cause::unreachable, missingTool(wayland, x11));
  }
  return *tools_;
}

bool ToolClipboard::hasText() {
  ToolOptions options;
  options.captureOutput = true;
  options.timeoutMs = toolTimeoutMs;
  switch (tools()) {
    case Tools::wayland: {
      const ToolRun run = runOrFail({"wl-paste", "--list-types"}, options);
      if (run.exitCode != 0) return false;  // nothing on the clipboard
      textTarget_ = pickTextTarget(run.output);
      break;
    }
    case Tools::xclip: {
      const ToolRun run =
          runOrFail({"xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"}, options);
      if (run.exitCode != 0) return false;
      textTarget_ = pickTextTarget(run.output);
      break;
    }
    case Tools::xsel:
      // xsel offers no list of types: text is there when it reads some.
      textTarget_ = "text";
      break;
  }
  return textTarget_.has_value();
}

ToolRun ToolClipboard::readRaw(const std::string& target, int timeoutMs, const std::string& late) {
  ToolOptions options;
  options.captureOutput = true;
  options.timeoutMs = timeoutMs;
  switch (tools()) {
    case Tools::wayland:
      return runOrFail({"wl-paste", "--no-newline", "--type", target}, options, late);
    case Tools::xclip:
      return runOrFail({"xclip", "-o", "-selection", "clipboard", "-t", target}, options, late);
    case Tools::xsel:
      break;
  }
  return runOrFail({"xsel", "-b", "-o"}, options, late);
}

std::string ToolClipboard::readText() {
  if (!textTarget_ && !hasText()) return {};
  const ToolRun run = readRaw(*textTarget_, toolTimeoutMs);
  if (run.exitCode != 0) return {};  // an unreadable clipboard reads as empty
  std::string text = run.output.substr(0, run.output.find('\0'));
  if (*textTarget_ == "STRING") text = latin1ToUtf8(text);
  // Exact, as for names: text that code page 932 would change is not
  // what the user copied.
  std::string problem;
  auto converted = utf8ToCp932Exact(text, &problem);
  if (!converted) {
    throw ClipboardFailure(ClipboardFailure::Cause::unconvertible,
                           "clipboard: the text holds " + problem + "; nothing was converted");
  }
  // The desktop's programs end their lines in LF; the program's lines end
  // in CR LF, as a Windows program's do.
  return line_ends::toCrLf(*converted);
}

void ToolClipboard::writeText(std::string_view text, TextEncoding encoding) {
  // The script's lines end in LF on the desktop, as its programs end them.
  std::string desktopText = line_ends::toLf(text);
  // A script from a UTF-8 file goes to the clipboard as it is.
  const auto utf8 =
      encoding == TextEncoding::utf8
          ? (utf8::isValid(desktopText) ? std::optional(std::move(desktopText)) : std::nullopt)
          : cp932ToUtf8(desktopText);
  if (!utf8) {
    throw ClipboardFailure(ClipboardFailure::Cause::unconvertible,
                           std::string("clipboard: the script holds bytes that are not ") +
                               (encoding == TextEncoding::utf8 ? "UTF-8" : "code page 932") +
                               " text; nothing was put on the clipboard");
  }
  ToolOptions options;
  options.input = *utf8;
  options.ownSession = true;  // it serves the clipboard after this program ends
  const int limitMs = scriptTimeoutMs(utf8->size());
  options.timeoutMs = limitMs;
  std::vector<std::string> argv;
  switch (tools()) {
    case Tools::wayland:
      argv = {"wl-copy", "--type", "text/plain"};
      break;
    case Tools::xclip:
      argv = {"xclip", "-selection", "clipboard", "-i"};
      break;
    case Tools::xsel:
      argv = {"/bin/sh", "-c", xselKeeper};
      break;
  }
  const std::string tool = tools() == Tools::xsel ? "xsel" : argv[0];
  const ToolRun run = runOrFail(argv, options);
  if (run.exitCode != 0) {
    unreachable(tool + " failed with exit status " + std::to_string(run.exitCode) +
                "; the script was not put on the clipboard");
  }
  // The tool serves the clipboard from a helper of its own, which may take
  // it over a moment after the tool returned (xsel does). Success is only
  // reported once the clipboard holds the script; a read that does not
  // answer says no more than that.
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
  const std::string late =
      "the script was handed to the clipboard, but reading it back did not answer within " +
      seconds(limitMs);
  // A single read gets all but half the base time at the most: one that
  // hangs (it asked the program the tool took the clipboard over from, as
  // xsel's reads sometimes do during the handover) leaves time for another,
  // and one of a large script still has the time its size needs.
  const long long readMs = limitMs - toolTimeoutMs / 2;
  for (;;) {
    const long long left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    try {
      const ToolRun check = readRaw(tools() == Tools::wayland ? "text/plain" : "UTF8_STRING",
                                    static_cast<int>(std::clamp(left, 100LL, readMs)), late);
      if (check.exitCode == 0 && check.output == *utf8) return;
    } catch (const ClipboardFailure&) {
      if (Clock::now() >= deadline) throw;
    }
    if (Clock::now() >= deadline) {
      unreachable(tool + " did not keep the script on the clipboard");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace cmdwrap::linux_system
