// Line ends between the program, whose clipboard lines end in CR LF as on
// Windows, and a desktop whose programs end them in LF alone (Linux).
// Both are byte functions: CR and LF are never part of a double-byte
// character of code page 932 or of UTF-8, so they work on either.
#pragma once

#include <string>
#include <string_view>

namespace cmdwrap::line_ends {

// Text from the desktop as the program reads it: every LF that no CR
// precedes becomes CR LF. A CR LF stays as it is, and so does a lone CR.
std::string toCrLf(std::string_view text);

// Text for the desktop: every CR LF becomes LF. A lone CR and a lone LF stay.
std::string toLf(std::string_view text);

}  // namespace cmdwrap::line_ends
