// The script as the tests expect it, and reading a script back into the
// syntax lines it rebuilds, the way the script's interpreter reads it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace cmdwrap::testing {

inline const std::string scriptHead = "Sub macrocompile()\r\nDim strCommand As String\r\n";
inline const std::string scriptTail =
    "objSpssApp.ExecuteCommands strCommand , False\r\nEnd Sub\r\n";
inline const std::string commandPrefix = "strCommand = strCommand + \"";
inline const std::string commandSuffix = "\" &vbCrLf";

// The script whose command lines hold these string literals (quoted text as
// it stands in the script, quotes doubled).
inline std::string scriptWith(const std::vector<std::string>& literals) {
  std::string script = scriptHead;
  for (const std::string& literal : literals) {
    script += commandPrefix + literal + commandSuffix + "\r\n";
  }
  return script + scriptTail;
}

// The text a command line's string literal stands for; nullopt when the line
// is no command line or its literal would end early or break the line.
inline std::optional<std::string> literalOf(const std::string& commandLine) {
  if (commandLine.rfind(commandPrefix, 0) != 0 ||
      commandLine.size() < commandPrefix.size() + commandSuffix.size() ||
      commandLine.compare(commandLine.size() - commandSuffix.size(), commandSuffix.size(),
                          commandSuffix) != 0) {
    return std::nullopt;
  }
  const std::string body = commandLine.substr(
      commandPrefix.size(), commandLine.size() - commandPrefix.size() - commandSuffix.size());
  std::string text;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '"') {
      if (body[i] == '\r' || body[i] == '\n') return std::nullopt;
      text += body[i];
    } else if (body.compare(i, 2, "\"\"") == 0) {
      text += '"';
      i += 1;
    } else if (body.compare(i, 12, "\" & vbLf & \"") == 0) {
      text += '\n';
      i += 11;
    } else if (body.compare(i, 12, "\" & vbCr & \"") == 0) {
      text += '\r';
      i += 11;
    } else {
      return std::nullopt;
    }
  }
  return text;
}

// The syntax lines a whole script file (with its closing Ctrl-Z) rebuilds.
inline std::optional<std::vector<std::string>> linesOfScript(const std::string& script) {
  const std::string tail = scriptTail + "\x1a";
  if (script.rfind(scriptHead, 0) != 0 || script.size() < scriptHead.size() + tail.size() ||
      script.compare(script.size() - tail.size(), tail.size(), tail) != 0) {
    return std::nullopt;
  }
  std::vector<std::string> lines;
  const std::size_t end = script.size() - tail.size();
  for (std::size_t at = scriptHead.size(); at < end;) {
    const std::size_t lineEnd = script.find("\r\n", at);
    const auto line = literalOf(script.substr(at, lineEnd - at));
    if (!line) return std::nullopt;
    lines.push_back(*line);
    at = lineEnd + 2;
  }
  return lines;
}

}  // namespace cmdwrap::testing
