// The desktop for the clipboard tests: which clipboard tools the program
// may find, on a private X server or a Wayland compositor nested in it, and
// how a test reaches the same clipboard.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace cmdwrap::e2e {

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
    wrapTool(kind_ == Kind::xclip  ? "xclip"
             : kind_ == Kind::xsel ? "xsel"
                                   : "wl-paste",
             "*\" -o \"*|*--no-newline*", readCommand);
  }

  // Makes xclip or xsel run `writeCommand` (a shell command) before each
  // time it takes text to put on the clipboard, and be itself otherwise.
  void replaceWrites(const std::string& writeCommand) const {
    wrapTool(kind_ == Kind::xclip ? "xclip" : "xsel", "*\" -i \"*", writeCommand);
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
  // Replaces `tool` by a script that runs `command` when its arguments match
  // the shell pattern `calls`, then the tool itself.
  void wrapTool(const std::string& tool, const std::string& calls,
                const std::string& command) const {
    const std::string real = "/usr/bin/" + tool;
    std::filesystem::remove(bin_ / tool);
    bin_.write(tool, "#!/bin/sh\ncase \" $* \" in\n  " + calls + ") " + command +
                         " ;;\nesac\nexec " + real + " \"$@\"\n");
    ::chmod((bin_ / tool).c_str(), 0755);
  }

  Kind kind_;
  // Removed after the servers and the clients that end with them.
  TempFolder tmp_;
  TempFolder bin_;
  XServer x_;
  std::unique_ptr<Compositor> compositor_;
  std::string missing_;
};

}  // namespace cmdwrap::e2e
