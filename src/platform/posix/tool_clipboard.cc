#include "platform/posix/tool_clipboard.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <sstream>

#include "platform/cp932_unicode.h"
#include "platform/utf8.h"
#include "platform/posix/process.h"

namespace cmdwrap::posix {
namespace {

constexpr int readTimeoutMs = 5000;
constexpr int writeTimeoutMs = 5000;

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

ToolRun runOrFail(const std::vector<std::string>& argv, const ToolOptions& options) {
  ToolRun run = runTool(argv, options);
  if (!run.started) unreachable(argv[0] + " could not be run");
  if (run.timedOut)
    unreachable(argv[0] + " did not answer within " + std::to_string(options.timeoutMs / 1000) +
                " seconds");
  // A tool that cannot reach its display fails like one that finds no
  // text; only its message tells the two apart.
  if (run.exitCode != 0 && (run.errors.find("open display") != std::string::npos ||
                            run.errors.find("Failed to connect") != std::string::npos)) {
    std::string message = run.errors.substr(0, run.errors.find('\n'));
    unreachable(argv[0] + ": " + asciiOnly(message));
  }
  return run;
}

}  // namespace

ToolClipboard::Tools ToolClipboard::tools() {
  if (tools_) return *tools_;
#ifdef __APPLE__
  tools_ = Tools::mac;
#else
  if (hasEnv("WAYLAND_DISPLAY") && onPath("wl-paste") && onPath("wl-copy")) {
    tools_ = Tools::wayland;
  } else if (hasEnv("DISPLAY") && onPath("xclip")) {
    tools_ = Tools::xclip;
  } else if (hasEnv("DISPLAY") && onPath("xsel")) {
    tools_ = Tools::xsel;
  } else if (!hasEnv("WAYLAND_DISPLAY") && !hasEnv("DISPLAY")) {
    unreachable("no desktop display (neither WAYLAND_DISPLAY nor DISPLAY is set)");
  } else {
    unreachable("no clipboard tool found: install wl-clipboard, xclip or xsel");
  }
#endif
  return *tools_;
}

bool ToolClipboard::hasText() {
  ToolOptions options;
  options.captureOutput = true;
  options.timeoutMs = readTimeoutMs;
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
    case Tools::mac:
      // These tools offer no list of types: text is there when they read some.
      textTarget_ = "text";
      break;
  }
  return textTarget_.has_value();
}

ToolRun ToolClipboard::readRaw(const std::string& target) {
  ToolOptions options;
  options.captureOutput = true;
  options.timeoutMs = readTimeoutMs;
  switch (tools()) {
    case Tools::wayland:
      return runOrFail({"wl-paste", "--no-newline", "--type", target}, options);
    case Tools::xclip:
      return runOrFail({"xclip", "-o", "-selection", "clipboard", "-t", target}, options);
    case Tools::xsel:
      return runOrFail({"xsel", "-b", "-o"}, options);
    case Tools::mac:
      break;
  }
  return runOrFail({"pbpaste"}, options);
}

std::string ToolClipboard::readText() {
  if (!textTarget_ && !hasText()) return {};
  const ToolRun run = readRaw(*textTarget_);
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
  return *converted;
}

void ToolClipboard::writeText(std::string_view text) {
  // A script from a UTF-8 file goes to the clipboard as it is.
  const auto utf8 = utf8::isBeyondAscii(text) ? std::string(text) : cp932ToUtf8(text);
  if (!utf8) {
    throw ClipboardFailure(ClipboardFailure::Cause::unconvertible,
                           "clipboard: the script holds bytes that are not code page 932 "
                           "text; nothing was put on the clipboard");
  }
  ToolOptions options;
  options.input = *utf8;
  options.ownSession = true;  // it serves the clipboard after this program ends
  options.timeoutMs = writeTimeoutMs;
  std::vector<std::string> argv;
  switch (tools()) {
    case Tools::wayland:
      argv = {"wl-copy", "--type", "text/plain"};
      break;
    case Tools::xclip:
      argv = {"xclip", "-selection", "clipboard", "-i"};
      break;
    case Tools::xsel:
      argv = {"xsel", "-b", "-i"};
      break;
    case Tools::mac:
      argv = {"pbcopy"};
      break;
  }
  const ToolRun run = runOrFail(argv, options);
  if (run.exitCode != 0) {
    unreachable(argv[0] + " failed with exit status " + std::to_string(run.exitCode) +
                "; the script was not put on the clipboard");
  }
  // The tool serves the clipboard from a helper of its own, which may take
  // it over a moment after the tool returned (xsel does). Success is only
  // reported once the clipboard holds the script.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(writeTimeoutMs);
  for (;;) {
    const ToolRun check = readRaw(tools() == Tools::wayland ? "text/plain" : "UTF8_STRING");
    if (check.exitCode == 0 && check.output == *utf8) return;
    if (std::chrono::steady_clock::now() >= deadline) {
      unreachable(argv[0] + " did not keep the script on the clipboard");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace cmdwrap::posix
