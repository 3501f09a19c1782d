// The command line of a Windows process, as the program reads it: the text
// of GetCommandLineW in code page 932, its program name skipped, the rest
// taken as typed, double quotes included.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cmdwrap::win32 {

struct ArgumentText {
  std::optional<std::string> text;  // code page 932; nullopt when refused
  std::string problem;              // why it was refused, plain ASCII
};

// Converts `commandLine` and takes its argument text. A character that code
// page 932 cannot hold (one that would not convert back unchanged) refuses
// the whole command line when it lands in a name; elsewhere it is ignored
// like the rest of the text around the options.
ArgumentText argumentText(std::wstring_view commandLine);

}  // namespace cmdwrap::win32
